#include "Symbols.h"

#include "Typography.h"
#include "logging/VeyraLog.h"

#include <QHash>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {

struct Entry {
    const char16_t* name;
    char16_t base;
    char16_t overlay = 0;
    double overlayScale = 0.0;
    double overlayDy = 0.0;
};

// Material Icons code points.
constexpr Entry kSymbols[] = {
    { u"arrow.clockwise", 0xe5d5 }, // refresh
    { u"arrow.right.circle.fill", 0xeaaa }, // arrow_circle_right
    { u"arrow.up", 0xe5d8 }, // arrow_upward
    { u"calendar", 0xe935 }, // calendar_today
    { u"calendar.badge.checkmark", 0xe614 }, // event_available
    { u"calendar.badge.exclamationmark", 0xe615 }, // event_busy
    { u"calendar.badge.plus", 0xe742 }, // edit_calendar
    { u"checkmark", 0xe5ca }, // check
    { u"checkmark.circle.fill", 0xe86c }, // check_circle
    { u"checkmark.shield", 0xf013 }, // gpp_good
    { u"checkmark.shield.fill", 0xe8e8 }, // verified_user
    { u"chevron.left", 0xe5cb }, // chevron_left
    { u"circle", 0xe836 }, // radio_button_unchecked
    { u"clock.arrow.circlepath", 0xe889 }, // history
    { u"desktopcomputer", 0xe30c }, // desktop_windows
    { u"display", 0xef5b }, // monitor
    { u"envelope.fill", 0xe0be }, // email
    { u"exclamationmark", 0xe645 }, // priority_high
    { u"exclamationmark.triangle.fill", 0xe002 }, // warning
    { u"eye.slash.fill", 0xe8f5 }, // visibility_off
    { u"g.circle.fill", 0xef4a, 0xf010, 0.8, 0.0 }, // circle with g_mobiledata
    { u"gear", 0xe8b8 }, // settings
    { u"gearshape", 0xe8b8 }, // settings
    { u"hand.raised", 0xe769 }, // front_hand
    { u"hand.raised.fill", 0xe769 }, // front_hand
    { u"icloud.fill", 0xe2bd }, // cloud
    { u"info.circle", 0xe88f }, // info_outline
    { u"info.circle.fill", 0xe88e }, // info
    { u"lightbulb.fill", 0xe0f0 }, // lightbulb
    { u"lock.fill", 0xe897 }, // lock
    { u"lock.shield.fill", 0xe9e0, 0xe897, 0.5, 0.02 }, // shield with lock
    { u"magnifyingglass", 0xe8b6 }, // search
    { u"person.2", 0xe7fc }, // people_outline
    { u"person.2.fill", 0xe7fb }, // people
    { u"person.slash", 0xe510 }, // person_off
    { u"power", 0xe8ac }, // power_settings_new
    { u"record.circle", 0xe837 }, // radio_button_checked
    { u"record.circle.fill", 0xe061 }, // fiber_manual_record
    { u"square.and.arrow.up", 0xe6b8 }, // ios_share
    { u"video.fill", 0xe04b }, // videocam
    { u"wifi.slash", 0xe648 }, // wifi_off
    { u"xmark", 0xe5cd }, // close
    { u"xmark.bin.fill", 0xe92b }, // delete_forever
    { u"xmark.circle.fill", 0xe5c9 }, // cancel
};

const QHash<QString, SymbolGlyph>& table()
{
    static const QHash<QString, SymbolGlyph> glyphs = [] {
        QHash<QString, SymbolGlyph> t;
        for (const Entry& e : kSymbols) {
            SymbolGlyph g;
            g.base = QString(QChar(e.base));
            if (e.overlay != 0)
                g.overlay = QString(QChar(e.overlay));
            g.overlayScale = e.overlayScale;
            g.overlayDy = e.overlayDy;
            t.insert(QString::fromUtf16(e.name), g);
        }
        return t;
    }();
    return glyphs;
}

} // namespace

SymbolGlyph Symbols::lookup(const QString& name)
{
    const auto it = table().constFind(name);
    if (it == table().constEnd()) {
        VeyraLog::appState().error(u"Unknown symbol name: "_s + name);
        return {};
    }
    return *it;
}

QStringList Symbols::names()
{
    QStringList all;
    for (const Entry& e : kSymbols)
        all.append(QString::fromUtf16(e.name));
    return all;
}

QString Symbols::family() const
{
    return Typography::symbolFamilyName();
}

Symbols* Symbols::create(QQmlEngine* engine, QJSEngine*)
{
    Typography::registerBundledFonts();
    return new Symbols(engine);
}

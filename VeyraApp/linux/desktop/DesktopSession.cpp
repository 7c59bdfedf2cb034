#include "linux/desktop/DesktopSession.h"

using namespace Qt::StringLiterals;

namespace {
bool desktopNames(const QProcessEnvironment& environment, QStringView name)
{
    const QStringList names = environment.value(u"XDG_CURRENT_DESKTOP"_s).split(u':', Qt::SkipEmptyParts);
    return std::any_of(names.cbegin(), names.cend(),
        [name](const QString& each) { return each.compare(name, Qt::CaseInsensitive) == 0; });
}

bool isWayland(const QProcessEnvironment& environment)
{
    return environment.value(u"XDG_SESSION_TYPE"_s) == u"wayland"_s
        || !environment.value(u"WAYLAND_DISPLAY"_s).isEmpty();
}
} // namespace

namespace DesktopSession {

bool isGnome(const QProcessEnvironment& environment)
{
    return desktopNames(environment, u"GNOME");
}

Kind kind(const QProcessEnvironment& environment)
{
    if (!isWayland(environment))
        return Kind::X11;
    if (!environment.value(u"SWAYSOCK"_s).isEmpty() || desktopNames(environment, u"sway"))
        return Kind::Sway;
    if (isGnome(environment))
        return Kind::Gnome;
    return Kind::OtherWayland;
}

QByteArray preferredQtPlatform(const QProcessEnvironment& environment)
{
    if (!environment.value(u"QT_QPA_PLATFORM"_s).isEmpty() || kind(environment) == Kind::X11)
        return {};
    if (environment.value(u"DISPLAY"_s).isEmpty())
        return {};
    return "xcb";
}

QString describe(const QProcessEnvironment& environment, const QString& platformName)
{
    QString session;
    switch (kind(environment)) {
    case Kind::X11:
        session = u"an X11 session"_s;
        break;
    case Kind::Gnome:
        session = u"GNOME Shell on Wayland"_s;
        break;
    case Kind::Sway:
        session = u"sway"_s;
        break;
    case Kind::OtherWayland:
        session = u"a Wayland session"_s;
        break;
    }
    QString line = u"Desktop: "_s + session + u", Qt platform "_s + platformName;
    if (kind(environment) != Kind::X11 && platformName == u"xcb"_s)
        line += u" (Xwayland)"_s;
    else if (kind(environment) != Kind::X11)
        line += u" (no Xwayland: the popover and the alert panel go where the compositor puts them)"_s;
    return line;
}

} // namespace DesktopSession

#include "linux/desktop/DesktopWorkspace.h"

#include "linux/calendar/EdsCalendarStore.h"
#include "logging/VeyraLog.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

bool desktopIs(const QString& desktop, QLatin1StringView name)
{
    const auto parts = desktop.split(u':', Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(),
        [name](const QString& part) { return part.compare(name, Qt::CaseInsensitive) == 0; });
}

bool isGnome(const QString& desktop)
{
    return desktopIs(desktop, "GNOME"_L1) || desktopIs(desktop, "Unity"_L1);
}
bool isCinnamon(const QString& desktop)
{
    return desktopIs(desktop, "X-Cinnamon"_L1) || desktopIs(desktop, "Cinnamon"_L1);
}

// Evolution adds Google, Exchange and CalDAV accounts to the calendar service that Veyra reads, on any desktop.
const QStringList evolutionCalendar { u"evolution"_s, u"--component=calendar"_s };

} // namespace

DesktopWorkspace::DesktopWorkspace(QString desktop, Launcher launcher, UrlOpener urlOpener, ProgramFinder programFinder)
    : m_desktop(desktop.isEmpty() ? qEnvironmentVariable("XDG_CURRENT_DESKTOP") : std::move(desktop))
    , m_launcher(launcher ? std::move(launcher) : Launcher([](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setProcessEnvironment(EdsCalendarStore::childEnvironment());
        return process.startDetached();
    }))
    , m_urlOpener(urlOpener ? std::move(urlOpener)
                            : UrlOpener([](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }))
    , m_programFinder(programFinder ? std::move(programFinder) : ProgramFinder([](const QString& program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    }))
{ }

QList<QStringList> DesktopWorkspace::settingsCommands(SettingsPane pane, const QString& desktop)
{
    switch (pane) {
    case SettingsPane::accessibility:
        if (isGnome(desktop))
            return { { u"gnome-control-center"_s, u"universal-access"_s } };
        if (desktopIs(desktop, "KDE"_L1))
            return { { u"systemsettings"_s, u"kcm_access"_s } };
        if (isCinnamon(desktop))
            return { { u"cinnamon-settings"_s, u"accessibility"_s } };
        if (desktopIs(desktop, "XFCE"_L1))
            return { { u"xfce4-accessibility-settings"_s } };
        if (desktopIs(desktop, "MATE"_L1))
            return { { u"mate-at-properties"_s } };
        return {};
    case SettingsPane::internetAccounts:
        // GNOME's and Cinnamon's online accounts feed the calendar service; KDE's feed its own (Akonadi), which
        // Veyra does not read, so KDE and every other desktop go to Evolution.
        if (isGnome(desktop))
            return { { u"gnome-control-center"_s, u"online-accounts"_s }, evolutionCalendar };
        if (isCinnamon(desktop))
            return { { u"cinnamon-settings"_s, u"online-accounts"_s }, evolutionCalendar };
        return { evolutionCalendar };
    }
    return {};
}

std::pair<QString, QString> DesktopWorkspace::help(SettingsPane pane, const QString& desktop)
{
    if (pane == SettingsPane::accessibility)
        return { u"Accessibility"_s,
            u"Veyra could not switch on this desktop's accessibility, and no accessibility settings program is "
            "installed. Install at-spi2-core, log out and back in, then try again."_s };
    if (desktopIs(desktop, "KDE"_L1))
        return { u"Online Accounts"_s,
            u"Accounts added in KDE's Online Accounts do not reach the calendars Veyra reads. Install Evolution "
            "(the evolution package), add your Google or Exchange account in it, and its calendars appear in "
            "Veyra."_s };
    return { u"Online Accounts"_s,
        u"No program for online accounts was found. Install Evolution (the evolution package), or GNOME Settings "
        "(gnome-control-center) on GNOME, add your Google or Exchange account there, and its calendars appear in "
        "Veyra."_s };
}

bool DesktopWorkspace::openURL(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    if (parsed.scheme() == "http"_L1 || parsed.scheme() == "https"_L1)
        return m_urlOpener(url);
    VeyraLog::appState().info(u"No settings pane known for "_s + url + u"; nothing opened"_s);
    return false;
}

bool DesktopWorkspace::openSettings(SettingsPane pane)
{
    if (pane == SettingsPane::accessibility && m_accessibilitySwitch && m_accessibilitySwitch()) {
        VeyraLog::appState().info(u"Accessibility switched on; no settings program needed"_s);
        return true;
    }
    for (const QStringList& command : settingsCommands(pane, m_desktop)) {
        if (!m_programFinder(command.first()))
            continue;
        if (m_launcher(command.first(), command.mid(1)))
            return true;
        VeyraLog::appState().error(u"Could not start "_s + command.first());
    }
    const auto [title, text] = help(pane, m_desktop);
    VeyraLog::appState().info(
        u"No settings program installed for "_s + title + u"; telling the user what to install"_s);
    if (m_helpPresenter)
        m_helpPresenter(title, text);
    return false;
}

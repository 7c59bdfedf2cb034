#include "platform/linux/DesktopWorkspace.h"

#include "logging/VeyraLog.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

enum class Pane { none, accessibility, internetAccounts };

Pane paneOf(const QString& url)
{
    if (url == "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"_L1)
        return Pane::accessibility;
    if (url == "x-apple.systempreferences:com.apple.Internet-Accounts-Settings.extension"_L1)
        return Pane::internetAccounts;
    return Pane::none;
}

bool desktopIs(const QString& desktop, QLatin1StringView name)
{
    const auto parts = desktop.split(u':', Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(),
        [name](const QString& part) { return part.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace

DesktopWorkspace::DesktopWorkspace(QString desktop, Launcher launcher, UrlOpener urlOpener)
    : m_desktop(desktop.isEmpty() ? qEnvironmentVariable("XDG_CURRENT_DESKTOP") : std::move(desktop))
    , m_launcher(launcher ? std::move(launcher) : Launcher([](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    }))
    , m_urlOpener(urlOpener ? std::move(urlOpener)
                            : UrlOpener([](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }))
{ }

QStringList DesktopWorkspace::settingsCommand(const QString& url, const QString& desktop)
{
    const Pane pane = paneOf(url);
    if (pane == Pane::none)
        return {};
    const bool gnome = desktopIs(desktop, "GNOME"_L1) || desktopIs(desktop, "Unity"_L1);
    if (gnome)
        return { u"gnome-control-center"_s,
            pane == Pane::accessibility ? u"universal-access"_s : u"online-accounts"_s };
    if (desktopIs(desktop, "KDE"_L1))
        return { u"systemsettings"_s, pane == Pane::accessibility ? u"kcm_access"_s : u"kcm_kaccounts"_s };
    return {};
}

bool DesktopWorkspace::openURL(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    if (parsed.scheme() == "http"_L1 || parsed.scheme() == "https"_L1)
        return m_urlOpener(url);
    const QStringList command = settingsCommand(url, m_desktop);
    if (command.isEmpty()) {
        VeyraLog::appState().info(u"No settings program known for this desktop; nothing opened for "_s + url);
        return false;
    }
    const bool started = m_launcher(command.first(), command.mid(1));
    if (!started)
        VeyraLog::appState().error(u"Could not start "_s + command.first());
    return started;
}

#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Opens web addresses in the user's browser and the settings panes in whichever of the desktop's own programs is
// installed (GNOME, KDE, Cinnamon, Xfce, MATE; Evolution for calendar accounts), started with a fixed argument list and
// never through a shell. Where none is installed, it says in a window what to install or open, so that a settings
// button never does nothing.
class DesktopWorkspace final : public Workspace {
public:
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    using UrlOpener = std::function<bool(const QString& url)>;
    // Whether a program of that name is installed (on PATH).
    using ProgramFinder = std::function<bool(const QString& program)>;
    // Shows the user a title and a text in a window of the application.
    using HelpPresenter = std::function<void(const QString& title, const QString& text)>;
    // Switches the desktop's accessibility on, as onboarding's Enable does; true when it is on afterwards.
    using AccessibilitySwitch = std::function<bool()>;

    // `desktop` as in XDG_CURRENT_DESKTOP ("GNOME", "KDE", "ubuntu:GNOME"); empty = read from the environment.
    explicit DesktopWorkspace(
        QString desktop = {}, Launcher launcher = {}, UrlOpener urlOpener = {}, ProgramFinder programFinder = {});

    void setHelpPresenter(HelpPresenter presenter) { m_helpPresenter = std::move(presenter); }
    void setAccessibilitySwitch(AccessibilitySwitch accessibilitySwitch)
    {
        m_accessibilitySwitch = std::move(accessibilitySwitch);
    }

    // The accessibility pane first switches accessibility on where it can (nothing more is needed then); otherwise
    // each pane opens the first installed program that shows it, else the help text. False when nothing opened
    // and accessibility is still off.
    bool openSettings(SettingsPane pane) override;
    bool openURL(const QString& url) override;

    // The programs, with their arguments, that show `pane` on `desktop`, best first; empty when there is none.
    static QList<QStringList> settingsCommands(SettingsPane pane, const QString& desktop);
    // What the user is told when none of them is installed: a window title and what to install or open.
    static std::pair<QString, QString> help(SettingsPane pane, const QString& desktop);

private:
    QString m_desktop;
    Launcher m_launcher;
    UrlOpener m_urlOpener;
    ProgramFinder m_programFinder;
    HelpPresenter m_helpPresenter;
    AccessibilitySwitch m_accessibilitySwitch;
};

#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <QStringList>
#include <functional>

// Opens web addresses in the user's browser and the settings addresses the system uses in the desktop's own
// settings program (GNOME or KDE), started with a fixed argument list and never through a shell.
class DesktopWorkspace final : public Workspace {
public:
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    using UrlOpener = std::function<bool(const QString& url)>;

    // `desktop` as in XDG_CURRENT_DESKTOP ("GNOME", "KDE", "ubuntu:GNOME"); empty = read from the environment.
    explicit DesktopWorkspace(QString desktop = {}, Launcher launcher = {}, UrlOpener urlOpener = {});

    bool openURL(const QString& url) override;

    // The program and arguments that show a settings address on `desktop`; empty when there is none.
    static QStringList settingsCommand(const QString& url, const QString& desktop);

private:
    QString m_desktop;
    Launcher m_launcher;
    UrlOpener m_urlOpener;
};

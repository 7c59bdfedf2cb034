#pragma once

#include "platform/LoginItemService.h"

#include <QString>

// The login item as a desktop autostart entry: `$XDG_CONFIG_HOME/autostart/com.orvane.VeyraApp.desktop`, which
// the desktop session starts at login. Only an entry this class wrote counts as ours; nothing else is replaced
// or removed.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    // The entry for this running executable in the user's autostart folder.
    XdgAutostartLoginItem();
    XdgAutostartLoginItem(QString executablePath, QString autostartFolder);

    static QString defaultAutostartFolder();
    static inline const QString entryFileName = QStringLiteral("com.orvane.VeyraApp.desktop");

    Status status() const override;
    bool registerApplication(QString& error) override;
    bool unregisterApplication(QString& error) override;

    QString entryPath() const;
    // The entry's text for `executablePath`.
    static QByteArray entryContents(const QString& executablePath);
    // One Exec argument quoted and escaped as the Desktop Entry rules require.
    static QString quotedExecArgument(const QString& argument);

private:
    enum class EntryState { absent, ours, oursHidden, foreign };
    EntryState entryState() const;

    QString m_executablePath;
    QString m_autostartFolder;
};

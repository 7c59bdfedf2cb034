#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class NotificationCenter;
class UpdateSource;
class UserDefaults;

// The settings window's update controller: a stored automatic-check flag and the check action. Updates
// themselves come from the system's package manager; this only asks it and reports the answer.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
            setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)

public:
    static inline const QString automaticChecksKey = QStringLiteral("automaticallyChecksForUpdates");
    static constexpr std::chrono::hours automaticCheckInterval { 24 };
    // The first automatic check after launch, so that a computer restarted every day is still checked.
    static constexpr std::chrono::minutes firstAutomaticCheckDelay { 5 };

    Updater(UpdateSource& source, UserDefaults& defaults, NotificationCenter& notifications,
        std::chrono::milliseconds automaticInterval = automaticCheckInterval,
        std::chrono::milliseconds firstCheckDelay = firstAutomaticCheckDelay, QObject* parent = nullptr);

    bool automaticallyChecksForUpdates() const { return m_automaticallyChecks; }
    void setAutomaticallyChecksForUpdates(bool value);
    bool isChecking() const { return m_isChecking; }

    // Asks the package manager; the answer arrives through checkFinished.
    Q_INVOKABLE void checkForUpdates();

    static QString availableMessage(const QString& version);
    static QString upToDateMessage();
    static QString unavailableMessage();

Q_SIGNALS:
    // Every assignment of the flag.
    void automaticallyChecksForUpdatesChanged(bool automaticallyChecksForUpdates);
    void isCheckingChanged(bool isChecking);
    // A check the user asked for has its answer, as the sentence to show.
    void checkFinished(const QString& message);

private:
    void runAutomaticCheck();
    void updateTimer();

    UpdateSource& m_source;
    UserDefaults& m_defaults;
    NotificationCenter& m_notifications;
    QTimer m_automaticTimer;
    std::chrono::milliseconds m_automaticInterval;
    bool m_automaticallyChecks = false;
    bool m_isChecking = false;
};

#pragma once

#include "model/Publish.h"

#include <QObject>
#include <QSet>
#include <QString>

// The user's stored settings, grouped apart from the live state so views bind to one small object.
//
// Each setting is one entry of VEYRA_SETTINGS: its type, its name (which is also its key in the store), the name
// with a capital, its default, and how it is kept. That one line gives the property, its getter, its setter and
// NOTIFY signal, and its place in AppState's load and save. `Stored` settings are read strictly as their type (a
// value of another type, or a stored zero for a number, reads as the default) and written on every save; the
// `LoginItem` one is read leniently from the store, then the login item's own status wins, and a save applies it
// to the login item instead of writing it.
//
// Every setter emits its NOTIFY signal on every assignment, also when the value does not change, and then
// `assigned()`, on which the state saves.
#define VEYRA_SETTINGS(X)                                                                                              \
    X(bool, hasCompletedOnboarding, HasCompletedOnboarding, false, Stored)                                             \
    X(qint64, stampIntervalSeconds, StampIntervalSeconds, 120, Stored)                                                 \
    X(double, stampVolume, StampVolume, 0.5, Stored)                                                                   \
    X(bool, launchAtLogin, LaunchAtLogin, false, LoginItem)                                                            \
    X(bool, showNotifications, ShowNotifications, true, Stored)                                                        \
    X(bool, autoStartMonitoring, AutoStartMonitoring, true, Stored)                                                    \
    X(bool, calendarMonitorEnabled, CalendarMonitorEnabled, true, Stored)                                              \
    X(bool, participantMonitorEnabled, ParticipantMonitorEnabled, true, Stored)

class AppSettings : public QObject {
    Q_OBJECT
#define VEYRA_SETTING_PROPERTY(Type, name, Name, initial, kept)                                                        \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##Changed)
    VEYRA_SETTINGS(VEYRA_SETTING_PROPERTY)
#undef VEYRA_SETTING_PROPERTY

public:
    using QObject::QObject;

    // How a setting is kept (the last column of VEYRA_SETTINGS).
    enum class Kept { Stored, LoginItem };

#define VEYRA_SETTING_ACCESSORS(Type, name, Name, initial, kept)                                                       \
    Type name() const                                                                                                  \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void set##Name(Type value)                                                                                         \
    {                                                                                                                  \
        publishProperty(this, m_##name, value, &AppSettings::name##Changed);                                           \
        Q_EMIT assigned();                                                                                             \
    }
    VEYRA_SETTINGS(VEYRA_SETTING_ACCESSORS)
#undef VEYRA_SETTING_ACCESSORS

    // Signature ids (and participant display names) the user allowed; read from the store only.
    const QSet<QString>& allowedBotIds() const
    {
        return m_allowedBotIds;
    }
    void setAllowedBotIds(const QSet<QString>& value)
    {
        m_allowedBotIds = value;
    }

Q_SIGNALS:
#define VEYRA_SETTING_SIGNAL(Type, name, Name, initial, kept) void name##Changed(Type name);
    VEYRA_SETTINGS(VEYRA_SETTING_SIGNAL)
#undef VEYRA_SETTING_SIGNAL
    // After any setting's NOTIFY signal.
    void assigned();

private:
#define VEYRA_SETTING_MEMBER(Type, name, Name, initial, kept) Type m_##name = initial;
    VEYRA_SETTINGS(VEYRA_SETTING_MEMBER)
#undef VEYRA_SETTING_MEMBER
    QSet<QString> m_allowedBotIds;
};

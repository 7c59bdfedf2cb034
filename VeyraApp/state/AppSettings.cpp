#include "state/AppSettings.h"

#define VEYRA_SETTING(Type, name, Name)                                                                                \
    void AppSettings::set##Name(Type value)                                                                            \
    {                                                                                                                  \
        m_##name = value;                                                                                              \
        Q_EMIT name##Changed(value);                                                                                   \
    }

VEYRA_SETTING(bool, hasCompletedOnboarding, HasCompletedOnboarding)
VEYRA_SETTING(qint64, stampIntervalSeconds, StampIntervalSeconds)
VEYRA_SETTING(double, stampVolume, StampVolume)
VEYRA_SETTING(bool, launchAtLogin, LaunchAtLogin)
VEYRA_SETTING(bool, showNotifications, ShowNotifications)
VEYRA_SETTING(bool, autoStartMonitoring, AutoStartMonitoring)
VEYRA_SETTING(bool, calendarMonitorEnabled, CalendarMonitorEnabled)
VEYRA_SETTING(bool, participantMonitorEnabled, ParticipantMonitorEnabled)

#undef VEYRA_SETTING

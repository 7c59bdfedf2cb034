#pragma once

#include <QMetaObject>
#include <QObject>

// Brings the onboarding window (a QWindow, reached through its slots) in front of the other windows: raised, and
// given the input focus when `activate`.
inline void bringOnboardingWindowForward(QObject* window, bool activate)
{
    if (!window)
        return;
    QMetaObject::invokeMethod(window, "raise");
    if (activate)
        QMetaObject::invokeMethod(window, "requestActivate");
}

#pragma once

#include <QWindow>

// Brings the onboarding window in front of the other windows: raised, and given the input focus when `activate`.
inline void bringOnboardingWindowForward(QWindow* window, bool activate)
{
    if (!window)
        return;
    window->raise();
    if (activate)
        window->requestActivate();
}

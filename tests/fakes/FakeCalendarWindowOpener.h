#pragma once

#include "state/CalendarWindowOpener.h"

// Counts how often the calendar-access window was asked for.
class FakeCalendarWindowOpener final : public CalendarWindowOpener {
public:
    void showCalendarPermissionWindow() override { ++m_showCount; }
    int showCount() const { return m_showCount; }

private:
    int m_showCount = 0;
};

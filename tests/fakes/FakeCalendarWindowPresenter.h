#pragma once

#include "state/CalendarWindowPresenter.h"

// Counts how often the calendar-access window was asked for.
class FakeCalendarWindowPresenter final : public CalendarWindowPresenter {
public:
    void showCalendarPermissionWindow() override { ++m_showCount; }
    int showCount() const { return m_showCount; }

private:
    int m_showCount = 0;
};

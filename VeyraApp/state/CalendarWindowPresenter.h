#pragma once

// Opens (or brings forward) the "Calendar Access" window, which asks for access and closes after a grant.
class CalendarWindowPresenter {
public:
    virtual ~CalendarWindowPresenter() = default;
    virtual void showCalendarPermissionWindow() = 0;
};

#pragma once

// Opens (or brings forward) the "Calendar Access" window, which asks for access and closes after a grant.
class CalendarWindowOpener {
public:
    virtual ~CalendarWindowOpener() = default;
    virtual void showCalendarPermissionWindow() = 0;
};

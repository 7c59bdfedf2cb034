#pragma once

#include <QString>
#include <functional>

// Asks the user whether Veyra may read calendars. It calls `answer` once, later, with the choice,
// or with granted = false and an error text when it could not ask.
using CalendarAccessAnswer = std::function<void(bool granted, const QString& error)>;
using CalendarAccessPrompter = std::function<void(CalendarAccessAnswer answer)>;

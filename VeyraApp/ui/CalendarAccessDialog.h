#pragma once

#include "platform/CalendarAccessPrompter.h"

// The calendar permission question that the desktop does not ask for us: a small non-modal dialog.
class CalendarAccessDialog {
public:
    // A prompter that shows the dialog and answers when the user presses one of its two buttons. Closing it or
    // pressing Escape answers with an error text, so nothing is recorded and the next request asks again.
    // Without a widget application it answers at once with an error.
    static CalendarAccessPrompter prompter();
};

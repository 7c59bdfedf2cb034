#pragma once

#include "platform/CalendarAccessPrompter.h"

// The calendar permission question that the desktop does not ask for us: a small non-modal dialog.
class CalendarAccessDialog {
public:
    // A prompter that shows the dialog and answers when the user presses a button or closes it (= not allowed).
    // Without a widget application it answers at once with an error.
    static CalendarAccessPrompter prompter();
};

#pragma once

#include "platform/CalendarAccessPrompter.h"

#include <functional>

class QQmlEngine;
class QWindow;

// The calendar permission question that the desktop does not ask for us: a small non-modal window of the kit.
class CalendarAccessDialog {
public:
    // A prompter that shows the question and answers when the user presses one of its two buttons. Closing it or
    // pressing Escape answers with an error text, so nothing is recorded and the next request asks again.
    // Without a GUI application it answers at once with an error. The question stands above the window that
    // `parentWindow` gives at the moment of asking (the "Calendar Access" window, which stays on top), as its
    // transient, so it is never hidden behind the window that asks it. `engine` outlives the prompter.
    static CalendarAccessPrompter prompter(QQmlEngine& engine, std::function<QWindow*()> parentWindow = {});
    // The question's own title, apart from the window that asks it.
    static QString title();
};

#pragma once

#include <QString>
#include <functional>

class QQmlEngine;
class QQuickWindow;
class QWindow;

// A short message or question of ours in a small window of its own, made of the kit (`MessageDialog`): not modal,
// above every other window, and gone once it is answered or closed.
namespace MessageWindow {

struct Message {
    // The window's title.
    QString title;
    // The message or question, in bold; the dialog's name to assistive tools.
    QString text;
    // A line on it below; none where empty.
    QString detail;
    // The first answer, focused as the window opens: "OK" for a message.
    QString acceptText;
    // The second answer; a message without one has a single button.
    QString rejectText;
};

enum class Answer {
    accepted,
    rejected,
    // Closed by Escape or by the window's close button.
    dismissed,
};

// Shows `message` as the transient of `over` where that is given, centred on it, else centred on the screen, and
// calls `answered` once with what the user did. Null, with `answered` called at once with `dismissed`, where no
// window can be made (no GUI application, the view does not load).
QQuickWindow* show(QQmlEngine& engine, const Message& message, QWindow* over, std::function<void(Answer)> answered);

} // namespace MessageWindow

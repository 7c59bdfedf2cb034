#include "linux/clipboard/QtClipboardPasteboard.h"

#include "logging/VeyraLog.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

bool QtClipboardPasteboard::setString(const QString& text)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        VeyraLog::appState().error(u"No clipboard without a desktop application; nothing was copied"_s);
        return false;
    }
    QClipboard& clipboard = *QGuiApplication::clipboard();
    offer(clipboard, text);
    // The offer goes out now (a Wayland client's requests otherwise wait for the event loop). A client that takes
    // the clipboard over at once (a clipboard keeper, a manager that takes the contents over) does so within
    // milliseconds, and a compositor that refuses the offer says so as quickly: the clipboard is read back after
    // that.
    QGuiApplication::sync();
    // The main thread goes on serving everything but the user's input meanwhile (the bus, timers, painting).
    QEventLoop settle;
    QTimer::singleShot(settleMilliseconds, &settle, &QEventLoop::quit);
    settle.exec(QEventLoop::ExcludeUserInputEvents);
    if (holds(clipboard, text))
        return true;
    VeyraLog::appState().error(u"The display server did not take the clipboard text; nothing was copied"_s);
    return false;
}

void QtClipboardPasteboard::offer(QClipboard& clipboard, const QString& text)
{
    // Replaces every format the clipboard held with this one text.
    clipboard.setText(text, QClipboard::Clipboard);
}

bool QtClipboardPasteboard::holds(QClipboard& clipboard, const QString& text)
{
    // On X11 the owner is asked of the server: a refused or lost ownership reads back the other owner's text. On
    // Wayland Qt answers from its own offer until it has read the compositor's answer to it: GNOME Shell cancels
    // the offer of a client that does not have the seat's keyboard, and Qt then reads the other owner's text.
    QGuiApplication::sync();
    return clipboard.text(QClipboard::Clipboard) == text;
}

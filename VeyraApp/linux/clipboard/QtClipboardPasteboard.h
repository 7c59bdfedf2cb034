#pragma once

#include "platform/Pasteboard.h"

class QClipboard;

// The desktop clipboard through Qt (X11 and Wayland); the X11 primary selection is left alone.
class QtClipboardPasteboard final : public Pasteboard {
public:
    bool setString(const QString& text) override;

private:
    static constexpr int settleMilliseconds = 100;
    // Offers the text as the clipboard's only contents.
    static void offer(QClipboard& clipboard, const QString& text);
    // Whether the display server now gives the clipboard's owner as this process with `text`, or another owner
    // with the same text.
    static bool holds(QClipboard& clipboard, const QString& text);
};

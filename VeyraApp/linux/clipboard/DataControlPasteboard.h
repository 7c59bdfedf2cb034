#pragma once

#include "platform/Pasteboard.h"

class WaylandDataControlClipboard;

// The desktop clipboard where the Wayland compositor offers data control: there the text lands even when no
// window of the program has the focus (an objection filed from a notification).
class DataControlPasteboard final : public Pasteboard {
public:
    explicit DataControlPasteboard(WaylandDataControlClipboard& clipboard)
        : m_clipboard(clipboard)
    { }
    bool setString(const QString& text) override;

private:
    WaylandDataControlClipboard& m_clipboard;
};

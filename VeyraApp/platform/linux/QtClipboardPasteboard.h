#pragma once

#include "platform/Pasteboard.h"

// The desktop clipboard through Qt (X11 and Wayland); the X11 primary selection is left alone.
class QtClipboardPasteboard final : public Pasteboard {
public:
    void setString(const QString& text) override;
};

#pragma once

#include <QString>

// The desktop clipboard.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Clears the clipboard, then puts plain text on it. True only when the clipboard then holds that text: a
    // display server that refuses the selection, or another client that takes it at once, is a failure.
    virtual bool setString(const QString& text) = 0;
};

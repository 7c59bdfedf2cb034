#pragma once

#include <QString>

// The desktop clipboard.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Clears the clipboard, then puts plain text on it.
    virtual void setString(const QString& text) = 0;
};

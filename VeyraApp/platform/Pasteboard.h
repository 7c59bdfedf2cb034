#pragma once

#include <QString>

// The desktop clipboard.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Replaces the clipboard's contents with plain text.
    virtual void setString(const QString& text) = 0;
};

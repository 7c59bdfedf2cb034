#pragma once

#include "platform/AccessibilityApi.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

class AtspiCalls;

// What a screen reader does with a program's windows besides reading their texts: it lists every element with its
// role and state (showing, focused, checked) and does an element's actions ("Press", "Toggle"). The tree is read
// through AtspiAccessibilityApi, afresh for every snapshot; states and actions go over the accessibility bus with
// the same pipelined calls that reader makes.
namespace AccessibilityActions {

// The AT-SPI state bits the tests look at (AtspiStateType). An element scrolled out of its view is visible but not
// showing: a screen reader still reaches it.
enum State : quint8 {
    checked = 4,
    enabled = 8,
    focusable = 11,
    focused = 12,
    selected = 23,
    showing = 25,
    visible = 30
};

// One element of a window as a screen reader lists it.
struct Control {
    AXElement element;
    QString window; // the title of its window
    QString name; // its accessible name
    QString role; // the toolkit's role name: "push button", "check box", "radio button", "page tab", ...
    quint64 states = 0;
    bool windowShowing = false; // its window is on the screen

    bool isNull() const { return element.isNull(); }
    bool has(State state) const { return (states >> state) & 1u; }
};

class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool isConnected() const;

    // The titles of the program's windows on the bus now.
    QStringList windowTitles(qint64 pid);
    // Every element of the program's windows (of those whose title contains `windowTitle`, when given), windows
    // first, in tree order, with their states.
    QList<Control> controls(qint64 pid, const QString& windowTitle = {});
    // The first visible element of that name (and role, when given); null when there is none.
    Control find(qint64 pid, const QString& name, const QString& role = {}, const QString& windowTitle = {});
    // Reads until `find` gives the element; null after the timeout.
    Control waitFor(qint64 pid, const QString& name, const QString& role = {}, int timeoutMs = 10000);
    // The visible element that has the keyboard focus; null when none has.
    Control focused(qint64 pid);
    // Every visible name, for failure messages.
    QStringList names(qint64 pid, const QString& windowTitle = {});

    // The names of the element's actions, in the order the toolkit offers them; empty when it offers none.
    QStringList actionNames(const AXElement& element);
    // Does the action of that name; false when the element offers none so named or the call failed.
    bool doAction(const AXElement& element, const QString& action);
    // What a screen reader's "activate" does: the element's "Press", else its "Toggle". Empty when done, otherwise
    // what went wrong.
    QString activate(const Control& control);

    // What a screen reader's flat review reads of each element: where it is on the screen (Component, empty when
    // it has none) and what its Text interface holds (null when it has none).
    struct Reading {
        QRect extents;
        QString text;
    };
    QList<Reading> readings(const QList<Control>& controls);

private:
    std::unique_ptr<AtspiCalls> m_calls;
};

} // namespace AccessibilityActions

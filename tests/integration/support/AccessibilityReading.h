#pragma once

#include "platform/AccessibilityApi.h"

#include <QString>
#include <QStringList>

// Reads through any AccessibilityApi the way the participant monitor does (its own text walk within a
// depth and element budget, the web area's address), for tests and benchmarks of the implementations.
namespace AccessibilityReading {

struct Texts {
    QStringList texts; // trimmed, non-empty, shorter than 200 characters, in walk order
    QStringList roles; // "AXRole" of the element and of every child the walk looked at
    int elements = 0; // elements the budget counted (entered or skipped by role)
};

// A string attribute, or a null string when it is absent or of another kind.
QString stringAttribute(AccessibilityApi& api, const AXElement& element, const QString& attribute);
// "AXChildren" or "AXWindows" as elements; empty when absent.
QList<AXElement> elements(AccessibilityApi& api, const AXElement& element, const QString& attribute);
// Every text of the tree below element (included), as the participant monitor's walk collects them.
Texts collectTexts(AccessibilityApi& api, const AXElement& element, int maxDepth = 20, int maxElements = 2000);
// The first window of the application whose "AXTitle" contains titlePart; null when there is none.
AXElement findWindow(AccessibilityApi& api, qint32 pid, const QString& titlePart);
// The first web area below a window, through container elements to depth 8; null when there is none.
AXElement findWebArea(AccessibilityApi& api, const AXElement& element, int depth = 0);
// That web area's "AXURL" (or "AXDocument"); empty when there is none.
QString findWebAreaUrl(AccessibilityApi& api, const AXElement& element);

// Whether a reader that keeps what it read across scans reads a window as one reading it afresh does.
struct Drift {
    bool same = false;
    QString report; // where the texts or roles first differ, with their neighbours and both sizes
};
// Starts a scan of `mirror` and compares its texts and roles of the window with those of a new
// AtspiAccessibilityApi, in walk order; not the same when either finds no window.
Drift verifyMirror(
    AccessibilityApi& mirror, qint32 pid, const QString& windowTitlePart, int maxDepth = 20, int maxElements = 2000);

} // namespace AccessibilityReading

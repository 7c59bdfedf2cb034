#pragma once

#include "platform/AccessibilityApi.h"
#include "platform/Clock.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Counters of the window being read: elements entered or skipped so far, the window's limits and, when a
// clock is given, the monotonic time after which the walk stops. A window whose walk ran out of time or whose
// application stopped answering counts as unreadable: what was not read is unknown, not absent.
struct TextCollectionBudget {
    qint64 elementCount = 0;
    qint64 currentMaxDepth = 20;
    qint64 currentMaxElements = 2000;
    const Clock* clock = nullptr;
    qint64 deadlineMilliseconds = 0;
    bool unreadable = false;
};

// Reads the texts and the page address of one meeting window's accessibility tree within its budget.
namespace AccessibilityTextCollection {

// "AXValue", "AXTitle", "AXDescription", "AXHelp", "AXRoleDescription", in reading order.
const QStringList& textAttributes();
// Roles of children that are never entered ("AXToolbar" is handled by `isSkippedChildRole`).
const QStringList& skippedChildRoles();
// Roles through which the URL search descends.
const QStringList& webAreaContainerRoles();

// A collected text must have fewer user-perceived characters than this.
inline constexpr qsizetype maxTextLength = 200;
// Toolbar children of an element at this depth or deeper are not entered.
inline constexpr qint64 toolbarSkipDepth = 4;
// The URL search looks no deeper than this.
inline constexpr qint64 maxWebAreaDepth = 8;

// The attribute if it can be read and is text; otherwise none.
std::optional<QString> stringAttribute(AccessibilityApi& api, const AXElement& element, const QString& attribute);
// "AXChildren" as a list of elements; none if it cannot be read or is not such a list.
std::optional<QList<AXElement>> childElements(AccessibilityApi& api, const AXElement& element);
// Whether a child with this role is left out when the element whose children are walked is at parentDepth.
bool isSkippedChildRole(const QString& role, qint64 parentDepth);

// How long one scan may read one application's windows before they count as unreadable.
inline constexpr qint64 applicationReadMilliseconds = 500;

// The element's texts and those of its descendants, depth first, within the budget (which it advances).
// A child skipped by its role counts against the element budget like an entered one.
QStringList collectTexts(AccessibilityApi& api, const AXElement& element, qint64 depth, TextCollectionBudget& budget);
// The address shown by the first web area below the element, or the empty string.
QString findWebAreaURL(AccessibilityApi& api, const AXElement& element, qint64 depth);

} // namespace AccessibilityTextCollection

#pragma once

#include "platform/AccessibilityApi.h"
#include "platform/Clock.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TextCollectionCache;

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
    // What earlier reads found below elements whose version has not changed since (none: everything is read).
    TextCollectionCache* cache = nullptr;
};

// What the walks of earlier scans found below elements, used again while the accessibility API gives an
// element the same version: its texts and how many elements it counted, at the same depth and limits, when its
// walk was not cut short; the address found below a window. Entries a scan did not use are dropped at its end.
class TextCollectionCache {
public:
    struct Entry {
        AXElement element;
        quint64 version = 0;
        qint64 depth = 0;
        qint64 maxDepth = 0;
        qint64 elements = 0; // counted against the element budget, the element's own included
        std::shared_ptr<const QStringList> texts; // the window's texts of the read that kept it
        qsizetype first = 0;
        qsizetype count = 0;
    };

    // The entry kept for the element, when it has this version.
    const Entry* find(const AXElement& element, quint64 version) const;
    // The entries of one window's walk, their texts in `texts`.
    void keep(QList<Entry> entries, const QStringList& texts);
    // The address found below the window when the window still has this version (kept for this scan too).
    std::optional<QString> webAreaURL(const AXElement& window, quint64 version);
    void keepWebAreaURL(const AXElement& window, quint64 version, const QString& url);
    // A scan ends: what it did not use is dropped.
    void endScan();
    qsizetype size() const { return m_entries.size() + m_urls.size(); }

private:
    struct Kept {
        Entry entry;
        quint64 scan = 0;
    };
    struct KeptURL {
        AXElement window;
        quint64 version = 0;
        QString url;
        quint64 scan = 0;
    };
    QHash<const void*, Kept> m_entries;
    QHash<const void*, KeptURL> m_urls;
    quint64 m_scan = 1;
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
// The address shown by the first web area below the element, or the empty string; what the cache kept for the
// element when its version did not change.
QString findWebAreaURL(
    AccessibilityApi& api, const AXElement& element, qint64 depth, TextCollectionCache* cache = nullptr);

} // namespace AccessibilityTextCollection

#include "monitors/participant/AccessibilityTextCollection.h"

#include "monitors/participant/MeetingWindowFilters.h"

#include <QVarLengthArray>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace AccessibilityTextCollection {

namespace {

const QString& roleAttribute()
{
    static const QString name = u"AXRole"_s;
    return name;
}

bool listHas(const QStringList& list, const QString& value)
{
    return std::any_of(list.cbegin(), list.cend(), [&value](const QString& entry) { return entry == value; });
}

bool outOfTime(TextCollectionBudget& budget)
{
    if (!budget.clock || budget.clock->monotonicMilliseconds() < budget.deadlineMilliseconds)
        return false;
    budget.unreadable = true;
    return true;
}

// One window's walk: where its texts go, and what it keeps for the next scans.
struct TextWalk {
    AccessibilityApi& api;
    TextCollectionBudget& budget;
    QStringList& texts;
    QList<TextCollectionCache::Entry> kept;
    qint64 stops = 0; // limits reached so far: a subtree during which one was reached is not kept
};

// The budget allows another element; counts a stop when it does not.
bool mayEnter(TextWalk& walk)
{
    TextCollectionBudget& budget = walk.budget;
    if (budget.elementCount < budget.currentMaxElements && !outOfTime(budget))
        return true;
    ++walk.stops;
    return false;
}

// What an earlier walk found at this element, at this depth and within the room left, when its version did
// not change since: as if walked again, and kept again. `version` is the element's version now.
bool reuse(TextWalk& walk, const AXElement& element, qint64 depth, quint64& version)
{
    TextCollectionCache* cache = walk.budget.cache;
    version = cache ? walk.api.subtreeVersion(element) : 0;
    if (version == 0)
        return false;
    const TextCollectionCache::Entry* entry = cache->find(element, version);
    // With the element budget left below what it counted, a limit could be reached inside it now.
    if (!entry || entry->depth != depth || entry->maxDepth != walk.budget.currentMaxDepth
        || walk.budget.elementCount + entry->elements >= walk.budget.currentMaxElements)
        return false;
    TextCollectionCache::Entry again = *entry;
    again.first = walk.texts.size();
    for (qsizetype index = entry->first; index < entry->first + entry->count; ++index)
        walk.texts.append(entry->texts->at(index));
    walk.budget.elementCount += entry->elements;
    walk.kept.append(std::move(again));
    return true;
}

void appendTexts(TextWalk& walk, const AXElement& element, qint64 depth, quint64 version);

// The element's own texts and its children's, within the budget.
void appendOwnTexts(TextWalk& walk, const AXElement& element, qint64 depth)
{
    AccessibilityApi& api = walk.api;
    TextCollectionBudget& budget = walk.budget;
    // The texts and the children in one request, in the order they would be asked for one by one.
    static const QStringList attributes = textAttributes() + QStringList { u"AXChildren"_s };
    QVarLengthArray<AXValue, 8> values(attributes.size());
    QVarLengthArray<int, 8> codes(attributes.size());
    api.AXUIElementCopyMultipleAttributeValues(element, attributes, values, codes);
    for (qsizetype index = 0; index + 1 < attributes.size(); ++index) {
        auto* value = codes[index] == AXError::success ? std::get_if<QString>(&values[index]) : nullptr;
        if (!value)
            continue;
        QString text = std::move(*value).trimmed();
        if (text.isEmpty())
            continue;
        if (text.size() >= maxTextLength
            && MeetingWindowFilters::userPerceivedLength(text, maxTextLength) >= maxTextLength)
            continue;
        walk.texts.append(std::move(text));
    }

    const int code = codes.back();
    if (code == AXError::cannotComplete)
        budget.unreadable = true; // the application did not answer in time
    const auto* children = code == AXError::success ? std::get_if<QList<AXElement>>(&values.back()) : nullptr;
    if (!children)
        return;
    for (const AXElement& child : *children) {
        if (!mayEnter(walk))
            break; // no later child can count, so its role need not be read
        quint64 version = 0;
        if (reuse(walk, child, depth + 1, version))
            continue;
        const std::optional<QString> role = stringAttribute(api, child, roleAttribute());
        if (role && isSkippedChildRole(*role, depth)) {
            ++budget.elementCount; // a window of many images must not cost a read per image without end
            // Kept with the version from before its role was read: a change meanwhile is found next time.
            if (version)
                walk.kept.append({ child, version, depth + 1, budget.currentMaxDepth, 1, {}, walk.texts.size(), 0 });
            continue;
        }
        appendTexts(walk, child, depth + 1, version);
    }
}

// `version` is the element's version from before it was looked at (0: nothing is kept of it).
void appendTexts(TextWalk& walk, const AXElement& element, qint64 depth, quint64 version)
{
    TextCollectionBudget& budget = walk.budget;
    if (depth >= budget.currentMaxDepth)
        return;
    if (!mayEnter(walk))
        return;
    ++budget.elementCount;
    const qint64 firstElement = budget.elementCount - 1;
    const qsizetype firstText = walk.texts.size();
    const qint64 stops = walk.stops;
    const bool unreadableBefore = std::exchange(budget.unreadable, false);
    appendOwnTexts(walk, element, depth);
    const bool unreadableHere = budget.unreadable;
    budget.unreadable = unreadableBefore || unreadableHere;
    // Kept only when nothing cut it short: then a walk with at least as much room finds the same again. It keeps
    // the version from before: what changed while it was read gives a new one, found next time. A read that did
    // not come through leaves the element without a version now.
    if (version && !unreadableHere && walk.stops == stops && walk.api.subtreeVersion(element))
        walk.kept.append({ element, version, depth, budget.currentMaxDepth, budget.elementCount - firstElement, {},
            firstText, walk.texts.size() - firstText });
}

} // namespace

const QStringList& textAttributes()
{
    static const QStringList attributes { u"AXValue"_s, u"AXTitle"_s, u"AXDescription"_s, u"AXHelp"_s,
        u"AXRoleDescription"_s };
    return attributes;
}

const QStringList& skippedChildRoles()
{
    static const QStringList roles { u"AXMenuBar"_s, u"AXMenu"_s, u"AXMenuItem"_s, u"AXScrollBar"_s, u"AXSplitter"_s,
        u"AXRuler"_s, u"AXImage"_s, u"AXColorWell"_s, u"AXSlider"_s };
    return roles;
}

const QStringList& webAreaContainerRoles()
{
    static const QStringList roles { u"AXGroup"_s, u"AXScrollArea"_s, u"AXWebArea"_s, u"AXSplitGroup"_s,
        u"AXTabGroup"_s, u"AXLayoutArea"_s };
    return roles;
}

std::optional<QString> stringAttribute(AccessibilityApi& api, const AXElement& element, const QString& attribute)
{
    AXValue value;
    if (api.AXUIElementCopyAttributeValue(element, attribute, value) != AXError::success)
        return std::nullopt;
    if (auto* text = std::get_if<QString>(&value))
        return std::move(*text);
    return std::nullopt;
}

std::optional<QList<AXElement>> childElements(AccessibilityApi& api, const AXElement& element)
{
    static const QString childrenAttribute = u"AXChildren"_s;
    AXValue value;
    if (api.AXUIElementCopyAttributeValue(element, childrenAttribute, value) != AXError::success)
        return std::nullopt;
    if (auto* elements = std::get_if<QList<AXElement>>(&value))
        return std::move(*elements);
    return std::nullopt;
}

bool isSkippedChildRole(const QString& role, qint64 parentDepth)
{
    if (role == u"AXToolbar"_s)
        return parentDepth >= toolbarSkipDepth;
    return listHas(skippedChildRoles(), role);
}

QStringList collectTexts(AccessibilityApi& api, const AXElement& element, qint64 depth, TextCollectionBudget& budget)
{
    QStringList texts;
    TextWalk walk { api, budget, texts, {} };
    quint64 version = 0;
    if (depth >= budget.currentMaxDepth || !mayEnter(walk) || !reuse(walk, element, depth, version))
        appendTexts(walk, element, depth, version);
    if (budget.cache)
        budget.cache->keep(std::move(walk.kept), texts);
    return texts;
}

QString findWebAreaURL(AccessibilityApi& api, const AXElement& element, qint64 depth, TextCollectionCache* cache)
{
    if (cache) {
        const quint64 version = api.subtreeVersion(element);
        if (version) {
            if (std::optional<QString> url = cache->webAreaURL(element, version))
                return *std::move(url);
        }
        QString url = findWebAreaURL(api, element, depth);
        // Kept with the version from before the search: what it read in changes that, and is searched again.
        // A search during which a read did not come through (the element has no version then) is not kept.
        if (version && api.subtreeVersion(element))
            cache->keepWebAreaURL(element, version, url);
        return url;
    }
    if (depth > maxWebAreaDepth)
        return {};
    const std::optional<QString> role = stringAttribute(api, element, roleAttribute());
    if (role == u"AXWebArea"_s) {
        static const QString urlAttribute = u"AXURL"_s;
        static const QString documentAttribute = u"AXDocument"_s;
        AXValue value;
        if (api.AXUIElementCopyAttributeValue(element, urlAttribute, value) == AXError::success) {
            if (const auto* url = std::get_if<QUrl>(&value); url && !url->isEmpty())
                return url->toString(QUrl::FullyEncoded);
            if (const auto* text = std::get_if<QString>(&value); text && !text->isEmpty())
                return *text;
        }
        return stringAttribute(api, element, documentAttribute).value_or(QString());
    }
    const std::optional<QList<AXElement>> children = childElements(api, element);
    if (!children)
        return {};
    for (const AXElement& child : *children) {
        const std::optional<QString> childRole = stringAttribute(api, child, roleAttribute());
        if (!childRole || !listHas(webAreaContainerRoles(), *childRole))
            continue;
        QString url = findWebAreaURL(api, child, depth + 1);
        if (!url.isEmpty())
            return url;
    }
    return {};
}

} // namespace AccessibilityTextCollection

const TextCollectionCache::Entry* TextCollectionCache::find(const AXElement& element, quint64 version) const
{
    const auto found = m_entries.constFind(element.key());
    if (found == m_entries.cend() || found->entry.version != version || !(found->entry.element == element))
        return nullptr;
    return &found->entry;
}

void TextCollectionCache::keep(QList<Entry> entries, const QStringList& texts)
{
    if (entries.isEmpty())
        return;
    const auto shared = std::make_shared<const QStringList>(texts);
    for (Entry& entry : entries) {
        entry.texts = shared;
        const void* key = entry.element.key();
        m_entries.insert(key, { std::move(entry), m_scan });
    }
}

std::optional<QString> TextCollectionCache::webAreaURL(const AXElement& window, quint64 version)
{
    const auto found = m_urls.find(window.key());
    if (found == m_urls.end() || found->version != version || !(found->window == window))
        return std::nullopt;
    found->scan = m_scan;
    return found->url;
}

void TextCollectionCache::keepWebAreaURL(const AXElement& window, quint64 version, const QString& url)
{
    m_urls.insert(window.key(), { window, version, url, m_scan });
}

void TextCollectionCache::endScan()
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = it->scan == m_scan ? std::next(it) : m_entries.erase(it);
    for (auto it = m_urls.begin(); it != m_urls.end();)
        it = it->scan == m_scan ? std::next(it) : m_urls.erase(it);
    ++m_scan;
}

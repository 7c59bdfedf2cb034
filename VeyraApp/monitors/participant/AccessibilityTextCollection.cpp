#include "monitors/participant/AccessibilityTextCollection.h"

#include "monitors/participant/MeetingWindowFilters.h"

#include <QVarLengthArray>
#include <algorithm>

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

void appendTexts(
    AccessibilityApi& api, const AXElement& element, qint64 depth, TextCollectionBudget& budget, QStringList& texts)
{
    if (depth >= budget.currentMaxDepth)
        return;
    if (budget.elementCount >= budget.currentMaxElements || outOfTime(budget))
        return;
    ++budget.elementCount;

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
        texts.append(std::move(text));
    }

    const int code = codes.back();
    if (code == AXError::cannotComplete)
        budget.unreadable = true; // the application did not answer in time
    const auto* children = code == AXError::success ? std::get_if<QList<AXElement>>(&values.back()) : nullptr;
    if (!children)
        return;
    for (const AXElement& child : *children) {
        if (budget.elementCount >= budget.currentMaxElements || outOfTime(budget))
            break; // no later child can count, so its role need not be read
        const std::optional<QString> role = stringAttribute(api, child, roleAttribute());
        if (role && isSkippedChildRole(*role, depth)) {
            ++budget.elementCount; // a window of many images must not cost a read per image without end
            continue;
        }
        appendTexts(api, child, depth + 1, budget, texts);
    }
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
    appendTexts(api, element, depth, budget, texts);
    return texts;
}

QString findWebAreaURL(AccessibilityApi& api, const AXElement& element, qint64 depth)
{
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

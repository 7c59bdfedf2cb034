#include "integration/support/AccessibilityReading.h"

#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace AccessibilityReading {

QString stringAttribute(AccessibilityApi& api, const AXElement& element, const QString& attribute)
{
    AXValue value;
    if (api.AXUIElementCopyAttributeValue(element, attribute, value) != AXError::success)
        return {};
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    return {};
}

QList<AXElement> elements(AccessibilityApi& api, const AXElement& element, const QString& attribute)
{
    AXValue value;
    if (api.AXUIElementCopyAttributeValue(element, attribute, value) != AXError::success)
        return {};
    if (const auto* list = std::get_if<QList<AXElement>>(&value))
        return *list;
    return {};
}

namespace {

void walk(AccessibilityApi& api, const AXElement& element, int depth, int maxDepth, int maxElements, Texts& result)
{
    static const QStringList textAttributes { u"AXValue"_s, u"AXTitle"_s, u"AXDescription"_s, u"AXHelp"_s,
        u"AXRoleDescription"_s };
    static const QSet<QString> skipped { u"AXMenuBar"_s, u"AXMenu"_s, u"AXMenuItem"_s, u"AXScrollBar"_s,
        u"AXSplitter"_s, u"AXRuler"_s, u"AXImage"_s, u"AXColorWell"_s, u"AXSlider"_s };
    if (depth >= maxDepth || result.elements >= maxElements)
        return;
    ++result.elements;
    for (const QString& attribute : textAttributes) {
        const QString text = stringAttribute(api, element, attribute).trimmed();
        if (!text.isEmpty() && text.size() < 200)
            result.texts.append(text);
    }
    for (const AXElement& child : elements(api, element, u"AXChildren"_s)) {
        const QString role = stringAttribute(api, child, u"AXRole"_s);
        if (skipped.contains(role) || (role == u"AXToolbar"_s && depth >= 4))
            continue;
        result.roles.append(role);
        walk(api, child, depth + 1, maxDepth, maxElements, result);
    }
}

} // namespace

Texts collectTexts(AccessibilityApi& api, const AXElement& element, int maxDepth, int maxElements)
{
    Texts result;
    result.roles.append(stringAttribute(api, element, u"AXRole"_s));
    walk(api, element, 0, maxDepth, maxElements, result);
    return result;
}

AXElement findWindow(AccessibilityApi& api, qint32 pid, const QString& titlePart)
{
    const AXElement application = api.AXUIElementCreateApplication(pid);
    for (const AXElement& window : elements(api, application, u"AXWindows"_s)) {
        if (stringAttribute(api, window, u"AXTitle"_s).contains(titlePart))
            return window;
    }
    return {};
}

AXElement findWebArea(AccessibilityApi& api, const AXElement& element, int depth)
{
    static const QSet<QString> containers { u"AXGroup"_s, u"AXScrollArea"_s, u"AXWebArea"_s, u"AXSplitGroup"_s,
        u"AXTabGroup"_s, u"AXLayoutArea"_s };
    if (depth > 8 || element.isNull())
        return {};
    if (stringAttribute(api, element, u"AXRole"_s) == u"AXWebArea"_s)
        return element;
    for (const AXElement& child : elements(api, element, u"AXChildren"_s)) {
        if (!containers.contains(stringAttribute(api, child, u"AXRole"_s)))
            continue;
        if (const AXElement found = findWebArea(api, child, depth + 1); !found.isNull())
            return found;
    }
    return {};
}

QString findWebAreaUrl(AccessibilityApi& api, const AXElement& element)
{
    const AXElement webArea = findWebArea(api, element);
    if (webArea.isNull())
        return {};
    AXValue value;
    if (api.AXUIElementCopyAttributeValue(webArea, u"AXURL"_s, value) == AXError::success) {
        if (const auto* url = std::get_if<QUrl>(&value))
            return url->toString();
    }
    return stringAttribute(api, webArea, u"AXDocument"_s);
}

} // namespace AccessibilityReading

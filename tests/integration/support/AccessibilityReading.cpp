#include "integration/support/AccessibilityReading.h"

#include "monitors/participant/AccessibilityTextCollection.h"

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

// Passes every call on and keeps the roles that were read, in reading order.
class RoleRecorder final : public AccessibilityApi {
public:
    explicit RoleRecorder(AccessibilityApi& api)
        : m_api(api)
    { }
    bool AXIsProcessTrusted() override { return m_api.AXIsProcessTrusted(); }
    bool AXIsProcessTrustedWithOptions(bool prompt) override { return m_api.AXIsProcessTrustedWithOptions(prompt); }
    AXElement AXUIElementCreateApplication(qint32 processIdentifier) override
    {
        return m_api.AXUIElementCreateApplication(processIdentifier);
    }
    int AXUIElementCopyAttributeValue(const AXElement& element, const QString& attribute, AXValue& value) override
    {
        const int code = m_api.AXUIElementCopyAttributeValue(element, attribute, value);
        if (attribute == u"AXRole"_s) {
            const auto* role = std::get_if<QString>(&value);
            roles.append(code == AXError::success && role ? *role : QString());
        }
        return code;
    }
    int AXUIElementSetAttributeValue(const AXElement& element, const QString& attribute, bool value) override
    {
        return m_api.AXUIElementSetAttributeValue(element, attribute, value);
    }
    void beginScan() override { m_api.beginScan(); }

    QStringList roles;

private:
    AccessibilityApi& m_api;
};

} // namespace

Texts collectTexts(AccessibilityApi& api, const AXElement& element, int maxDepth, int maxElements)
{
    Texts result;
    result.roles.append(stringAttribute(api, element, u"AXRole"_s));
    RoleRecorder recorder(api);
    TextCollectionBudget budget { 0, maxDepth, maxElements };
    result.texts = AccessibilityTextCollection::collectTexts(recorder, element, 0, budget);
    result.roles += recorder.roles;
    result.elements = int(budget.elementCount);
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

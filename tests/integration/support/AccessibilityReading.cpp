#include "integration/support/AccessibilityReading.h"

#include "linux/accessibility/AtspiAccessibilityApi.h"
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

namespace {

// Empty when the lists are equal; else the first differing position with a few items around it in both.
QString difference(const QString& what, const QStringList& mirrored, const QStringList& fresh)
{
    if (mirrored == fresh)
        return {};
    qsizetype at = 0;
    while (at < mirrored.size() && at < fresh.size() && mirrored.at(at) == fresh.at(at))
        ++at;
    const auto around = [at](const QStringList& list) {
        QString shown;
        for (qsizetype i = qMax<qsizetype>(0, at - 2); i < qMin<qsizetype>(list.size(), at + 4); ++i)
            shown += (i == at ? u"  > "_s : u"    "_s) + QString::number(i) + u": "_s + list.at(i) + u'\n';
        return shown;
    };
    return u"%1 differ at %2 (mirror %3, fresh %4)\n  mirror:\n%5  fresh:\n%6"_s.arg(what, QString::number(at),
        QString::number(mirrored.size()), QString::number(fresh.size()), around(mirrored), around(fresh));
}

} // namespace

Drift verifyMirror(AccessibilityApi& mirror, qint32 pid, const QString& windowTitlePart, int maxDepth, int maxElements)
{
    mirror.beginScan();
    const AXElement kept = findWindow(mirror, pid, windowTitlePart);
    const Texts mirrored = collectTexts(mirror, kept, maxDepth, maxElements);
    AtspiAccessibilityApi reader;
    const AXElement window = findWindow(reader, pid, windowTitlePart);
    const Texts fresh = collectTexts(reader, window, maxDepth, maxElements);
    Drift drift;
    if (kept.isNull() || window.isNull()) {
        drift.report = kept.isNull() ? u"the mirror finds no window\n"_s : u"a fresh read finds no window\n"_s;
        return drift;
    }
    drift.report
        = difference(u"texts"_s, mirrored.texts, fresh.texts) + difference(u"roles"_s, mirrored.roles, fresh.roles);
    drift.same = drift.report.isEmpty();
    return drift;
}

} // namespace AccessibilityReading

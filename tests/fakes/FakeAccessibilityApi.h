#pragma once

#include "platform/AccessibilityApi.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

// One element of a fake accessibility tree.
struct FakeAXNode {
    // Plain attributes: "AXRole", "AXTitle", "AXValue", "AXDescription", "AXURL", ... (not the two lists).
    QMap<QString, AXValue> attributes;
    QList<std::shared_ptr<FakeAXNode>> children; // served as "AXChildren"
    QList<std::shared_ptr<FakeAXNode>> windows; // served as "AXWindows"
    QMap<QString, int> errors; // attribute -> error code returned instead of its value
    bool hasChildren = true; // false: "AXChildren" answers attributeUnsupported
    bool hasWindows = true; // false: "AXWindows" answers attributeUnsupported

    static std::shared_ptr<FakeAXNode> make(const QString& role, const QString& title = {});
    std::shared_ptr<FakeAXNode> addChild(const QString& role, const QString& title = {});
    std::shared_ptr<FakeAXNode> addWindow(const QString& title);
};

// Serves accessibility trees built in code or read from JSON fixtures (format in tests/data/accessibility/README.md).
class FakeAccessibilityApi final : public AccessibilityApi {
public:
    struct Write {
        const FakeAXNode* node;
        QString attribute;
        bool value;
    };

    bool AXIsProcessTrusted() override { return m_trusted; }
    bool AXIsProcessTrustedWithOptions(bool prompt) override;
    AXElement AXUIElementCreateApplication(qint32 processIdentifier) override;
    int AXUIElementCopyAttributeValue(const AXElement& element, const QString& attribute, AXValue& value) override;
    int AXUIElementSetAttributeValue(const AXElement& element, const QString& attribute, bool value) override;
    void beginScan() override
    {
        ++m_scanCount;
        m_readFailed = false;
    }
    // With setReportsVersions(true): a digest of everything the element and its descendants answer; 0 for the
    // rest of a scan once a read did not come through, as the real reader does.
    quint64 subtreeVersion(const AXElement& element) override;

    // Control
    void setTrusted(bool trusted) { m_trusted = trusted; }
    void setApplication(qint32 processIdentifier, std::shared_ptr<FakeAXNode> application);
    void removeApplication(qint32 processIdentifier) { m_applications.remove(processIdentifier); }
    // Reads {"applications": [{"pid": N, "element": {...}}]}; false (and a test warning) on a bad file.
    bool loadFixture(const QString& path);
    static std::shared_ptr<FakeAXNode> nodeFromJson(const QJsonObject& object);
    void setWriteResult(int code) { m_writeResult = code; }
    // Runs before every attribute read (a slow application: advance a fake clock here).
    void setOnRead(std::function<void()> onRead) { m_onRead = std::move(onRead); }
    // Elements have versions (off by default: every walk reads everything).
    void setReportsVersions(bool on) { m_reportsVersions = on; }

    // Observation
    int promptCount() const { return m_promptCount; }
    int readCount() const { return m_readCount; }
    int scanCount() const { return m_scanCount; }
    const QList<Write>& writes() const { return m_writes; }
    static AXElement elementOf(const std::shared_ptr<FakeAXNode>& node) { return AXElement(node); }

private:
    bool m_trusted = true;
    int m_promptCount = 0;
    int m_readCount = 0;
    int m_scanCount = 0;
    int m_writeResult = AXError::success;
    QHash<qint32, std::shared_ptr<FakeAXNode>> m_applications;
    QList<Write> m_writes;
    std::function<void()> m_onRead;
    bool m_reportsVersions = false;
    bool m_readFailed = false;
};

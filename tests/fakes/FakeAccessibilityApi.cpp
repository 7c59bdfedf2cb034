#include "fakes/FakeAccessibilityApi.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>

using namespace Qt::StringLiterals;

std::shared_ptr<FakeAXNode> FakeAXNode::make(const QString& role, const QString& title)
{
    auto node = std::make_shared<FakeAXNode>();
    node->attributes.insert(u"AXRole"_s, role);
    if (!title.isNull())
        node->attributes.insert(u"AXTitle"_s, title);
    return node;
}

std::shared_ptr<FakeAXNode> FakeAXNode::addChild(const QString& role, const QString& title)
{
    children.append(make(role, title));
    return children.last();
}

std::shared_ptr<FakeAXNode> FakeAXNode::addWindow(const QString& title)
{
    windows.append(make(u"AXWindow"_s, title));
    return windows.last();
}

bool FakeAccessibilityApi::AXIsProcessTrustedWithOptions(bool prompt)
{
    if (prompt && !m_trusted)
        ++m_promptCount;
    return m_trusted;
}

AXElement FakeAccessibilityApi::AXUIElementCreateApplication(qint32 processIdentifier)
{
    const auto found = m_applications.constFind(processIdentifier);
    if (found == m_applications.constEnd())
        return AXElement(
            FakeAXNode::make(u"AXApplication"_s)); // like the real call: an element that answers nothing useful
    return AXElement(*found);
}

int FakeAccessibilityApi::AXUIElementCopyAttributeValue(
    const AXElement& element, const QString& attribute, AXValue& value)
{
    ++m_readCount;
    if (m_onRead)
        m_onRead();
    value = std::monostate {};
    const auto* node = element.as<FakeAXNode>();
    if (!node)
        return AXError::invalidElement;
    if (const auto error = node->errors.constFind(attribute); error != node->errors.constEnd()) {
        m_readFailed = m_readFailed || *error == AXError::cannotComplete || *error == AXError::invalidElement;
        return *error;
    }
    const auto toElements = [](const QList<std::shared_ptr<FakeAXNode>>& nodes) {
        QList<AXElement> elements;
        elements.reserve(nodes.size());
        for (const auto& child : nodes)
            elements.append(AXElement(child));
        return elements;
    };
    if (attribute == u"AXChildren"_s) {
        if (!node->hasChildren)
            return AXError::attributeUnsupported;
        value = toElements(node->children);
        return AXError::success;
    }
    if (attribute == u"AXWindows"_s) {
        if (!node->hasWindows)
            return AXError::attributeUnsupported;
        value = toElements(node->windows);
        return AXError::success;
    }
    const auto found = node->attributes.constFind(attribute);
    if (found == node->attributes.constEnd())
        return AXError::noValue;
    value = *found;
    return AXError::success;
}

namespace {

size_t digestOf(const FakeAXNode& node, int depth)
{
    size_t digest = qHash(node.hasChildren) ^ (qHash(node.hasWindows) << 1);
    for (auto it = node.attributes.cbegin(); it != node.attributes.cend(); ++it) {
        size_t value = it.value().index();
        if (const auto* text = std::get_if<QString>(&it.value()))
            value = qHash(*text);
        else if (const auto* url = std::get_if<QUrl>(&it.value()))
            value = qHash(*url);
        else if (const auto* flag = std::get_if<bool>(&it.value()))
            value = qHash(*flag) + 7;
        digest = qHashMulti(digest, it.key(), value);
    }
    for (auto it = node.errors.cbegin(); it != node.errors.cend(); ++it)
        digest = qHashMulti(digest, it.key(), it.value());
    // A cycle in a test tree ends somewhere: deeper than any walk goes.
    if (depth < 64) {
        for (const auto& child : node.children)
            digest = qHashMulti(digest, child.get(), digestOf(*child, depth + 1));
    }
    return digest;
}

} // namespace

quint64 FakeAccessibilityApi::subtreeVersion(const AXElement& element)
{
    const auto* node = element.as<FakeAXNode>();
    if (!m_reportsVersions || !node || m_readFailed)
        return 0;
    return quint64(digestOf(*node, 0)) | 1;
}

int FakeAccessibilityApi::AXUIElementSetAttributeValue(const AXElement& element, const QString& attribute, bool value)
{
    m_writes.append({ element.as<FakeAXNode>(), attribute, value });
    return m_writeResult;
}

void FakeAccessibilityApi::setApplication(qint32 processIdentifier, std::shared_ptr<FakeAXNode> application)
{
    m_applications.insert(processIdentifier, std::move(application));
}

std::shared_ptr<FakeAXNode> FakeAccessibilityApi::nodeFromJson(const QJsonObject& object)
{
    auto node = std::make_shared<FakeAXNode>();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QJsonValue json = it.value();
        if (key == u"children"_s || key == u"windows"_s) {
            auto& list = key == u"children"_s ? node->children : node->windows;
            for (const QJsonValue& child : json.toArray())
                list.append(nodeFromJson(child.toObject()));
        } else if (key == u"noChildren"_s) {
            node->hasChildren = !json.toBool();
        } else if (key == u"noWindows"_s) {
            node->hasWindows = !json.toBool();
        } else if (key == u"errors"_s) {
            const QJsonObject errors = json.toObject();
            for (auto e = errors.begin(); e != errors.end(); ++e)
                node->errors.insert(e.key(), e.value().toInt());
        } else if (key == u"role"_s) {
            node->attributes.insert(u"AXRole"_s, json.toString());
        } else if (key == u"AXURL"_s && json.isString()) {
            node->attributes.insert(key, QUrl(json.toString()));
        } else if (json.isString()) {
            node->attributes.insert(key, json.toString());
        } else if (json.isBool()) {
            node->attributes.insert(key, json.toBool());
        }
    }
    return node;
}

bool FakeAccessibilityApi::loadFixture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "FakeAccessibilityApi: cannot open" << path;
        return false;
    }
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "FakeAccessibilityApi: bad fixture" << path << error.errorString();
        return false;
    }
    for (const QJsonValue& application : document.object().value(u"applications"_s).toArray()) {
        const QJsonObject object = application.toObject();
        setApplication(object.value(u"pid"_s).toInt(), nodeFromJson(object.value(u"element"_s).toObject()));
    }
    return true;
}

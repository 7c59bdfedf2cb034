#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <span>
#include <variant>

class QObject;

// An element of another application's accessibility tree. Cheap to copy; a null element stands for
// "no element". What it refers to belongs to the AccessibilityApi that made it.
class AXElement {
public:
    AXElement() = default;
    explicit AXElement(std::shared_ptr<const void> handle)
        : m_handle(std::move(handle))
    { }

    bool isNull() const { return !m_handle; }
    // Identity of the element within its API (equal handles are the same element).
    const void* key() const { return m_handle.get(); }
    template <typename T> const T* as() const { return static_cast<const T*>(m_handle.get()); }

    friend bool operator==(const AXElement& a, const AXElement& b) { return a.m_handle == b.m_handle; }

private:
    std::shared_ptr<const void> m_handle;
};

// A value read from an element: absent, text, a Boolean, a list of elements or a URL.
using AXValue = std::variant<std::monostate, QString, bool, QList<AXElement>, QUrl>;

// Error codes of the accessibility calls; 0 is success.
namespace AXError {
constexpr int success = 0;
constexpr int failure = -25200;
constexpr int illegalArgument = -25201;
constexpr int invalidElement = -25202;
constexpr int cannotComplete = -25204;
constexpr int attributeUnsupported = -25205;
constexpr int apiDisabled = -25211;
constexpr int noValue = -25212;
} // namespace AXError

// Reads (and, where the platform allows, switches on) other applications' accessibility trees.
// Every call answers on the calling thread within a short bounded time; failures come back as codes.
class AccessibilityApi {
public:
    virtual ~AccessibilityApi() = default;

    // Whether this process may read other applications' trees now. Never prompts.
    virtual bool AXIsProcessTrusted() = 0;
    // The same answer; when not trusted, asks the system to let this process read them (not awaited).
    virtual bool AXIsProcessTrustedWithOptions(bool prompt) = 0;
    // The element of the application with this process id (null when it has none).
    virtual AXElement AXUIElementCreateApplication(qint32 processIdentifier) = 0;
    // An attribute ("AXTitle", "AXChildren", ...). A non-zero code, no value or a value of another kind
    // all count as an absent attribute for the callers.
    virtual int AXUIElementCopyAttributeValue(const AXElement& element, const QString& attribute, AXValue& value) = 0;
    virtual int AXUIElementSetAttributeValue(const AXElement& element, const QString& attribute, bool value) = 0;
    // Several attributes of one element, in order: each code and value as AXUIElementCopyAttributeValue gives
    // them when asked one after another (values and codes are as long as attributes). Implementations that
    // serve reads from memory answer them in one go.
    virtual void AXUIElementCopyMultipleAttributeValues(
        const AXElement& element, std::span<const QString> attributes, std::span<AXValue> values, std::span<int> codes)
    {
        for (std::size_t index = 0; index < attributes.size(); ++index)
            codes[index] = AXUIElementCopyAttributeValue(element, attributes[index], values[index]);
    }

    // A scan starts: what was read for an earlier scan may be stale now. Implementations that batch
    // their reads drop their caches here.
    virtual void beginScan() { }
    // What the caller looks for in texts: where a toolkit does not announce every change, elements showing
    // such a text are read anew each scan, so that a finding that went does not linger.
    virtual void setWatchedText(std::function<bool(const QString& text)> isWatched) { Q_UNUSED(isWatched); }
    // An object living on the thread every read must then be made from, when the implementation reads on a
    // thread of its own; null when the caller's thread reads. The trust checks may come from any thread.
    virtual QObject* readerContext() { return nullptr; }
    // From any thread, when what a scan under way finds is dropped (its monitor goes, the program quits): its
    // reads end at once, unfinished, until the next beginScan().
    virtual void stopReading() { }
    // A number that stays the same while every attribute of the element and of the elements below it reads as
    // it did when the number was taken, and changes once one may read otherwise; 0 when the implementation
    // cannot tell. What a walk found below an element may be kept while its number stays.
    virtual quint64 subtreeVersion(const AXElement& element)
    {
        Q_UNUSED(element);
        return 0;
    }
};

#pragma once

#include "platform/AccessibilityApi.h"
#include "platform/Clock.h"

#include <memory>

// The accessibility interface on Linux: other applications' trees read from the AT-SPI2 accessibility bus.
// A read fetches the element's whole subtree in pipelined calls and serves the rest of the walk from that
// prefetch; each call gives up after a second, and a peer that timed out or left is not asked again within
// the scan. What was read of an application whose toolkit announces its changes (Chromium) is kept across
// scans as a mirror that its change events keep current; other applications are read anew each scan.
class AtspiAccessibilityApi final : public AccessibilityApi {
public:
    // `clock`: what the spacing of its attempts to reach the accessibility bus is measured on.
    explicit AtspiAccessibilityApi(const Clock& clock = Clock::system());
    ~AtspiAccessibilityApi() override;
    AtspiAccessibilityApi(const AtspiAccessibilityApi&) = delete;
    AtspiAccessibilityApi& operator=(const AtspiAccessibilityApi&) = delete;

    bool AXIsProcessTrusted() override;
    bool AXIsProcessTrustedWithOptions(bool prompt) override;
    AXElement AXUIElementCreateApplication(qint32 processIdentifier) override;
    int AXUIElementCopyAttributeValue(const AXElement& element, const QString& attribute, AXValue& value) override;
    int AXUIElementSetAttributeValue(const AXElement& element, const QString& attribute, bool value) override;
    void AXUIElementCopyMultipleAttributeValues(const AXElement& element, std::span<const QString> attributes,
        std::span<AXValue> values, std::span<int> codes) override;
    void beginScan() override;
    void setWatchedText(std::function<bool(const QString& text)> isWatched) override;
    // A window of a mirrored application met for the first time is read in the background, from the event
    // loop of the thread that made this reader, rather than while the scan waits: that scan finds it
    // unreadable ("cannot complete"), the next one reads it from the mirror. Off by default.
    void setFillsNewWindowsInBackground(bool inBackground);
    // Reads on a thread of its own with its own bus connection, so that waiting for peers never holds up
    // the caller's thread; from then on every read is made on readerContext()'s thread. Call before the
    // first read; not undone.
    void readOnOwnThread();
    QObject* readerContext() override;
    void stopReading() override;
    // What is kept of an application that announces its changes has versions; what is read anew each scan
    // has none.
    quint64 subtreeVersion(const AXElement& element) override;

    // D-Bus calls sent to applications so far (for measurements).
    quint64 callCount() const;
    // Of those, the calls sent over an application's connection of its own.
    quint64 directCallCount() const;
    // Objects kept across scans for applications that announce their changes (for measurements).
    qsizetype mirroredObjectCount() const;
    // Timeout of every call, in milliseconds.
    static constexpr int callTimeoutMs = 1000;

private:
    struct Private;
    struct ReaderThread;
    std::unique_ptr<Private> d;
    std::unique_ptr<ReaderThread> m_reader;
};

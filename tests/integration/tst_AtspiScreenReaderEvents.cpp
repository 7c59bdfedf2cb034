#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/Rig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "linux/accessibility/AtspiCalls.h"
#include "linux/accessibility/AtspiReader.h"

#include <QDeadlineTimer>
#include <QTest>
#include <systemd/sd-bus.h>

using namespace Qt::StringLiterals;
using namespace AccessibilityReading;

namespace {

// Another listener on the rig's accessibility bus, as a screen reader is: a connection of its own that registers
// an event with the registry, so that the applications send it, and counts those that arrive. The registry drops
// the registration when the connection closes.
class OtherListener {
public:
    bool start(const char* event, const char* matchRule)
    {
        QByteArray error;
        if (!m_calls.connect(AccessibilityRig::accessibilityBusAddress().toUtf8(), error)) {
            qWarning() << "no accessibility bus:" << error;
            return false;
        }
        if (!m_calls.addMatch(matchRule, [this](sd_bus_message*) { ++m_received; })) {
            qWarning() << "the bus refused the rule" << matchRule;
            return false;
        }
        bool registered = false;
        m_calls.call(
            "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
            [event](sd_bus_message* call) { return sd_bus_message_append(call, "sass", event, 0, ""); }, nullptr,
            [&registered](AtspiCalls::Outcome outcome, sd_bus_message*) {
                registered = outcome == AtspiCalls::Outcome::replied;
                if (!registered)
                    qWarning() << "the registry did not register the event:" << int(outcome);
            });
        m_calls.run();
        return registered;
    }

    // The events that arrived so far.
    qint64 received()
    {
        m_calls.pump();
        return m_received;
    }

    // Spins the event loop (where the reader under test reads its events) for a while, reading the events.
    void listen(int ms)
    {
        const QDeadlineTimer until(ms);
        while (!until.hasExpired()) {
            received();
            QTest::qWait(20);
        }
    }

private:
    AtspiCalls m_calls { AtspiAccessibilityApi::callTimeoutMs, 16 };
    qint64 m_received = 0;
};

} // namespace

class tst_AtspiScreenReaderEvents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    // A screen reader has the applications send many events the reader does not keep its mirror with; a page
    // whose level meters move every frame then sends thousands of value changes between two scans. They do not
    // reach the reader: each scan of the page reads what changed, not the whole page again.
    void eventsOfOtherListenersDoNotMakeScansReadAgain()
    {
        auto browser
            = AccessibilityRig::startChromium(AccessibilityRig::webFixtureUrl(u"meet-levels.html"_s, u"n=300"_s));
        QVERIFY(browser);
        // Once an application registered, the registry runs.
        OtherListener screenReader;
        QVERIFY(screenReader.start("object:property-change:accessible-value",
            "type='signal',interface='org.a11y.atspi.Event.Object',member='PropertyChange',arg0='accessible-value'"));
        const auto pid = static_cast<qint32>(browser->pid());
        AtspiAccessibilityApi reader;
        const auto window = [&](AtspiAccessibilityApi& api) { return findWindow(api, pid, u"abc-defg-hij"_s); };
        const auto scan = [&] {
            reader.beginScan();
            return collectTexts(reader, window(reader), 30, 5000).texts;
        };
        QVERIFY(QTest::qWaitFor([&] { return scan().contains(u"Guest 300"_s); }, 30000));
        // What was read before the page surely announces its changes is read once more after that moment.
        screenReader.listen(int(AtspiReader::registrationSettleMs));
        scan();
        QVERIFY(reader.mirroredObjectCount() > 300);
        quint64 wholeRead = 0;
        {
            AtspiAccessibilityApi afresh;
            collectTexts(afresh, window(afresh), 30, 5000);
            wholeRead = afresh.callCount();
        }
        for (int round = 0; round < 4; ++round) {
            const qint64 eventsBefore = screenReader.received();
            screenReader.listen(3000);
            const qint64 events = screenReader.received() - eventsBefore;
            const quint64 callsBefore = reader.callCount();
            scan();
            const quint64 calls = reader.callCount() - callsBefore;
            // More changes than those in one scan that have an application read again from nothing.
            QVERIFY2(events > AtspiReader::changeStormEvents, qPrintable(QString::number(events)));
            QVERIFY2(calls * 10 < wholeRead,
                qPrintable(u"round %1: %2 calls, a whole read %3"_s.arg(round).arg(calls).arg(wholeRead)));
            // And the scan is cheap because the mirror holds the page: it reads as a reader that never saw it.
            AtspiAccessibilityApi afresh;
            QCOMPARE(collectTexts(reader, findWebArea(reader, window(reader)), 30, 5000).texts,
                collectTexts(afresh, findWebArea(afresh, window(afresh)), 30, 5000).texts);
        }
    }
};

QTEST_GUILESS_MAIN(tst_AtspiScreenReaderEvents)
#include "tst_AtspiScreenReaderEvents.moc"

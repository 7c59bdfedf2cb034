#include "integration/support/Rig.h"
#include "platform/linux/AtspiCalls.h"

#include <QTest>
#include <atomic>
#include <numeric>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A peer on the session bus that answers every method call with a string, one call at a time, each after
// the given time: an application whose toolkit is slow but alive.
class SlowPeer {
public:
    explicit SlowPeer(int millisecondsPerCall)
        : m_delay(millisecondsPerCall)
    {
        if (sd_bus_open_user(&m_bus) < 0)
            return;
        const char* name = nullptr;
        if (sd_bus_add_fallback(m_bus, nullptr, "/", &SlowPeer::answer, this) < 0
            || sd_bus_get_unique_name(m_bus, &name) < 0)
            return;
        m_name = name;
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int r = sd_bus_process(m_bus, nullptr);
                if (r < 0)
                    break;
                if (r == 0)
                    sd_bus_wait(m_bus, 50000);
            }
        });
    }
    ~SlowPeer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        sd_bus_flush_close_unref(m_bus);
    }
    QByteArray name() const { return m_name; }
    int answered() const { return m_answered; }

private:
    static int answer(sd_bus_message* call, void* data, sd_bus_error*)
    {
        auto* self = static_cast<SlowPeer*>(data);
        ::usleep(useconds_t(self->m_delay) * 1000);
        ++self->m_answered;
        return sd_bus_reply_method_return(call, "s", "answer");
    }

    int m_delay;
    sd_bus* m_bus = nullptr;
    QByteArray m_name;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_answered { 0 };
};

} // namespace

class tst_AtspiCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    // 400 calls at 4 ms each take 1.6 s in all, more than one call's timeout: only calls whose timeout
    // starts when they are sent, few at a time, all end with their answer.
    void aSlowButAnsweringPeerIsReadWhole()
    {
        SlowPeer slow(4);
        SlowPeer quick(0);
        QVERIFY(!slow.name().isEmpty() && !quick.name().isEmpty());
        AtspiCalls calls(1000, 256);
        QByteArray error;
        QVERIFY2(calls.connect(qgetenv("DBUS_SESSION_BUS_ADDRESS"), error), error.constData());
        QHash<QByteArray, QList<AtspiCalls::Outcome>> outcomes;
        QList<int> quickOrder;
        for (int i = 0; i < 400; ++i) {
            calls.call(slow.name(), "/org/a11y/atspi/accessible/" + QByteArray::number(i), "org.a11y.atspi.Accessible",
                "GetLocalizedRoleName", nullptr, "s", [&outcomes](AtspiCalls::Outcome outcome, sd_bus_message*) {
                    outcomes[QByteArrayLiteral("slow")].append(outcome);
                });
        }
        for (int i = 0; i < 40; ++i) {
            calls.call(quick.name(), "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
                "GetLocalizedRoleName", nullptr, "s",
                [&outcomes, &quickOrder, i](AtspiCalls::Outcome outcome, sd_bus_message*) {
                    outcomes[QByteArrayLiteral("quick")].append(outcome);
                    quickOrder.append(i);
                });
        }
        calls.run();
        QCOMPARE(outcomes.value("slow").size(), 400);
        QCOMPARE(outcomes.value("slow").count(AtspiCalls::Outcome::replied), 400);
        QCOMPARE(slow.answered(), 400);
        // The quick peer is not held up behind the slow one's queue, and its calls end in their order.
        QCOMPARE(outcomes.value("quick").count(AtspiCalls::Outcome::replied), 40);
        QList<int> inOrder(40);
        std::iota(inOrder.begin(), inOrder.end(), 0);
        QCOMPARE(quickOrder, inOrder);
    }
};

QTEST_GUILESS_MAIN(tst_AtspiCalls)
#include "tst_AtspiCalls.moc"

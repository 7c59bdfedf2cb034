#include "integration/support/HangingMount.h"
#include "integration/support/Rig.h"
#include "linux/accessibility/AtspiCalls.h"
#include "linux/accessibility/SdBusOwners.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A peer on the session bus that answers every method call with a string, one call at a time, each after
// the given time: an application whose toolkit is slow but alive.
class SlowPeer {
public:
    explicit SlowPeer(int millisecondsPerCall)
        : m_delay(millisecondsPerCall)
    {
        const int opened = sd_bus_open_user(SdBus::out(m_bus));
        if (opened < 0)
            return;
        const char* name = nullptr;
        if (sd_bus_add_fallback(m_bus.get(), nullptr, "/", &SlowPeer::answer, this) < 0
            || sd_bus_get_unique_name(m_bus.get(), &name) < 0)
            return;
        m_name = name;
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int r = sd_bus_process(m_bus.get(), nullptr);
                if (r < 0)
                    break;
                if (r == 0)
                    sd_bus_wait(m_bus.get(), 50000);
            }
        });
    }
    ~SlowPeer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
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
    SdBus::FlushingBus m_bus;
    QByteArray m_name;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_answered { 0 };
};

// What a hostile peer does over a connection of its own once it is up.
enum class Misbehaviour {
    none,
    garbage, // sends bytes that are no message
    callFlood, // sends calls without pause and reads nothing
    signalFlood, // sends signals without pause
};

// A peer on the session bus that also serves connections of its own on a socket, as a browser's accessibility
// bridge does. Every call is answered with where it came: "bus" or "direct". Over a connection of its own,
// a call to /order first sends the signal "Before" over the bus, then, a moment later, its reply and the signal
// "After"; a call to /close closes that connection unanswered. A misbehaving peer does so over each connection of
// its own once it is up.
class DirectPeer {
public:
    explicit DirectPeer(Misbehaviour misbehaviour = Misbehaviour::none)
        : m_misbehaviour(misbehaviour)
    {
        if (!m_dir.isValid())
            return;
        const int opened = sd_bus_open_user(SdBus::out(m_bus));
        if (opened < 0)
            return;
        const char* name = nullptr;
        if (sd_bus_add_fallback(m_bus.get(), nullptr, "/", &DirectPeer::answerBus, this) < 0
            || sd_bus_get_unique_name(m_bus.get(), &name) < 0)
            return;
        const QByteArray path = QFile::encodeName(m_dir.filePath(u"socket"_s));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= qsizetype(sizeof(address.sun_path)))
            return;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0
            || ::listen(m_listener, 4) < 0)
            return;
        m_name = name;
        m_address = "unix:path=" + path;
        m_thread = std::thread([this] { serve(); });
    }
    ~DirectPeer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        // What each connection of its own still has queued is written before it closes.
        for (const SdBus::ClosingBus& connection : m_connections)
            sd_bus_flush(connection.get());
        m_connections.clear();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    QByteArray name() const { return m_name; }
    QByteArray address() const { return m_address; }

private:
    void serve()
    {
        while (!m_stop) {
            const int accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (accepted >= 0) {
                SdBus::ClosingBus connection;
                sd_id128_t id {};
                sd_id128_randomize(&id);
                const int made = sd_bus_new(SdBus::out(connection));
                if (made >= 0 && sd_bus_set_fd(connection.get(), accepted, accepted) >= 0
                    && sd_bus_set_server(connection.get(), 1, id) >= 0
                    && sd_bus_add_fallback(connection.get(), nullptr, "/", &DirectPeer::answerDirect, this) >= 0
                    && sd_bus_start(connection.get()) >= 0)
                    m_connections.push_back(std::move(connection));
            }
            bool busy = sd_bus_process(m_bus.get(), nullptr) > 0;
            for (auto it = m_connections.begin(); it != m_connections.end();) {
                if (m_misbehaviour != Misbehaviour::none && sd_bus_is_ready(it->get()) > 0) {
                    misbehave(it->get());
                    busy = true;
                    ++it;
                    continue;
                }
                const int r = m_closing == it->get() ? -ECONNRESET : sd_bus_process(it->get(), nullptr);
                busy = busy || r > 0;
                if (r < 0) {
                    m_closing = nullptr;
                    it = m_connections.erase(it);
                } else {
                    ++it;
                }
            }
            if (!busy)
                ::usleep(1000);
        }
    }
    // One round of misbehaving over a connection that is up (the authentication was read, nothing after it).
    void misbehave(sd_bus* connection)
    {
        const int fd = sd_bus_get_fd(connection);
        if (m_misbehaviour == Misbehaviour::garbage) {
            if (m_sentGarbage.insert(connection).second) {
                const QByteArray garbage(64, '\xff');
                [[maybe_unused]] const ssize_t written = ::write(fd, garbage.constData(), size_t(garbage.size()));
            }
            return;
        }
        // A few messages at a time, and only while the socket takes them: what waits stays in the other end.
        pollfd writable { fd, POLLOUT, 0 };
        if (::poll(&writable, 1, 0) <= 0) {
            ::usleep(1000);
            return;
        }
        for (int i = 0; i < 16; ++i) {
            SdBus::Message message;
            const int r = m_misbehaviour == Misbehaviour::callFlood
                ? sd_bus_message_new_method_call(
                    connection, SdBus::out(message), nullptr, "/flood", "org.a11y.atspi.Accessible", "GetRole")
                : sd_bus_message_new_signal(connection, SdBus::out(message), "/org/a11y/atspi/accessible/root",
                    "org.a11y.atspi.Event.Object", "ChildrenChanged");
            if (r >= 0 && m_misbehaviour == Misbehaviour::signalFlood)
                sd_bus_message_append(message.get(), "siiv", "add", 0, 0, "i", 0);
            if (r >= 0)
                sd_bus_send(connection, message.get(), nullptr);
        }
    }
    static int answerBus(sd_bus_message* call, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return(call, "s", "bus");
    }
    static int answerDirect(sd_bus_message* call, void* data, sd_bus_error*)
    {
        auto* self = static_cast<DirectPeer*>(data);
        const char* path = sd_bus_message_get_path(call);
        if (qstrcmp(path, "/close") == 0) {
            self->m_closing = sd_bus_message_get_bus(call);
            return 1;
        }
        if (qstrcmp(path, "/order") != 0)
            return sd_bus_reply_method_return(call, "s", "direct");
        self->emit("Before");
        ::usleep(50000);
        const int r = sd_bus_reply_method_return(call, "s", "direct");
        sd_bus_flush(sd_bus_message_get_bus(call));
        self->emit("After");
        return r;
    }
    void emit(const char* detail)
    {
        sd_bus_emit_signal(m_bus.get(), "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Event.Object",
            "ChildrenChanged", "siiv", detail, 0, 0, "i", 0);
        sd_bus_flush(m_bus.get());
    }

    Misbehaviour m_misbehaviour;
    std::set<sd_bus*> m_sentGarbage;
    QTemporaryDir m_dir;
    SdBus::FlushingBus m_bus;
    int m_listener = -1;
    std::vector<SdBus::ClosingBus> m_connections;
    sd_bus* m_closing = nullptr;
    QByteArray m_name;
    QByteArray m_address;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
};

// Where the peer answered each call from (its reply's text), "failed" for a call that ended otherwise.
QStringList callEach(AtspiCalls& calls, const QByteArray& busName, int count)
{
    QStringList answers;
    for (int i = 0; i < count; ++i) {
        calls.call(busName, "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible", "GetLocalizedRoleName",
            nullptr, "s", [&answers](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                const char* text = nullptr;
                answers.append(
                    outcome == AtspiCalls::Outcome::replied && sd_bus_message_read_basic(reply, 's', &text) > 0
                        ? QString::fromUtf8(text)
                        : u"failed"_s);
            });
    }
    calls.run();
    return answers;
}

bool connectToSessionBus(AtspiCalls& calls)
{
    QByteArray error;
    const bool connected = calls.connect(qgetenv("DBUS_SESSION_BUS_ADDRESS"), error);
    if (!connected)
        qWarning() << "no session bus:" << error;
    return connected;
}

// Opens the peer's connection of its own, offered by this process, and waits until it is up.
bool connectDirectly(AtspiCalls& calls, const DirectPeer& peer)
{
    calls.connectDirect(peer.name(), peer.address(), qint32(getpid()));
    return QTest::qWaitFor(
        [&] {
            calls.pump();
            return calls.isDirect(peer.name());
        },
        5000);
}

// The resident memory of this process, in KiB.
qint64 residentKib()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(Misbehaviour)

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

    // The peer's word is taken only for a socket path that its own process, run by our user, serves.
    void callsGoOverTheConnectionOfItsOwnThePeerOffers_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("otherProcess");
        QTest::addColumn<bool>("direct");
        QTest::newRow("its own socket") << QByteArray() << false << true;
        QTest::newRow("its socket, for another process") << QByteArray() << true << false;
        QTest::newRow("another transport") << QByteArray("tcp:host=127.0.0.1,port=9") << false << false;
        QTest::newRow("a program to start") << QByteArray("unixexec:path=/bin/true") << false << false;
        QTest::newRow("a second address") << QByteArray("+;unix:path=/nonexistent") << false << false;
        QTest::newRow("a relative path") << QByteArray("unix:path=socket") << false << false;
        QTest::newRow("nothing listens there") << QByteArray("unix:path=/nonexistent/socket") << false << false;
    }
    void callsGoOverTheConnectionOfItsOwnThePeerOffers()
    {
        QFETCH(QByteArray, address);
        QFETCH(bool, otherProcess);
        QFETCH(bool, direct);
        DirectPeer peer;
        QVERIFY(!peer.name().isEmpty());
        AtspiCalls calls(1000, 64);
        QVERIFY(connectToSessionBus(calls));
        if (address.isEmpty())
            address = peer.address();
        else if (address.startsWith('+'))
            address = peer.address() + address.mid(1);
        calls.connectDirect(peer.name(), address, otherProcess ? qint32(getppid()) : qint32(getpid()));
        // Up, or settled as refused.
        QVERIFY(QTest::qWaitFor(
            [&] {
                calls.pump();
                return calls.isDirect(peer.name()) || calls.directFds().isEmpty();
            },
            5000));
        QCOMPARE(calls.isDirect(peer.name()), direct);
        const QStringList answers = callEach(calls, peer.name(), 20);
        QCOMPARE(answers, QStringList(20, direct ? u"direct"_s : u"bus"_s));
        QCOMPARE(calls.sentDirectCount(), direct ? 20u : 0u);
    }

    // A reply over the connection of its own comes without the bus daemon's hop, the peer's signals still come
    // over the bus: a signal the peer sent after its reply is handled after it, even when it arrives while the
    // bus is being read.
    void aReplyIsHandledBeforeTheSignalsThePeerSentAfterIt()
    {
        DirectPeer peer;
        QVERIFY(!peer.name().isEmpty());
        AtspiCalls calls(2000, 64);
        QVERIFY(connectToSessionBus(calls));
        QStringList order;
        const QByteArray rule = "type='signal',interface='org.a11y.atspi.Event.Object',sender='" + peer.name() + '\'';
        QVERIFY(calls.addMatch(rule.constData(), [&order](sd_bus_message* signal) {
            const char* detail = nullptr;
            sd_bus_message_read_basic(signal, 's', &detail);
            order.append(QString::fromUtf8(detail));
            // The reply and the next signal arrive meanwhile.
            if (qstrcmp(detail, "Before") == 0)
                ::usleep(200000);
        }));
        QVERIFY(connectDirectly(calls, peer));
        calls.call(peer.name(), "/order", "org.a11y.atspi.Accessible", "GetLocalizedRoleName", nullptr, "s",
            [&order](AtspiCalls::Outcome outcome, sd_bus_message*) {
                order.append(outcome == AtspiCalls::Outcome::replied ? u"reply"_s : u"failed"_s);
            });
        calls.run();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         calls.pump();
                         return order.size() >= 3;
                     },
                     5000),
            qPrintable(order.join(u", "_s)));
        QCOMPARE(order, QStringList({ u"Before"_s, u"reply"_s, u"After"_s }));
    }

    // A connection of its own that breaks ends its calls as the peer having gone; the next ones go over the bus.
    void aConnectionOfItsOwnThatBreaksLeavesThePeerToTheBus()
    {
        DirectPeer peer;
        QVERIFY(!peer.name().isEmpty());
        AtspiCalls calls(2000, 64);
        QVERIFY(connectToSessionBus(calls));
        QVERIFY(connectDirectly(calls, peer));
        QList<AtspiCalls::Outcome> outcomes;
        calls.call(peer.name(), "/close", "org.a11y.atspi.Accessible", "GetLocalizedRoleName", nullptr, "s",
            [&outcomes](AtspiCalls::Outcome outcome, sd_bus_message*) { outcomes.append(outcome); });
        QElapsedTimer timer;
        timer.start();
        calls.run();
        QCOMPARE(outcomes, QList<AtspiCalls::Outcome>({ AtspiCalls::Outcome::gone }));
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed()))); // not its timeout
        QVERIFY(!calls.isDirect(peer.name()));
        QVERIFY(calls.directFds().isEmpty());
        QCOMPARE(callEach(calls, peer.name(), 3), QStringList(3, u"bus"_s));
    }

    // The offered socket's path lies where a lookup never returns: nothing waits for it. The peer is read over the
    // bus meanwhile, the connection is given up after the call timeout and not tried again, and the calls' end
    // does not wait for the lookup either.
    void anOfferedSocketWhoseLookupHangsHoldsNothingUp()
    {
        HangingMount mount;
        if (!mount.isValid())
            QSKIP(qPrintable(u"no path whose lookup hangs can be made here: "_s + mount.error()));
        DirectPeer peer;
        QVERIFY(!peer.name().isEmpty());
        QElapsedTimer timer;
        {
            AtspiCalls calls(500, 64);
            QVERIFY(connectToSessionBus(calls));
            // The process that waits on the lookup is started while this program's output and errors go into a
            // pipe, as with `veyra 2>&1 | head`: it holds neither, so the pipe ends once this program lets go.
            int output[2] { -1, -1 };
            QVERIFY(::pipe2(output, O_CLOEXEC | O_NONBLOCK) == 0);
            const int savedOut = ::dup(1);
            const int savedErr = ::dup(2);
            ::dup2(output[1], 1);
            ::dup2(output[1], 2);
            timer.start();
            calls.connectDirect(peer.name(), "unix:path=" + QFile::encodeName(mount.path(u"socket"_s)), getpid());
            const qint64 connectMs = timer.elapsed();
            ::dup2(savedOut, 1);
            ::dup2(savedErr, 2);
            ::close(savedOut);
            ::close(savedErr);
            ::close(output[1]);
            const auto closeOutput = qScopeGuard([&] { ::close(output[0]); });
            QVERIFY2(connectMs < 100, qPrintable(QString::number(connectMs)));
            QCOMPARE(callEach(calls, peer.name(), 5), QStringList(5, u"bus"_s));
            QVERIFY(QTest::qWaitFor([&] { return mount.waitingLookups() > 0; }, 5000));
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             char drained[256];
                             while (::read(output[0], drained, sizeof drained) > 0) { }
                             pollfd end { output[0], POLLIN, 0 };
                             return ::poll(&end, 1, 0) == 1 && (end.revents & POLLHUP);
                         },
                         3000),
                "a process waiting on the lookup holds this program's output open");
            QVERIFY(QTest::qWaitFor(
                [&] {
                    calls.pump();
                    return calls.directFds().isEmpty();
                },
                3000));
            calls.connectDirect(peer.name(), "unix:path=" + QFile::encodeName(mount.path(u"socket"_s)), getpid());
            QVERIFY(calls.directFds().isEmpty()); // not tried again
            QCOMPARE(mount.waitingLookups(), 1);
            timer.restart();
        }
        QVERIFY2(timer.elapsed() < 100, qPrintable(QString::number(timer.elapsed())));
    }

    // A peer that misbehaves over its connection of its own (sends garbage, floods it with calls whose answers it
    // never reads, or with signals) loses it and is read over the bus, at a bounded cost: the memory stays near
    // what it was, no read of the connection handles more than a few hundred messages, and the peer is not
    // connected to again.
    void aMisbehavingPeerIsReadOverTheBus_data()
    {
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("garbage after authenticating") << Misbehaviour::garbage << true;
        QTest::newRow("calls whose answers it never reads") << Misbehaviour::callFlood << true;
        QTest::newRow("a flood of signals") << Misbehaviour::signalFlood << false;
    }
    void aMisbehavingPeerIsReadOverTheBus()
    {
        QFETCH(Misbehaviour, misbehaviour);
        QFETCH(bool, dropped);
        DirectPeer peer(misbehaviour);
        QVERIFY(!peer.name().isEmpty());
        AtspiCalls calls(1000, 64);
        QVERIFY(connectToSessionBus(calls));
        const qint64 baseline = residentKib();
        calls.connectDirect(peer.name(), peer.address(), qint32(getpid()));
        QElapsedTimer timer;
        timer.start();
        qint64 longestPumpMs = 0;
        while (timer.elapsed() < 5000) {
            QElapsedTimer pumped;
            pumped.start();
            calls.pump();
            longestPumpMs = qMax(longestPumpMs, pumped.elapsed());
            if (dropped && calls.directFds().isEmpty())
                break;
            QTest::qWait(1);
        }
        const qint64 grownKib = residentKib() - baseline;
        qInfo("resident memory grew by %lld KiB; the longest read of the connections took %lld ms", grownKib,
            longestPumpMs);
        QVERIFY2(grownKib < 20 * 1024, qPrintable(QString::number(grownKib)));
        QVERIFY2(longestPumpMs < 50, qPrintable(QString::number(longestPumpMs)));
        if (!dropped)
            return;
        QVERIFY(calls.directFds().isEmpty());
        QCOMPARE(callEach(calls, peer.name(), 3), QStringList(3, u"bus"_s));
        calls.connectDirect(peer.name(), peer.address(), qint32(getpid()));
        QVERIFY(calls.directFds().isEmpty()); // a peer whose connection failed stays on the bus
    }
};

QTEST_GUILESS_MAIN(tst_AtspiCalls)
#include "tst_AtspiCalls.moc"

// The tray icon's item over a real session bus when the watcher drops it after taking it, as GNOME Shell's
// AppIndicator extension does when its own start-up of the item fails: the item is offered again after a delay, a
// bounded number of times for each watcher, and only when the watcher's list no longer names it.
#include "fakes/FakeScheduler.h"
#include "fakes/FakeSystemLog.h"
#include "integration/support/Rig.h"
#include "integration/support/TestTrayWatcher.h"
#include "linux/desktop/StatusNotifierItem.h"
#include "logging/VeyraLog.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Counts the watcher's StatusNotifierItemUnregistered signals as the item's connection receives them: the item's
// own handler of each one has run before this one's (Qt delivers one signal to its receivers in the order they
// connected).
class UnregisteredSignals : public QObject {
    Q_OBJECT

public:
    int count = 0;

    UnregisteredSignals()
    {
        QDBusConnection::sessionBus().connect(QString::fromLatin1(StatusNotifierItem::watcherService),
            QString::fromLatin1(StatusNotifierItem::watcherPath), u"org.kde.StatusNotifierWatcher"_s,
            u"StatusNotifierItemUnregistered"_s, this, SLOT(seen(QString)));
    }

public Q_SLOTS:
    void seen(const QString&) { ++count; }
};
} // namespace

class tst_StatusNotifierItem : public QObject {
    Q_OBJECT

    // The tray's watcher on a connection of its own; the item on the session bus as the program has it.
    QDBusConnection m_tray = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"tray"_s);
    FakeSystemLog m_log;
    FakeScheduler m_time;
    // The delays the item asked for.
    int m_scheduled = 0;
    std::unique_ptr<TestTrayWatcher> m_watcher;
    std::unique_ptr<StatusNotifierItem> m_item;

    // A watcher, and the item registered with it.
    void startBoth()
    {
        m_watcher = std::make_unique<TestTrayWatcher>(m_tray);
        QVERIFY2(m_watcher->start(), "another tray watcher runs on the session bus");
        m_item = std::make_unique<StatusNotifierItem>(u"com.orvane.VeyraApp"_s, u"Veyra"_s);
        m_item->setScheduler([this](std::chrono::milliseconds delay, std::function<void()> callback) {
            ++m_scheduled;
            m_time.scheduler()(delay, std::move(callback));
        });
        m_item->start();
        QVERIFY(QTest::qWaitFor([&] { return m_item->isRegistered(); }, 5000));
    }

    // The notes of the item offered again.
    int reofferNotes() const { return int(m_log.text().count(u"The tray dropped the icon; offering it again"_s)); }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(m_tray.isConnected());
        VeyraLog::setSystemLog(&m_log);
    }

    void cleanupTestCase() { VeyraLog::setSystemLog(nullptr); }

    void cleanup()
    {
        m_item.reset();
        m_watcher.reset();
        m_log.clear();
        m_time = {};
        m_scheduled = 0;
    }

    void aDroppedItemIsOfferedAgainOnceTheDelayHasPassed()
    {
        startBoth();
        QSignalSpy taken(m_watcher.get(), &TestTrayWatcher::itemRegistered);
        QSignalSpy registered(m_item.get(), &StatusNotifierItem::registered);

        m_watcher->drop(m_item->serviceName());
        QVERIFY(QTest::qWaitFor([&] { return m_scheduled == 1; }, 5000));
        QVERIFY(!m_item->isRegistered());
        QCOMPARE(taken.count(), 0);

        m_time.advance(StatusNotifierItem::reofferDelay);
        QVERIFY(QTest::qWaitFor([&] { return m_item->isRegistered(); }, 5000));
        QCOMPARE(taken.count(), 1);
        QCOMPARE(registered.count(), 1);
        QCOMPARE(m_watcher->items(), QStringList { m_item->serviceName() });
        QCOMPARE(reofferNotes(), 1);
    }

    void theItemIsOfferedAgainABoundedNumberOfTimesForEachWatcher()
    {
        startBoth();
        QSignalSpy taken(m_watcher.get(), &TestTrayWatcher::itemRegistered);
        for (int drop = 1; drop <= StatusNotifierItem::maxReoffers; ++drop) {
            m_watcher->drop(m_item->serviceName());
            QVERIFY(QTest::qWaitFor([&] { return m_scheduled == drop; }, 5000));
            m_time.advance(StatusNotifierItem::reofferDelay);
            QVERIFY(QTest::qWaitFor([&] { return m_item->isRegistered(); }, 5000));
        }
        QCOMPARE(taken.count(), StatusNotifierItem::maxReoffers);

        // Once more, and the item stays out, which the log says.
        m_watcher->drop(m_item->serviceName());
        QVERIFY(QTest::qWaitFor([&] { return m_scheduled == StatusNotifierItem::maxReoffers + 1; }, 5000));
        m_time.advance(StatusNotifierItem::reofferDelay);
        QVERIFY(QTest::qWaitFor([&] { return m_log.contains(u"The tray dropped the icon again"_s); }, 5000));
        QCOMPARE(taken.count(), StatusNotifierItem::maxReoffers);
        QVERIFY(!m_item->isRegistered());
        QVERIFY(m_watcher->items().isEmpty());
        QCOMPARE(reofferNotes(), StatusNotifierItem::maxReoffers);

        // A tray that restarts takes the item at once, and it may drop it as many times again.
        m_watcher.reset();
        m_watcher = std::make_unique<TestTrayWatcher>(m_tray);
        QVERIFY(m_watcher->start());
        QVERIFY(!m_watcher->waitForItem(5000).isEmpty());
        QSignalSpy takenAgain(m_watcher.get(), &TestTrayWatcher::itemRegistered);
        m_watcher->drop(m_item->serviceName());
        QVERIFY(QTest::qWaitFor([&] { return m_scheduled == StatusNotifierItem::maxReoffers + 2; }, 5000));
        m_time.advance(StatusNotifierItem::reofferDelay);
        QVERIFY(QTest::qWaitFor([&] { return takenAgain.count() == 1; }, 5000));
    }

    void aSignalAboutAnotherItemOrALateOneWhileListedOffersNothingAgain_data()
    {
        QTest::addColumn<bool>("thisItem");
        QTest::newRow("another item went away") << false;
        QTest::newRow("this item, still on the watcher's list") << true;
    }

    void aSignalAboutAnotherItemOrALateOneWhileListedOffersNothingAgain()
    {
        QFETCH(bool, thisItem);
        startBoth();
        UnregisteredSignals seen;
        QSignalSpy taken(m_watcher.get(), &TestTrayWatcher::itemRegistered);

        // This item's bus name, or another program's that starts like it.
        m_watcher->announceUnregistered(thisItem ? m_item->serviceName() : m_item->serviceName() + u"0"_s);
        QVERIFY(QTest::qWaitFor([&] { return seen.count == 1; }, 5000));
        if (!thisItem) {
            QCOMPARE(m_scheduled, 0);
            QVERIFY(m_item->isRegistered());
            return;
        }
        // The list, read once the delay has passed, still names the item: it is taken, and not sent again.
        QCOMPARE(m_scheduled, 1);
        m_time.advance(StatusNotifierItem::reofferDelay);
        QVERIFY(QTest::qWaitFor([&] { return m_item->isRegistered(); }, 5000));
        QCOMPARE(taken.count(), 0);
        QCOMPARE(reofferNotes(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_StatusNotifierItem)
#include "tst_StatusNotifierItem.moc"

#include "fakes/FakeClock.h"
#include "linux/accessibility/AtspiScanBudget.h"

#include <QTest>

// Each peer's share of a scan's reading time, on a fake clock.
class tst_AtspiScanBudget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPeerSpendsItsShareAloneAndHasItAgainNextScan()
    {
        FakeClock clock;
        AtspiScanBudget budget(clock, 1500);
        QCOMPARE(budget.remaining("slow"), 1500);

        qint64 started = budget.start();
        clock.advance(1.0);
        QVERIFY(!budget.charge("slow", started));
        QCOMPARE(budget.remaining("slow"), 500);
        // Another peer's reads are not charged to it.
        started = budget.start();
        clock.advance(0.2);
        QVERIFY(!budget.charge("quick", started));
        QCOMPARE(budget.remaining("quick"), 1300);
        QCOMPARE(budget.remaining("slow"), 500);

        started = budget.start();
        clock.advance(0.5);
        QVERIFY(budget.charge("slow", started)); // spent: said
        QVERIFY(budget.isSpent("slow"));
        QCOMPARE(budget.remaining("slow"), 0);
        QVERIFY(!budget.isSpent("quick"));

        budget.beginScan();
        QCOMPARE(budget.remaining("slow"), 1500);
        QCOMPARE(budget.remaining("quick"), 1500);
    }

    void aReadStoppedAtTheEndOfTheShareSpendsIt()
    {
        FakeClock clock;
        AtspiScanBudget budget(clock, 1500);
        const qint64 started = budget.start();
        clock.advance(0.1); // the clocks may disagree a little about when it stopped
        QVERIFY(budget.charge("flood", started, true));
        QVERIFY(budget.isSpent("flood"));
    }

    void aPeerOverItsShareIsSaidOnceWhileItLasts()
    {
        FakeClock clock;
        AtspiScanBudget budget(clock, 1500);
        const auto overrun = [&] {
            const qint64 started = budget.start();
            clock.advance(2.0);
            return budget.charge("slow", started);
        };
        QVERIFY(overrun());
        QVERIFY(!budget.charge("slow", budget.start())); // already over in this scan
        budget.beginScan();
        QVERIFY(!overrun()); // still slow: nothing new to say
        budget.beginScan();
        // A scan within its share, then slow again: said again.
        const qint64 started = budget.start();
        clock.advance(0.1);
        QVERIFY(!budget.charge("slow", started));
        budget.beginScan();
        QVERIFY(overrun());
    }
};

QTEST_GUILESS_MAIN(tst_AtspiScanBudget)
#include "tst_AtspiScanBudget.moc"

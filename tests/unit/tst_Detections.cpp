#include "model/Detections.h"
#include "fakes/FakeClock.h"

#include <QTest>

class tst_Detections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeUntilStart_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<QString>("text");
        QTest::newRow("an event that started 5 s ago is now") << -5.0 << u"now"_s;
        QTest::newRow("an event starting this instant is now") << 0.0 << u"now"_s;
        QTest::newRow("half a minute away reads 0m") << 30.0 << u"0m"_s;
        QTest::newRow("59 min 59 s reads 59m") << 3599.0 << u"59m"_s;
        QTest::newRow("an hour reads 1h") << 3600.0 << u"1h"_s;
        QTest::newRow("61 min 30 s reads 1h 1m") << 3690.0 << u"1h 1m"_s;
        QTest::newRow("90 min reads 1h 30m") << 5400.0 << u"1h 30m"_s;
        QTest::newRow("150 min reads 2h 30m") << 9000.0 << u"2h 30m"_s;
        QTest::newRow("a day reads 24h") << 86400.0 << u"24h"_s;
    }
    void timeUntilStart()
    {
        QFETCH(double, distance);
        QFETCH(QString, text);
        FakeClock clock;
        CalendarBotDetection detection;
        detection.eventStartDate = clock.now().addingSeconds(distance);
        QCOMPARE(detection.timeUntilStart(clock), text);
    }
};

QTEST_GUILESS_MAIN(tst_Detections)
#include "tst_Detections.moc"

#include "logging/LastingCondition.h"

#include <QStringList>
#include <QTest>

using namespace Qt::StringLiterals;

// Which sightings of a lasting condition are logged.
class tst_LastingCondition : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachStartChangeAndSettledEndIsLoggedOnce_data()
    {
        // Sightings, each "+detail@ms" (the condition holds, as detail says) or "-@ms" (it is over), and for each
        // whether it is logged (L) or not (.).
        QTest::addColumn<qint64>("settleMs");
        QTest::addColumn<QString>("sightings");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a condition seen at every scan is logged at its first sighting")
            << qint64(0) << u"+a@0 +a@5 +a@10 +a@15"_s << u"L..."_s;
        QTest::newRow("what it says changes") << qint64(0) << u"+a@0 +a@5 +b@10 +b@15 +a@20"_s << u"L.L.L"_s;
        QTest::newRow("it ends, and comes back") << qint64(0) << u"+a@0 -@5 -@10 +a@15 +a@20"_s << u"LL.L."_s;
        QTest::newRow("an end never logged is not said") << qint64(0) << u"-@0 -@5"_s << u".."_s;
        QTest::newRow("stalling and waking within the settle time is said once")
            << qint64(60000) << u"+a@0 -@3000 +a@6000 -@9000 +a@12000 -@15000"_s << u"L....."_s;
        QTest::newRow("the end is said once it has been over for the settle time")
            << qint64(60000) << u"+a@0 -@3000 -@30000 -@59999 -@60000 -@64000 +a@70000"_s << u"L...L.L"_s;
    }
    void eachStartChangeAndSettledEndIsLoggedOnce()
    {
        QFETCH(qint64, settleMs);
        QFETCH(QString, sightings);
        QFETCH(QString, logged);
        LastingCondition condition(settleMs);
        QString seen;
        for (const QString& sighting : sightings.split(u' ')) {
            const qint64 at = sighting.section(u'@', 1).toLongLong();
            const bool log = sighting.startsWith(u'+') ? condition.holds(sighting.mid(1).section(u'@', 0, 0), at)
                                                       : condition.over(at);
            seen += log ? u'L' : u'.';
        }
        QCOMPARE(seen, logged);
    }

    void eachKeyIsLoggedOnItsOwn_data()
    {
        // Steps, each "+key:detail" (its condition holds), "-key" (it is over) or "~key,key" (only these are still
        // followed, the others are forgotten), and for each whether it is logged (L), not (.), or forgets (_).
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("logged");
        QTest::newRow("each key is logged at its first sighting") << u"+a: +b: +a: +b:"_s << u"LL.."_s;
        QTest::newRow("one key's end leaves the others logged") << u"+a: +b: -a +b: +a:"_s << u"LLL.L"_s;
        QTest::newRow("what one key says changes") << u"+a:1 +a:1 +b:1 +a:2 +b:1"_s << u"L.LL."_s;
        QTest::newRow("a key forgotten is not said over, and is said again when it comes back")
            << u"+a: +b: ~b -a +a: +b:"_s << u"LL_.L."_s;
        QTest::newRow("an end never logged is not said") << u"-a +a: -a -a"_s << u".LL."_s;
    }
    void eachKeyIsLoggedOnItsOwn()
    {
        QFETCH(QString, steps);
        QFETCH(QString, logged);
        LastingConditions<QString> conditions;
        QString seen;
        for (const QString& step : steps.split(u' ')) {
            const QString rest = step.mid(1);
            if (step.startsWith(u'~')) {
                const QStringList kept = rest.split(u',');
                conditions.keepOnly([&kept](const QString& key) { return kept.contains(key); });
                seen += u'_';
                continue;
            }
            const bool log = step.startsWith(u'+') ? conditions.holds(rest.section(u':', 0, 0), rest.section(u':', 1))
                                                   : conditions.over(rest);
            QCOMPARE(
                conditions.isLogged(step.startsWith(u'+') ? rest.section(u':', 0, 0) : rest), step.startsWith(u'+'));
            seen += log ? u'L' : u'.';
        }
        QCOMPARE(seen, logged);
    }
};

QTEST_APPLESS_MAIN(tst_LastingCondition)
#include "tst_LastingCondition.moc"

#include "fakes/FakeWorkspace.h"
#include "state/presenters/AboutInfo.h"
#include "state/presenters/EvidenceLogModel.h"
#include "state/presenters/RelativeDateText.h"
#include "tst_AppStateRig.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// What the settings window shows that is worked out in C++: relative times, the version line, the website.
class tst_SettingsPresenters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void relativeTimes_data()
    {
        QTest::addColumn<double>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("this very moment") << 0.0 << u"0 seconds ago"_s;
        QTest::newRow("one second, singular") << 1.0 << u"1 second ago"_s;
        QTest::newRow("59 seconds stay seconds") << 59.9 << u"59 seconds ago"_s;
        QTest::newRow("a minute") << 60.0 << u"1 minute ago"_s;
        QTest::newRow("minutes round down") << 299.0 << u"4 minutes ago"_s;
        QTest::newRow("hours") << 2.5 * 3600 << u"2 hours ago"_s;
        QTest::newRow("a day") << 86400.0 << u"1 day ago"_s;
        QTest::newRow("weeks") << 15.0 * 86400 << u"2 weeks ago"_s;
        QTest::newRow("months") << 65.0 * 86400 << u"2 months ago"_s;
        QTest::newRow("years") << 800.0 * 86400 << u"2 years ago"_s;
        QTest::newRow("a clock set back puts it ahead") << -120.0 << u"in 2 minutes"_s;
    }

    void relativeTimes()
    {
        QFETCH(double, secondsAgo);
        QFETCH(QString, text);
        const TimePoint now = TimePoint::fromSecondsSinceReferenceDate(800'000'000);
        QCOMPARE(RelativeDateText::full(now.addingSeconds(-secondsAgo), now), text);
    }

    void versionLine_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("the build's version") << u"0.4.2"_s << u"Version 0.4.2"_s;
        QTest::newRow("no version falls back to 1.0") << QString() << u"Version 1.0"_s;
        QTest::newRow("blank counts as none") << u"  "_s << u"Version 1.0"_s;
    }

    void versionLine()
    {
        QFETCH(QString, version);
        QFETCH(QString, text);
        FakeWorkspace workspace;
        QCOMPARE(AboutInfo(workspace, version, {}).versionText(), text);
    }

    void evidenceTimesFollowTheClockAndRedrawOnlyWhatChanged()
    {
        AppStateRig rig;
        ObjectionRecord record;
        record.id = u"one"_s;
        record.timestamp = rig.clock.now().addingSeconds(-60);
        record.templateUsed = u"Brief Statement"_s;
        rig.defaults.setData(u"objectionLog"_s, ObjectionRecord::encode({ record }));
        AppState& state = rig.launch();
        EvidenceLogModel model(state, rig.clock);
        const QModelIndex row = model.index(0);
        QCOMPARE(model.data(row, EvidenceLogModel::relativeTimeRole).toString(), u"1 minute ago"_s);
        QCOMPARE(model.data(row, EvidenceLogModel::triggerTextRole).toString(), QString());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        rig.clock.advance(20);
        model.refreshTimes();
        QCOMPARE(changed.size(), 0);
        rig.clock.advance(60);
        model.refreshTimes();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.data(row, EvidenceLogModel::relativeTimeRole).toString(), u"2 minutes ago"_s);
    }

    void websiteOpensEachTimeAndOnlyAValidAddress()
    {
        FakeWorkspace workspace;
        AboutInfo about(workspace, u"1.0"_s, u"https://example.com/veyra"_s);
        about.openWebsite();
        about.openWebsite();
        QCOMPARE(workspace.opened(), QStringList(2, u"https://example.com/veyra"_s));

        FakeWorkspace untouched;
        AboutInfo broken(untouched, u"1.0"_s, u"not an address"_s);
        broken.openWebsite();
        QVERIFY(untouched.opened().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_SettingsPresenters)
#include "tst_SettingsPresenters.moc"

#include "monitors/participant/ParticipantDebounce.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
ParticipantBotDetection bot(const QString& platform, const QString& displayName, const QString& text,
    qint64 confidence = 95, const QString& windowTitle = u"Zoom Meeting"_s)
{
    ParticipantBotDetection detection;
    detection.id = platform + u'-' + text.toLower();
    detection.platformName = platform;
    detection.matchedParticipantName = text;
    detection.botPatternMatched = text.toLower();
    detection.botDisplayName = displayName;
    detection.category = BotCategory::transcription;
    detection.confidence = confidence;
    detection.windowTitle = windowTitle;
    return detection;
}

RecordingIndicatorDetection banner(
    const QString& platform, const QString& phrase, IndicatorType type, const QString& text = {})
{
    RecordingIndicatorDetection detection;
    detection.id = platform + u'-' + phrase;
    detection.platformName = platform;
    detection.indicatorText = text.isEmpty() ? phrase : text;
    detection.indicatorType = type;
    detection.windowTitle = u"Zoom Meeting"_s;
    return detection;
}

// How the platform's meeting window looked in a scan.
enum class WindowState { readable, backgrounded, gone };

ParticipantDebounce::ScanContext context(
    const QString& platform, WindowState state, qint64 seconds, qint64 earlyMilliseconds = 0)
{
    ParticipantDebounce::ScanContext scan;
    scan.monotonicMilliseconds = 1'000'000 + seconds * 1000 - earlyMilliseconds;
    for (const QString& name : { u"Zoom"_s, u"Teams"_s, u"Google Meet"_s, u"Webex"_s, u"Slack"_s })
        scan.platformWindowsAccessible.insert(name, state == WindowState::readable && name == platform);
    if (state != WindowState::gone)
        scan.knownActiveMeetingPIDs.insert(platform, { 812 });
    if (state == WindowState::readable)
        scan.activePlatform = platform;
    return scan;
}

QStringList ids(const auto& detections)
{
    QStringList result;
    for (const auto& detection : detections)
        result.append(detection.id);
    return result;
}

// Runs the debounce like the monitor does: feeds its own published lists back in.
struct Driver {
    ParticipantDebounce debounce;
    QList<ParticipantBotDetection> bots;
    QList<RecordingIndicatorDetection> indicators;
    ParticipantDebounce::Outcome last;

    void scan(const QList<ParticipantBotDetection>& foundBots, const QList<RecordingIndicatorDetection>& foundBanners,
        const ParticipantDebounce::ScanContext& scanContext)
    {
        last = debounce.update(foundBots, foundBanners, scanContext, bots, indicators);
        bots = last.participantBotDetections;
        indicators = last.recordingIndicators;
    }
};
} // namespace

Q_DECLARE_METATYPE(WindowState)

class tst_ParticipantDebounce : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoTextsOfOneBotGiveTheFirstInScanOrder()
    {
        const auto result = ParticipantDebounce::dedupeBotDetections({
            bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Notetaker"_s, 95),
            bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Bot"_s, 95),
        });
        QCOMPARE(ids(result), QStringList { u"Zoom-fathom notetaker"_s });
    }

    void botsAreOrderedByConfidenceKeepingScanOrderOnTies()
    {
        const auto result = ParticipantDebounce::dedupeBotDetections({
            bot(u"Zoom"_s, u"Krisp"_s, u"Krisp Bot"_s, 80),
            bot(u"Zoom"_s, u"Gong"_s, u"Gong Recorder"_s, 70),
            bot(u"Zoom"_s, u"Otter"_s, u"Otter Notetaker"_s, 95),
            bot(u"Zoom"_s, u"Avoma"_s, u"Avoma Bot"_s, 80),
        });
        QCOMPARE(ids(result),
            (QStringList {
                u"Zoom-otter notetaker"_s, u"Zoom-krisp bot"_s, u"Zoom-avoma bot"_s, u"Zoom-gong recorder"_s }));
    }

    void theSameBotOnTwoPlatformsIsKeptTwice()
    {
        const auto result = ParticipantDebounce::dedupeBotDetections({
            bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Bot"_s),
            bot(u"Teams"_s, u"Fathom"_s, u"Fathom Bot"_s),
        });
        QCOMPARE(result.size(), 2);
    }

    void botKeysIgnoreTheCaseOfTheDisplayName()
    {
        QCOMPARE(ParticipantDebounce::botKey(bot(u"Zoom"_s, u"MeetGeek"_s, u"x"_s)), u"Zoom-meetgeek"_s);
        QCOMPARE(
            ParticipantDebounce::indicatorKey(banner(u"Zoom"_s, u"cloud recording"_s, IndicatorType::cloudRecording)),
            u"Zoom-cloudRecording"_s);
    }

    void bannersOfOneKindGiveTheFirstInScanOrder()
    {
        const auto result = ParticipantDebounce::dedupeIndicatorDetections({
            banner(u"Zoom"_s, u"recording in progress"_s, IndicatorType::recording),
            banner(u"Zoom"_s, u"cloud recording"_s, IndicatorType::cloudRecording),
            banner(u"Zoom"_s, u"local recording"_s, IndicatorType::recording),
        });
        QCOMPARE(ids(result), (QStringList { u"Zoom-recording in progress"_s, u"Zoom-cloud recording"_s }));
    }

    // A bot found in the first `sightings` scans (every 5 s), then missed while the window is in `state`; the missed
    // scans run `early` milliseconds before their time, as a timer's scans do.
    void gracePeriod_data()
    {
        QTest::addColumn<int>("sightings");
        QTest::addColumn<WindowState>("state");
        QTest::addColumn<int>("goneAfter"); // seconds after the last sighting
        QTest::addColumn<int>("early");
        QTest::newRow("a bot seen once goes at the third missed scan of a readable window")
            << 1 << WindowState::readable << 15 << 0;
        QTest::newRow("a confirmed bot also goes at the third missed scan of a readable window")
            << 3 << WindowState::readable << 15 << 0;
        QTest::newRow("a bot seen once in a backgrounded meeting stays 15 s")
            << 1 << WindowState::backgrounded << 15 << 0;
        QTest::newRow("a bot seen twice in a backgrounded meeting stays 15 s")
            << 2 << WindowState::backgrounded << 15 << 0;
        QTest::newRow("a confirmed bot of a backgrounded meeting stays 300 s")
            << 3 << WindowState::backgrounded << 300 << 0;
        QTest::newRow("a bot seen once stays 15 s after the meeting ended") << 1 << WindowState::gone << 15 << 0;
        QTest::newRow("a confirmed bot stays 60 s after the meeting ended") << 3 << WindowState::gone << 60 << 0;
        QTest::newRow("the scan 10 ms before 15 s ends a backgrounded bot seen once")
            << 1 << WindowState::backgrounded << 15 << 10;
        QTest::newRow("the scan 10 ms before 15 s ends a bot seen once after the meeting ended")
            << 1 << WindowState::gone << 15 << 10;
        QTest::newRow("the scan 250 ms before 60 s ends a confirmed bot after the meeting ended")
            << 3 << WindowState::gone << 60 << 250;
        QTest::newRow("the scan 10 ms before 300 s ends a confirmed bot of a backgrounded meeting")
            << 3 << WindowState::backgrounded << 300 << 10;
    }
    void gracePeriod()
    {
        QFETCH(int, sightings);
        QFETCH(WindowState, state);
        QFETCH(int, goneAfter);
        QFETCH(int, early);
        Driver driver;
        const auto fathom = bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Notetaker"_s);
        qint64 t = 0;
        for (int i = 0; i < sightings; ++i, t += 5)
            driver.scan({ fathom }, {}, context(u"Zoom"_s, WindowState::readable, t));
        const qint64 lastSighting = t - 5;
        for (; t < lastSighting + goneAfter; t += 5) {
            driver.scan({}, {}, context(u"Zoom"_s, state, t, early));
            QVERIFY2(driver.bots.size() == 1, qPrintable(u"gone early, at %1 s"_s.arg(t - lastSighting)));
            QVERIFY(driver.last.disappearedBots.isEmpty());
        }
        driver.scan({}, {}, context(u"Zoom"_s, state, t, early));
        QVERIFY(driver.bots.isEmpty());
        QCOMPARE(ids(driver.last.disappearedBots), QStringList { fathom.id });
        QVERIFY(driver.debounce.bots().retained.isEmpty());
        QVERIFY(driver.debounce.bots().lastSeenTimes.isEmpty());
        QVERIFY(driver.debounce.bots().seenCounts.isEmpty());
        QVERIFY(driver.debounce.bots().consecutiveMisses.isEmpty());
    }

    void theFirstScanAnnouncesEverythingAndAnEmptyScanAfterItNothing()
    {
        Driver driver;
        driver.scan(
            { bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Notetaker"_s), bot(u"Zoom"_s, u"Otter"_s, u"Otter.ai"_s, 90) },
            { banner(u"Zoom"_s, u"cloud recording"_s, IndicatorType::cloudRecording) },
            context(u"Zoom"_s, WindowState::readable, 0));
        QCOMPARE(ids(driver.last.detectedBots), (QStringList { u"Zoom-fathom notetaker"_s, u"Zoom-otter.ai"_s }));
        QCOMPARE(ids(driver.last.detectedIndicators), QStringList { u"Zoom-cloud recording"_s });

        driver.scan({}, {}, context(u"Zoom"_s, WindowState::readable, 5));
        QVERIFY(driver.last.detectedBots.isEmpty());
        QVERIFY(driver.last.disappearedBots.isEmpty());
        QVERIFY(driver.last.detectedIndicators.isEmpty());
        QVERIFY(driver.last.disappearedIndicators.isEmpty());
        QCOMPARE(driver.bots.size(), 2);
        QCOMPARE(driver.indicators.size(), 1);
    }

    void aBotUnderAnotherTextIsANewRecordWhoseCountGoesOn()
    {
        Driver driver;
        driver.scan(
            { bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Notetaker"_s) }, {}, context(u"Zoom"_s, WindowState::readable, 0));
        driver.scan({ bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Bot"_s) }, {}, context(u"Zoom"_s, WindowState::readable, 5));
        QCOMPARE(ids(driver.bots), QStringList { u"Zoom-fathom bot"_s });
        QCOMPARE(ids(driver.last.detectedBots), QStringList { u"Zoom-fathom bot"_s });
        QCOMPARE(ids(driver.last.disappearedBots), QStringList { u"Zoom-fathom notetaker"_s });
        QCOMPARE(driver.debounce.bots().seenCounts.value(u"Zoom-fathom"_s), 2);
    }

    void theDisappearanceCarriesTheLastSighting()
    {
        Driver driver;
        driver.scan({ bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Notetaker"_s, 95, u"Zoom Meeting"_s) }, {},
            context(u"Zoom"_s, WindowState::readable, 0));
        driver.scan({ bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Notetaker"_s, 95, u"Zoom Meeting 2"_s) }, {},
            context(u"Zoom"_s, WindowState::readable, 5));
        for (qint64 t = 10; t <= 20; t += 5)
            driver.scan({}, {}, context(u"Zoom"_s, WindowState::readable, t));
        QCOMPARE(driver.last.disappearedBots.size(), 1);
        QCOMPARE(driver.last.disappearedBots.first().windowTitle, u"Zoom Meeting 2"_s);
    }

    void missesCountOnlyWhileTheKeyIsMissing()
    {
        Driver driver;
        const auto fathom = bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Notetaker"_s);
        driver.scan({ fathom }, {}, context(u"Zoom"_s, WindowState::readable, 0));
        driver.scan({}, {}, context(u"Zoom"_s, WindowState::readable, 5));
        driver.scan({}, {}, context(u"Zoom"_s, WindowState::readable, 10));
        QCOMPARE(driver.debounce.bots().consecutiveMisses.value(u"Zoom-fathom"_s), 2);
        driver.scan({ fathom }, {}, context(u"Zoom"_s, WindowState::readable, 15));
        QCOMPARE(driver.debounce.bots().consecutiveMisses.value(u"Zoom-fathom"_s), 0);
        QCOMPARE(driver.debounce.bots().seenCounts.value(u"Zoom-fathom"_s), 2);
        QVERIFY(driver.last.detectedBots.isEmpty());
    }

    void retainedDetectionsFollowTheCurrentOnes()
    {
        Driver driver;
        driver.scan(
            { bot(u"Zoom"_s, u"Avoma"_s, u"Avoma Bot"_s, 80) }, {}, context(u"Zoom"_s, WindowState::readable, 0));
        driver.scan(
            { bot(u"Zoom"_s, u"Krisp"_s, u"Krisp Bot"_s, 70) }, {}, context(u"Zoom"_s, WindowState::readable, 5));
        QCOMPARE(ids(driver.bots), (QStringList { u"Zoom-krisp bot"_s, u"Zoom-avoma bot"_s }));
    }

    void aBannerOfAnotherPlatformGoesAtOnceWhenTheScanEndsElsewhere()
    {
        Driver driver;
        const auto cloud = banner(u"Zoom"_s, u"cloud recording"_s, IndicatorType::cloudRecording);
        driver.scan({}, { cloud }, context(u"Zoom"_s, WindowState::readable, 0));
        driver.scan({}, {}, context(u"Teams"_s, WindowState::readable, 5));
        QVERIFY(driver.indicators.isEmpty());
        QCOMPARE(ids(driver.last.disappearedIndicators), QStringList { cloud.id });
    }

    void aBannerMissingFromAScanWithoutWindowsGetsTheNormalGrace()
    {
        Driver driver;
        const auto cloud = banner(u"Zoom"_s, u"cloud recording"_s, IndicatorType::cloudRecording);
        driver.scan({}, { cloud }, context(u"Zoom"_s, WindowState::readable, 0));
        driver.scan({}, {}, context(u"Zoom"_s, WindowState::gone, 5));
        driver.scan({}, {}, context(u"Zoom"_s, WindowState::gone, 10));
        QCOMPARE(ids(driver.indicators), QStringList { cloud.id });
        driver.scan({}, {}, context(u"Zoom"_s, WindowState::gone, 15));
        QVERIFY(driver.indicators.isEmpty());
    }

    void botsOfAnotherPlatformKeepTheirGraceWhenTheScanEndsElsewhere()
    {
        Driver driver;
        driver.scan(
            { bot(u"Zoom"_s, u"Fathom"_s, u"Fathom Notetaker"_s) }, {}, context(u"Zoom"_s, WindowState::readable, 0));
        driver.scan({}, {}, context(u"Teams"_s, WindowState::readable, 5));
        QCOMPARE(driver.bots.size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ParticipantDebounce)
#include "tst_ParticipantDebounce.moc"

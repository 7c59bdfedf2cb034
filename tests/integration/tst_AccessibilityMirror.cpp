#include "fakes/FakeClock.h"
#include "fakes/FakeRunningApplications.h"
#include "fakes/FakeWorkspace.h"
#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/LoopbackPageServer.h"
#include "integration/support/Rig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "monitors/participant/AccessibilityTextCollection.h"
#include "monitors/participant/MeetingParticipantMonitor.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <limits>
#include <span>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace AccessibilityReading;

namespace {

// A meeting window on the rig whose participant list changes on command: a Qt fixture of one kind, or Chromium
// showing a Google Meet page served on loopback.
class ChangingMeeting {
public:
    // kind: "widgets", "quick", "itemview" or "chromium"; with `navigating` the Chromium page loads its other
    // address every few changes of its churn.
    static std::unique_ptr<ChangingMeeting> start(const QString& kind, int rows, bool navigating = false)
    {
        auto meeting = std::make_unique<ChangingMeeting>();
        meeting->m_isBrowser = kind == u"chromium"_s;
        if (meeting->m_isBrowser) {
            QFile page(QStringLiteral(VEYRA_TEST_DATA_DIR "/web/meet-commands.html"));
            const QString target
                = u"/abc-defg-hij?rows=%1&navigate=%2"_s.arg(QString::number(rows), navigating ? u"12"_s : u"0"_s);
            if (!page.open(QIODevice::ReadOnly)
                || !meeting->m_server.start(u"meet.google.com"_s, target, page.readAll()))
                return nullptr;
            meeting->m_server.addTarget(target + u"&rejoined"_s);
            meeting->m_program = meeting->m_server.startChromium();
        } else {
            meeting->m_program = AccessibilityRig::startCommandedFixtureApp(
                u"app_changing_meeting"_s, { u"--kind"_s, kind, u"--rows"_s, QString::number(rows) });
        }
        if (!meeting->m_program)
            return nullptr;
        // Ready once a reader sees the whole list.
        const QString last = u"Participant %1"_s.arg(rows);
        QStringList texts;
        const bool readable = QTest::qWaitFor(
            [&] {
                AtspiAccessibilityApi reader;
                const AXElement window = findWindow(reader, meeting->pid(), meeting->titlePart());
                texts = collectTexts(reader, window, meeting->maxDepth(), meeting->maxElements()).texts;
                return texts.contains(last);
            },
            60000);
        if (!readable) {
            qWarning().noquote() << "the" << kind << "meeting never became readable:" << texts.join(u" | "_s);
            return nullptr;
        }
        return meeting;
    }

    // True once the window applied the command.
    bool command(const QString& line) { return m_isBrowser ? m_server.sendCommand(line) : m_program->command(line); }

    qint32 pid() const { return qint32(m_program->pid()); }
    QString titlePart() const { return m_isBrowser ? u"abc-defg-hij"_s : u"Zoom Meeting"_s; }
    QString bundleIdentifier() const { return m_isBrowser ? u"com.google.Chrome"_s : u"us.zoom.xos"_s; }
    QString platformName() const { return m_isBrowser ? u"Google Meet"_s : u"Zoom"_s; }
    // The participant monitor's walk depth for the window, and an element budget that reaches every row.
    int maxDepth() const
    {
        return int(m_isBrowser ? MeetingPlatforms::maxTreeDepthBrowser : MeetingPlatforms::maxTreeDepthNative);
    }
    int maxElements() const { return 5000; }
    int pageLoads() const { return m_server.pageRequestCount(); }

private:
    bool m_isBrowser = false;
    LoopbackPageServer m_server;
    std::unique_ptr<AccessibilityRig::TestProgram> m_program;
};

// Forwards to a reader and counts the elements a walk asked about (one request of several attributes each).
class CountingApi final : public AccessibilityApi {
public:
    explicit CountingApi(AccessibilityApi& api)
        : m_api(api)
    { }
    bool AXIsProcessTrusted() override { return m_api.AXIsProcessTrusted(); }
    bool AXIsProcessTrustedWithOptions(bool prompt) override { return m_api.AXIsProcessTrustedWithOptions(prompt); }
    AXElement AXUIElementCreateApplication(qint32 pid) override { return m_api.AXUIElementCreateApplication(pid); }
    int AXUIElementCopyAttributeValue(const AXElement& element, const QString& attribute, AXValue& value) override
    {
        return m_api.AXUIElementCopyAttributeValue(element, attribute, value);
    }
    int AXUIElementSetAttributeValue(const AXElement& element, const QString& attribute, bool value) override
    {
        return m_api.AXUIElementSetAttributeValue(element, attribute, value);
    }
    void AXUIElementCopyMultipleAttributeValues(const AXElement& element, std::span<const QString> attributes,
        std::span<AXValue> values, std::span<int> codes) override
    {
        ++entered;
        m_api.AXUIElementCopyMultipleAttributeValues(element, attributes, values, codes);
    }
    void beginScan() override { m_api.beginScan(); }
    quint64 subtreeVersion(const AXElement& element) override { return m_api.subtreeVersion(element); }

    qint64 entered = 0;

private:
    AccessibilityApi& m_api;
};

} // namespace

// What a reader keeps of a meeting window across scans is what a new reader reads of it: through changes that
// announce themselves (Chromium) and changes that do not (Qt's silent removals, item views that send nothing),
// and through a page load that replaces the document. Bots that join are found by the first scan after them.
class tst_AccessibilityMirror : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    // The kinds of meeting window, and with backgroundRows two of them filled in the background as well.
    static void meetingKinds(bool backgroundRows)
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("inBackground");
        QTest::newRow("a Qt Widgets list of row widgets") << u"widgets"_s << 40 << false;
        QTest::newRow("a Qt Quick column of texts over a model") << u"quick"_s << 40 << false;
        QTest::newRow("a Qt item view of 2,000 rows") << u"itemview"_s << 2000 << false;
        QTest::newRow("a Chromium page that loads its other address now and then") << u"chromium"_s << 40 << false;
        if (!backgroundRows)
            return;
        QTest::newRow("the same page, filled in the background as it changes from the start")
            << u"chromium"_s << 40 << true;
        QTest::newRow("a Qt Widgets list, filled in the background as it changes from the start")
            << u"widgets"_s << 40 << true;
    }

    void mirrorEqualsAFreshReadAfterChurn_data() { meetingKinds(true); }

    // Twenty scans while the window makes six changes a second (and once a burst of 40 rows), then, paused, the
    // long-lived reader's texts and roles equal a fresh read's. Filled in the background, the window changes
    // from before the first scan, while the application learns that someone listens to its changes.
    void mirrorEqualsAFreshReadAfterChurn()
    {
        QFETCH(QString, kind);
        QFETCH(int, rows);
        QFETCH(bool, inBackground);
        const auto meeting = ChangingMeeting::start(kind, rows, true);
        QVERIFY(meeting);
        AtspiAccessibilityApi mirror;
        mirror.setFillsNewWindowsInBackground(inBackground);
        const auto scan = [&] {
            mirror.beginScan();
            return collectTexts(mirror, findWindow(mirror, meeting->pid(), meeting->titlePart()), meeting->maxDepth(),
                meeting->maxElements());
        };
        if (inBackground) {
            QVERIFY(meeting->command(u"churn 6"_s));
            QVERIFY(QTest::qWaitFor([&] { return scan().texts.contains(u"Participant 1"_s); }, 15000));
        } else {
            QVERIFY(scan().texts.contains(u"Participant 1"_s));
            QVERIFY(meeting->command(u"churn 6"_s));
        }
        for (int round = 0; round < 20; ++round) {
            QTest::qWait(300); // the window changes meanwhile and its events come in
            if (round == 10)
                QVERIFY(meeting->command(u"burst 40"_s));
            scan();
        }
        QVERIFY(meeting->command(u"pause"_s));
        if (kind == u"chromium"_s)
            QVERIFY2(meeting->pageLoads() >= 2, "the page never loaded its other address");
        Drift drift;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         drift = verifyMirror(
                             mirror, meeting->pid(), meeting->titlePart(), meeting->maxDepth(), meeting->maxElements());
                         return drift.same;
                     },
                     5000),
            qPrintable(drift.report));
    }

    // The participant walk keeps what it found below elements whose version did not change, and finds in every
    // scan what a full walk of the same reader finds right after it, while the window changes six times a
    // second; after the first scans it enters a fraction of the elements.
    void keptTextsEqualAFullWalkWhileTheWindowChanges_data() { meetingKinds(false); }
    void keptTextsEqualAFullWalkWhileTheWindowChanges()
    {
        QFETCH(QString, kind);
        QFETCH(int, rows);
        const auto meeting = ChangingMeeting::start(kind, rows, true);
        QVERIFY(meeting);
        AtspiAccessibilityApi reader;
        CountingApi counting(reader);
        TextCollectionCache cache;
        const auto walk = [&](const AXElement& window, TextCollectionCache* kept, qint64& entered) {
            TextCollectionBudget budget { 0, meeting->maxDepth(), meeting->maxElements() };
            budget.cache = kept;
            const qint64 before = counting.entered;
            QStringList texts = AccessibilityTextCollection::collectTexts(counting, window, 0, budget);
            entered += counting.entered - before;
            return std::tuple { texts, budget.elementCount, budget.unreadable };
        };
        QVERIFY(meeting->command(u"churn 6"_s));
        int compared = 0;
        qint64 keptEntered = 0;
        qint64 fullEntered = 0;
        for (int round = 0; round < 20; ++round) {
            QTest::qWait(300);
            if (round == 10)
                QVERIFY(meeting->command(u"burst 40"_s));
            counting.beginScan();
            const AXElement window = findWindow(counting, meeting->pid(), meeting->titlePart());
            qint64 entered = 0;
            const auto kept = walk(window, &cache, entered);
            const quint64 callsBetween = reader.callCount();
            qint64 full = 0;
            const auto fresh = walk(window, nullptr, full);
            cache.endScan();
            // Reads in the full walk mean the window changed between the two: nothing to compare.
            if (reader.callCount() != callsBetween || round < 2)
                continue;
            ++compared;
            keptEntered += entered;
            fullEntered += full;
            QCOMPARE(std::get<0>(kept), std::get<0>(fresh));
            QCOMPARE(std::get<1>(kept), std::get<1>(fresh));
            QCOMPARE(std::get<2>(kept), std::get<2>(fresh));
        }
        QVERIFY2(compared >= 8, qPrintable(QString::number(compared)));
        QVERIFY2(keptEntered * 2 < fullEntered, qPrintable(u"%1 of %2"_s.arg(keptEntered).arg(fullEntered)));
    }

    void botsAreFoundAtOnceAndGoWithinTheirGrace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rows");
        QTest::newRow("a Qt Widgets list of row widgets") << u"widgets"_s << 40;
        QTest::newRow("a Qt Quick column of texts over a model") << u"quick"_s << 40;
        QTest::newRow("a Qt item view of 1,500 rows") << u"itemview"_s << 1500;
        QTest::newRow("a Chromium page") << u"chromium"_s << 40;
    }

    // The participant monitor on one long-lived reader, scanning every 5 s of a fake clock: a bot that joins at
    // the front, in the middle or at the end is found by the first scan 0.3 s after it; one that leaves, or is
    // renamed to a person's name, is gone at the third scan after, when the grace of a bot missed while its
    // window reads fine has passed.
    void botsAreFoundAtOnceAndGoWithinTheirGrace()
    {
        QFETCH(QString, kind);
        QFETCH(int, rows);
        const auto meeting = ChangingMeeting::start(kind, rows);
        QVERIFY(meeting);
        AtspiAccessibilityApi accessibility;
        FakeRunningApplications running;
        running.addApplication(
            { meeting->pid(), meeting->bundleIdentifier(), meeting->bundleIdentifier(), std::nullopt });
        FakeWorkspace workspace;
        FakeClock clock;
        MeetingParticipantMonitor monitor(accessibility, running, workspace, clock);
        QVERIFY(monitor.hasAccessibilityPermission());
        QStringList appeared;
        QStringList gone;
        monitor.onBotDetected
            = [&](const ParticipantBotDetection& bot) { appeared.append(bot.matchedParticipantName); };
        monitor.onBotDisappeared = [&](const ParticipantBotDetection& bot) { gone.append(bot.matchedParticipantName); };
        const auto scan = [&] {
            clock.advance(5);
            monitor.scan();
        };
        const auto found = [&](const QString& name) {
            const QList<ParticipantBotDetection>& bots = monitor.participantBotDetections();
            return std::any_of(bots.cbegin(), bots.cend(),
                [&](const ParticipantBotDetection& bot) { return bot.matchedParticipantName == name; });
        };
        // The texts of the window as the last scan left the reader.
        const auto texts = [&] {
            return collectTexts(accessibility, findWindow(accessibility, meeting->pid(), meeting->titlePart()),
                meeting->maxDepth(), meeting->maxElements())
                .texts;
        };
        const auto scanUntilGone = [&](const QString& name) {
            for (int scans = 1; scans <= 3; ++scans) {
                scan();
                if (!found(name))
                    return scans;
            }
            return 0;
        };

        scan();
        QCOMPARE(monitor.activeMeetingPlatform(), std::optional(meeting->platformName()));
        QVERIFY(monitor.participantBotDetections().isEmpty());

        const QString middle = QString::number(rows / 2);
        for (const auto& [bot, where, leave] : {
                 std::tuple { u"Otter.ai Notetaker"_s, u"0"_s, u"remove Otter.ai Notetaker"_s },
                 std::tuple { u"Fathom Notetaker"_s, middle, u"rename Fathom Notetaker|Dana Example"_s },
                 std::tuple { u"Fireflies.ai Notetaker"_s, QString(), u"remove Fireflies.ai Notetaker"_s },
             }) {
            QVERIFY(meeting->command(u"add "_s + bot + (where.isEmpty() ? QString() : u'|' + where)));
            QTest::qWait(300);
            scan();
            QVERIFY2(found(bot), qPrintable(bot + u" not found among: "_s + texts().join(u" | "_s)));

            QVERIFY(meeting->command(leave));
            QTest::qWait(300);
            QCOMPARE(scanUntilGone(bot), 3);
            QVERIFY(!texts().contains(bot));
        }
        QVERIFY(texts().contains(u"Dana Example"_s));
        QCOMPARE(
            appeared, QStringList({ u"Otter.ai Notetaker"_s, u"Fathom Notetaker"_s, u"Fireflies.ai Notetaker"_s }));
        QCOMPARE(gone, appeared);
        const Drift drift = verifyMirror(
            accessibility, meeting->pid(), meeting->titlePart(), meeting->maxDepth(), meeting->maxElements());
        QVERIFY2(drift.same, qPrintable(drift.report));
    }

    // A page that moves to another address without a load (as single-page applications do) announces what it
    // shows there, not the address: after a dozen quiet scans, in which the reader keeps what it found of the
    // page, the first scan after the move reads the new address, and the browser's own elements that show it
    // are what a fresh read finds.
    void anAddressChangedWithoutALoadIsReadByTheNextScan()
    {
        const auto meeting = ChangingMeeting::start(u"chromium"_s, 20);
        QVERIFY(meeting);
        AtspiAccessibilityApi mirror;
        const auto address = [&](AtspiAccessibilityApi& reader) {
            reader.beginScan();
            return findWebAreaUrl(reader, findWindow(reader, meeting->pid(), meeting->titlePart()));
        };
        QString before;
        for (int scan = 0; scan < 14; ++scan) {
            before = address(mirror);
            QTest::qWait(300);
        }
        QVERIFY2(before.contains(u"abc-defg-hij"_s), qPrintable(before));
        // A quiet scan between the polls asks for the application's list of windows and the page's address
        // only: the browser's blank documents (no address, no contents) get an address only by a load.
        quint64 fewestCalls = std::numeric_limits<quint64>::max();
        for (int scan = 0; scan < 8; ++scan) { // more than lie between two polls
            const quint64 callsBefore = mirror.callCount();
            QCOMPARE(address(mirror), before);
            fewestCalls = std::min(fewestCalls, mirror.callCount() - callsBefore);
        }
        QVERIFY2(fewestCalls <= 2, qPrintable(u"calls in the quietest scan: %1"_s.arg(fewestCalls)));

        QVERIFY(meeting->command(u"address /abc-defg-hij/moved|Recording stopped"_s));
        QString seen;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         AtspiAccessibilityApi fresh;
                         seen = address(fresh);
                         return seen.endsWith(u"/abc-defg-hij/moved"_s);
                     },
                     10000),
            qPrintable(seen));
        QCOMPARE(address(mirror), seen);
        const Drift drift
            = verifyMirror(mirror, meeting->pid(), meeting->titlePart(), meeting->maxDepth(), meeting->maxElements());
        QVERIFY2(drift.same, qPrintable(drift.report));
    }
};

QTEST_GUILESS_MAIN(tst_AccessibilityMirror)
#include "tst_AccessibilityMirror.moc"

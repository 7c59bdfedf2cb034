#include "fakes/FakeAccessibilityApi.h"
#include "fakes/FakeSystemLog.h"
#include "logging/VeyraLog.h"
#include "monitors/participant/MeetingPlatform.h"
#include "monitors/participant/MeetingWindowFilters.h"
#include "platform/SystemLog.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace MeetingPlatforms;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(VEYRA_TEST_DATA_DIR "/accessibility/") + QString::fromUtf8(name);
}

RunningApplication application(qint32 pid, const QString& bundleIdentifier)
{
    RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = bundleIdentifier;
    return app;
}

QList<qint64> positions(const QList<AcceptedMeetingWindow>& windows)
{
    QList<qint64> result;
    for (const AcceptedMeetingWindow& window : windows)
        result.append(window.position);
    return result;
}

const MeetingPlatform& row(int number)
{
    return platforms().at(number - 1);
}

} // namespace

class tst_MeetingPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VeyraLog::setSystemLog(&m_log); }
    void cleanup()
    {
        VeyraLog::setSystemLog(nullptr);
        m_log.clear();
    }

    void tableHoldsTheSevenRowsInScanOrder()
    {
        QCOMPARE(platforms().size(), 7);
        const QStringList names { u"Zoom"_s, u"Teams"_s, u"Zoom"_s, u"Teams"_s, u"Google Meet"_s, u"Webex"_s,
            u"Slack"_s };
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(platforms().at(i).name, names.at(i));
            QCOMPARE(platforms().at(i).isBrowser, i >= 2 && i <= 4);
            for (const QString& pattern : platforms().at(i).meetingWindowPatterns)
                QCOMPARE(pattern, pattern.toLower());
        }
        QCOMPARE(browserBundleIdentifiers().size(), 8);
        QCOMPARE(row(3).bundleIdentifiers, browserBundleIdentifiers());
        QCOMPARE(row(2).bundleIdentifiers, QStringList({ u"com.microsoft.teams2"_s, u"com.microsoft.teams"_s }));
        // A browser row's first pattern is the host that the address test maps to the same platform.
        for (int number : { 3, 4, 5 }) {
            const QString host = row(number).meetingWindowPatterns.first();
            QCOMPARE(MeetingWindowFilters::platformNameForURL(u"https://"_s + host + u"/x"_s), row(number).name);
        }
        QVERIFY(!enhancedUIBrowserBundleIdentifiers().contains(u"com.apple.Safari"_s));
        QCOMPARE(enhancedUIBrowserBundleIdentifiers().size(), 7);
        QCOMPARE(limitsFor(row(1)), (WindowLimits { 20, 2000 }));
        QCOMPARE(limitsFor(row(5)), (WindowLimits { 30, 5000 }));
    }

    void applicationsMatchExactlyInRunningOrder()
    {
        QList<RunningApplication> running {
            application(30, u"com.microsoft.teams"_s),
            application(10, u"com.google.Chrome"_s),
            application(20, u"com.microsoft.teams2"_s),
            application(40, u"COM.MICROSOFT.TEAMS2"_s),
            application(50, u"com.microsoft.teams2 "_s),
            RunningApplication { 60, std::nullopt, u"Teams"_s, {} },
        };
        QList<qint32> pids;
        for (const RunningApplication& app : matchingApplications(row(2), running))
            pids.append(app.processIdentifier);
        QCOMPARE(pids, QList<qint32>({ 30, 20 }));
        QCOMPARE(matchingApplications(row(5), running).size(), 1);
        QVERIFY(matchingApplications(row(7), running).isEmpty());
    }

    void switchesOnTheTreeThatTheApplicationNeeds_data()
    {
        QTest::addColumn<QString>("bundleIdentifier");
        QTest::addColumn<QString>("attribute"); // empty: nothing is written
        QTest::newRow("the new Teams client is an Electron app")
            << u"com.microsoft.teams2"_s << u"AXManualAccessibility"_s;
        QTest::newRow("Slack is an Electron app") << u"com.tinyspeck.slackmacgap"_s << u"AXManualAccessibility"_s;
        QTest::newRow("Chrome gets the enhanced interface") << u"com.google.Chrome"_s << u"AXEnhancedUserInterface"_s;
        QTest::newRow("Firefox gets the enhanced interface")
            << u"org.mozilla.firefox"_s << u"AXEnhancedUserInterface"_s;
        QTest::newRow("Safari gets nothing") << u"com.apple.Safari"_s << QString();
        QTest::newRow("Zoom gets nothing") << u"us.zoom.xos"_s << QString();
        QTest::newRow("Webex gets nothing") << u"com.cisco.webexmeetings"_s << QString();
    }
    void switchesOnTheTreeThatTheApplicationNeeds()
    {
        QFETCH(QString, bundleIdentifier);
        QFETCH(QString, attribute);
        FakeAccessibilityApi api;
        auto app = FakeAXNode::make(u"AXApplication"_s);
        api.setApplication(812, app);
        TreeSwitchLog log;
        switchOnTree(api, application(812, bundleIdentifier), log);
        if (attribute.isEmpty()) {
            QVERIFY(api.writes().isEmpty());
            QVERIFY(m_log.entries().isEmpty());
            return;
        }
        QCOMPARE(api.writes().size(), 1);
        QCOMPARE(api.writes().first().node, app.get());
        QCOMPARE(api.writes().first().attribute, attribute);
        QCOMPARE(api.writes().first().value, true);
    }

    void switchesLogTheirOutcome_data()
    {
        QTest::addColumn<bool>("electron");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("an Electron app that accepted the switch")
            << true << 0 << u"Enabled Accessibility tree for Electron app (PID: 812)"_s;
        QTest::newRow("an Electron app that refused the switch")
            << true << -25205 << u"Could not enable AX tree for PID 812 (error: -25205) — will use partial tree"_s;
        QTest::newRow("a browser that accepted the switch")
            << false << 0 << u"Enabled AXEnhancedUserInterface for browser (PID: 812)"_s;
        QTest::newRow("a browser that refused the switch")
            << false << -25211 << u"Could not enable AXEnhancedUserInterface for PID 812 (error: -25211)"_s;
    }
    void switchesLogTheirOutcome()
    {
        QFETCH(bool, electron);
        QFETCH(int, code);
        QFETCH(QString, message);
        FakeAccessibilityApi api;
        api.setWriteResult(code);
        TreeSwitchLog log;
        if (electron)
            enableManualAccessibility(api, 812, log);
        else
            enableEnhancedUserInterface(api, 812, log);
        QCOMPARE(m_log.entries().size(), 1);
        QCOMPARE(m_log.entries().first().type, SystemLog::Type::debug);
        QCOMPARE(m_log.entries().first().message, message);
    }

    void aSwitchThatKeepsFailingIsLoggedOncePerApplication()
    {
        FakeAccessibilityApi api;
        api.setWriteResult(-25205);
        TreeSwitchLog log;
        for (int scan = 0; scan < 5; ++scan) {
            enableManualAccessibility(api, 812, log);
            enableManualAccessibility(api, 900, log);
        }
        QCOMPARE(m_log.entries().size(), 2);
        QCOMPARE(api.writes().size(), 10);
        // A new outcome is news, and a new start of monitoring logs each again.
        api.setWriteResult(0);
        enableManualAccessibility(api, 812, log);
        QCOMPARE(m_log.entries().size(), 3);
        log.forget();
        api.setWriteResult(-25205);
        enableManualAccessibility(api, 812, log);
        QCOMPARE(m_log.entries().size(), 4);
        // Each owner's log is its own.
        TreeSwitchLog another;
        enableManualAccessibility(api, 812, another);
        QCOMPARE(m_log.entries().size(), 5);
    }

    void nativeWindowsAreAcceptedByTitle_data()
    {
        QTest::addColumn<int>("platformRow");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a Zoom meeting window") << 1 << u"Zoom Meeting"_s << true;
        QTest::newRow("a Zoom webinar in capitals") << 1 << u"ZOOM WEBINAR - 40 participants"_s << true;
        QTest::newRow("the Zoom home window") << 1 << u"Zoom Workplace"_s << false;
        QTest::newRow("a Teams chat window") << 2 << u"Chat | Microsoft Teams"_s << false;
        QTest::newRow("a Teams call window") << 2 << u"Call with Ann | Microsoft Teams"_s << true;
        QTest::newRow("a Webex window") << 6 << u"Cisco Webex"_s << true;
        QTest::newRow("a Slack huddle") << 7 << u"Huddle in #general"_s << true;
        QTest::newRow("a Slack channel") << 7 << u"#general - Acme - Slack"_s << false;
        QTest::newRow("a native window with an empty title") << 1 << QString() << false;
    }
    void nativeWindowsAreAcceptedByTitle()
    {
        QFETCH(int, platformRow);
        QFETCH(QString, title);
        QFETCH(bool, accepted);
        FakeAccessibilityApi api;
        const auto window = FakeAXNode::make(u"AXWindow"_s, title);
        MeetingWindowScanState state;
        const std::optional<WindowLimits> limits
            = acceptWindow(api, row(platformRow), 4101, 0, FakeAccessibilityApi::elementOf(window), title, state);
        QCOMPARE(limits.has_value(), accepted);
        QCOMPARE(state.scannedPlatforms.contains(row(platformRow).name), accepted);
        QVERIFY(state.claimedWindowKeys.isEmpty()); // native windows are never claimed
        if (accepted)
            QCOMPARE(*limits, (WindowLimits { 20, 2000 }));
    }

    void nativeApplicationsFromTheFixture()
    {
        FakeAccessibilityApi api;
        QVERIFY(api.loadFixture(fixture("native-meeting-windows.json")));
        MeetingWindowScanState state;
        const QList<AcceptedMeetingWindow> zoom
            = meetingWindows(api, row(1), application(4101, u"us.zoom.xos"_s), state);
        QCOMPARE(positions(zoom), QList<qint64>({ 0 }));
        QCOMPARE(zoom.first().title, u"Zoom Meeting"_s);
        const QList<AcceptedMeetingWindow> teams
            = meetingWindows(api, row(2), application(4200, u"com.microsoft.teams2"_s), state);
        QCOMPARE(positions(teams), QList<qint64>({ 1 })); // chat skipped, the window without a title skipped
        QCOMPARE(api.writes().size(), 1); // Teams got its switch, Zoom none
        // A window list that cannot be read skips the application.
        QVERIFY(meetingWindows(api, row(6), application(4300, u"com.cisco.webexmeetings"_s), state).isEmpty());
        QVERIFY(meetingWindows(api, row(6), application(4999, u"com.cisco.webexmeetings"_s), state).isEmpty());
        QCOMPARE(state.scannedPlatforms, QSet<QString>({ u"Zoom"_s, u"Teams"_s }));
    }

    void browserWindowsAreClaimedByOneRowEach()
    {
        FakeAccessibilityApi api;
        QVERIFY(api.loadFixture(fixture("browser-meeting-windows.json")));
        const QList<RunningApplication> running { application(812, u"com.google.Chrome"_s),
            application(900, u"com.apple.Safari"_s), application(901, u"org.mozilla.firefox"_s) };
        MeetingWindowScanState state;
        QHash<int, QHash<qint32, QList<qint64>>> accepted; // row -> pid -> positions
        for (int number : { 3, 4, 5 }) {
            for (const RunningApplication& app : matchingApplications(row(number), running)) {
                const auto windows = meetingWindows(api, row(number), app, state);
                if (!windows.isEmpty())
                    accepted[number][app.processIdentifier] = positions(windows);
                for (const AcceptedMeetingWindow& window : windows)
                    QCOMPARE(window.limits, (WindowLimits { 30, 5000 }));
            }
        }
        // Row 3 (Zoom): the titled window without a page, and the one whose page is too deep to find.
        QCOMPARE(accepted[3], (QHash<qint32, QList<qint64>> { { 812, { 1, 7 } } }));
        // Row 4 (Teams): the Teams page, and a window found by title when its outer page has no address.
        QCOMPARE(accepted[4], (QHash<qint32, QList<qint64>> { { 812, { 0, 6 } } }));
        // Row 5 (Meet): the page found through its document, the one found by title past a list, and Safari's.
        QCOMPARE(accepted[5], (QHash<qint32, QList<qint64>> { { 812, { 4, 5 } }, { 900, { 0 } } }));
        // Not taken by anyone: the document site (2), the search page (3).
        QCOMPARE(state.claimedWindowKeys,
            QSet<QString>({ u"812-0"_s, u"812-1"_s, u"812-4"_s, u"812-5"_s, u"812-6"_s, u"812-7"_s, u"900-0"_s }));
        QCOMPARE(state.scannedPlatforms, QSet<QString>({ u"Zoom"_s, u"Teams"_s, u"Google Meet"_s }));
        // Chrome and Firefox got their switch once per browser row, Safari never.
        int chrome = 0, firefox = 0;
        for (const FakeAccessibilityApi::Write& write : api.writes()) {
            QCOMPARE(write.attribute, u"AXEnhancedUserInterface"_s);
            chrome += write.node->attributes.value(u"AXTitle"_s) == AXValue(u"Chromium"_s);
            firefox += write.node->attributes.value(u"AXTitle"_s) == AXValue(u"Firefox"_s);
        }
        QCOMPARE(chrome, 3);
        QCOMPARE(firefox, 3);
        QCOMPARE(api.writes().size(), 6);
    }

    void browserAcceptanceRules_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url"); // empty: the window has no web area
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<bool>("teams");
        QTest::addColumn<bool>("meet");
        QTest::newRow("a Teams page is passed over by Zoom and taken by Teams")
            << u"Sync | Microsoft Teams"_s << u"https://teams.microsoft.com/l/meetup-join/1"_s << false << true
            << false;
        QTest::newRow("a consumer Teams page goes to Teams")
            << u"Call"_s << u"https://teams.live.com/meet/1"_s << false << true << false;
        QTest::newRow("the address wins over a title naming another service")
            << u"Zoom Meeting"_s << u"https://meet.google.com/abc-defg-hij"_s << false << false << true;
        QTest::newRow("a page of another service is skipped whatever its title")
            << u"Google Meet - Zoom Meeting - Microsoft Teams"_s << u"https://docs.example.com/"_s << false << false
            << false;
        QTest::newRow("a page naming a meeting host only in its query is skipped")
            << u"Zoom Meeting"_s << u"https://example.com/?next=app.zoom.us"_s << false << false << false;
        QTest::newRow("without a page the title decides") << u"Google Meet"_s << QString() << false << false << true;
        QTest::newRow("without a page the host name in a title decides")
            << u"app.zoom.us/wc/join"_s << QString() << true << false << false;
        QTest::newRow("a search page is skipped before its address is looked at")
            << u"zoom meeting - Google Search"_s << u"https://app.zoom.us/wc/1"_s << false << false << false;
        QTest::newRow("an untitled window is taken through its address")
            << QString() << u"https://app.zoom.us/wc/1/join"_s << true << false << false;
        QTest::newRow("an untitled window without a page is skipped")
            << QString() << QString() << false << false << false;
    }
    void browserAcceptanceRules()
    {
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(bool, zoom);
        QFETCH(bool, teams);
        QFETCH(bool, meet);
        FakeAccessibilityApi api;
        auto window = FakeAXNode::make(u"AXWindow"_s, title);
        if (!url.isEmpty())
            window->addChild(u"AXGroup"_s)->addChild(u"AXWebArea"_s)->attributes.insert(u"AXURL"_s, QUrl(url));
        MeetingWindowScanState state;
        QList<bool> taken;
        for (int number : { 3, 4, 5 })
            taken.append(acceptWindow(api, row(number), 812, 0, FakeAccessibilityApi::elementOf(window), title, state)
                             .has_value());
        QCOMPARE(taken, QList<bool>({ zoom, teams, meet }));
        QCOMPARE(state.claimedWindowKeys.contains(u"812-0"_s), zoom || teams || meet);
    }

    void windowKeysNamePositionsOfOneScan()
    {
        QCOMPARE(windowKey(812, 0), u"812-0"_s);
        QCOMPARE(windowKey(812, 1), u"812-1"_s);
        QCOMPARE(windowKey(-5, 12), u"-5-12"_s);

        FakeAccessibilityApi api;
        auto app = FakeAXNode::make(u"AXApplication"_s);
        app->addWindow(u"Zoom Meeting"_s);
        app->addWindow(u"Zoom Meeting"_s);
        api.setApplication(812, app);
        MeetingWindowScanState state;
        QCOMPARE(positions(meetingWindows(api, row(3), application(812, u"com.brave.Browser"_s), state)),
            QList<qint64>({ 0, 1 }));
        QCOMPARE(state.claimedWindowKeys, QSet<QString>({ u"812-0"_s, u"812-1"_s }));
        // A new scan starts with empty state and takes the same positions again.
        MeetingWindowScanState next;
        QCOMPARE(meetingWindows(api, row(3), application(812, u"com.brave.Browser"_s), next).size(), 2);
    }

    void wrongKindsOfWindowListsAndTitles()
    {
        FakeAccessibilityApi api;
        auto app = FakeAXNode::make(u"AXApplication"_s);
        auto titled = app->addWindow(QString());
        titled->attributes.insert(u"AXTitle"_s, true); // not text: counts as empty
        api.setApplication(70, app);
        MeetingWindowScanState state;
        QVERIFY(meetingWindows(api, row(1), application(70, u"us.zoom.xos"_s), state).isEmpty());
        QCOMPARE(windowTitle(api, FakeAccessibilityApi::elementOf(titled)), QString());
        QVERIFY(!windowList(api, 70)->isEmpty());
        app->errors.insert(u"AXWindows"_s, AXError::apiDisabled);
        QVERIFY(!windowList(api, 70));
    }

    void hostileTitlesGetTheRulesPlainAnswer_data()
    {
        QTest::addColumn<int>("platformRow");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("accepted");
        const QString megabyte(1 << 20, u'x');
        QTest::newRow("a megabyte title ending in a meeting pattern") << 1 << megabyte + u"Zoom Meeting"_s << true;
        QTest::newRow("a megabyte title without a pattern") << 1 << megabyte << false;
        QTest::newRow("a megabyte browser title without a page") << 5 << megabyte << false;
        QTest::newRow("invalid UTF-8 around a pattern") << 7 << QString::fromUtf8("\xff\xfeHuddle\xc3") << true;
        QTest::newRow("right-to-left controls inside a pattern break it") << 1 << u"zoom\u202e meeting"_s << false;
        QTest::newRow("combining marks on a pattern break it") << 7 << u"hu\u0301ddle"_s << false;
    }
    void hostileTitlesGetTheRulesPlainAnswer()
    {
        QFETCH(int, platformRow);
        QFETCH(QString, title);
        QFETCH(bool, accepted);
        FakeAccessibilityApi api;
        const auto window = FakeAXNode::make(u"AXWindow"_s, title);
        MeetingWindowScanState state;
        QCOMPARE(acceptWindow(api, row(platformRow), 1, 0, FakeAccessibilityApi::elementOf(window), title, state)
                     .has_value(),
            accepted);
    }

private:
    FakeSystemLog m_log;
};

QTEST_GUILESS_MAIN(tst_MeetingPlatform)
#include "tst_MeetingPlatform.moc"

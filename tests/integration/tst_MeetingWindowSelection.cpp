#include "integration/support/AccessibilityRig.h"
#include "integration/support/LoopbackPageServer.h"
#include "integration/support/Rig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "monitors/participant/AccessibilityTextCollection.h"
#include "monitors/participant/MeetingPlatform.h"
#include "monitors/participant/MeetingWindowFilters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace MeetingPlatforms;

namespace {

QByteArray page(const QString& title, const QString& body)
{
    return (u"<!doctype html><html><head><meta charset=\"utf-8\"><title>"_s + title + u"</title></head><body>"_s + body
        + u"</body></html>"_s)
        .toUtf8();
}

RunningApplication chrome(const AccessibilityRig::TestProgram& program)
{
    RunningApplication application;
    application.processIdentifier = static_cast<qint32>(program.pid());
    application.bundleIdentifier = u"com.google.Chrome"_s; // what the identity table gives Debian's Chromium
    return application;
}

// The titles of the application's windows as the accessibility interface reports them.
QStringList windowTitles(AccessibilityApi& api, qint32 pid)
{
    QStringList titles;
    for (const AXElement& window : windowList(api, pid).value_or(QList<AXElement> {}))
        titles.append(windowTitle(api, window));
    return titles;
}

} // namespace

class tst_MeetingWindowSelection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));

        QVERIFY(m_teamsPage.start(u"teams.microsoft.com"_s, u"/l/meetup-join/19-weekly-sync"_s,
            page(u"Weekly sync | Microsoft Teams"_s,
                u"<h1>Weekly sync</h1><ul><li>Jane Doe</li><li>Fathom Notetaker</li></ul>"
                "<button>Leave</button><button>Mute</button>"_s)));
        QVERIFY(m_meetPage.start(u"meet.google.com"_s, u"/abc-defg-hij"_s,
            page(u"Meet - abc-defg-hij"_s, u"<div>Sam Lee</div><div>Otter.ai</div>"_s)));
        QVERIFY(m_searchPage.start(u"www.google.com"_s, u"/search?q=meet.google.com"_s,
            page(u"meet.google.com - Google Search"_s, u"<a href=\"https://meet.google.com/\">Google Meet</a>"_s)));

        m_teams = m_teamsPage.startChromium();
        QVERIFY(m_teams);
        m_meet = m_meetPage.startChromium();
        QVERIFY(m_meet);
        m_search = m_searchPage.startChromium();
        QVERIFY(m_search);

        // Wait until each page has loaded: its title shows, and a meeting page's address can be found.
        const auto ready
            = [this](const AccessibilityRig::TestProgram& program, const QString& title, bool needsAddress) {
                  return QTest::qWaitFor(
                      [&] {
                          m_api.beginScan();
                          const auto windows = windowList(m_api, static_cast<qint32>(program.pid()));
                          if (!windows)
                              return false;
                          for (const AXElement& window : *windows) {
                              if (windowTitle(m_api, window) == title)
                                  return !needsAddress
                                      || !AccessibilityTextCollection::findWebAreaURL(m_api, window, 0).isEmpty();
                          }
                          return false;
                      },
                      30000);
              };
        QVERIFY2(ready(*m_teams, u"Weekly sync | Microsoft Teams"_s, true),
            qPrintable(windowTitles(m_api, static_cast<qint32>(m_teams->pid())).join(u" / "_s)));
        QVERIFY2(ready(*m_meet, u"Meet - abc-defg-hij"_s, true),
            qPrintable(windowTitles(m_api, static_cast<qint32>(m_meet->pid())).join(u" / "_s)));
        QVERIFY2(ready(*m_search, u"meet.google.com - Google Search"_s, false),
            qPrintable(windowTitles(m_api, static_cast<qint32>(m_search->pid())).join(u" / "_s)));
    }

    void chromiumReportsThePageTitleAndAddress()
    {
        m_api.beginScan();
        const qint32 pid = static_cast<qint32>(m_teams->pid());
        const auto windows = windowList(m_api, pid);
        QVERIFY(windows && !windows->isEmpty());
        const QStringList titles = windowTitles(m_api, pid);
        const qsizetype position = titles.indexOf(u"Weekly sync | Microsoft Teams"_s);
        QVERIFY2(position >= 0, qPrintable(titles.join(u" / "_s))); // the browser's own suffix is gone
        const QString url = AccessibilityTextCollection::findWebAreaURL(m_api, windows->at(position), 0);
        QCOMPARE(MeetingWindowFilters::platformNameForURL(url.toLower()), std::optional<QString>(u"Teams"_s));
    }

    void browserRowsClaimEachMeetingWindowOnceAndSkipTheSearchPage()
    {
        m_api.beginScan();
        const QList<RunningApplication> running { chrome(*m_search), chrome(*m_teams), chrome(*m_meet) };
        MeetingWindowScanState state;
        QHash<QString, QStringList> acceptedTitles; // platform name -> titles, in scan order
        QHash<QString, QList<qint32>> acceptedPids;
        for (const MeetingPlatform& platform : platforms()) {
            if (!platform.isBrowser)
                continue;
            for (const RunningApplication& application : matchingApplications(platform, running)) {
                for (const AcceptedMeetingWindow& window : meetingWindows(m_api, platform, application, state)) {
                    QCOMPARE(window.limits, (WindowLimits { 30, 5000 }));
                    acceptedTitles[platform.name].append(window.title);
                    acceptedPids[platform.name].append(application.processIdentifier);
                }
            }
        }
        QCOMPARE(acceptedTitles.value(u"Zoom"_s), QStringList());
        QCOMPARE(acceptedTitles.value(u"Teams"_s), QStringList({ u"Weekly sync | Microsoft Teams"_s }));
        QCOMPARE(acceptedTitles.value(u"Google Meet"_s), QStringList({ u"Meet - abc-defg-hij"_s }));
        QCOMPARE(acceptedPids.value(u"Teams"_s), QList<qint32>({ static_cast<qint32>(m_teams->pid()) }));
        QCOMPARE(acceptedPids.value(u"Google Meet"_s), QList<qint32>({ static_cast<qint32>(m_meet->pid()) }));
        QCOMPARE(state.scannedPlatforms, QSet<QString>({ u"Teams"_s, u"Google Meet"_s }));

        // Exactly the two meeting windows are claimed; the search page's window is never taken.
        QCOMPARE(state.claimedWindowKeys.size(), 2);
        const qint32 searchPid = static_cast<qint32>(m_search->pid());
        for (const QString& key : state.claimedWindowKeys)
            QVERIFY2(!key.startsWith(QString::number(searchPid) + u'-'), qPrintable(key));
        QVERIFY(MeetingWindowFilters::isSearchPageTitle(u"meet.google.com - Google Search"_s));
        QVERIFY(windowTitles(m_api, searchPid).contains(u"meet.google.com - Google Search"_s));
    }

    void cleanupTestCase()
    {
        m_search.reset();
        m_meet.reset();
        m_teams.reset();
    }

private:
    AtspiAccessibilityApi m_api;
    LoopbackPageServer m_teamsPage;
    LoopbackPageServer m_meetPage;
    LoopbackPageServer m_searchPage;
    std::unique_ptr<AccessibilityRig::TestProgram> m_teams;
    std::unique_ptr<AccessibilityRig::TestProgram> m_meet;
    std::unique_ptr<AccessibilityRig::TestProgram> m_search;
};

QTEST_GUILESS_MAIN(tst_MeetingWindowSelection)
#include "tst_MeetingWindowSelection.moc"

#pragma once

// Meeting windows built in code for the participant monitor's tests, and a log that keeps what it was given.

#include "fakes/FakeAccessibilityApi.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeRunningApplications.h"
#include "fakes/FakeSystemLog.h"
#include "fakes/FakeWorkspace.h"
#include "logging/VeyraLog.h"
#include "monitors/participant/MeetingParticipantMonitor.h"
#include "platform/SystemLog.h"

#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

inline void addTexts(const std::shared_ptr<FakeAXNode>& parent, const QStringList& texts)
{
    for (const QString& text : texts) {
        auto child = parent->addChild(u"AXStaticText"_s);
        child->attributes.insert(u"AXValue"_s, text);
    }
}

struct MeetingScenario {
    FakeAccessibilityApi accessibility;
    FakeRunningApplications runningApplications;
    FakeWorkspace workspace;
    FakeClock clock;
    MeetingParticipantMonitor monitor { accessibility, runningApplications, workspace, clock };

    // An application on the accessibility bus and in the running list; returns its application element.
    std::shared_ptr<FakeAXNode> addApplication(qint32 pid, const QString& bundleIdentifier)
    {
        runningApplications.addApplication({ pid, bundleIdentifier, bundleIdentifier, std::nullopt });
        auto application = FakeAXNode::make(u"AXApplication"_s);
        accessibility.setApplication(pid, application);
        return application;
    }

    // A native window whose texts are static texts directly below it.
    std::shared_ptr<FakeAXNode> nativeWindow(
        qint32 pid, const QString& bundleIdentifier, const QString& title, const QStringList& texts)
    {
        auto window = addApplication(pid, bundleIdentifier)->addWindow(title);
        addTexts(window, texts);
        return window;
    }

    // A browser window showing `url`; returns the web area that holds the page's texts.
    std::shared_ptr<FakeAXNode> browserPage(qint32 pid, const QString& title, const QString& url,
        const QStringList& texts, const QString& bundleIdentifier = u"com.google.Chrome"_s)
    {
        auto window = addApplication(pid, bundleIdentifier)->addWindow(title);
        auto webArea = window->addChild(u"AXGroup"_s)->addChild(u"AXWebArea"_s);
        webArea->attributes.insert(u"AXURL"_s, QUrl(url));
        addTexts(webArea, texts);
        return webArea;
    }

    void scanAfter(double seconds)
    {
        clock.advance(seconds);
        monitor.scan();
    }

    QStringList botIds() const
    {
        QStringList ids;
        for (const auto& detection : monitor.participantBotDetections())
            ids.append(detection.id);
        return ids;
    }
    QStringList indicatorIds() const
    {
        QStringList ids;
        for (const auto& detection : monitor.recordingIndicators())
            ids.append(detection.id);
        return ids;
    }
};

constexpr qint32 zoomPid = 812;
constexpr qint32 chromePid = 900;
constexpr qint32 teamsPid = 700;
constexpr qint32 slackPid = 600;

inline const QString zoomBundle = u"us.zoom.xos"_s;
inline const QString teamsBundle = u"com.microsoft.teams2"_s;
inline const QString slackBundle = u"com.tinyspeck.slackmacgap"_s;
inline const QString meetURL = u"https://meet.google.com/abc-defg-hij"_s;

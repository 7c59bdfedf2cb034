#include "fakes/AppStateRig.h"
#include "monitors/ProcessMonitor.h"
#include "monitors/participant/MeetingParticipantMonitor.h"
#include "onboarding/OnboardingWindow.h"
#include "state/AppState.h"
#include "state/presenters/AccessibilityStepPresenter.h"
#include "ui/LayoutCheck.h"
#include "ui/Motion.h"
#include "ui/UiTestSupport.h"
#include "unit/PopoverRig.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

using namespace Qt::StringLiterals;

namespace {

const QColor alertRed(0xE6, 0x39, 0x46);

// The onboarding window over the real state with fake services, for the states the rig cannot reach by itself:
// a refused accessibility prompt, a calendar without accounts, findings in the first scan.
struct WindowRig : AppStateRig {
    QQmlEngine engine;
    std::unique_ptr<OnboardingWindow> onboarding;

    WindowRig()
    {
        accessibility.setTrusted(false);
        calendarStore.setAuthorizationStatus(CalendarAuthorizationStatus::notDetermined);
        state = std::make_unique<AppState>(services());
        onboarding = std::make_unique<OnboardingWindow>(*state, &engine);
    }
    ~WindowRig() { onboarding.reset(); }

    QQuickWindow* window() const { return onboarding->window(); }
    QQuickItem* steps() const { return window()->findChild<QQuickItem*>(u"steps"_s); }
    QQuickItem* currentStep() const { return steps()->property("currentItem").value<QQuickItem*>(); }
    template <typename T = QQuickItem> T* inStep(const QString& name = {}) const
    {
        return currentStep()->findChild<T*>(name);
    }
    bool show()
    {
        onboarding->show();
        return window() && QTest::qWaitForWindowExposed(window()) && settle();
    }
    bool settle()
    {
        const bool idle = QTest::qWaitFor([this] { return !steps()->property("busy").toBool(); }, 5000);
        QTest::qWait(Motion::instance()->reduced() ? 50 : 700);
        return idle;
    }
    bool goTo(const QString& step)
    {
        for (int i = 0; i < 5 && onboarding->viewModel()->currentStepName() != step; ++i)
            onboarding->viewModel()->next();
        return onboarding->viewModel()->currentStepName() == step && settle();
    }
    void click(QQuickItem* item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
    QImage screenshot(const QString& name)
    {
        const QImage image = window()->grabWindow();
        UiTest::saveScreenshot(image, u"onboarding-"_s + name);
        return image;
    }
};

} // namespace

class tst_OnboardingStepStates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!UiTest::hasDisplay())
            QSKIP("needs the headless session of scripts/rig");
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    void cleanup() { Motion::instance()->setReduced(false); }

    // A prompt that finds no trust a second later gives way to the manual setup card and its settings button.
    void refusedAccessibilityShowsTheManualSetup()
    {
        WindowRig rig;
        QVERIFY(rig.show());
        QVERIFY(rig.goTo(u"accessibility"_s));
        QPointer<AccessibilityStepPresenter> controller = rig.inStep<AccessibilityStepPresenter>();
        QVERIFY(controller);
        controller->setProperty("firstWaitMs", 1);
        controller->setProperty("checkIntervalMs", 60'000);
        rig.click(rig.inStep(u"enableButton"_s));
        QCOMPARE(rig.accessibility.promptCount(), 1);
        QTRY_VERIFY(rig.inStep(u"manualSetupCard"_s)->isVisible());
        QVERIFY(!rig.inStep(u"enableButton"_s)->isVisible());
        QTest::qWait(300);
        rig.screenshot(u"3-accessibility-manual-setup"_s);

        QQuickItem* card = rig.inStep(u"manualSetupCard"_s);
        QQuickItem* settingsButton = nullptr;
        for (QQuickItem* item : card->findChildren<QQuickItem*>()) {
            if (item->property("text").toString() == u"Open Accessibility Settings"_s)
                settingsButton = item;
        }
        QVERIFY(settingsButton);
        // The card and its button fit whole above the footer, without scrolling.
        QQuickItem* body = rig.inStep(u"stepBody"_s);
        QVERIFY(!body->property("scrolls").toBool());
        const QRectF button
            = settingsButton->mapRectToItem(body, QRectF(0, 0, settingsButton->width(), settingsButton->height()));
        QVERIFY2(button.bottom() <= body->height(), qPrintable(QString::number(button.bottom())));
        rig.click(settingsButton);
        QCOMPARE(rig.workspace.openedPanes(), QList { Workspace::SettingsPane::accessibility });

        // Escape presses the secondary button: on without this access.
        rig.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(rig.window()));
        QTest::keyClick(rig.window(), Qt::Key_Escape);
        QCOMPARE(rig.onboarding->viewModel()->currentStepName(), u"calendarSetup"_s);
        // Leaving the step ended its follow-up at once.
        QVERIFY(controller);
        QVERIFY(!controller->isPolling());
    }

    // Granted without any account: the warning and a hint naming both missing kinds.
    void calendarWithoutAccountsWarns()
    {
        WindowRig rig;
        QVERIFY(rig.show());
        QVERIFY(rig.goTo(u"calendarSetup"_s));
        rig.click(rig.inStep(u"allowCalendarButton"_s));
        QCOMPARE(rig.calendarStore.pendingRequestCount(), 1);
        rig.calendarStore.answerRequest(true);
        QTRY_VERIFY(rig.onboarding->viewModel()->calendarAccountsRefreshed());
        QTRY_VERIFY(rig.inStep(u"connectedCalendarsCard"_s)->isVisible());
        QVERIFY(!rig.inStep(u"calendarStepOneCard"_s)->isVisible());
        QTest::qWait(400);
        rig.screenshot(u"4-calendar-no-accounts"_s);
    }

    // A refused request asks again through Veyra's own calendar question.
    void refusedCalendarAsksAgain()
    {
        WindowRig rig;
        QVERIFY(rig.show());
        QVERIFY(rig.goTo(u"calendarSetup"_s));
        rig.click(rig.inStep(u"allowCalendarButton"_s));
        rig.calendarStore.answerRequest(false);
        QTRY_VERIFY(rig.onboarding->viewModel()->calendarPermissionRequested());
        QCOMPARE(rig.calendarWindow.showCount(), 1);
        QVERIFY(rig.inStep(u"calendarStepOneCard"_s)->isVisible());
    }

    // A bot on this computer turns the summary into its findings card.
    void findingsSummary()
    {
        WindowRig rig;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.state->processMonitor()->scan();
        QTRY_COMPARE(rig.state->totalDetectionCount(), 1);
        QVERIFY(rig.show());
        QVERIFY(rig.goTo(u"detectionLive"_s));
        QTRY_VERIFY_WITH_TIMEOUT(rig.inStep(u"summary"_s)->isVisible(), 5000);
        QCOMPARE(rig.inStep(u"summaryHeadline"_s)->property("text").toString(), u"1 Bot Found"_s);
        QTest::qWait(600);
        const QImage image = rig.screenshot(u"5-summary-findings"_s);
        QQuickItem* button = rig.inStep(u"primaryButton"_s);
        const QPointF inside = button->mapToScene(QPointF(6, button->height() / 2));
        QVERIFY(UiTest::near(image.pixelColor(inside.toPoint()), alertRed, 6));
    }

    // Each step in each of its states, at our own fonts: no text or control covers another or is cut, and the
    // body scrolls above the footer where it is taller than the window.
    void nothingCoveredOrCut_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("fits");
        QTest::newRow("welcome") << u"welcome"_s << QString() << true;
        QTest::newRow("pledge") << u"privacyPledge"_s << QString() << true;
        QTest::newRow("accessibility") << u"accessibility"_s << QString() << true;
        QTest::newRow("accessibility, manual setup") << u"accessibility"_s << u"refused"_s << true;
        QTest::newRow("accessibility, granted") << u"accessibility"_s << u"trusted"_s << true;
        QTest::newRow("calendar") << u"calendarSetup"_s << QString() << true;
        QTest::newRow("calendar, no accounts") << u"calendarSetup"_s << u"granted"_s << false;
        QTest::newRow("calendar, accounts") << u"calendarSetup"_s << u"accounts"_s << false;
        QTest::newRow("first scan") << u"detectionLive"_s << u"scanning"_s << true;
        QTest::newRow("summary, all clear") << u"detectionLive"_s << QString() << true;
        QTest::newRow("summary, one of each kind") << u"detectionLive"_s << u"1"_s << false;
        QTest::newRow("summary, four of each kind") << u"detectionLive"_s << u"4"_s << false;
    }
    void nothingCoveredOrCut()
    {
        QFETCH(QString, step);
        QFETCH(QString, state);
        QFETCH(bool, fits);
        WindowRig rig;
        // Findings of every kind come from the popover's rig, which knows how to make each source find bots.
        const int count = state.toInt();
        std::unique_ptr<PopoverRig> findings;
        std::unique_ptr<OnboardingWindow> withFindings;
        if (count > 0) {
            findings = std::make_unique<PopoverRig>();
            findings->findProcesses(count);
            findings->findCalendarBots(count);
            QStringList participants;
            for (int i = 0; i < count; ++i)
                participants.append(u"Fathom Notetaker "_s + QString::number(i + 1));
            participants.append(u"Recording in progress"_s);
            findings->seeMeeting(participants);
            rig.onboarding.reset();
            withFindings = std::make_unique<OnboardingWindow>(*findings->state, &rig.engine);
        }
        OnboardingWindow& onboarding = withFindings ? *withFindings : *rig.onboarding;
        onboarding.show();
        QQuickWindow* window = onboarding.window();
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        QQuickItem* steps = window->findChild<QQuickItem*>(u"steps"_s);
        const auto settle = [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!steps->property("busy").toBool(), 5000);
            QTest::qWait(700);
        };
        settle();
        for (int i = 0; i < 5 && onboarding.viewModel()->currentStepName() != step; ++i)
            onboarding.viewModel()->next();
        QCOMPARE(onboarding.viewModel()->currentStepName(), step);
        settle();
        QQuickItem* current = steps->property("currentItem").value<QQuickItem*>();
        if (state == u"trusted"_s) {
            rig.accessibility.setTrusted(true);
            rig.state->refreshAccessibilityPermission();
            QTRY_VERIFY(current->findChild<QQuickItem*>(u"grantedBanner"_s)->isVisible());
        }
        if (state == u"refused"_s) {
            auto* controller = current->findChild<AccessibilityStepPresenter*>();
            controller->setProperty("firstWaitMs", 1);
            controller->setProperty("checkIntervalMs", 60'000);
            QVERIFY(QMetaObject::invokeMethod(current->findChild<QQuickItem*>(u"enableButton"_s), "clicked"));
            QTRY_VERIFY(current->findChild<QQuickItem*>(u"manualSetupCard"_s)->isVisible());
        }
        if (step == u"calendarSetup"_s && !state.isEmpty()) {
            if (state == u"accounts"_s) {
                rig.calendarStore.addSource({ u"Work Exchange"_s, CalendarSourceType::exchange });
                rig.calendarStore.addSource({ u"Google"_s, CalendarSourceType::calDAV });
            }
            QVERIFY(QMetaObject::invokeMethod(current->findChild<QQuickItem*>(u"allowCalendarButton"_s), "clicked"));
            rig.calendarStore.answerRequest(true);
            QTRY_VERIFY(current->findChild<QQuickItem*>(u"connectedCalendarsCard"_s)->isVisible());
        }
        if (step == u"detectionLive"_s && state != u"scanning"_s)
            QTRY_VERIFY_WITH_TIMEOUT(current->findChild<QQuickItem*>(u"summary"_s)->isVisible(), 5000);
        QTest::qWait(600);
        QVERIFY(QQuickTest::qWaitForPolish(window));
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u", "_s, u"-"_s).replace(u' ', u'-');
        UiTest::saveScreenshot(window->grabWindow(), u"onboarding-layout-"_s + name);
        const QStringList problems = LayoutCheck::problems(window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n"_s)));
        // What the window's size holds at our fonts shows whole, without scrolling; longer contents scroll.
        QQuickItem* body = current->findChild<QQuickItem*>(u"stepBody"_s);
        QVERIFY(body);
        QCOMPARE(body->property("scrolls").toBool(), !fits);
        if (findings)
            QVERIFY2(findings->messages(SystemLog::Type::error).isEmpty(),
                qPrintable(findings->messages(SystemLog::Type::error).join(u"\n"_s)));
    }

    void backButtonReturnsToTheWelcome()
    {
        WindowRig rig;
        QVERIFY(rig.show());
        QVERIFY(rig.goTo(u"privacyPledge"_s));
        auto* back = rig.window()->findChild<QQuickItem*>(u"backButton"_s);
        QVERIFY(back->isVisible());
        rig.click(back);
        QCOMPARE(rig.onboarding->viewModel()->currentStepName(), u"welcome"_s);
        QVERIFY(rig.settle());
        QVERIFY(!back->isVisible());
    }

    // With less motion asked for, a step is there at once, without a slide or an entrance.
    void reducedMotionShowsTheStepAtOnce()
    {
        Motion::instance()->setReduced(true);
        WindowRig rig;
        QVERIFY(rig.show());
        rig.onboarding->viewModel()->next();
        QVERIFY(!rig.steps()->property("busy").toBool());
        QCOMPARE(rig.currentStep()->x(), 0.0);
        QVERIFY(rig.currentStep()->property("animateContent").toBool());
    }

    // The finish action completes onboarding and closes the first window of that title only.
    void finishClosesTheFirstWindowByItsTitle()
    {
        WindowRig rig;
        QWindow first;
        QWindow second;
        for (QWindow* window : { &first, &second }) {
            window->setTitle(u"Welcome to Veyra"_s);
            window->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        const QWindowList order = QGuiApplication::topLevelWindows();
        QWindow* expected = order.indexOf(&first) < order.indexOf(&second) ? &first : &second;

        OnboardingWindow::finishOnboarding(*rig.state);
        QVERIFY(rig.state->settings()->hasCompletedOnboarding());
        QVERIFY(rig.state->isMonitoring());
        QVERIFY(!expected->isVisible());
        QVERIFY((expected == &first ? second : first).isVisible());
    }

    void finishWithoutTheWindowStillCompletes()
    {
        WindowRig rig;
        rig.state->stopMonitoring();
        OnboardingWindow::finishOnboarding(*rig.state);
        QVERIFY(rig.state->settings()->hasCompletedOnboarding());
        QVERIFY(rig.state->isMonitoring());
        QCOMPARE(rig.defaults.object(u"hasCompletedOnboarding"_s), QVariant(true));
    }
};

QTEST_MAIN(tst_OnboardingStepStates)
#include "tst_OnboardingStepStates.moc"

#include "fakes/AppStateRig.h"
#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/EdsFixture.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "linux/calendar/CalendarAccess.h"
#include "linux/calendar/EdsCalendarStore.h"
#include "linux/desktop/DesktopWorkspace.h"
#include "linux/storage/JsonUserDefaults.h"
#include "onboarding/OnboardingWindow.h"
#include "state/AppState.h"
#include "ui/Colors.h"
#include "ui/LayoutCheck.h"
#include "ui/Operate.h"
#include "ui/UiTestSupport.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <future>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

using namespace Qt::StringLiterals;

namespace {

const QColor alertRed(0xE6, 0x39, 0x46);
const QColor borderLight(0xE5, 0xE5, 0xE5);

// What a screen reader finds of this process's windows: the window titled `title` and its texts. Read on a
// thread of its own, since this process's accessibility answers come from its main thread.
struct BusReading {
    bool found = false;
    QStringList texts;
};
BusReading readOwnWindowFromTheBus(const QString& title)
{
    auto future = std::async(std::launch::async, [title] {
        AtspiAccessibilityApi api;
        BusReading reading;
        const auto pid = static_cast<qint32>(QCoreApplication::applicationPid());
        for (int attempt = 0; attempt < 50 && !reading.found; ++attempt) {
            api.beginScan();
            const AXElement window = AccessibilityReading::findWindow(api, pid, title);
            if (!window.isNull()) {
                reading.found = true;
                reading.texts = AccessibilityReading::collectTexts(api, window).texts;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return reading;
    });
    (void)QTest::qWaitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
    return future.get();
}

} // namespace

// The first-run window on the rig's desktop with the real application state over the Linux stand-ins:
// accessibility through the session's accessibility bus, calendars from Evolution Data Server. The walk from the
// first step to the finish runs three times: by mouse and Return, by a screen reader's actions alone, and by Tab
// and Space alone.
class tst_OnboardingWindow : public QObject {
    Q_OBJECT

public:
    explicit tst_OnboardingWindow(Operate::Drive drive)
        : m_drive(drive)
    { }

private:
    Operate::Drive m_drive;

    std::unique_ptr<EdsFixture> m_eds;
    QString m_accessFile;
    QString m_defaultsFile;
    // The rig's fakes for what this window does not reach: processes, the login item, notifications, speech, the
    // clipboard and the clock.
    std::unique_ptr<AppStateRig> m_rig;
    std::unique_ptr<EdsCalendarStore> m_calendars;
    std::unique_ptr<AtspiAccessibilityApi> m_accessibility;
    std::unique_ptr<DesktopWorkspace> m_workspace;
    QList<QStringList> m_launched;
    std::unique_ptr<JsonUserDefaults> m_defaults;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<OnboardingWindow> m_onboarding;

    QQuickWindow* window() const { return m_onboarding->window(); }
    QQuickItem* steps() const { return window()->findChild<QQuickItem*>(u"steps"_s); }
    QQuickItem* currentStep() const { return steps()->property("currentItem").value<QQuickItem*>(); }
    QQuickItem* inStep(const QString& name) const { return currentStep()->findChild<QQuickItem*>(name); }

    bool settle()
    {
        const bool idle = QTest::qWaitFor([this] { return !steps()->property("busy").toBool(); }, 5000);
        QTest::qWait(700); // the staged entrances of the new step
        return idle;
    }
    QImage screenshot(const QString& name)
    {
        const QImage image = window()->grabWindow();
        if (m_drive == Operate::Drive::mouse)
            UiTest::saveScreenshot(image, u"onboarding-"_s + name);
        return image;
    }
    // The step's shortcuts answer in the active window only.
    void pressReturn()
    {
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTest::keyClick(window(), Qt::Key_Return);
    }
    void click(QQuickItem* item)
    {
        QVERIFY(item);
        const QString failed = Operate::press(m_drive, window(), item);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
    // No text or control of the step covers another or is cut.
    void checkLayout()
    {
        const QStringList problems = LayoutCheck::problems(window());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n"_s)));
    }
    // The step's primary button: Return for the mouse walk, the button itself for the others.
    void advance()
    {
        if (m_drive == Operate::Drive::mouse)
            pressReturn();
        else
            click(inStep(u"primaryButton"_s));
    }
    // On the keyboard walk, Tab visits the step's controls in reading order: top to bottom, a row left to right.
    void checkReadingOrder()
    {
        if (m_drive != Operate::Drive::keyboard)
            return;
        QVERIFY(Operate::activate(window()));
        QList<QQuickItem*> chain = Operate::focusChain(window());
        QVERIFY2(!chain.isEmpty(), "the step has controls Tab reaches");
        const auto place = [](QQuickItem* item) { return item->mapRectToScene(item->boundingRect()); };
        const auto before = [&](QQuickItem* a, QQuickItem* b) {
            const QRectF ra = place(a);
            const QRectF rb = place(b);
            const bool sameRow = ra.top() < rb.bottom() && rb.top() < ra.bottom();
            return sameRow ? ra.left() < rb.left() : ra.top() < rb.top();
        };
        // The round may start anywhere: begin it at its first control in reading order.
        const auto first = std::min_element(chain.begin(), chain.end(), before);
        std::rotate(chain.begin(), first, chain.end());
        for (qsizetype i = 1; i < chain.size(); ++i) {
            QVERIFY2(before(chain.at(i - 1), chain.at(i)),
                qPrintable(u"%1 is reached after %2"_s.arg(chain.at(i)->objectName(), chain.at(i - 1)->objectName())));
        }
    }
    QString stepName() const { return m_onboarding->viewModel()->currentStepName(); }

    // The primary button of the step on screen is the palette's red.
    void checkRedPrimaryButton(const QImage& image)
    {
        QQuickItem* button = inStep(u"primaryButton"_s);
        QVERIFY(button);
        const QPointF inside = button->mapToScene(QPointF(6, button->height() / 2));
        const QColor seen
            = image.pixelColor(int(inside.x() * image.devicePixelRatio()), int(inside.y() * image.devicePixelRatio()));
        QVERIFY2(UiTest::near(seen, alertRed, 6), qPrintable(seen.name()));
    }
    // The progress bar's fill covers the view model's fraction of the width, the track the rest.
    void checkProgressFill(const QImage& image)
    {
        const double progress = m_onboarding->viewModel()->progress();
        const int y = int(1 * image.devicePixelRatio());
        int filled = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (!UiTest::near(image.pixelColor(x, y), borderLight, 8))
                ++filled;
        }
        const double fraction = double(filled) / image.width();
        QVERIFY2(qAbs(fraction - progress) < 0.02,
            qPrintable(u"filled %1 of the width, progress %2"_s.arg(fraction).arg(progress)));
    }
    void waitForProgress()
    {
        QQuickItem* fill = window()->findChild<QQuickItem*>(u"progressFill"_s);
        QVERIFY(fill);
        const double target = window()->width() * m_onboarding->viewModel()->progress();
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(fill->width() - target) < 0.5, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!UiTest::hasDisplay())
            QSKIP("needs the headless session of scripts/rig");
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(false));

        m_eds = std::make_unique<EdsFixture>();
        QVERIFY(!m_eds->addLocalCalendar(u"Team Meetings"_s, {}).isEmpty());
        QVERIFY(!m_eds->addAccount(u"Work Google"_s, u"google"_s).isEmpty());
        m_accessFile = CalendarAccess::defaultFilePath();
        QFile::remove(m_accessFile);
        m_defaultsFile = JsonUserDefaults::defaultFilePath();
        QFile::remove(m_defaultsFile);

        m_rig = std::make_unique<AppStateRig>();
        // The program's own intervals.
        m_rig->startupAlertDelay = std::chrono::seconds(3);
        m_rig->accessibilityRecheckInterval = std::chrono::seconds(5);
        // The user's answer to Veyra's own calendar question: allowed.
        m_calendars = std::make_unique<EdsCalendarStore>(EdsCalendarStore::Options {
            m_accessFile, [](const CalendarAccessAnswer& answer) { answer(true, {}); }, 3000 });
        m_accessibility = std::make_unique<AtspiAccessibilityApi>();
        // A GNOME desktop with its settings program, whatever this machine has installed.
        m_workspace = std::make_unique<DesktopWorkspace>(
            u"GNOME"_s,
            [this](const QString& program, const QStringList& arguments) {
                m_launched.append(QStringList { program } + arguments);
                return true;
            },
            nullptr, [](const QString& program) { return program == u"gnome-control-center"_s; });
        m_defaults = std::make_unique<JsonUserDefaults>(m_defaultsFile);
        m_rig->state = std::make_unique<AppState>(m_rig->services({ .calendarStore = m_calendars.get(),
            .accessibility = m_accessibility.get(),
            .workspace = m_workspace.get(),
            .defaults = m_defaults.get() }));
        QVERIFY(!m_rig->state->hasAccessibilityPermission());
        QVERIFY(!m_rig->state->hasCalendarAccess());

        m_engine = std::make_unique<QQmlEngine>();
        m_onboarding = std::make_unique<OnboardingWindow>(*m_rig->state, m_engine.get());
        m_onboarding->show();
        QVERIFY(window());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QVERIFY(settle());
    }

    void cleanupTestCase()
    {
        m_onboarding.reset();
        m_engine.reset();
        m_rig.reset();
        m_eds.reset();
        m_launched.clear();
        AccessibilityRig::setAccessibilityEnabled(true);
    }

    void windowIsTheFixedFirstRunWindow()
    {
        QCOMPARE(window()->title(), u"Welcome to Veyra"_s);
        QCOMPARE(window()->size(), QSize(520, 640));
        QCOMPARE(window()->minimumSize(), window()->maximumSize());
        QVERIFY(!(window()->flags() & Qt::WindowCloseButtonHint));
        const QRect available = window()->screen()->availableGeometry();
        QVERIFY(qAbs(window()->geometry().center().x() - available.center().x()) <= 1);
    }

    // A screen reader finds the window by its title, with the headline and the step indicator's label.
    void windowIsOnTheAccessibilityBus()
    {
        if (m_drive != Operate::Drive::mouse)
            QSKIP("read once, on the mouse walk");
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
        const BusReading reading = readOwnWindowFromTheBus(u"Welcome to Veyra"_s);
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(false));
        QVERIFY(reading.found);
        QVERIFY2(
            reading.texts.contains(u"Know When You're Being Recorded"_s), qPrintable(reading.texts.join(u" | "_s)));
        QVERIFY2(reading.texts.contains(u"Step 1 of 5"_s), qPrintable(reading.texts.join(u" | "_s)));
        QVERIFY(reading.texts.contains(u"See How It Works"_s));
    }

    void welcomeStep()
    {
        QCOMPARE(stepName(), u"welcome"_s);
        waitForProgress();
        const QImage image = screenshot(u"1-welcome"_s);
        checkLayout();
        checkRedPrimaryButton(image);
        checkProgressFill(image);
        QVERIFY(!window()->findChild<QQuickItem*>(u"backButton"_s)->isVisible());
    }

    // The window has room for a legal sheet: it shows over the window, 500 × 480 and centred, the window dimmed
    // around it, not as a window of its own.
    void legalSheetsShowOverTheWindow_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("sheetName");
        QTest::newRow("the privacy policy") << u"privacyPolicyLink"_s << u"privacySheet"_s;
        QTest::newRow("the terms of service") << u"termsLink"_s << u"termsSheet"_s;
    }
    void legalSheetsShowOverTheWindow()
    {
        QFETCH(QString, link);
        QFETCH(QString, sheetName);
        if (m_drive != Operate::Drive::mouse)
            QSKIP("opened once, on the mouse walk");
        QObject* sheet = currentStep()->findChild<QObject*>(sheetName);
        QVERIFY(sheet);
        click(inStep(link));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTest::qWait(300); // the sheet's entrance
        QVERIFY(!sheet->property("sheetWindow").value<QWindow*>()->isVisible());
        auto* document = sheet->property("contentItem").value<QQuickItem*>()->childItems().value(0);
        QVERIFY(document);
        QCOMPARE(document->window(), window());
        QCOMPARE(document->size(), QSizeF(500, 480));
        QCOMPARE(document->mapToScene(QPointF(0, 0)), QPointF(10, 80));

        const QImage image = screenshot(u"1-"_s + sheetName);
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());

        const qreal ratio = window()->devicePixelRatio();
        const auto at = [&](int x, int y) { return image.pixelColor((QPointF(x, y) * ratio).toPoint()); };
        const QColor background = Colors().windowBackground();
        // Just inside the sheet's edges, its background; in the window's margins beside it, the window dimmed.
        for (const QPoint inside : { QPoint(12, 320), QPoint(30, 82), QPoint(490, 82) })
            QCOMPARE(at(inside.x(), inside.y()).name(), background.name());
        const QColor dimmed = at(5, 320);
        QVERIFY2(dimmed.lightness() < background.lightness(), qPrintable(dimmed.name()));
        for (const QPoint outside : { QPoint(515, 320), QPoint(5, 120), QPoint(515, 500) })
            QCOMPARE(at(outside.x(), outside.y()).name(), dimmed.name());
    }

    void returnMovesToThePledge()
    {
        checkReadingOrder();
        advance();
        QCOMPARE(stepName(), u"privacyPledge"_s);
        QVERIFY(settle());
        waitForProgress();
        const QImage image = screenshot(u"2-privacy-pledge"_s);
        checkLayout();
        checkRedPrimaryButton(image);
        checkProgressFill(image);
        QVERIFY(window()->findChild<QQuickItem*>(u"backButton"_s)->isVisible());
    }

    // Enable switches the desktop's accessibility on; the granted banner and "Continue" follow.
    void accessibilityStepSwitchesAccessibilityOn()
    {
        advance();
        QCOMPARE(stepName(), u"accessibility"_s);
        QVERIFY(settle());
        screenshot(u"3-accessibility"_s);
        QVERIFY(inStep(u"secondaryButton"_s));
        checkReadingOrder();

        click(inStep(u"enableButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(AccessibilityRig::isAccessibilityEnabled(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->state->hasAccessibilityPermission(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(inStep(u"primaryButton"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_onboarding->viewModel()->accessibilityGranted(), 10000);
        QTest::qWait(500);
        const QImage image = screenshot(u"3-accessibility-granted"_s);
        checkLayout();
        checkRedPrimaryButton(image);
    }

    void calendarStepAsksAndListsTheAccounts()
    {
        advance();
        QCOMPARE(stepName(), u"calendarSetup"_s);
        QVERIFY(settle());
        screenshot(u"4-calendar"_s);
        QVERIFY(inStep(u"secondaryButton"_s));
        checkReadingOrder();

        click(inStep(u"allowCalendarButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_onboarding->viewModel()->calendarGranted(), 10000);
        const QStringList accounts = m_onboarding->viewModel()->connectedCalendarAccounts();
        QVERIFY2(accounts.contains(u"Work Google"_s), qPrintable(accounts.join(u", "_s)));
        QVERIFY(m_onboarding->viewModel()->hasGoogleCalendar());
        QCOMPARE(CalendarAccess(m_accessFile).answer(), CalendarAccess::Answer::fullAccess);
        QTRY_VERIFY_WITH_TIMEOUT(inStep(u"primaryButton"_s), 5000);
        QTest::qWait(500);
        const QImage image = screenshot(u"4-calendar-granted"_s);
        checkLayout();
        checkRedPrimaryButton(image);

        // Below the fold of the step's scroll area: the mouse walk presses it without scrolling it into view.
        if (m_drive == Operate::Drive::mouse)
            QVERIFY(QMetaObject::invokeMethod(inStep(u"openAccountsButton"_s), "clicked"));
        else
            click(inStep(u"openAccountsButton"_s));
        QCOMPARE(m_launched.value(0), (QStringList { u"gnome-control-center"_s, u"online-accounts"_s }));
    }

    // The last step plays its phases, shows the summary and finishes onboarding.
    void liveStepFinishesOnboarding()
    {
        advance();
        QCOMPARE(stepName(), u"detectionLive"_s);
        QVERIFY(!window()->findChild<QQuickItem*>(u"backButton"_s)->isVisible());
        QTest::qWait(400);
        screenshot(u"5-first-scan"_s);
        QQuickItem* summary = currentStep()->findChild<QQuickItem*>(u"summary"_s);
        QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible(), 5000);
        QTest::qWait(600);
        waitForProgress();
        const QImage image = screenshot(u"5-summary"_s);
        checkLayout();
        checkRedPrimaryButton(image);
        checkProgressFill(image);

        checkReadingOrder();
        advance();
        QTRY_VERIFY_WITH_TIMEOUT(!window()->isVisible(), 5000);
        QVERIFY(m_rig->state->settings()->hasCompletedOnboarding());
        QVERIFY(m_rig->state->isMonitoring());
        QCOMPARE(JsonUserDefaults(m_defaultsFile).object(u"hasCompletedOnboarding"_s), QVariant(true));
    }

    // Shown again, it is the same window on the same step.
    void reopeningKeepsTheWindowAndItsStep()
    {
        QQuickWindow* before = window();
        m_onboarding->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCOMPARE(window(), before);
        QCOMPARE(stepName(), u"detectionLive"_s);
        m_onboarding->window()->close();
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    int failures = 0;
    for (const Operate::Drive drive :
        { Operate::Drive::mouse, Operate::Drive::accessibility, Operate::Drive::keyboard }) {
        qInfo("walk by %s", Operate::driveName(drive));
        tst_OnboardingWindow test(drive);
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}
#include "tst_OnboardingWindow.moc"

// Onboarding in the real program, as a new user meets it at the window's own size: every step at the default fonts
// shows each of its texts and controls whole, inside the step's body above its fixed footer, with no scrolling; with
// the desktop's fonts half as large again, each step's body scrolls instead, by keys and to every control the focus
// reaches. After each step change and each press the focus is on something that shows and has a name, and every
// label's text is there for a screen reader's review. The accessibility step decides from the desktop's answer: a
// switch that works never shows the manual setup card, one that fails shows it whole. Each step is kept as a
// screenshot of the window.

#include "app/AppDesktopDriver.h"
#include "app/WalkStep.h"
#include "integration/support/AccessibilityActions.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <optional>

using namespace Qt::StringLiterals;
using AccessibilityActions::Control;

namespace {

const QString onboardingTitle = u"Welcome to Veyra"_s;

// One element of the onboarding window as a screen reader's review meets it.
struct Seen {
    Control control;
    QRect place;
    QString text;
};

// The roles whose elements a user reads or works; containers are left out.
bool isReadOrWorked(const QString& role)
{
    static const QStringList roles { u"label"_s, u"heading"_s, u"push button"_s, u"check box"_s, u"static"_s,
        u"paragraph"_s, u"list item"_s, u"link"_s };
    return roles.contains(role);
}

bool isLabel(const QString& role)
{
    return role == u"label"_s || role == u"static"_s || role == u"paragraph"_s;
}

} // namespace

class tst_AppOnboardingFits : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityActions::Reader> m_reader;
    std::unique_ptr<VeyraAppRun> m_app;
    std::unique_ptr<AppDesktopDriver::TrayDesktop> m_desktop;
    QString m_prefix;
    bool m_largerFonts = false;

    qint64 pid() const { return m_app->pid(); }

    // A fresh first launch; `fontDpi` above 96 enlarges the desktop's fonts without scaling its windows.
    void launch(const QString& prefix, int fontDpi)
    {
        m_prefix = prefix;
        m_largerFonts = fontDpi > 96;
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(false));
        m_app = std::make_unique<VeyraAppRun>();
        QVERIFY(m_app->isValid());
        if (m_largerFonts) {
            m_app->environment().insert(u"QT_ENABLE_HIGHDPI_SCALING"_s, u"0"_s);
            m_app->environment().insert(u"QT_FONT_DPI"_s, QString::number(fontDpi));
        }
        m_desktop
            = std::make_unique<AppDesktopDriver::TrayDesktop>(AppDesktopDriver::TrayDesktop::WindowManager::openbox);
        QVERIFY2(m_desktop->launch(*m_app), qPrintable(m_desktop->failure()));
        QVERIFY2(AccessibilityRig::waitForRegistration(pid()), "the program is not on the accessibility bus");
        if (m_largerFonts) {
            const auto logged = [this] {
                QFile log(m_app->logPath());
                return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
            };
            QVERIFY2(QTest::qWaitFor([&] { return logged().contains(u"Text enlarged 1.5 times"_s); }, 10000),
                qPrintable(u"the program does not take the desktop's larger fonts:\n"_s + logged()));
        }
    }

    void finish()
    {
        if (m_app)
            QVERIFY(m_app->stop());
        m_desktop.reset();
        m_app.reset();
        AccessibilityRig::setAccessibilityEnabled(true);
    }

    // The window as the screen shows it, kept among the artifacts.
    QImage screenshot(const QString& name)
    {
        const QStringList windows = DesktopWindows::visibleWindows(onboardingTitle);
        const QString path = AppDesktopDriver::screenshotDir() + u'/' + m_prefix + name + u".png"_s;
        if (windows.isEmpty())
            return AppDesktopDriver::screenshot(m_prefix + name);
        QProcess::execute(
            u"import"_s, { u"-display"_s, qEnvironmentVariable("DISPLAY"), u"-window"_s, windows.constLast(), path });
        return QImage(path);
    }

    QString shown()
    {
        qInfo().noquote() << u"Shown now:\n  "_s + m_reader->names(pid(), onboardingTitle).join(u"\n  "_s);
        AppDesktopDriver::screenshot(m_prefix + u"failure"_s);
        return u"see the list above"_s;
    }

    QList<Seen> seen()
    {
        const QList<Control> controls = m_reader->controls(pid(), onboardingTitle);
        const QList<AccessibilityActions::Reader::Reading> readings = m_reader->readings(controls);
        QList<Seen> result;
        for (qsizetype i = 0; i < controls.size(); ++i)
            result.append({ controls.at(i), readings.at(i).extents, readings.at(i).text });
        return result;
    }

    static QString describe(const Seen& element)
    {
        return u"\"%1\" (%2) at %3,%4 %5×%6"_s.arg(element.control.name, element.control.role)
            .arg(element.place.x())
            .arg(element.place.y())
            .arg(element.place.width())
            .arg(element.place.height());
    }

    // The step on screen once its entrance and the old step's exit are over: its heading (or first text) shows.
    void waitForStep(const QString& heading)
    {
        if (m_reader->waitFor(pid(), heading, {}, 15000).isNull())
            QFAIL(qPrintable(u"the step \"%1\" does not show: %2"_s.arg(heading, shown())));
        QTest::qWait(800);
    }

    // The focused element shows, has a name and is whole in the window; `what` says what just happened.
    void checkFocus(const QString& what)
    {
        Seen focused;
        Seen window;
        (void)QTest::qWaitFor(
            [&] {
                for (const Seen& element : seen()) {
                    if (window.control.isNull())
                        window = element;
                    if (element.control.has(AccessibilityActions::focused)
                        && element.control.has(AccessibilityActions::visible))
                        focused = element;
                }
                return !focused.control.isNull();
            },
            3000);
        if (focused.control.isNull())
            QFAIL(qPrintable(u"after %1 nothing has the focus: %2"_s.arg(what, shown())));
        QVERIFY2(!focused.control.name.isEmpty(),
            qPrintable(u"after %1 the focus is on a %2 without a name"_s.arg(what, focused.control.role)));
        QVERIFY2(focused.control.has(AccessibilityActions::showing),
            qPrintable(u"after %1 the focus is on %2, which does not show"_s.arg(what, describe(focused))));
        QVERIFY2(!focused.place.isEmpty() && window.place.contains(focused.place),
            qPrintable(u"after %1 the focus is on %2, outside the window"_s.arg(what, describe(focused))));
    }

    // Where the step's body is on the screen: under the navigation row, above the footer, whose first element in
    // reading order is `footerFirst`. Every element the user reads or works is whole in one of the two, and every
    // label gives its text to a screen reader's review. `scrolls`: the body may hold more than it shows, and then a
    // scroll bar shows.
    void checkWhole(const QString& footerFirst, bool scrolls, const QString& name)
    {
        const QList<Seen> elements = seen();
        QVERIFY(!elements.isEmpty());
        const QRect window = elements.constFirst().place;
        int navigationBottom = window.top();
        int footerTop = -1;
        int footerIndex = -1;
        static const QRegularExpression stepOf(u"^Step \\d of \\d$"_s);
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const Seen& element = elements.at(i);
            if (!element.control.has(AccessibilityActions::visible))
                continue;
            if (element.control.name.contains(stepOf) || element.control.name == u"Go back"_s
                || element.control.name == u"100% on-device processing, no data leaves your computer"_s)
                navigationBottom = std::max(navigationBottom, element.place.bottom() + 1);
            if (footerIndex < 0 && element.control.name == footerFirst) {
                footerIndex = int(i);
                footerTop = element.place.top();
            }
        }
        if (footerIndex < 0)
            QFAIL(qPrintable(u"no \"%1\" in the footer: %2"_s.arg(footerFirst, shown())));
        QStringList problems;
        bool scrollBar = false;
        for (qsizetype i = 1; i < elements.size(); ++i) {
            const Seen& element = elements.at(i);
            if (!element.control.has(AccessibilityActions::visible))
                continue;
            if (element.control.role == u"scroll bar"_s && !element.place.isEmpty())
                scrollBar = true;
            if (!isReadOrWorked(element.control.role) || element.place.isEmpty())
                continue;
            if (isLabel(element.control.role) && element.text.trimmed().isEmpty())
                problems.append(describe(element) + u": its Text interface is empty"_s);
            if (!element.control.has(AccessibilityActions::showing))
                problems.append(describe(element) + u": not showing"_s);
            const bool inFooter = i >= footerIndex;
            const bool inNavigation = element.place.bottom() < navigationBottom;
            const QRect area = inFooter || inNavigation
                ? window
                : QRect(window.left(), navigationBottom, window.width(), footerTop - navigationBottom);
            if (!area.contains(element.place) && !(scrolls && !inFooter))
                problems.append(describe(element)
                    + (inFooter ? u": cut by the window"_s : u": not whole in the step's body above its footer"_s));
        }
        if (scrolls && !scrollBar)
            problems.append(u"the body holds more than it shows but no scroll bar shows"_s);
        if (!scrolls && scrollBar)
            problems.append(u"a scroll bar shows: the step needs scrolling"_s);
        screenshot(name);
        if (!problems.isEmpty())
            qInfo().noquote() << problems.join(u"\n"_s) + u"\nOn the screen:\n  "_s + [&] {
                QStringList lines;
                for (const Seen& element : elements)
                    if (element.control.has(AccessibilityActions::visible))
                        lines.append(describe(element));
                return lines.join(u"\n  "_s);
            }();
        QVERIFY2(problems.isEmpty(), qPrintable(name + u":\n"_s + problems.join(u"\n"_s)));
    }

    // With the desktop's larger fonts: Tab through every control of the step, each comes whole into view in the
    // body (or is in the footer); Down scrolls a body that holds more than it shows.
    void checkReachedByFocus(const QString& footerFirst, const QString& name)
    {
        QStringList names;
        QStringList problems;
        for (int tab = 0; tab < 30; ++tab) {
            AppDesktopDriver::key(u"Tab"_s);
            QTest::qWait(150);
            const QList<Seen> elements = seen();
            const QRect window = elements.constFirst().place;
            int footerTop = window.bottom();
            int navigationBottom = window.top();
            Seen focused;
            bool inFooter = false;
            bool footerSeen = false;
            for (const Seen& element : elements) {
                if (!element.control.has(AccessibilityActions::visible))
                    continue;
                if (element.control.name == footerFirst && !footerSeen) {
                    footerSeen = true;
                    footerTop = element.place.top();
                }
                if (element.control.name.startsWith(u"Step "_s) || element.control.name == u"Go back"_s)
                    navigationBottom = std::max(navigationBottom, element.place.bottom() + 1);
                if (element.control.has(AccessibilityActions::focused)) {
                    focused = element;
                    inFooter = footerSeen;
                }
            }
            if (focused.control.isNull()) {
                problems.append(u"Tab %1 leaves nothing focused"_s.arg(tab + 1));
                break;
            }
            const QString key = focused.control.name + u'/' + focused.control.role;
            if (names.contains(key))
                break; // round the whole step
            names.append(key);
            if (focused.control.name.isEmpty())
                problems.append(describe(focused) + u": focused without a name"_s);
            const QRect area = inFooter || focused.place.bottom() < navigationBottom
                ? window
                : QRect(window.left(), navigationBottom, window.width(), footerTop - navigationBottom);
            if (!area.contains(focused.place))
                problems.append(describe(focused) + u": focused out of view"_s);
        }
        screenshot(name + u"-tabbed"_s);
        QVERIFY2(problems.isEmpty(), qPrintable(name + u":\n"_s + problems.join(u"\n"_s)));
    }

    // Down scrolls the body and Up brings it back: the heading moves by the keys.
    void checkKeysScroll(const QString& heading)
    {
        const auto headingTop = [&]() -> std::optional<int> {
            for (const Seen& element : seen())
                if (element.control.name == heading && element.control.has(AccessibilityActions::visible))
                    return element.place.top();
            return std::nullopt;
        };
        const std::optional<int> before = headingTop();
        QVERIFY(before);
        AppDesktopDriver::key(u"Page_Down"_s);
        QTest::qWait(200);
        const std::optional<int> down = headingTop();
        QVERIFY2(down && *down < *before, qPrintable(u"Page Down does not scroll the body of \"%1\""_s.arg(heading)));
        AppDesktopDriver::key(u"Home"_s);
        QTest::qWait(200);
        const std::optional<int> back = headingTop();
        QVERIFY2(back == before,
            qPrintable(u"Home takes the body of \"%1\" to %2, not back to %3 (Page Down: %4)"_s.arg(heading)
                           .arg(back.value_or(-1))
                           .arg(*before)
                           .arg(*down)));
    }

    // Works the control by Tab and `key`, as a keyboard user does.
    void pressByKeys(const QString& name, const QString& key = u"space"_s)
    {
        bool reached = false;
        for (int i = 0; i < 40 && !reached; ++i) {
            reached = m_reader->focused(pid()).name == name;
            if (!reached) {
                AppDesktopDriver::key(u"Tab"_s);
                QTest::qWait(80);
            }
        }
        if (!reached)
            QFAIL(qPrintable(u"Tab never reaches \"%1\": %2"_s.arg(name, shown())));
        AppDesktopDriver::key(key);
    }

    // The whole walk, at the fonts this run has.
    void walk()
    {
        const bool large = m_largerFonts;
        const auto check = [&](const QString& footerFirst, const QString& name, const QString& heading = {}) {
            if (!large) {
                checkWhole(footerFirst, false, name);
            } else {
                checkWhole(footerFirst, true, name);
                if (QTest::currentTestFailed())
                    return;
                if (!heading.isEmpty())
                    checkKeysScroll(heading);
                if (QTest::currentTestFailed())
                    return;
                checkReachedByFocus(footerFirst, name);
            }
        };

        STEP(waitForStep(u"Know When You're Being Recorded"_s));
        STEP(checkFocus(u"the first launch"_s));
        STEP(check(u"See How It Works"_s, u"1-welcome"_s, u"Know When You're Being Recorded"_s));

        STEP(pressByKeys(u"See How It Works"_s));
        STEP(waitForStep(u"Your Data Never Leaves This Computer"_s));
        STEP(checkFocus(u"the step change to the privacy pledge"_s));
        STEP(check(u"Continue to Setup"_s, u"2-privacy-pledge"_s, u"Your Data Never Leaves This Computer"_s));

        STEP(pressByKeys(u"Continue to Setup"_s, u"Return"_s));
        STEP(waitForStep(u"Live Meeting Detection"_s));
        STEP(checkFocus(u"the step change to accessibility"_s));
        STEP(check(u"Continue Without This"_s, u"3-accessibility"_s, u"Live Meeting Detection"_s));

        STEP(pressByKeys(u"Enable accessibility access for live meeting detection"_s));
        QTRY_VERIFY_WITH_TIMEOUT(AccessibilityRig::isAccessibilityEnabled(), 5000);
        if (m_reader->waitFor(pid(), u"Continue"_s, u"push button"_s, 8000).isNull())
            QFAIL(qPrintable(u"no \"Continue\" after Enable: "_s + shown()));
        QTest::qWait(500);
        STEP(checkFocus(u"Space on Enable"_s));
        QVERIFY2(m_reader->focused(pid()).name != u"Enable accessibility access for live meeting detection"_s,
            "the focus stays on the hidden Enable button");
        STEP(check(u"Continue"_s, u"3-accessibility-granted"_s));

        STEP(pressByKeys(u"Continue"_s));
        STEP(waitForStep(u"Calendar Bot Detection"_s));
        STEP(checkFocus(u"the step change to the calendar"_s));
        STEP(check(u"Continue Without Calendar"_s, u"4-calendar"_s, u"Calendar Bot Detection"_s));

        STEP(pressByKeys(u"Allow read-only calendar access"_s));
        if (m_reader->waitFor(pid(), u"Allow Full Access"_s, u"push button"_s, 10000).isNull())
            QFAIL(qPrintable(u"the calendar question does not come up: "_s + shown()));
        QTest::qWait(400);
        STEP(pressByKeys(u"Allow Full Access"_s));
        if (m_reader
                ->waitFor(pid(), u"Calendar Access Granted. Veyra can scan your calendar events for bot attendees"_s,
                    {}, 10000)
                .isNull())
            QFAIL(qPrintable(u"calendar access is not granted: "_s + shown()));
        QTest::qWait(800);
        STEP(checkFocus(u"Allow Full Access"_s));
        QVERIFY2(m_reader->focused(pid()).name != u"Allow read-only calendar access"_s,
            "the focus stays on the hidden allow button");
        // The rig's own calendar on this computer is connected; the address book's birthdays are not a calendar.
        if (m_reader->waitFor(pid(), u"On This Computer"_s, {}, 5000).isNull())
            QFAIL(qPrintable(u"no connected calendar on this computer: "_s + shown()));
        QVERIFY2(m_reader->find(pid(), u"Contacts"_s, {}, onboardingTitle).isNull(),
            "the address book's birthdays are shown as a connected calendar");
        // What the calendar step shows once access is granted is longer than any window of this size: it scrolls
        // there at every font size, and every control of it comes into view as the focus reaches it.
        STEP(checkWhole(u"Continue"_s, true, u"4-calendar-granted"_s));
        STEP(checkReachedByFocus(u"Continue"_s, u"4-calendar-granted"_s));

        STEP(pressByKeys(u"Continue"_s));
        STEP(waitForStep(u"Running First Scan..."_s));
        STEP(checkFocus(u"the step change to the first scan"_s));
        if (m_reader->waitFor(pid(), u"Finish Setup"_s, u"push button"_s, 10000).isNull())
            QFAIL(qPrintable(u"the first scan shows no summary: "_s + shown()));
        QTest::qWait(800);
        STEP(checkFocus(u"the first scan's summary"_s));
        STEP(check(u"Process detection active"_s, u"5-summary"_s, u"All Clear"_s));
        STEP(checkCentred());

        STEP(pressByKeys(u"Finish Setup"_s, u"Return"_s));
        QTRY_VERIFY_WITH_TIMEOUT(DesktopWindows::visibleWindows(onboardingTitle).isEmpty(), 5000);
    }

    // The finish step's source badges and its tray hint sit in the middle of the window.
    void checkCentred()
    {
        const QList<Seen> elements = seen();
        const QRect window = elements.constFirst().place;
        int left = window.right();
        int right = window.left();
        for (const Seen& element : elements) {
            if (!element.control.name.endsWith(u" detection active"_s)
                && !element.control.name.endsWith(u" detection not configured"_s))
                continue;
            left = std::min(left, element.place.left());
            right = std::max(right, element.place.right());
        }
        QVERIFY2(left < right, "no source badges");
        QVERIFY2(std::abs((left + right) / 2 - window.center().x()) <= 4,
            qPrintable(u"the badges span %1–%2 in a window %3–%4"_s.arg(left)
                           .arg(right)
                           .arg(window.left())
                           .arg(window.right())));
        for (const Seen& element : elements) {
            if (element.control.name.startsWith(u"Veyra is now running"_s)) {
                QVERIFY2(std::abs(element.place.center().x() - window.center().x()) <= 4,
                    qPrintable(u"the tray hint is not centred: "_s + describe(element)));
                QVERIFY2(element.place.height() < 30, qPrintable(u"the tray hint wraps: "_s + describe(element)));
                return;
            }
        }
        QFAIL("no tray hint");
    }

    void toTheAccessibilityStep()
    {
        STEP(waitForStep(u"Know When You're Being Recorded"_s));
        STEP(pressByKeys(u"See How It Works"_s));
        STEP(waitForStep(u"Your Data Never Leaves This Computer"_s));
        STEP(pressByKeys(u"Continue to Setup"_s));
        STEP(waitForStep(u"Live Meeting Detection"_s));
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        m_reader = std::make_unique<AccessibilityActions::Reader>();
        QVERIFY(m_reader->isConnected());
    }
    void cleanup() { finish(); }

    void atTheDefaultFonts()
    {
        STEP(launch(u"onboarding-fits-"_s, 96));
        walk();
    }

    void atLargerFonts()
    {
        STEP(launch(u"onboarding-fits-larger-"_s, 144));
        walk();
    }

    // Enable switches the desktop's accessibility on: while it comes on, the manual setup help never shows (a look
    // every 250 ms for 5 s, each kept as a screenshot). When the desktop turns it straight off again, the help
    // shows whole, its settings button in view, and the focus moved there from the hidden Enable button.
    void accessibilityStepDecidesFromTheDesktop_data()
    {
        QTest::addColumn<bool>("switchWorks");
        QTest::newRow("a switch that works") << true;
        QTest::newRow("a switch that fails") << false;
    }
    void accessibilityStepDecidesFromTheDesktop()
    {
        QFETCH(bool, switchWorks);
        const QString prefix = switchWorks ? u"onboarding-enable-works-"_s : u"onboarding-enable-fails-"_s;
        STEP(launch(prefix, 96));
        STEP(toTheAccessibilityStep());
        // The desktop that refuses: accessibility goes off again as soon as it was switched on.
        QTimer refusing;
        if (!switchWorks) {
            refusing.setInterval(10);
            connect(&refusing, &QTimer::timeout, this, [] {
                if (AccessibilityRig::isAccessibilityEnabled())
                    AccessibilityRig::setAccessibilityEnabled(false);
            });
            refusing.start();
        }
        STEP(pressByKeys(u"Enable accessibility access for live meeting detection"_s));
        if (switchWorks) {
            // Read as often as the bus answers, and kept as a screenshot every 250 ms.
            QElapsedTimer since;
            since.start();
            qint64 nextShot = 0;
            while (since.elapsed() < 5000) {
                if (since.elapsed() >= nextShot) {
                    screenshot(u"%1"_s.arg(nextShot, 4, 10, QLatin1Char('0')));
                    nextShot += 250;
                }
                QVERIFY2(m_reader->find(pid(), u"Manual Setup Required"_s, {}, onboardingTitle).isNull(),
                    qPrintable(u"the manual setup help shows %1 ms after Enable with accessibility on"_s.arg(
                        since.elapsed())));
                QTest::qWait(10);
            }
            QVERIFY(AccessibilityRig::isAccessibilityEnabled());
            QVERIFY(!m_reader->find(pid(), u"Continue"_s, u"push button"_s, onboardingTitle).isNull());
            STEP(checkFocus(u"Space on Enable"_s));
            return;
        }
        if (m_reader->waitFor(pid(), u"Manual Setup Required"_s, {}, 5000).isNull())
            QFAIL(qPrintable(u"no manual setup help with accessibility off: "_s + shown()));
        QTest::qWait(800);
        refusing.stop();
        STEP(checkWhole(u"Continue Without This"_s, false, u"manual-setup"_s));
        STEP(checkFocus(u"Space on Enable"_s));
        QCOMPARE(m_reader->focused(pid()).name, u"Open Accessibility Settings"_s);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    tst_AppOnboardingFits test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AppOnboardingFits.moc"

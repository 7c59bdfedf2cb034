#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/Rig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "monitors/participant/AccessibilityTextCollection.h"

#include <QElapsedTimer>
#include <QTest>
#include <unistd.h>
#include <utility>
#include <variant>

using namespace Qt::StringLiterals;
using namespace AccessibilityReading;

namespace {

constexpr int timeoutMs = AtspiAccessibilityApi::callTimeoutMs;

// Polls scan by scan until the application shows a window whose title contains titlePart.
AXElement waitForWindow(AtspiAccessibilityApi& api, qint64 pid, const QString& titlePart, int waitMs = 20000)
{
    AXElement window;
    const bool found = QTest::qWaitFor(
        [&] {
            api.beginScan();
            window = findWindow(api, static_cast<qint32>(pid), titlePart);
            return !window.isNull();
        },
        waitMs);
    return found ? window : AXElement();
}

// A small meeting window of its own, started and shown.
struct SmallWindow {
    std::unique_ptr<AccessibilityRig::TestProgram> program;
    AXElement window;
};
SmallWindow startSmallWindow(AtspiAccessibilityApi& api, const QString& title, int elementCount)
{
    SmallWindow result;
    result.program = AccessibilityRig::startFixtureApp(
        u"app_meeting_window"_s, { u"--meeting-title"_s, title, u"--elements"_s, QString::number(elementCount) });
    if (result.program)
        result.window = waitForWindow(api, result.program->pid(), title);
    return result;
}

int codeOf(AtspiAccessibilityApi& api, const AXElement& element, const QString& attribute)
{
    AXValue value;
    return api.AXUIElementCopyAttributeValue(element, attribute, value);
}

// Every attribute the reader knows, one it does not serve and one no reader has.
const QStringList& everyAttribute()
{
    static const QStringList attributes { u"AXRole"_s, u"AXTitle"_s, u"AXDescription"_s, u"AXHelp"_s,
        u"AXRoleDescription"_s, u"AXValue"_s, u"AXChildren"_s, u"AXWindows"_s, u"AXURL"_s, u"AXDocument"_s,
        u"AXNoSuchAttribute"_s };
    return attributes;
}

// Walks an application's tree on two readers in step, from the application element: `together` is asked for
// every attribute of each element at once, `apart` for each attribute by itself (the same reader or another
// one); both must answer alike. Element lists are compared whole on one reader, by length across two. What
// differed first, or the number of elements compared.
std::variant<QString, int> compareTogetherAndApart(
    AccessibilityApi& together, AccessibilityApi& apart, qint32 pid, int maxElements)
{
    const bool sameReader = &together == &apart;
    QList<std::pair<AXElement, AXElement>> pending { { together.AXUIElementCreateApplication(pid),
        apart.AXUIElementCreateApplication(pid) } };
    const QStringList& attributes = everyAttribute();
    int visited = 0;
    for (; !pending.isEmpty() && visited < maxElements; ++visited) {
        const auto [first, second] = pending.takeFirst();
        QList<AXValue> values(attributes.size());
        QList<int> codes(attributes.size());
        together.AXUIElementCopyMultipleAttributeValues(first, attributes, values, codes);
        for (qsizetype index = 0; index < attributes.size(); ++index) {
            AXValue value;
            const int code = apart.AXUIElementCopyAttributeValue(second, attributes.at(index), value);
            const QString where = u"element %1, %2: "_s.arg(visited).arg(attributes.at(index));
            if (code != codes.at(index))
                return where + u"code %1 at once, %2 by itself"_s.arg(codes.at(index)).arg(code);
            const auto* list = std::get_if<QList<AXElement>>(&value);
            const auto* listTogether = std::get_if<QList<AXElement>>(&values.at(index));
            if (list && listTogether && !sameReader) {
                if (list->size() != listTogether->size())
                    return where + u"%1 elements at once, %2 by itself"_s.arg(listTogether->size()).arg(list->size());
            } else if (!(value == values.at(index))) {
                return where + u"another value at once"_s;
            }
            if (list && listTogether && attributes.at(index) == u"AXChildren"_s) {
                for (qsizetype child = 0; child < list->size(); ++child)
                    pending.append({ listTogether->at(child), list->at(child) });
            }
        }
    }
    return visited;
}

// The walk compared at least `least` elements and found no difference.
bool comparedAlike(const std::variant<QString, int>& outcome, int least, QString& report)
{
    if (const auto* difference = std::get_if<QString>(&outcome)) {
        report = *difference;
        return false;
    }
    report = u"only %1 elements compared"_s.arg(std::get<int>(outcome));
    return std::get<int>(outcome) >= least;
}

} // namespace

class tst_AtspiAccessibilityApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
        m_meeting = AccessibilityRig::startFixtureApp(
            u"app_meeting_window"_s, { u"--participant"_s, u"Otter.ai Notetaker"_s, u"--elements"_s, u"2100"_s });
        QVERIFY(m_meeting);
    }

    void cleanup() { AccessibilityRig::setAccessibilityEnabled(true); }

    // Several attributes of one element asked at once answer as when asked one by one: on a reader that reads the
    // tree first (the request at once makes the calls) against another reader, then on one reader that holds
    // the tree, for a Qt window and a Chromium page.
    void severalAttributesAtOnceAnswerAsOneByOne()
    {
        const QUrl page = AccessibilityRig::webFixtureUrl(u"meet.html"_s);
        auto browser = AccessibilityRig::startChromium(page);
        QVERIFY(browser);
        {
            AtspiAccessibilityApi waiting;
            QVERIFY(!waitForWindow(waiting, browser->pid(), u"abc-defg-hij"_s).isNull());
            QVERIFY(QTest::qWaitFor(
                [&] {
                    waiting.beginScan();
                    const AXElement window = findWindow(waiting, static_cast<qint32>(browser->pid()), u"abc"_s);
                    return collectTexts(waiting, window, 30, 5000).texts.contains(u"Fireflies.ai Notetaker"_s);
                },
                30000));
        }
        for (const qint32 pid : { static_cast<qint32>(m_meeting->pid()), static_cast<qint32>(browser->pid()) }) {
            AtspiAccessibilityApi together;
            AtspiAccessibilityApi apart;
            together.beginScan();
            apart.beginScan();
            QString report;
            QVERIFY2(
                comparedAlike(compareTogetherAndApart(together, apart, pid, 3000), 100, report), qPrintable(report));
            QVERIFY2(
                comparedAlike(compareTogetherAndApart(together, together, pid, 3000), 100, report), qPrintable(report));
            together.beginScan();
            QVERIFY2(
                comparedAlike(compareTogetherAndApart(together, together, pid, 3000), 100, report), qPrintable(report));
        }
    }

    // First: GLib's shared session connection is made on first use, here with no session bus to be found.
    void missingSessionBusGivesNeutralResults()
    {
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veyra-bus");
        {
            AtspiAccessibilityApi api;
            QElapsedTimer timer;
            timer.start();
            QVERIFY(!api.AXIsProcessTrusted());
            QVERIFY(!api.AXIsProcessTrustedWithOptions(true));
            const AXElement application = api.AXUIElementCreateApplication(static_cast<qint32>(m_meeting->pid()));
            QVERIFY(application.isNull());
            QCOMPARE(codeOf(api, application, u"AXWindows"_s), AXError::invalidElement);
            QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        AtspiAccessibilityApi api;
        QVERIFY(api.AXIsProcessTrusted());
        QVERIFY(!api.AXUIElementCreateApplication(static_cast<qint32>(m_meeting->pid())).isNull());
    }

    // Trust

    void trustFollowsIsEnabled_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("accessibility switched on is trusted") << true;
        QTest::newRow("accessibility switched off is not trusted") << false;
    }
    void trustFollowsIsEnabled()
    {
        QFETCH(bool, enabled);
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(enabled));
        AtspiAccessibilityApi api;
        QCOMPARE(api.AXIsProcessTrusted(), enabled);
        QCOMPARE(api.AXIsProcessTrustedWithOptions(false), enabled);
        QCOMPARE(AccessibilityRig::isAccessibilityEnabled(), enabled);
    }

    void promptSwitchesAccessibilityOnWithoutWaiting()
    {
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(false));
        AtspiAccessibilityApi api;
        QVERIFY(!api.AXIsProcessTrustedWithOptions(true)); // the answer is the trust at this moment
        QTRY_VERIFY_WITH_TIMEOUT(api.AXIsProcessTrusted(), 5000);
        QVERIFY(AccessibilityRig::isAccessibilityEnabled());
    }

    void checkingWithoutPromptChangesNothing()
    {
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(false));
        AtspiAccessibilityApi api;
        QVERIFY(!api.AXIsProcessTrustedWithOptions(false));
        QTest::qWait(300);
        QVERIFY(!AccessibilityRig::isAccessibilityEnabled());
    }

    // The Qt meeting window

    void qtWindowTitleRoleAndTexts()
    {
        AtspiAccessibilityApi api;
        const AXElement window = waitForWindow(api, m_meeting->pid(), u"Zoom Meeting"_s);
        QVERIFY(!window.isNull());
        const AXElement application = api.AXUIElementCreateApplication(static_cast<qint32>(m_meeting->pid()));
        QCOMPARE(stringAttribute(api, application, u"AXRole"_s), u"AXApplication"_s);
        QCOMPARE(elements(api, application, u"AXWindows"_s).size(), 1);
        QCOMPARE(stringAttribute(api, window, u"AXTitle"_s), u"Zoom Meeting"_s);
        QCOMPARE(stringAttribute(api, window, u"AXRole"_s), u"AXWindow"_s);
        QCOMPARE(stringAttribute(api, window, u"AXRoleDescription"_s), u"frame"_s);
        QCOMPARE(codeOf(api, window, u"AXHelp"_s), AXError::attributeUnsupported);
        QCOMPARE(codeOf(api, window, u"AXURL"_s), AXError::noValue);

        const Texts texts = collectTexts(api, window, 20, 2000);
        QCOMPARE(texts.elements, 2000); // the window has a few more: the budget ends the walk
        for (const QString& text : { u"Recording in progress"_s, u"Otter.ai Notetaker"_s, u"Mute"_s, u"Leave"_s,
                 u"Participant 42"_s, u"Mute Participant 42"_s, u"push button"_s })
            QVERIFY2(texts.texts.contains(text), qPrintable(text));
        QVERIFY(texts.roles.contains(u"AXButton"_s));
        QVERIFY(texts.roles.contains(u"AXStaticText"_s));
        QVERIFY(!texts.roles.contains(u"AXUnknown"_s));
    }

    // With background fills on, a window met for the first time holds the scan up for nothing: its first read
    // cannot complete, the event loop fills it, and a later scan reads it whole, as a fresh reader does.
    void aNewWindowIsFilledInTheBackground()
    {
        AtspiAccessibilityApi api;
        api.setFillsNewWindowsInBackground(true);
        const AXElement window = waitForWindow(api, m_meeting->pid(), u"Zoom Meeting"_s);
        QVERIFY(!window.isNull());
        QCOMPARE(codeOf(api, window, u"AXChildren"_s), AXError::cannotComplete);
        QVERIFY(!collectTexts(api, window, 20, 2000).texts.contains(u"Otter.ai Notetaker"_s));
        QStringList texts;
        QVERIFY(QTest::qWaitFor(
            [&] {
                api.beginScan();
                texts = collectTexts(api, window, 20, 2000).texts;
                return texts.contains(u"Otter.ai Notetaker"_s);
            },
            10000));
        AtspiAccessibilityApi fresh;
        const QStringList freshTexts
            = collectTexts(fresh, findWindow(fresh, static_cast<qint32>(m_meeting->pid()), u"Zoom Meeting"_s), 20, 2000)
                  .texts;
        QCOMPARE(texts, freshTexts);
    }

    void sameObjectGivesEqualElementsWithinAScan()
    {
        AtspiAccessibilityApi api;
        const AXElement first = waitForWindow(api, m_meeting->pid(), u"Zoom Meeting"_s);
        const AXElement second = findWindow(api, static_cast<qint32>(m_meeting->pid()), u"Zoom Meeting"_s);
        QVERIFY(!first.isNull());
        QVERIFY(first == second);
        QCOMPARE(elements(api, first, u"AXChildren"_s), elements(api, second, u"AXChildren"_s));
    }

    void elementsOfAnEarlierScanStillAnswer()
    {
        AtspiAccessibilityApi api;
        const AXElement window = waitForWindow(api, m_meeting->pid(), u"Zoom Meeting"_s);
        api.beginScan();
        QCOMPARE(stringAttribute(api, window, u"AXTitle"_s), u"Zoom Meeting"_s);
    }

    void megabyteEditableTextIsCutAsItIsRead()
    {
        auto app = AccessibilityRig::startFixtureApp(u"app_meeting_window"_s,
            { u"--meeting-title"_s, u"Notes"_s, u"--elements"_s, u"40"_s, u"--notes-kb"_s, u"1024"_s });
        QVERIFY(app);
        AtspiAccessibilityApi api;
        const AXElement window = waitForWindow(api, app->pid(), u"Notes"_s);
        QVERIFY(!window.isNull());
        QString notes;
        std::function<void(const AXElement&, int)> find = [&](const AXElement& element, int depth) {
            if (depth > 10 || !notes.isNull())
                return;
            if (stringAttribute(api, element, u"AXTitle"_s) == u"Meeting notes"_s) {
                notes = stringAttribute(api, element, u"AXValue"_s);
                return;
            }
            for (const AXElement& child : elements(api, element, u"AXChildren"_s))
                find(child, depth + 1);
        };
        find(window, 0);
        QCOMPARE(notes.size(), 201); // 200 characters and the mark of the cut
        QVERIFY(notes.startsWith(u"Notes line of the meeting. "_s));
        QVERIFY(notes.endsWith(QChar(0x2026)));
        // The walk still takes only its short texts.
        const Texts texts = collectTexts(api, window);
        QVERIFY(texts.texts.contains(u"Meeting notes"_s));
        for (const QString& text : texts.texts)
            QVERIFY(text.size() < 200);
    }

    void aWindowWhoseApplicationCannotAnswerInTimeIsUnreadableNotEmpty()
    {
        // Qt answers for a container of 8,000 pictures in more than a call's timeout.
        auto app = AccessibilityRig::startFixtureApp(u"app_meeting_window"_s,
            { u"--meeting-title"_s, u"Gallery"_s, u"--elements"_s, u"40"_s, u"--images"_s, u"8000"_s }, 60000);
        QVERIFY(app);
        AtspiAccessibilityApi api;
        const AXElement window = waitForWindow(api, app->pid(), u"Gallery"_s, 60000);
        QVERIFY(!window.isNull());
        api.beginScan();
        TextCollectionBudget budget { 0, 20, 2000, &Clock::system(),
            Clock::system().monotonicMilliseconds() + AccessibilityTextCollection::applicationReadMilliseconds };
        const QStringList texts = AccessibilityTextCollection::collectTexts(api, window, 0, budget);
        QVERIFY(!texts.contains(u"Participant list"_s));
        QVERIFY(budget.unreadable);
    }

    // Applications that are not there, freeze or quit

    void processWithoutAccessibleApplicationHasNoElement_data()
    {
        QTest::addColumn<qint32>("pid");
        QTest::newRow("this test, which is not on the accessibility bus") << qint32(::getpid());
        QTest::newRow("process id 0") << qint32(0);
        QTest::newRow("a negative process id") << qint32(-5);
    }
    void processWithoutAccessibleApplicationHasNoElement()
    {
        QFETCH(qint32, pid);
        AtspiAccessibilityApi api;
        const AXElement element = api.AXUIElementCreateApplication(pid);
        QVERIFY(element.isNull());
        QCOMPARE(codeOf(api, element, u"AXWindows"_s), AXError::invalidElement);
        QVERIFY(api.AXUIElementSetAttributeValue(element, u"AXManualAccessibility"_s, true) != AXError::success);
    }

    void attributeWritesAnswerNonZero_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::newRow("the Electron switch") << u"AXManualAccessibility"_s;
        QTest::newRow("the browser switch") << u"AXEnhancedUserInterface"_s;
    }
    void attributeWritesAnswerNonZero()
    {
        QFETCH(QString, attribute);
        AtspiAccessibilityApi api;
        const AXElement application = api.AXUIElementCreateApplication(static_cast<qint32>(m_meeting->pid()));
        QVERIFY(!application.isNull());
        QCOMPARE(api.AXUIElementSetAttributeValue(application, attribute, true), AXError::attributeUnsupported);
    }

    void frozenApplicationCostsTheTimeoutOncePerScan()
    {
        AtspiAccessibilityApi api;
        auto [app, window] = startSmallWindow(api, u"Frozen Zoom Meeting"_s, 60);
        QVERIFY(!window.isNull());
        app->suspend();
        for (int scan = 0; scan < 2; ++scan) {
            // The wait falls in the scan's start (the mirror's checks) or in the first read.
            QElapsedTimer timer;
            timer.start();
            api.beginScan();
            const AXElement application = api.AXUIElementCreateApplication(static_cast<qint32>(app->pid()));
            QCOMPARE(codeOf(api, application, u"AXWindows"_s), AXError::cannotComplete);
            QVERIFY2(timer.elapsed() < timeoutMs + 500, qPrintable(QString::number(timer.elapsed())));
            QVERIFY(timer.elapsed() >= timeoutMs - 100);
            // The rest of the scan does not ask it again.
            timer.restart();
            QCOMPARE(collectTexts(api, window).texts, QStringList());
            QCOMPARE(codeOf(api, window, u"AXTitle"_s), AXError::cannotComplete);
            QVERIFY2(timer.elapsed() < 100, qPrintable(QString::number(timer.elapsed())));
        }
        // Also for a reader that meets it frozen the first time.
        {
            AtspiAccessibilityApi fresh;
            QElapsedTimer timer;
            timer.start();
            const AXElement application = fresh.AXUIElementCreateApplication(static_cast<qint32>(app->pid()));
            QVERIFY(elements(fresh, application, u"AXWindows"_s).isEmpty());
            QVERIFY(findWindow(fresh, static_cast<qint32>(app->pid()), u"Frozen"_s).isNull());
            QVERIFY2(timer.elapsed() < timeoutMs + 500, qPrintable(QString::number(timer.elapsed())));
        }
        // Meanwhile other applications answer.
        api.beginScan();
        const AXElement application = api.AXUIElementCreateApplication(static_cast<qint32>(app->pid()));
        QCOMPARE(codeOf(api, application, u"AXRole"_s), AXError::cannotComplete);
        QVERIFY(!findWindow(api, static_cast<qint32>(m_meeting->pid()), u"Zoom Meeting"_s).isNull());
        app->resume();
        api.beginScan();
        QCOMPARE(stringAttribute(api, window, u"AXTitle"_s), u"Frozen Zoom Meeting"_s);
    }

    void applicationThatQuitsMidReadGivesNeutralResults()
    {
        AtspiAccessibilityApi api;
        auto [app, window] = startSmallWindow(api, u"Short Zoom Meeting"_s, 300);
        QVERIFY(!window.isNull());
        api.beginScan();
        QCOMPARE(stringAttribute(api, window, u"AXTitle"_s), u"Short Zoom Meeting"_s); // the window alone is read
        app->process().kill();
        QVERIFY(app->process().waitForFinished(5000));
        QElapsedTimer timer;
        timer.start();
        const Texts texts = collectTexts(api, window);
        const QStringList readBefore { u"Short Zoom Meeting"_s, u"frame"_s };
        QCOMPARE(texts.texts, readBefore); // only what was read before it quit
        QCOMPARE(codeOf(api, window, u"AXChildren"_s), AXError::invalidElement);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        api.beginScan();
        QVERIFY(api.AXUIElementCreateApplication(static_cast<qint32>(app->pid())).isNull());
        QCOMPARE(codeOf(api, window, u"AXTitle"_s), AXError::invalidElement);
    }

    // Chromium showing the meeting page

    void chromiumTitleTextsAndAddress()
    {
        const QUrl page = AccessibilityRig::webFixtureUrl(u"meet.html"_s);
        auto browser = AccessibilityRig::startChromium(page);
        QVERIFY(browser);
        AtspiAccessibilityApi api;
        AXElement window;
        Texts texts;
        QVERIFY(QTest::qWaitFor(
            [&] {
                api.beginScan();
                window = findWindow(api, static_cast<qint32>(browser->pid()), u"abc-defg-hij"_s);
                texts = collectTexts(api, window, 30, 5000);
                return texts.texts.contains(u"Fireflies.ai Notetaker"_s);
            },
            30000));
        QCOMPARE(stringAttribute(api, window, u"AXTitle"_s), u"Meet - abc-defg-hij"_s);
        QCOMPARE(findWebAreaUrl(api, window), page.toString());
        for (const QString& text :
            { u"Recording in progress"_s, u"Alice Example"_s, u"Otter.ai Notetaker"_s, u"People"_s, u"Participants"_s })
            QVERIFY2(texts.texts.contains(text), qPrintable(text));
        for (const QString& text : texts.texts)
            QVERIFY2(!text.contains(QChar(0xFFFC)), qPrintable(text));
        QVERIFY(texts.roles.contains(u"AXWebArea"_s));
        QVERIFY(texts.roles.contains(u"AXList"_s));
        // A list item's own text merely repeats its children's: it has no value, its name child has.
        QVERIFY(!texts.texts.contains(u"\u2022 Alice Example"_s));
    }

    // The mirror of a page that keeps changing (rows added, dropped and renamed, the banner switching, bursts of
    // 50 rows) equals, once the page settles, what a reader that has never seen it reads; and a scan of the
    // settled page costs a few dozen calls, not a read of the page.
    void chromiumMirrorFollowsAChangingPage()
    {
        const QUrl page = AccessibilityRig::webFixtureUrl(u"meet-dynamic.html"_s, u"rounds=30&interval=150&burst=50"_s);
        auto browser = AccessibilityRig::startChromium(page);
        QVERIFY(browser);
        const auto pid = static_cast<qint32>(browser->pid());
        AtspiAccessibilityApi mirror;
        const auto scan = [&] {
            mirror.beginScan();
            return collectTexts(mirror, findWindow(mirror, pid, u"abc-defg-hij"_s), 30, 5000).texts;
        };
        QVERIFY(QTest::qWaitFor([&] { return scan().contains(u"Alice Example"_s); }, 30000));
        bool sawTheNoteTaker = false;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList texts = scan();
                sawTheNoteTaker = sawTheNoteTaker || texts.contains(u"Fathom Notetaker"_s);
                return texts.contains(u"Meet - abc-defg-hij settled"_s);
            },
            30000));
        QVERIFY(sawTheNoteTaker);
        // The window's title says "settled" a moment before the page's last change reaches the tree: the
        // comparison waits until two fresh reads in a row agree.
        QStringList fresh;
        QStringList previous;
        QStringList mirrored;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         AtspiAccessibilityApi reader;
                         fresh = collectTexts(reader, findWindow(reader, pid, u"settled"_s), 30, 5000).texts;
                         mirrored = scan();
                         const bool settled = fresh == std::exchange(previous, fresh);
                         return settled && !fresh.isEmpty() && mirrored == fresh;
                     },
                     5000),
            qPrintable(u"mirror: "_s + mirrored.join(u" | "_s) + u"\nfresh: "_s + fresh.join(u" | "_s)));
        QVERIFY(fresh.contains(u"Fathom Notetaker"_s));
        QVERIFY(mirror.mirroredObjectCount() > 100);
        const quint64 before = mirror.callCount();
        const quint64 directBefore = mirror.directCallCount();
        QCOMPARE(scan(), fresh);
        // The window lists, the browser's own elements that hold the document, the document's address and title.
        QVERIFY2(mirror.callCount() - before < 80, qPrintable(QString::number(mirror.callCount() - before)));
        // The browser's calls go over the connection of its own it offers: all but the few to the registry, to the
        // bus daemon, and those sent before that connection was up.
        QVERIFY(mirror.directCallCount() > directBefore);
        QVERIFY2(mirror.callCount() - mirror.directCallCount() < 40,
            qPrintable(QString::number(mirror.directCallCount()) + u" of "_s + QString::number(mirror.callCount())));
    }

    // Without the flag, Chromium opens a window's page tree for a reader that asks the window for its
    // properties: the mirror asks each new window once.
    void chromiumStartedWithoutTheFlagIsRead()
    {
        auto browser
            = AccessibilityRig::startChromiumWithoutAccessibilityFlag(AccessibilityRig::webFixtureUrl(u"meet.html"_s));
        QVERIFY(browser);
        AtspiAccessibilityApi api;
        QVERIFY(QTest::qWaitFor(
            [&] {
                api.beginScan();
                const AXElement window = findWindow(api, static_cast<qint32>(browser->pid()), u"abc-defg-hij"_s);
                return collectTexts(api, window, 30, 5000).texts.contains(u"Otter.ai Notetaker"_s);
            },
            30000));
    }

    void chromiumDocumentAddressIsAUrl()
    {
        const QUrl page = AccessibilityRig::webFixtureUrl(u"meet.html"_s, u"n=3"_s);
        auto browser = AccessibilityRig::startChromium(page);
        QVERIFY(browser);
        AtspiAccessibilityApi api;
        AXElement webArea;
        QVERIFY(QTest::qWaitFor(
            [&] {
                api.beginScan();
                webArea = findWebArea(api, findWindow(api, static_cast<qint32>(browser->pid()), u"abc-defg-hij"_s));
                // The document can be on the bus before its address is: wait for both.
                AXValue address;
                return !webArea.isNull()
                    && api.AXUIElementCopyAttributeValue(webArea, u"AXURL"_s, address) == AXError::success;
            },
            30000));
        AXValue value;
        QCOMPARE(api.AXUIElementCopyAttributeValue(webArea, u"AXURL"_s, value), AXError::success);
        QVERIFY(std::holds_alternative<QUrl>(value));
        QCOMPARE(std::get<QUrl>(value), page);
        QCOMPARE(stringAttribute(api, webArea, u"AXDocument"_s), page.toString());
    }

private:
    std::unique_ptr<AccessibilityRig::TestProgram> m_meeting;
};

QTEST_GUILESS_MAIN(tst_AtspiAccessibilityApi)
#include "tst_AtspiAccessibilityApi.moc"

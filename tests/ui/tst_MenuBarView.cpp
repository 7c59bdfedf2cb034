#include "LayoutCheck.h"
#include "Operate.h"
#include "PopoverViewStandIn.h"
#include "UiTestSupport.h"
#include "ui/Colors.h"
#include "ui/Motion.h"
#include "unit/PopoverRig.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

namespace {
const QStringList fathomInZoom { u"Fathom Notetaker"_s };

QStringList visibleCards(const PopoverViewStandIn& popover)
{
    static const QStringList names { u"statusCard"_s, u"quickActions"_s, u"meetingSection"_s, u"upcomingSection"_s,
        u"computerSection"_s, u"allClearCard"_s, u"calendarAccessPrompt"_s, u"workCalendarPrompt"_s,
        u"liveDetectionPrompt"_s };
    QList<QQuickItem*> items;
    for (const QString& name : names) {
        QQuickItem* item = popover.item(name);
        if (item && item->isVisible())
            items.append(item);
    }
    std::stable_sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    QStringList ordered;
    for (QQuickItem* item : items)
        ordered.append(item->objectName());
    return ordered;
}

QString accessibleText(QObject* item, QAccessible::Text kind)
{
    QAccessibleInterface* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return interface ? interface->text(kind) : QString();
}
QString accessibleName(QObject* item)
{
    return accessibleText(item, QAccessible::Name);
}

// The sheet that holds `inside`: its ancestor just below the window's overlay.
QQuickItem* sheetOf(QQuickItem* inside)
{
    QQuickItem* sheet = inside;
    while (sheet && sheet->parentItem() && !sheet->parentItem()->inherits("QQuickOverlay"))
        sheet = sheet->parentItem();
    return sheet;
}

// The horizontal extent of what is drawn in `band` of `image` (pixels that differ from `background`).
std::pair<int, int> drawnColumns(const QImage& image, QRect band, const QColor& background)
{
    int left = -1;
    int right = -1;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            if (UiTest::near(image.pixelColor(x, y), background, 24))
                continue;
            left = left < 0 ? x : std::min(left, x);
            right = std::max(right, x);
        }
    return { left, right };
}

// How many pixels of `band` are drawn in the kit scroll bar's colour.
int scrollBarPixels(const QImage& image, QRect band)
{
    int count = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            count += UiTest::near(image.pixelColor(x, y), Colors().textTertiary(), 24) ? 1 : 0;
    return count;
}
} // namespace

// The popover as its users see it: cards in order, texts, buttons that act, and screenshots checked by pixel.
class tst_MenuBarView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!UiTest::hasDisplay())
            QSKIP("needs the rig's X server (scripts/rig)");
        qputenv("TZ", "UTC");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void cardOrder_data()
    {
        QTest::addColumn<bool>("monitoring");
        QTest::addColumn<int>("processes");
        QTest::addColumn<int>("calendarBots");
        QTest::addColumn<QStringList>("meeting");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("monitoring off and nothing found: status card and quick actions only")
            << false << 0 << 0 << QStringList {} << QStringList { u"statusCard"_s, u"quickActions"_s };
        QTest::newRow("monitoring on and clear")
            << true << 0 << 0 << QStringList {}
            << QStringList { u"statusCard"_s, u"quickActions"_s, u"allClearCard"_s };
        QTest::newRow("every source: meeting, upcoming, this computer, whatever found first")
            << true << 1 << 1 << fathomInZoom
            << QStringList { u"statusCard"_s, u"quickActions"_s, u"meetingSection"_s, u"upcomingSection"_s,
                   u"computerSection"_s };
    }
    void cardOrder()
    {
        QFETCH(bool, monitoring);
        QFETCH(int, processes);
        QFETCH(int, calendarBots);
        QFETCH(QStringList, meeting);
        QFETCH(QStringList, cards);
        PopoverRig rig(monitoring);
        rig.findProcesses(processes);
        if (calendarBots)
            rig.findCalendarBots(calendarBots);
        if (!meeting.isEmpty())
            rig.seeMeeting(meeting);
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        QTRY_COMPARE(visibleCards(popover), cards);
    }

    void pillStatusAndSwitchTexts()
    {
        PopoverRig rig;
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        QQuickItem* pill = popover.item(u"countPill"_s);
        QCOMPARE(popover.item(u"countPillText"_s)->property("text").toString(), u"All Clear"_s);
        QCOMPARE(accessibleName(pill), u"All clear"_s);
        rig.findCalendarBots(2);
        QCOMPARE(popover.item(u"countPillText"_s)->property("text").toString(), u"2 Bots"_s);
        QCOMPARE(accessibleName(pill), u"2 bots detected"_s);
        QCOMPARE(popover.item(u"statusText"_s)->property("text").toString(), u"2 Bots Detected"_s);
        QQuickItem* toggle = popover.item(u"monitoringSwitch"_s);
        QCOMPARE(accessibleName(toggle), u"Monitoring toggle"_s);
        QCOMPARE(accessibleText(toggle, QAccessible::Description), u"Tap to stop monitoring"_s);
        QVERIFY(popover.item(u"lastScanText"_s)->isVisible());

        popover.click(toggle);
        QVERIFY(!rig.state->isMonitoring());
        QVERIFY2(!toggle->property("checked").toBool(), "the switch follows the state after a click");
        QCOMPARE(accessibleText(toggle, QAccessible::Description), u"Tap to start monitoring"_s);
        QVERIFY(!popover.item(u"lastScanText"_s)->isVisible());
        QVERIFY(!popover.item(u"sourceRow"_s)->isVisible());
        popover.click(toggle);
        QVERIFY(rig.state->isMonitoring());
        QVERIFY(toggle->property("checked").toBool());
    }

    void rowButtonsAct()
    {
        PopoverRig rig;
        rig.seeMeeting(fathomInZoom);
        rig.findCalendarBots(1);
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        const QList<QQuickItem*> objectButtons = popover.visibleItems(u"objectButton"_s);
        QCOMPARE(objectButtons.size(), 2);
        QCOMPARE(accessibleName(objectButtons.at(0)), u"Object to Fathom"_s);
        QCOMPARE(accessibleName(objectButtons.at(1)), u"Object to Otter.ai"_s);
        rig.state->setObjectionToastDuration(std::chrono::milliseconds(400));
        popover.click(objectButtons.at(0));
        QCOMPARE(rig.state->objectionLog().value(0).source, DetectionSource::participant);
        QQuickItem* objectionToast = popover.item(u"objectionToast"_s);
        QQuickItem* shareToast = popover.item(u"shareToast"_s);
        QTRY_VERIFY(objectionToast->isVisible());
        // Sharing meanwhile shows both, the share toast over the objection toast.
        popover.click(popover.item(u"shareButton"_s));
        QTRY_VERIFY(shareToast->isVisible());
        QVERIFY(objectionToast->isVisible());
        const QList<QQuickItem*> layers = popover.view()->childItems();
        QVERIFY(layers.indexOf(shareToast) > layers.indexOf(objectionToast));
        // Each goes on its own reset: the objection's shortened one first.
        QTRY_VERIFY(!objectionToast->isVisible());
        QVERIFY(shareToast->isVisible());

        QQuickItem* dismiss = popover.visibleItems(u"dismissButton"_s).value(0);
        QCOMPARE(accessibleName(dismiss), u"Dismiss Otter.ai"_s);
        popover.click(dismiss);
        QTRY_VERIFY(!popover.item(u"upcomingSection"_s)->isVisible());
    }

    void shareAndHistory()
    {
        PopoverRig rig;
        rig.findProcesses(1);
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        QQuickItem* share = popover.item(u"shareButton"_s);
        QCOMPARE(accessibleName(share), u"Share Veyra with a colleague"_s);
        popover.click(share);
        QVERIFY(rig.pasteboard.string().contains(u"Otter.ai on my computer"_s));
        QTRY_VERIFY(popover.item(u"shareToast"_s)->isVisible());

        QQuickItem* history = popover.item(u"historyAction"_s);
        QCOMPARE(history->property("badgeText").toString(), u"1"_s);
        popover.click(history);
        QVERIFY(rig.state->showingLogSheet());
        QQuickItem* done = popover.item(u"doneButton"_s);
        QTRY_VERIFY(done && done->isVisible());
        popover.click(done);
        QTRY_VERIFY(!rig.state->showingLogSheet());
        QTRY_VERIFY(!done->isVisible());
        // It opens again, and the popover's window losing its focus closes it.
        popover.click(history);
        QTRY_VERIFY(done->isVisible());
        popover.window().requestActivate();
        QTRY_VERIFY(popover.window().isActive());
        QWindow elsewhere;
        elsewhere.resize(100, 100);
        elsewhere.show();
        elsewhere.requestActivate();
        QTRY_VERIFY(!popover.window().isActive());
        QTRY_VERIFY(!rig.state->showingLogSheet());
    }

    // Every action of the popover works with no mouse: by a screen reader's actions alone, and by Tab and Space.
    void worksWithoutAMouse_data()
    {
        QTest::addColumn<Operate::Drive>("drive");
        QTest::newRow("accessibility actions") << Operate::Drive::accessibility;
        QTest::newRow("keyboard") << Operate::Drive::keyboard;
    }
    void worksWithoutAMouse()
    {
        QFETCH(Operate::Drive, drive);
        PopoverRig rig;
        rig.seeMeeting(fathomInZoom);
        rig.findCalendarBots(1);
        rig.findProcesses(1);
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        QSignalSpy settings(popover.view(), SIGNAL(settingsRequested()));
        const auto press = [&](QQuickItem* item) {
            const QString failed = Operate::press(drive, &popover.window(), item);
            AppStateRig::settle();
            return failed;
        };

        const qsizetype before = rig.state->objectionLog().size();
        QString failed = press(popover.visibleItems(u"objectButton"_s).value(0));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(rig.state->objectionLog().size(), before + 1);
        QCOMPARE(rig.state->objectionLog().value(0).source, DetectionSource::participant);

        failed = press(popover.item(u"objectAction"_s));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(rig.state->objectionLog().size(), before + 2);

        failed = press(popover.visibleItems(u"dismissButton"_s).value(0));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QTRY_VERIFY(!popover.item(u"upcomingSection"_s)->isVisible());

        failed = press(popover.item(u"shareButton"_s));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QQuickItem* toast = popover.item(u"shareToast"_s);
        QTRY_VERIFY(toast->isVisible());
        QVERIFY2(rig.pasteboard.string().contains(u"Veyra"_s), qPrintable(rig.pasteboard.string()));
        // Its soft shadow: darkest just under its lower edge (4 down), fading out within the blur.
        QTRY_COMPARE(toast->opacity(), 1.0);
        QTest::qWait(400);
        const QImage shot = popover.grab();
        const QPointF below = toast->mapToScene(QPointF(toast->width() / 2, toast->height()));
        const auto lightness
            = [&](qreal dy) { return shot.pixelColor(below.toPoint() + QPoint(0, int(dy))).lightness(); };
        const int clear = lightness(16);
        QVERIFY2(lightness(2) < clear - 6,
            qPrintable(u"%1 under the edge, %2 below the shadow"_s.arg(lightness(2)).arg(clear)));
        QVERIFY(lightness(2) < lightness(6));

        failed = press(popover.item(u"historyAction"_s));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(rig.state->showingLogSheet());
        QQuickItem* done = popover.item(u"doneButton"_s);
        QTRY_VERIFY(done && done->isVisible());
        if (drive == Operate::Drive::keyboard) {
            // Escape closes the sheet and is taken there: the popover's window stays open.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&popover.window(), &escape);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&popover.window(), &release);
            QVERIFY2(escape.isAccepted(), "Escape went past the sheet to the popover");
        } else {
            failed = press(done);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        QTRY_VERIFY(!rig.state->showingLogSheet());
        QTRY_VERIFY(!done->isVisible());

        failed = press(popover.item(u"settingsButton"_s));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(settings.size(), 1);
        if (drive == Operate::Drive::keyboard) {
            // The focused control shows its ring just outside its edge.
            QQuickItem* focused = popover.item(u"settingsButton"_s);
            QVERIFY(focused->hasActiveFocus());
            const QImage focusShot = popover.grab();
            const QPoint ring = focused->mapToScene(QPointF(-1, focused->height() / 2)).toPoint();
            QVERIFY2(UiTest::near(focusShot.pixelColor(ring), Colors().infoBlue(), 40),
                qPrintable(focusShot.pixelColor(ring).name()));
        }
    }

    void footerAndWindowHooks()
    {
        AppStateRig rig;
        rig.launch();
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        QSignalSpy settings(popover.view(), SIGNAL(settingsRequested()));
        QSignalSpy quit(popover.view(), SIGNAL(quitRequested()));
        QSignalSpy onboarding(popover.view(), SIGNAL(onboardingRequested()));
        QCOMPARE(onboarding.size(), 0);
        popover.window().hide();
        popover.window().show();
        QTRY_COMPARE(onboarding.size(), 1);
        popover.click(popover.item(u"settingsButton"_s));
        QCOMPARE(settings.size(), 1);
        popover.click(popover.item(u"quitButton"_s));
        QCOMPARE(quit.size(), 1);
    }

    void hoverTintsATile()
    {
        PopoverRig rig;
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        QQuickItem* refresh = popover.item(u"refreshAction"_s);
        const QPoint corner = refresh->mapToScene(QPointF(10, 4)).toPoint();
        QCOMPARE(popover.grab().pixelColor(corner), QColor(Qt::white));
        QTest::mouseMove(&popover.window(), popover.centre(refresh));
        QTRY_VERIFY(refresh->property("hovered").toBool());
        const QColor hovered = popover.grab().pixelColor(corner);
        const QColor window = Colors().windowBackground();
        // The selection blue at 10 % over the window's background.
        QVERIFY2(UiTest::near(hovered,
                     QColor(qRound(0.9 * window.red()), qRound(0.9 * window.green() + 0.1 * 99),
                         qRound(0.9 * window.blue() + 0.1 * 225)),
                     4),
            qPrintable(hovered.name()));
    }

    void scanningDotsStandStillWhenMotionIsReduced()
    {
        PopoverRig rig;
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        // The engine's own instance of the motion setting.
        auto* motion = popover.engine().singletonInstance<Motion*>(qmlTypeId("Veyra", 1, 0, "Motion"));
        QVERIFY(motion);
        QQuickItem* dots = nullptr;
        for (QQuickItem* candidate : popover.items(QString())) {
            if (QByteArray(candidate->metaObject()->className()).startsWith("ScanningDots"))
                dots = candidate;
        }
        QVERIFY(dots);
        QCOMPARE(accessibleName(dots), u"Scanning"_s);
        QList<QQuickItem*> circles;
        for (QQuickItem* child : dots->childItems()) {
            if (child->width() == 4)
                circles.append(child);
        }
        QCOMPARE(circles.size(), 3);
        const auto dimmed = [&] {
            return int(
                std::count_if(circles.begin(), circles.end(), [](QQuickItem* dot) { return dot->opacity() < 0.5; }));
        };
        // Moving: within one 1.2 s cycle the pattern shows a dimmed dot, always to the right of a full one.
        QTRY_VERIFY_WITH_TIMEOUT(dimmed() > 0, 2000);
        QCOMPARE(circles.first()->opacity(), 1.0);
        motion->setReduced(true);
        for (int tick = 0; tick < 4; ++tick) {
            QCOMPARE(dimmed(), 0);
            QTest::qWait(400);
        }
        motion->setReduced(false);
        QTRY_VERIFY_WITH_TIMEOUT(dimmed() > 0, 2000);
    }

    // With 1, 4 and 12 findings of each kind, no text or control covers another or is cut, the history sheet
    // included.
    void nothingCoveredOrCut_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("1 of each") << 1;
        QTest::newRow("4 of each") << 4;
        QTest::newRow("12 of each") << 12;
    }
    void nothingCoveredOrCut()
    {
        QFETCH(int, count);
        PopoverRig rig;
        rig.findProcesses(count);
        rig.findCalendarBots(count);
        QStringList participants;
        for (int i = 0; i < count; ++i)
            participants.append(u"Fathom Notetaker "_s + QString::number(i + 1));
        rig.seeMeeting(participants);
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        QVERIFY(QQuickTest::qWaitForPolish(&popover.window()));
        const QString name = u"popover-findings-"_s + QString::number(count);
        UiTest::saveScreenshot(popover.grab(), name);
        QStringList problems = LayoutCheck::problems(&popover.window());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n"_s)));

        rig.state->setShowingLogSheet(true);
        QTRY_VERIFY(popover.item(u"doneButton"_s) && popover.item(u"doneButton"_s)->isVisible());
        QTest::qWait(300);
        UiTest::saveScreenshot(popover.grab(), name + u"-history"_s);
        // Under the open sheet only the sheet counts.
        QQuickItem* sheet = popover.item(u"doneButton"_s);
        while (sheet->parentItem() && !sheet->parentItem()->inherits("QQuickOverlay"))
            sheet = sheet->parentItem();
        problems = LayoutCheck::problems(&popover.window(), sheet);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n"_s)));
    }

    void hostileTextStaysPlainAndInsideTheRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << u"<b>Bold</b> <img src=x> &amp; <a href='x'>link</a>"_s;
        QTest::newRow("a right-to-left override") << QString(QChar(0x202E)) + u"ton si sihT Otter"_s;
        QTest::newRow("emoji and a very long word") << u"🎙️🤖"_s + QString(400, u'W');
        QTest::newRow("many lines") << u"line\n"_s.repeated(50);
    }
    void hostileTextStaysPlainAndInsideTheRow()
    {
        QFETCH(QString, text);
        // A stored history entry carrying the text, in a popover of fixed width.
        DetectionEvent entry;
        entry.botName = text;
        entry.category = text;
        entry.method = u"processName"_s;
        AppStateRig rig;
        rig.defaults.seed(u"hasCompletedOnboarding"_s, true);
        rig.defaults.seed(u"detectionLog"_s, DetectionEvent::encode({ entry }));
        rig.launch();
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        rig.state->setShowingLogSheet(true);
        QTRY_VERIFY(popover.item(u"historyList"_s) && popover.item(u"historyList"_s)->isVisible());
        QCOMPARE(popover.window().width(), 360);
        for (QQuickItem* item : popover.items(QString())) {
            if (!item->inherits("QQuickText") || item->property("text").toString() != text)
                continue;
            QCOMPARE(item->property("textFormat").toInt(), 0); // Text.PlainText
            const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(inWindow.right() <= 360 && inWindow.left() >= 0, qPrintable(QString::number(inWindow.right())));
            QVERIFY2(item->height() < 60, qPrintable(QString::number(item->height())));
        }
        QQuickItem* sheet = popover.item(u"historyList"_s);
        QVERIFY(sheet->width() <= 340);
    }

    void manyFindingsScrollInside()
    {
        PopoverRig rig;
        rig.findCalendarBots(100);
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        QQuickItem* scrollArea = popover.item(u"scrollArea"_s);
        QCOMPARE(scrollArea->height(), 480.0);
        QVERIFY(scrollArea->property("contentHeight").toReal() > 480.0);
        QCOMPARE(popover.window().width(), 360);
    }

    // The history's empty state stands in the middle of the sheet; entries keep their place at its left.
    void historySheetLayout_data()
    {
        QTest::addColumn<int>("processes");
        QTest::newRow("no detections yet: the shield and its line centred in the sheet") << 0;
        QTest::newRow("a sheet with entries lists them from its left margin") << 2;
    }
    void historySheetLayout()
    {
        QFETCH(int, processes);
        PopoverRig rig;
        rig.findProcesses(processes);
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        rig.state->setShowingLogSheet(true);
        QTRY_VERIFY(popover.item(u"doneButton"_s) && popover.item(u"doneButton"_s)->isVisible());
        QTest::qWait(300);
        QQuickItem* sheet = sheetOf(popover.item(u"doneButton"_s));
        QVERIFY(sheet);
        QCOMPARE(sheet->width(), 340.0);
        const QImage image = popover.grab();
        UiTest::saveScreenshot(image, processes ? u"history-entries"_s : u"history-empty"_s);
        const QRectF sheetArea = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
        const QQuickItem* empty = popover.item(u"emptyHistory"_s);
        const QQuickItem* list = popover.item(u"historyList"_s);
        QCOMPARE(empty->isVisible(), processes == 0);
        QCOMPARE(list->isVisible(), processes > 0);
        const QQuickItem* shown = processes ? list : empty;
        // Rows of the sheet's body, inside its rounded border.
        const QRectF body = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        const QRect band = QRectF(sheetArea.left() + 2, body.top() + 2, sheetArea.width() - 4, body.height() - 14)
                               .toAlignedRect()
                               .intersected(image.rect());
        const auto [left, right] = drawnColumns(image, band, Colors().windowBackground());
        QVERIFY2(left >= 0, "nothing drawn in the sheet's body");
        if (processes == 0) {
            const double middle = (left + right + 1) / 2.0;
            const double sheetMiddle = sheetArea.center().x();
            QVERIFY2(qAbs(middle - sheetMiddle) <= 2.0,
                qPrintable(u"the empty state spans %1-%2, its middle %3 px from the sheet's"_s.arg(left).arg(right).arg(
                    middle - sheetMiddle)));
        } else {
            // The first entry's name starts at the sheet's 16 px margin (give or take a glyph's antialiased edge).
            QVERIFY2(left >= sheetArea.left() + 14 && left <= sheetArea.left() + 19,
                qPrintable(u"entries start at %1 in a sheet from %2"_s.arg(left).arg(sheetArea.left())));
        }
    }

    // Where the cards or the history run longer than the popover, the kit scroll bar is drawn at the right edge;
    // where they fit, none is.
    void aScrollBarShowsOnlyWhereTheContentOverflows_data()
    {
        QTest::addColumn<int>("calendarBots");
        QTest::addColumn<int>("historyEntries");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("the popover's cards fit") << 0 << -1 << false;
        QTest::newRow("a hundred findings run past the popover") << 100 << -1 << true;
        QTest::newRow("a short history fits its sheet") << 0 << 2 << false;
        QTest::newRow("a long history runs past its sheet") << 0 << 40 << true;
    }
    void aScrollBarShowsOnlyWhereTheContentOverflows()
    {
        QFETCH(int, calendarBots);
        QFETCH(int, historyEntries);
        QFETCH(bool, overflows);
        const bool history = historyEntries >= 0;
        QList<DetectionEvent> entries;
        for (int i = 0; i < historyEntries; ++i) {
            DetectionEvent entry;
            entry.botName = u"Otter.ai "_s + QString::number(i);
            entry.category = u"AI note-taker"_s;
            entry.method = u"processName"_s;
            entries.append(entry);
        }
        PopoverRig rig;
        if (calendarBots)
            rig.findCalendarBots(calendarBots);
        AppStateRig historyRig;
        historyRig.defaults.seed(u"hasCompletedOnboarding"_s, true);
        historyRig.defaults.seed(u"detectionLog"_s, DetectionEvent::encode(entries));
        if (history)
            historyRig.launch();
        PopoverViewStandIn popover(history ? historyRig.state.get() : rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        QQuickItem* view = popover.item(u"scrollArea"_s);
        if (history) {
            historyRig.state->setShowingLogSheet(true);
            QTRY_VERIFY(popover.item(u"doneButton"_s) && popover.item(u"doneButton"_s)->isVisible());
            QTest::qWait(300);
            view = popover.item(u"historyList"_s);
        }
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->property("contentHeight").toReal() > view->height(), overflows);
        const QImage image = popover.grab();
        UiTest::saveScreenshot(image,
            u"popover-scroll-"_s
                + QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression(u"\\W+"_s), u"-"_s));
        const QRectF area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        // The right 10 px of the view, where no card or row reaches, above the sheet's rounded corner.
        const QRect strip
            = QRectF(area.right() - 10, area.top(), 10, area.height() - 12).toAlignedRect().intersected(image.rect());
        const int drawn = scrollBarPixels(image, strip);
        if (overflows)
            QVERIFY2(drawn >= 4 * 20, qPrintable(u"%1 pixels of a scroll bar"_s.arg(drawn)));
        else
            QCOMPARE(drawn, 0);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("monitoring");
        QTest::addColumn<int>("processes");
        QTest::addColumn<int>("calendarBots");
        QTest::addColumn<QStringList>("meeting");
        QTest::addColumn<bool>("history");
        QTest::newRow("monitoring off") << u"popover-monitoring-off"_s << false << 0 << 0 << QStringList {} << false;
        QTest::newRow("monitoring on and clear") << u"popover-clear"_s << true << 0 << 0 << QStringList {} << false;
        QTest::newRow("one finding of each source")
            << u"popover-each-source"_s << true << 1 << 1
            << QStringList { u"Fathom Notetaker"_s, u"This meeting is being recorded"_s } << false;
        QTest::newRow("twenty findings scroll") << u"popover-twenty"_s << true << 8 << 12 << QStringList {} << false;
        QTest::newRow("history sheet") << u"popover-history"_s << true << 2 << 1 << QStringList {} << true;
    }
    void screenshots()
    {
        QFETCH(QString, name);
        QFETCH(bool, monitoring);
        QFETCH(int, processes);
        QFETCH(int, calendarBots);
        QFETCH(QStringList, meeting);
        QFETCH(bool, history);
        PopoverRig rig(monitoring);
        rig.findProcesses(processes);
        if (calendarBots)
            rig.findCalendarBots(calendarBots);
        if (!meeting.isEmpty())
            rig.seeMeeting(meeting);
        PopoverViewStandIn popover(rig.state.get());
        QVERIFY2(popover.ok(), qPrintable(popover.error()));
        if (history) {
            rig.state->setShowingLogSheet(true);
            QTRY_VERIFY(popover.item(u"doneButton"_s) && popover.item(u"doneButton"_s)->isVisible());
            QTest::qWait(300);
        }
        const QImage image = popover.grab();
        UiTest::saveScreenshot(image, name);
        QCOMPARE(image.width(), 360);

        const int found = rig.state->totalDetectionCount();
        QQuickItem* pill = popover.item(u"countPill"_s);
        // The pill's dot: 10 in from its left edge, at its middle.
        const QPoint dot = pill->mapToScene(QPointF(10 + 3, pill->height() / 2)).toPoint();
        if (!history) {
            const QColor expected = found > 0 ? Colors::alertRedColor() : Colors::safeTealColor();
            QVERIFY2(UiTest::near(image.pixelColor(dot), expected, 12),
                qPrintable(image.pixelColor(dot).name() + u" at the pill's dot"_s));
        }
        const auto fillAt = [&](const QString& card) {
            QQuickItem* item = popover.item(card);
            return image.pixelColor(item->mapToScene(QPointF(item->width() - 16, 8)).toPoint());
        };
        if (!history && rig.state->detectedBots().size() > 0 && popover.item(u"computerSection"_s)->y() < 400)
            QVERIFY2(UiTest::near(fillAt(u"computerSection"_s), Colors().alertFill(), 4),
                qPrintable(fillAt(u"computerSection"_s).name()));
        if (!history && rig.state->participantBotDetections().size() > 0)
            QVERIFY2(UiTest::near(fillAt(u"meetingSection"_s), Colors().alertFill(), 4),
                qPrintable(fillAt(u"meetingSection"_s).name()));
        if (!history && popover.item(u"allClearCard"_s)->isVisible()) {
            const QColor tint = Colors::safeTealColor();
            const QColor window = Colors().windowBackground();
            // 5 % of the teal over the window's background.
            const auto blend = [](float under, float over) { return 0.95f * under + 0.05f * over; };
            const QColor expected = QColor::fromRgbF(blend(window.redF(), tint.redF()),
                blend(window.greenF(), tint.greenF()), blend(window.blueF(), tint.blueF()));
            QVERIFY2(UiTest::near(fillAt(u"allClearCard"_s), expected, 4),
                qPrintable(fillAt(u"allClearCard"_s).name() + u" for "_s + expected.name()));
        }
    }
};

QTEST_MAIN(tst_MenuBarView)
#include "tst_MenuBarView.moc"

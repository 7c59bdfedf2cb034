#include "UiTestSupport.h"
#include "app/PopoverWindow.h"
#include "state/presenters/PopoverPresenter.h"
#include "ui/Typography.h"
#include "unit/PopoverRig.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

namespace {
enum class Closing { call, escape, focusLost };

const PopoverPlacement::Anchor anchor { QRect(600, 0, 24, 24), {} };

// The view the window shows: its one item below the content item.
QQuickItem* viewOf(QQuickWindow* window)
{
    return window ? window->contentItem()->childItems().value(0) : nullptr;
}

// The finding rows below `item`: the delegates of the view's lists.
int findingRows(QQuickItem* item)
{
    int rows = 0;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        const QString type = QString::fromLatin1(child->metaObject()->className());
        rows += type.startsWith(u"CalendarBotRow"_s) || type.startsWith(u"ProcessBotRow"_s) ? 1 : findingRows(child);
    }
    return rows;
}

// Whether the window's image holds more than one colour (drawn, not blank).
bool drawn(QQuickWindow& window)
{
    const QImage image = window.grabWindow();
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}
} // namespace
Q_DECLARE_METATYPE(Closing)

// The application's own popover window over the application state on fakes: a closed popover is let go with its view,
// however it closed, and the next show makes both anew.
class tst_PopoverWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!UiTest::hasDisplay())
            QSKIP("needs the rig's display");
        Typography::registerBundledFonts();
    }

    void aClosedPopoverIsLetGoAndTheNextShowMakesItAnew_data()
    {
        QTest::addColumn<Closing>("closing");
        QTest::newRow("closed by the program") << Closing::call;
        QTest::newRow("Escape") << Closing::escape;
        QTest::newRow("the focus moved to another window") << Closing::focusLost;
    }
    void aClosedPopoverIsLetGoAndTheNextShowMakesItAnew()
    {
        QFETCH(Closing, closing);
        PopoverRig rig;
        rig.findCalendarBots(2);
        QQmlEngine engine;
        PopoverWindow popover(engine, { { u"appState"_s, QVariant::fromValue(rig.state.get()) } });
        QSignalSpy closed(&popover, &PopoverWindow::closed);

        popover.show(anchor);
        QPointer<QQuickWindow> first = popover.window();
        QVERIFY(first);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QPointer<QQuickItem> firstView = viewOf(first);
        QVERIFY(firstView);
        QWindow elsewhere;
        switch (closing) {
        case Closing::call:
            popover.close();
            break;
        case Closing::escape:
            QTest::keyClick(first.data(), Qt::Key_Escape);
            break;
        case Closing::focusLost:
            first->requestActivate();
            QTRY_VERIFY(first->isActive());
            elsewhere.resize(100, 100);
            elsewhere.show();
            elsewhere.requestActivate();
            break;
        }
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!popover.isVisible());
        QVERIFY(!popover.window());
        QTRY_VERIFY2(!first, "the closed popover's window was kept");
        QVERIFY2(!firstView, "the closed popover's view was kept");

        popover.show(anchor);
        QQuickWindow* second = popover.window();
        QVERIFY(second);
        QVERIFY(QTest::qWaitForWindowExposed(second));
        QVERIFY(popover.isVisible());
        QCOMPARE(second->width(), PopoverWindow::width);
        QTRY_VERIFY2(drawn(*second), "the popover made anew draws nothing");
        UiTest::saveScreenshot(second->grabWindow(), u"popover-made-anew-after-"_s + QString::number(int(closing)));
        QVERIFY(viewOf(second));
        QCOMPARE(viewOf(second)->height(), qreal(second->height()));
    }

    // What the popover shows outlives its window: the rows follow the state while it is closed, and the view made at
    // the next show is handed them as they are instead of building them again.
    void whatThePopoverShowsIsKeptWhileItIsLetGo()
    {
        PopoverRig rig;
        rig.findCalendarBots(2);
        QQmlEngine engine;
        PopoverWindow popover(engine, { { u"appState"_s, QVariant::fromValue(rig.state.get()) } });
        PopoverPresenter* kept = popover.presenter();
        QVERIFY(kept);
        popover.show(anchor);
        QVERIFY(QTest::qWaitForWindowExposed(popover.window()));
        QCOMPARE(viewOf(popover.window())->property("presenter").value<PopoverPresenter*>(), kept);
        QVERIFY(kept->active());
        QPointer<QQuickWindow> first = popover.window();
        popover.close();
        QTRY_VERIFY(!first);
        QVERIFY2(!kept->active(), "the clock-driven texts of a closed popover still tick");

        rig.inviteOtterToAnEvent(u"event-while-closed"_s);
        rig.calendarMonitor().scan();
        PopoverRig::settle();
        QCOMPARE(kept->upcomingRows()->count(), 3);

        QSignalSpy reset(kept->upcomingRows(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(kept->upcomingRows(), &QAbstractItemModel::rowsInserted);
        popover.show(anchor);
        QVERIFY(QTest::qWaitForWindowExposed(popover.window()));
        QQuickItem* view = viewOf(popover.window());
        QCOMPARE(view->property("presenter").value<PopoverPresenter*>(), kept);
        QVERIFY(kept->active());
        QCOMPARE(reset.size() + inserted.size(), 0);
        const QList<QQuickItem*> section = view->findChildren<QQuickItem*>(u"upcomingSection"_s);
        QCOMPARE(section.size(), 1);
        QVERIFY(section.first()->isVisible());
    }

    // A long list of findings makes only the rows its scrolling area can show before the popover's first frame, and
    // the others right after it, at every show; the window has its final height from the start.
    void aLongListMakesTheRestOfItsRowsAfterTheFirstFrame_data()
    {
        QTest::addColumn<int>("applications");
        QTest::addColumn<int>("calendarBots");
        QTest::addColumn<int>("beforeTheFirstFrame");
        QTest::newRow("a few findings are all made at once") << 1 << 2 << 3;
        QTest::newRow("a long list waits with what its area cannot show") << 20 << 28 << PopoverWindow::firstFrameRows;
    }
    void aLongListMakesTheRestOfItsRowsAfterTheFirstFrame()
    {
        QFETCH(int, applications);
        QFETCH(int, calendarBots);
        QFETCH(int, beforeTheFirstFrame);
        PopoverRig rig;
        rig.findProcesses(applications);
        rig.findCalendarBots(calendarBots);
        QCOMPARE(rig.state->totalDetectionCount(), applications + calendarBots);
        QQmlEngine engine;
        PopoverWindow popover(engine, { { u"appState"_s, QVariant::fromValue(rig.state.get()) } });
        for (int show = 1; show <= 2; ++show) {
            popover.show(anchor);
            QPointer<QQuickWindow> window = popover.window();
            QVERIFY(window);
            QCOMPARE(findingRows(viewOf(window)), beforeTheFirstFrame);
            const int height = window->height();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_COMPARE(findingRows(viewOf(window)), applications + calendarBots);
            QCOMPARE(window->height(), height);
            QVERIFY(drawn(*window));
            popover.close();
            QTRY_VERIFY(!window);
        }
    }

    // Shown and closed over and over before the event loop runs again, as a tray's bursts of activations do: one
    // window is left showing, and nothing is kept once it closed.
    void showAndCloseOverAndOverBeforeTheLoopRunsLeavesOneWindow()
    {
        PopoverRig rig;
        QQmlEngine engine;
        PopoverWindow popover(engine, { { u"appState"_s, QVariant::fromValue(rig.state.get()) } });
        QList<QPointer<QQuickWindow>> made;
        for (int round = 0; round < 5; ++round) {
            popover.show(anchor);
            made.append(popover.window());
            popover.close();
        }
        popover.show(anchor);
        QPointer<QQuickWindow> last = popover.window();
        QVERIFY(QTest::qWaitForWindowExposed(last));
        QTRY_VERIFY(std::none_of(made.cbegin(), made.cend(), [](const QPointer<QQuickWindow>& w) { return bool(w); }));
        QVERIFY(last && last->isVisible());
        popover.close();
        QTRY_VERIFY(!last);
    }
};

QTEST_MAIN(tst_PopoverWindow)
#include "tst_PopoverWindow.moc"

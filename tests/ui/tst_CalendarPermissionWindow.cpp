#include "UiTestSupport.h"
#include "calendaraccess/CalendarPermissionWindow.h"
#include "fakes/FakeScheduler.h"
#include "ui/Colors.h"
#include "unit/tst_AppStateRig.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The access question as the window sees it: each request waits until the test answers it.
struct FakeAccess {
    QList<std::function<void(bool)>> waiting;
    int requests = 0;
    CalendarPermissionWindow::AccessRequest request()
    {
        return [this](std::function<void(bool)> completion) {
            ++requests;
            waiting.append(std::move(completion));
        };
    }
    void answer(bool granted)
    {
        for (auto& completion : std::exchange(waiting, {}))
            completion(granted);
    }
};

bool shows(QQuickWindow* window, const char* name)
{
    auto* item = window->findChild<QQuickItem*>(QString::fromLatin1(name));
    return item && item->isVisible();
}

bool hasColour(const QImage& image, QColor colour, int tolerance)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (UiTest::near(image.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

} // namespace

// The "Calendar Access" window: its frame, the request half a second after opening, the confirmation
// and the close after a grant, and the way to ask again.
class tst_CalendarPermissionWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!UiTest::hasDisplay())
            QSKIP("needs the rig's X server (scripts/rig)");
    }

    void asksThenConfirmsAndClosesAfterAGrant()
    {
        QQmlEngine engine;
        CalendarPermissionWindow presenter(engine);
        FakeScheduler time;
        FakeAccess access;
        presenter.setScheduler(time.scheduler());
        presenter.setAccessRequest(access.request());
        presenter.showCalendarPermissionWindow();
        QPointer<QQuickWindow> window = presenter.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QCOMPARE(window->title(), u"Calendar Access"_s);
        QCOMPARE(window->size(), QSize(400, 260));
        QCOMPARE(window->minimumSize(), QSize(400, 260));
        QCOMPARE(window->maximumSize(), QSize(400, 260));
        QVERIFY(window->flags() & Qt::WindowStaysOnTopHint);
        QVERIFY(window->flags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(window->flags() & Qt::WindowMinimizeButtonHint));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->geometry().center(), area.center());

        QVERIFY(shows(window, "waiting") && shows(window, "openSettings") && !shows(window, "granted"));
        const QImage waiting = window->grabWindow();
        UiTest::saveScreenshot(waiting, u"calendar-access-waiting"_s);
        QVERIFY(hasColour(waiting, Colors::warningOrangeColor(), 4)); // the calendar symbol
        QVERIFY(hasColour(waiting, Colors().infoBlue(), 12)); // the settings button

        time.advance(490ms);
        QCOMPARE(access.requests, 0);
        time.advance(20ms);
        QCOMPARE(access.requests, 1);

        access.answer(true);
        presenter.setHasCalendarAccess(true);
        QTRY_VERIFY(shows(window, "granted"));
        QVERIFY(!shows(window, "waiting") && !shows(window, "openSettings"));
        UiTest::saveScreenshot(window->grabWindow(), u"calendar-access-granted"_s);
        time.advance(790ms);
        QVERIFY(window->isVisible());
        time.advance(20ms);
        QVERIFY(!presenter.window());
        QVERIFY(!window->isVisible());
    }

    void staysOpenAfterADenialSaysSoAndAsksAgainFromItsButton()
    {
        QQmlEngine engine;
        CalendarPermissionWindow presenter(engine);
        FakeScheduler time;
        FakeAccess access;
        int forgotten = 0;
        presenter.setScheduler(time.scheduler());
        presenter.setAccessRequest(access.request());
        presenter.setForgetDenial([&] { ++forgotten; });
        presenter.showCalendarPermissionWindow();
        QQuickWindow* window = presenter.window();
        QVERIFY(shows(window, "askingText"));
        time.advance(500ms);
        access.answer(false);
        time.advance(10s);
        QCOMPARE(presenter.window(), window);
        QVERIFY(window->isVisible());
        // No question is up any more: the window says so instead of pointing at a dialog.
        QTRY_VERIFY(shows(window, "deniedText"));
        QVERIFY(!shows(window, "askingText"));
        QVERIFY(presenter.wasDenied());

        auto* button = window->findChild<QQuickItem*>(u"openSettings"_s);
        QVERIFY(button);
        QMetaObject::invokeMethod(button, "clicked");
        QCOMPARE(forgotten, 1);
        QCOMPARE(access.requests, 2);
        QVERIFY(window->isVisible());
        QTRY_VERIFY(shows(window, "askingText"));
        access.answer(true);
        time.advance(800ms);
        QVERIFY(!window->isVisible());
    }

    void openedWithAccessShowsTheConfirmationOnly()
    {
        QQmlEngine engine;
        CalendarPermissionWindow presenter(engine);
        presenter.setScheduler(FakeScheduler().scheduler());
        presenter.setHasCalendarAccess(true);
        presenter.showCalendarPermissionWindow();
        QQuickWindow* window = presenter.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(shows(window, "granted"));
        QVERIFY(!shows(window, "waiting") && !shows(window, "openSettings"));
    }

    void aGrantThroughTheApplicationStateReachesTheWindow()
    {
        AppStateRig rig;
        rig.calendarStore.setAuthorizationStatus(CalendarAuthorizationStatus::notDetermined);
        AppState& state = rig.launch();
        QVERIFY(!state.hasCalendarAccess());
        QQmlEngine engine;
        CalendarPermissionWindow presenter(engine);
        FakeScheduler time;
        presenter.setScheduler(time.scheduler());
        presenter.attach(state);
        presenter.showCalendarPermissionWindow();
        QPointer<QQuickWindow> window = presenter.window();
        QVERIFY(shows(window, "waiting"));

        time.advance(500ms);
        AppStateRig::settle();
        QCOMPARE(rig.calendarStore.pendingRequestCount(), 1);
        rig.calendarStore.answerRequest(true);
        QTRY_VERIFY(state.hasCalendarAccess());
        QTRY_VERIFY(shows(window, "granted"));
        time.advance(800ms);
        QVERIFY(!presenter.window());
        QVERIFY(!window->isVisible());
    }

    void everyShowBringsBackTheOneWindow()
    {
        QQmlEngine engine;
        CalendarPermissionWindow presenter(engine);
        FakeScheduler time;
        FakeAccess access;
        presenter.setScheduler(time.scheduler());
        presenter.setAccessRequest(access.request());
        presenter.showCalendarPermissionWindow();
        QPointer<QQuickWindow> first = presenter.window();
        first->close();
        presenter.showCalendarPermissionWindow();
        QCOMPARE(presenter.window(), first.data());
        QVERIFY(first->isVisible());
        time.advance(500ms);
        QCOMPARE(access.requests, 2);
        access.answer(true);
        time.advance(800ms);
        QVERIFY(!presenter.window());
        QVERIFY(!first->isVisible());
        // Shown again after the grant: still the same window, now with the confirmation.
        presenter.setHasCalendarAccess(true);
        presenter.showCalendarPermissionWindow();
        QCOMPARE(presenter.window(), first.data());
        QVERIFY(shows(first, "granted"));
    }
};

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    tst_CalendarPermissionWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CalendarPermissionWindow.moc"

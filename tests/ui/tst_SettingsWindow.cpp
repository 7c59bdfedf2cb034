#include "LayoutCheck.h"
#include "Operate.h"
#include "OwnAccessibleTree.h"
#include "UiTestSupport.h"
#include "integration/support/FakePackageKit.h"
#include "integration/support/NotificationServerRig.h"
#include "linux/clipboard/QtClipboardPasteboard.h"
#include "linux/desktop/FreedesktopNotificationCenter.h"
#include "linux/system/PackageKitUpdateSource.h"
#include "linux/system/XdgAutostartLoginItem.h"
#include "model/ObjectionRecord.h"
#include "platform/BundleInfo.h"
#include "platform/UpdateSource.h"
#include "settings/SettingsWindow.h"
#include "state/ObjectionTemplates.h"
#include "state/Updater.h"
#include "ui/Colors.h"
#include "ui/WindowFit.h"
#include "unit/tst_AppStateRig.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

namespace {

// The first item of that name in the visual tree under `root` (QObject parents do not follow the visual tree).
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// An update source whose answer the test chooses.
class FakeUpdateSource final : public UpdateSource {
public:
    void checkForUpdate(std::function<void(Answer)> completion) override
    {
        ++checks;
        completion(answer);
    }
    Answer answer;
    int checks = 0;
};

QList<ObjectionRecord> objections(int count)
{
    QList<ObjectionRecord> records;
    for (int i = 0; i < count; ++i) {
        ObjectionRecord record;
        record.id = u"record-"_s + QString::number(i);
        record.timestamp = TimePoint::fromSecondsSinceReferenceDate(757382400.0 - 60.0 * (i + 1));
        record.templateUsed = i % 2 ? u"GDPR / EU"_s : u"California (PC 632)"_s;
        if (i % 3 != 2)
            record.botName = u"Bot "_s + QString::number(i);
        record.copiedToClipboard = true;
        records.append(record);
    }
    return records;
}

// The settings window over the application state on fakes.
struct SettingsFixture {
    AppStateRig rig;
    QQmlEngine engine;
    FakeUpdateSource updates;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<SettingsWindow> settings;

    // Real parts in place of fakes where a test names them.
    LoginItemService* loginItems = nullptr;
    NotificationCenter* notifications = nullptr;
    Pasteboard* pasteboard = nullptr;
    UpdateSource* updateSource = nullptr;

    QQuickWindow* open()
    {
        const AppServices services = rig.services();
        const auto withRealParts = [&]() -> AppServices {
            if (!loginItems && !notifications && !pasteboard)
                return services;
            return AppServices { .runningApplications = services.runningApplications,
                .processTable = services.processTable,
                .calendarStore = services.calendarStore,
                .accessibility = services.accessibility,
                .workspace = services.workspace,
                .defaults = services.defaults,
                .loginItems = loginItems ? *loginItems : services.loginItems,
                .notifications = notifications ? *notifications : services.notifications,
                .speech = services.speech,
                .pasteboard = pasteboard ? *pasteboard : services.pasteboard,
                .clock = services.clock,
                .alertPanelOpener = services.alertPanelOpener,
                .calendarWindowOpener = services.calendarWindowOpener,
                .startupAlertDelay = services.startupAlertDelay,
                .accessibilityRecheckInterval = services.accessibilityRecheckInterval };
        };
        rig.state = std::make_unique<AppState>(withRealParts());
        AppStateRig::settle();
        AppState& state = *rig.state;
        updater = std::make_unique<Updater>(updateSource ? *updateSource : updates, rig.defaults, rig.notifications);
        settings
            = std::make_unique<SettingsWindow>(engine, state, *updater, rig.workspace, u"https://example.com/veyra"_s);
        settings->show();
        QQuickWindow* window = settings->window();
        if (!window)
            qWarning() << rig.messages(SystemLog::Type::error);
        if (window) {
            (void)QTest::qWaitForWindowExposed(window);
            // The window gives its first control the focus once it is active; a test that acts before then would
            // have that focus land on top of what it did (as no user can: a click activates the window first).
            (void)QTest::qWaitForWindowActive(window);
            QCoreApplication::processEvents();
        }
        return window;
    }

    QQuickItem* item(const char* name) const
    {
        if (QQuickItem* found = findItem(settings->window()->contentItem(), QString::fromLatin1(name)))
            return found;
        // Popups and dialogs live in the window's overlay.
        return settings->window()->contentItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    // Selects a tab by its title, as a click on it does.
    void showTab(const QString& title)
    {
        QQuickItem* button = findItem(settings->window()->contentItem(), u"tab_"_s + title);
        QVERIFY(button);
        click(button);
    }

    // Scrolls the form that holds `target` until it is inside the window, as a user would.
    void reveal(QQuickItem* target)
    {
        for (QQuickItem* ancestor = target->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
            if (!ancestor->property("contentY").isValid() || !ancestor->property("flicking").isValid())
                continue;
            const qreal top = target->mapToItem(ancestor, QPointF(0, 0)).y();
            const qreal contentY = ancestor->property("contentY").toReal();
            if (top < 0 || top + target->height() > ancestor->height())
                ancestor->setProperty("contentY",
                    std::clamp(contentY + top - 20, 0.0,
                        std::max(0.0, ancestor->property("contentHeight").toReal() - ancestor->height())));
            return;
        }
    }

    void click(QQuickItem* target)
    {
        QVERIFY(QQuickTest::qWaitForPolish(settings->window()));
        reveal(target);
        QVERIFY(QQuickTest::qWaitForPolish(settings->window()));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(settings->window(), Qt::LeftButton, {}, centre.toPoint());
        AppStateRig::settle();
    }

    bool shows(const char* name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }

    QImage screenshot(const QString& name)
    {
        settings->window()->requestUpdate();
        QTest::qWait(0);
        const QImage image = settings->window()->grabWindow();
        UiTest::saveScreenshot(image, name);
        return image;
    }
};

} // namespace

// The settings window as its user meets it: four tabs, switches that save, the detection sources' state and
// the evidence log.
class tst_SettingsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!UiTest::hasDisplay())
            QSKIP("needs the rig's X server (scripts/rig)");
    }

    void opensAtItsFixedSizeOnTheGeneralTab()
    {
        SettingsFixture fixture;
        QQuickWindow* window = fixture.open();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(520, 420));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->title(), u"Veyra Settings"_s);
        QVERIFY(fixture.shows("launchAtLogin"));
        fixture.screenshot(u"settings-general"_s);

        fixture.settings->show();
        QCOMPARE(fixture.settings->window(), window);
    }

    // Closed, the window and its view are let go by their owner; the next opening makes them anew.
    void closedTheWindowIsLetGoAndTheNextOpeningMakesItAnew()
    {
        SettingsFixture fixture;
        QPointer<QQuickWindow> first = fixture.open();
        QVERIFY(first);
        QPointer<QObject> evidenceLog = first->property("evidenceLog").value<QObject*>();
        QVERIFY(evidenceLog);
        QSignalSpy released(fixture.settings.get(), &SettingsWindow::released);
        first->close();
        QVERIFY(!fixture.settings->window());
        QVERIFY(released.wait());
        QVERIFY2(!first, "the closed window was kept");
        QVERIFY2(!evidenceLog, "the closed window's model was kept");

        fixture.settings->show();
        QQuickWindow* second = fixture.settings->window();
        QVERIFY(second);
        QVERIFY(QTest::qWaitForWindowExposed(second));
        QVERIFY(fixture.shows("launchAtLogin"));
        QCOMPARE(released.size(), 1);
    }

    void eachGeneralSwitchSavesEverySetting_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("stored");
        QTest::newRow("launch at login") << QByteArray("launchAtLogin") << QString() << true;
        QTest::newRow("notifications off") << QByteArray("showNotifications") << u"showNotifications"_s << false;
        QTest::newRow("auto-start off") << QByteArray("autoStartMonitoring") << u"autoStartMonitoring"_s << false;
    }

    void eachGeneralSwitchSavesEverySetting()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, key);
        QFETCH(bool, stored);
        SettingsFixture fixture;
        QVERIFY(fixture.open());
        fixture.rig.defaults.removeObject(u"participantMonitorEnabled"_s);
        QQuickItem* toggle = fixture.item(QByteArray(name + "Switch").constData());
        QVERIFY(toggle);
        fixture.click(toggle);
        QVERIFY2(fixture.rig.defaults.object(u"participantMonitorEnabled"_s).isValid(), "every setting is saved");
        if (key.isEmpty()) {
            QVERIFY(fixture.rig.state->settings()->launchAtLogin());
            QCOMPARE(fixture.rig.loginItems.registerCount(), 1);
            fixture.click(toggle);
            QVERIFY(!fixture.rig.state->settings()->launchAtLogin());
            QCOMPARE(fixture.rig.loginItems.unregisterCount(), 1);
        } else {
            QCOMPARE(fixture.rig.defaults.object(key), QVariant(stored));
            QCOMPARE(toggle->property("checked").toBool(), stored);
        }
    }

    void updateCheckAnswersInADialog_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("closeKey");
        QTest::newRow("update available, closed by Return")
            << int(UpdateSource::Answer::Kind::updateAvailable)
            << u"Veyra 2.0 is available: update it with your software updater"_s << int(Qt::Key_Return);
        QTest::newRow("up to date, closed by Escape")
            << int(UpdateSource::Answer::Kind::upToDate) << u"Veyra is up to date"_s << int(Qt::Key_Escape);
        QTest::newRow("no package manager, closed by Return")
            << int(UpdateSource::Answer::Kind::unavailable) << u"Updates come from your package manager"_s
            << int(Qt::Key_Return);
    }

    void updateCheckAnswersInADialog()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, closeKey);
        SettingsFixture fixture;
        fixture.updates.answer = { UpdateSource::Answer::Kind(kind), u"2.0"_s };
        QQuickWindow* window = fixture.open();
        QVERIFY(window);
        fixture.click(fixture.item("checkForUpdates"));
        QCOMPARE(fixture.updates.checks, 1);
        QTRY_VERIFY(fixture.item("updateAnswerText") && fixture.item("updateAnswerText")->isVisible());
        QCOMPARE(fixture.item("updateAnswerText")->property("text").toString(), message);
        if (kind == int(UpdateSource::Answer::Kind::updateAvailable))
            fixture.screenshot(u"settings-update-available"_s);
        // It opens with the focus on its OK; Return or Escape closes it, and the focus is back on the button that
        // asked, not on nothing.
        QQuickItem* ok = fixture.item("updateAnswerOk");
        QVERIFY(ok);
        QTRY_VERIFY(ok->hasActiveFocus());
        QPointer<QQuickItem> text = fixture.item("updateAnswerText");
        QTest::keyClick(window, Qt::Key(closeKey));
        QTRY_VERIFY(!text || !text->isVisible());
        QTRY_VERIFY(fixture.item("checkForUpdates")->hasActiveFocus());
        QVERIFY2(window->isVisible(), "the key that closed the answer closed the window too");

        QQuickItem* automatic = fixture.item("automaticUpdatesSwitch");
        QVERIFY(automatic);
        QCOMPARE(fixture.rig.defaults.object(Updater::automaticChecksKey), QVariant());
    }

    void detectionTabFollowsTheState_data()
    {
        QTest::addColumn<bool>("monitoring");
        QTest::addColumn<bool>("calendarAccess");
        QTest::addColumn<bool>("workAccount");
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<bool>("meeting");
        QTest::newRow("nothing granted, not monitoring") << false << false << false << false << false;
        QTest::newRow("monitoring without any access") << true << false << false << false << false;
        QTest::newRow("calendar access without a work account") << true << true << false << false << false;
        QTest::newRow("calendar access with a work account") << true << true << true << false << false;
        QTest::newRow("a work account but no access shows no notice") << false << false << true << false << false;
        QTest::newRow("accessibility granted, no meeting") << true << false << false << true << false;
        QTest::newRow("everything granted in a meeting") << true << true << true << true << true;
    }

    void detectionTabFollowsTheState()
    {
        QFETCH(bool, monitoring);
        QFETCH(bool, calendarAccess);
        QFETCH(bool, workAccount);
        QFETCH(bool, accessibility);
        QFETCH(bool, meeting);
        SettingsFixture fixture;
        AppStateRig& rig = fixture.rig;
        rig.defaults.setBool(u"autoStartMonitoring"_s, false);
        rig.calendarStore.setAuthorizationStatus(
            calendarAccess ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::notDetermined);
        if (workAccount)
            rig.calendarStore.addSource({ u"Google"_s, CalendarSourceType::calDAV });
        rig.accessibility.setTrusted(accessibility);
        if (meeting)
            rig.openZoomMeeting({ u"Participants (3)"_s, u"Ann Example"_s });
        QVERIFY(fixture.open());
        if (monitoring)
            rig.state->startMonitoring();
        AppStateRig::settle();
        fixture.showTab(u"Detection"_s);

        QCOMPARE(
            fixture.item("processStatus")->property("valueText").toString(), monitoring ? u"Active"_s : u"Inactive"_s);
        QCOMPARE(fixture.shows("grantCalendarAccess"), !calendarAccess);
        QCOMPARE(fixture.shows("workCalendarNotice"), calendarAccess && !workAccount);
        QCOMPARE(fixture.shows("openAccessibilitySettings"), !accessibility);
        QCOMPARE(fixture.shows("activeMeeting"), meeting);
        if (meeting)
            QCOMPARE(fixture.item("activeMeetingPlatform")->property("text").toString(), u"Zoom"_s);
        fixture.screenshot(u"settings-detection-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void detectionButtonsReachTheirOperations()
    {
        SettingsFixture fixture;
        fixture.rig.calendarStore.setAuthorizationStatus(CalendarAuthorizationStatus::fullAccess);
        fixture.rig.accessibility.setTrusted(false);
        QVERIFY(fixture.open());
        fixture.showTab(u"Detection"_s);
        fixture.click(fixture.item("addCalendarAccount"));
        fixture.click(fixture.item("openAccessibilitySettings"));
        QCOMPARE(fixture.rig.workspace.openedPanes(),
            QList({ Workspace::SettingsPane::internetAccounts, Workspace::SettingsPane::accessibility }));
        QVERIFY(fixture.rig.workspace.opened().isEmpty());

        const bool before = fixture.rig.state->settings()->calendarMonitorEnabled();
        fixture.click(fixture.item("calendarScanningSwitch"));
        QCOMPARE(fixture.rig.state->settings()->calendarMonitorEnabled(), !before);
        QCOMPARE(fixture.rig.defaults.object(u"calendarMonitorEnabled"_s), QVariant(!before));
        fixture.click(fixture.item("participantScanningSwitch"));
        QCOMPARE(fixture.rig.defaults.object(u"participantMonitorEnabled"_s), QVariant(false));
    }

    void grantCalendarAccessOpensTheCalendarWindow()
    {
        SettingsFixture fixture;
        fixture.rig.calendarStore.setAuthorizationStatus(CalendarAuthorizationStatus::notDetermined);
        QVERIFY(fixture.open());
        fixture.showTab(u"Detection"_s);
        fixture.click(fixture.item("grantCalendarAccess"));
        QCOMPARE(fixture.rig.calendarWindow.showCount(), 1);
    }

    void evidenceLogCountsAndCutsAtTen_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("header");
        QTest::newRow("empty") << 0 << u"Evidence Log (0 entries)"_s;
        QTest::newRow("one entry keeps the plural") << 1 << u"Evidence Log (1 entries)"_s;
        QTest::newRow("25 entries show the 10 newest") << 25 << u"Evidence Log (25 entries)"_s;
    }

    void evidenceLogCountsAndCutsAtTen()
    {
        QFETCH(int, count);
        QFETCH(QString, header);
        SettingsFixture fixture;
        fixture.rig.defaults.setData(u"objectionLog"_s, ObjectionRecord::encode(objections(count)));
        QVERIFY(fixture.open());
        fixture.showTab(u"Objection"_s);
        QCOMPARE(fixture.item("evidenceLog")->property("title").toString(), header);
        QCOMPARE(fixture.shows("evidenceEmpty"), count == 0);
        QCOMPARE(fixture.item("evidenceRows")->property("count").toInt(), std::min(count, 10));
        fixture.screenshot(u"settings-objection-"_s + QString::number(count));
    }

    void pickerSetsTheTemplateAndThePreviewFollows()
    {
        SettingsFixture fixture;
        QVERIFY(fixture.open());
        fixture.showTab(u"Objection"_s);
        QCOMPARE(fixture.item("templatePreview")->property("text").toString(),
            objectionTemplateTexts(ObjectionTemplate::california).formalText);
        fixture.click(fixture.item("template_1"));
        QCOMPARE(fixture.rig.state->selectedTemplate(), ObjectionTemplate::gdpr);
        QCOMPARE(fixture.item("templatePreview")->property("text").toString(),
            objectionTemplateTexts(ObjectionTemplate::gdpr).formalText);
        QVERIFY2(!fixture.rig.defaults.object(u"selectedTemplate"_s).isValid(), "the choice is not stored");
    }

    void tabsSwitchesAndButtonsAreNamedOnTheAccessibilityBus()
    {
        SettingsFixture fixture;
        fixture.rig.calendarStore.setAuthorizationStatus(CalendarAuthorizationStatus::notDetermined);
        fixture.rig.accessibility.setTrusted(false);
        QVERIFY(fixture.open());
        QList<OwnAccessibleTree::Element> tree;
        QTRY_VERIFY_WITH_TIMEOUT((tree = OwnAccessibleTree::read(),
                                     OwnAccessibleTree::contains(tree, u"AXCheckBox"_s, u"Launch at login"_s)),
            10000);
        for (const QString& tab : { u"General"_s, u"Detection"_s, u"Objection"_s, u"About"_s })
            QVERIFY2(OwnAccessibleTree::contains(tree, u"AXGroup"_s, tab), qPrintable(tab));
        for (const QString& toggle : { u"Launch at login"_s, u"Show notifications"_s, u"Auto-start monitoring"_s })
            QVERIFY2(OwnAccessibleTree::contains(tree, u"AXCheckBox"_s, toggle), qPrintable(toggle));
        QVERIFY(OwnAccessibleTree::contains(tree, u"AXButton"_s, u"Check for Updates\u2026"_s));

        fixture.showTab(u"Detection"_s);
        tree = OwnAccessibleTree::read();
        QVERIFY(OwnAccessibleTree::contains(tree, u"AXButton"_s, u"Grant Calendar Access"_s));
        QVERIFY(OwnAccessibleTree::contains(tree, u"AXButton"_s, u"Open Settings"_s));
        QVERIFY(OwnAccessibleTree::contains(tree, u"AXStaticText"_s, u"Status, Active"_s));
        QVERIFY(OwnAccessibleTree::contains(tree, u"AXStaticText"_s, u"Calendar access, Grant Calendar Access"_s));
    }

    // The tab bar is one stop of the Tab order, at the current tab: Tab goes from it into the page that shows, Right
    // moves the focus over the other tabs without choosing one, Space chooses the focused tab, and Shift+Tab comes
    // back from the page to the current tab.
    void theTabBarIsOneStopAndTabGoesIntoThePageThatShows()
    {
        SettingsFixture fixture;
        QQuickWindow* window = fixture.open();
        QVERIFY(window);
        QVERIFY(Operate::activate(window));
        const auto focusedText = [&] {
            QQuickItem* focused = window->activeFocusItem();
            return focused ? focused->property("text").toString() : u"(nothing)"_s;
        };
        const auto tabIndex = [&] { return fixture.item("settingsTabs")->property("currentIndex").toInt(); };
        QTRY_COMPARE(focusedText(), u"General"_s);

        QSet<QString> reached;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            reached.insert(focusedText());
        }
        QVERIFY2(reached.contains(u"Check for Updates\u2026"_s), qPrintable(reached.values().join(u", "_s)));
        QVERIFY2(reached.contains(QString()), "the switches take focus too");
        for (const QString& other : { u"Detection"_s, u"Objection"_s, u"About"_s })
            QVERIFY2(!reached.contains(other), qPrintable(u"Tab stops on the "_s + other + u" tab"_s));

        QQuickItem* general = findItem(window->contentItem(), u"tab_General"_s);
        general->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Right);
        QCOMPARE(focusedText(), u"Detection"_s);
        QCOMPARE(tabIndex(), 0);
        QTest::keyClick(window, Qt::Key_Left);
        QTest::keyClick(window, Qt::Key_Left);
        QCOMPARE(focusedText(), u"About"_s);
        QTest::keyClick(window, Qt::Key_Home);
        QCOMPARE(focusedText(), u"General"_s);
        QTest::keyClick(window, Qt::Key_End);
        QCOMPARE(focusedText(), u"About"_s);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(tabIndex(), 3);
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QVERIFY(fixture.shows("website"));
        QQuickItem* about = findItem(window->contentItem(), u"tab_About"_s);

        // Tab goes into the About page, and Shift+Tab back to its tab.
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* inPage = window->activeFocusItem();
        QVERIFY(inPage && inPage != about);
        QVERIFY2(!inPage->inherits("QQuickTabButton"), qPrintable(focusedText()));
        QTest::keyClick(window, Qt::Key_Backtab);
        QCOMPARE(window->activeFocusItem(), about);
    }

    // Every tab, switch and radio button does what a click does, by a screen reader's actions alone and by Tab
    // and Space alone.
    void everyTabSwitchAndRadioWorksWithoutAMouse_data()
    {
        QTest::addColumn<Operate::Drive>("drive");
        QTest::newRow("accessibility actions") << Operate::Drive::accessibility;
        QTest::newRow("keyboard") << Operate::Drive::keyboard;
    }
    void everyTabSwitchAndRadioWorksWithoutAMouse()
    {
        QFETCH(Operate::Drive, drive);
        SettingsFixture fixture;
        QQuickWindow* window = fixture.open();
        QVERIFY(window);
        const auto press = [&](QQuickItem* item) {
            QVERIFY(QQuickTest::qWaitForPolish(window));
            const QString failed = Operate::press(drive, window, item);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            AppStateRig::settle();
            QVERIFY(QQuickTest::qWaitForPolish(window));
        };
        const auto tabIndex = [&] { return fixture.item("settingsTabs")->property("currentIndex").toInt(); };
        const auto checked = [&](const char* name) { return fixture.item(name)->property("checked").toBool(); };

        // General: each switch moves and moves back.
        for (const char* name : { "launchAtLoginSwitch", "showNotificationsSwitch", "autoStartMonitoringSwitch",
                 "automaticUpdatesSwitch" }) {
            const bool was = checked(name);
            press(fixture.item(name));
            QVERIFY2(checked(name) != was, name);
            press(fixture.item(name));
            QVERIFY2(checked(name) == was, name);
        }
        QVERIFY(!fixture.rig.state->settings()->launchAtLogin());
        QCOMPARE(fixture.rig.loginItems.registerCount(), 1);
        QVERIFY(fixture.rig.loginItems.unregisterCount() >= 1);

        const QStringList tabs { u"General"_s, u"Detection"_s, u"Objection"_s, u"About"_s };
        for (qsizetype i = tabs.size() - 1; i >= 0; --i) {
            press(findItem(window->contentItem(), u"tab_"_s + tabs.at(i)));
            QCOMPARE(tabIndex(), int(i));
        }

        press(findItem(window->contentItem(), u"tab_Detection"_s));
        for (const char* name : { "calendarScanningSwitch", "participantScanningSwitch" }) {
            const bool was = checked(name);
            press(fixture.item(name));
            QVERIFY2(checked(name) != was, name);
            press(fixture.item(name));
            QVERIFY2(checked(name) == was, name);
        }
        QVERIFY(fixture.rig.state->settings()->calendarMonitorEnabled());
        QVERIFY(fixture.rig.state->settings()->participantMonitorEnabled());

        press(findItem(window->contentItem(), u"tab_Objection"_s));
        for (int i = 3; i >= 0; --i) {
            QQuickItem* choice = fixture.item(QByteArray("template_" + QByteArray::number(i)).constData());
            QVERIFY(choice);
            press(choice);
            QVERIFY(choice->property("checked").toBool());
            QCOMPARE(int(fixture.rig.state->selectedTemplate()), choice->property("templateValue").toInt());
        }
    }

    // On every tab, with the evidence log full and the sources asking for access, no text or control covers
    // another or is cut.
    void nothingCoveredOrCutOnAnyTab()
    {
        SettingsFixture fixture;
        fixture.rig.calendarStore.setAuthorizationStatus(CalendarAuthorizationStatus::notDetermined);
        fixture.rig.accessibility.setTrusted(false);
        fixture.rig.defaults.setData(u"objectionLog"_s, ObjectionRecord::encode(objections(12)));
        QQuickWindow* window = fixture.open();
        QVERIFY(window);
        for (const QString& tab : { u"General"_s, u"Detection"_s, u"Objection"_s, u"About"_s }) {
            fixture.showTab(tab);
            QVERIFY(QQuickTest::qWaitForPolish(window));
            QTest::qWait(100);
            fixture.screenshot(u"settings-layout-"_s + tab.toLower());
            const QStringList problems = LayoutCheck::problems(window);
            QVERIFY2(problems.isEmpty(), qPrintable(tab + u":\n"_s + problems.join(u"\n"_s)));
        }
    }

    // At the default size, a tab taller than the window draws the kit scroll bar at its right edge for as long as
    // its content continues below; a tab that fits draws none.
    void aScrollBarShowsWhereATabContinuesBelowTheWindow_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("General fits") << u"General"_s << false;
        QTest::newRow("Detection continues below the window") << u"Detection"_s << true;
        QTest::newRow("Objection continues below the window") << u"Objection"_s << true;
        QTest::newRow("About fits") << u"About"_s << false;
    }
    void aScrollBarShowsWhereATabContinuesBelowTheWindow()
    {
        QFETCH(QString, tab);
        QFETCH(bool, overflows);
        SettingsFixture fixture;
        QQuickWindow* window = fixture.open();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(520, 420));
        fixture.showTab(tab);
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QTest::qWait(100);
        const QImage image = fixture.screenshot(u"settings-scroll-bar-"_s + tab.toLower());
        const QQuickItem* tabs = fixture.item("settingsTabs");
        QVERIFY(tabs);
        const int top = qCeil(tabs->mapToScene(QPointF(0, tabs->height())).y()) + 2;
        // The right 12 px of the window under the tabs, where no form reaches.
        const QColor bar = Colors().textTertiary();
        int drawn = 0;
        int rightmost = -1;
        for (int y = top; y < image.height(); ++y)
            for (int x = image.width() - 12; x < image.width(); ++x)
                if (UiTest::near(image.pixelColor(x, y), bar, 24)) {
                    ++drawn;
                    rightmost = std::max(rightmost, x);
                }
        if (!overflows) {
            QCOMPARE(drawn, 0);
            return;
        }
        QVERIFY2(drawn >= 4 * 20, qPrintable(u"%1 pixels of a scroll bar"_s.arg(drawn)));
        QVERIFY2(rightmost >= image.width() - 5, qPrintable(u"the bar ends at x %1"_s.arg(rightmost)));
        // Scrolled to the end, the bar is still drawn and its handle has moved down.
        const auto handleTop = [&](const QImage& shot) {
            for (int y = top; y < shot.height(); ++y)
                if (UiTest::near(shot.pixelColor(rightmost - 2, y), bar, 24))
                    return y;
            return -1;
        };
        const int before = handleTop(image);
        // The tab's form: the view that holds the scroll bar on show.
        QQuickItem* form = nullptr;
        for (QQuickItem* shown : window->findChildren<QQuickItem*>(u"kitScrollBar"_s))
            if (shown->isVisible() && shown->parentItem())
                form = shown->parentItem()->property("contentItem").value<QQuickItem*>();
        QVERIFY(form);
        form->setProperty("contentY", form->property("contentHeight").toReal() - form->height());
        QVERIFY(QQuickTest::qWaitForPolish(window));
        const int after = handleTop(fixture.screenshot(u"settings-scroll-bar-"_s + tab.toLower() + u"-end"_s));
        QVERIFY2(after > before, qPrintable(u"the handle's top went from %1 to %2"_s.arg(before).arg(after)));
    }

    void launchAtLoginWritesAndRemovesTheRealAutostartEntry()
    {
        const QString folder = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).absoluteFilePath(u"autostart"_s);
        XdgAutostartLoginItem loginItem(QCoreApplication::applicationFilePath(), folder);
        SettingsFixture fixture;
        fixture.loginItems = &loginItem;
        QVERIFY(fixture.open());
        const QString entry = QDir(folder).absoluteFilePath(XdgAutostartLoginItem::entryFileName);
        QVERIFY(!QFile::exists(entry));
        fixture.click(fixture.item("launchAtLoginSwitch"));
        QVERIFY(QFile::exists(entry));
        QVERIFY(QFile(entry).open(QIODevice::ReadOnly));
        fixture.click(fixture.item("launchAtLoginSwitch"));
        QVERIFY(!QFile::exists(entry));
    }

    void notificationsSwitchedOffPostNothingButFindingsAreStillLogged()
    {
        NotificationServerRig server;
        QVERIFY(server.isReady());
        QVERIFY(server.startServer());
        FreedesktopNotificationCenter center(server.connect(u"veyra"_s));
        SettingsFixture fixture;
        fixture.notifications = &center;
        QVERIFY(fixture.open());
        AppStateRig& rig = fixture.rig;

        rig.runOtter();
        rig.processMonitor().scan();
        QTRY_COMPARE(rig.state->detectionLog().size(), 1);
        QVERIFY(server.waitForCalls(u"Notify"_s, 1));

        fixture.click(fixture.item("showNotificationsSwitch"));
        QVERIFY(!rig.state->settings()->showNotifications());
        rig.processes.addProcess(AppStateRig::otterPid + 1, u"/opt/gong/gong"_s);
        rig.processMonitor().scan();
        QTRY_COMPARE(rig.state->detectionLog().size(), 2);
        QCOMPARE(rig.state->detectionLog().last().botName, u"Gong.io"_s);
        QVERIFY(!server.waitForCalls(u"Notify"_s, 2, 500));
    }

    void chosenTemplateIsWhatAFilingCopiesAndTheLogShowsIt()
    {
        QtClipboardPasteboard clipboard;
        SettingsFixture fixture;
        fixture.pasteboard = &clipboard;
        QVERIFY(fixture.open());
        fixture.showTab(u"Objection"_s);
        fixture.click(fixture.item("template_1"));
        fixture.rig.state->recordObjectionFromView(u"Otter.ai"_s, u"process"_s);

        QProcess xclip;
        xclip.start(u"xclip"_s, { u"-o"_s, u"-selection"_s, u"clipboard"_s });
        QVERIFY(xclip.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(xclip.state() == QProcess::NotRunning, 10000);
        QCOMPARE(QString::fromUtf8(xclip.readAllStandardOutput()),
            objectionTemplateTexts(ObjectionTemplate::gdpr).formalText);

        QCOMPARE(fixture.item("evidenceLog")->property("title").toString(), u"Evidence Log (1 entries)"_s);
        QQuickItem* rows = fixture.item("evidenceRows");
        QCOMPARE(rows->property("count").toInt(), 1);
        QQuickItem* first = nullptr;
        QMetaObject::invokeMethod(rows, "itemAt", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        QVERIFY(first);
        QCOMPARE(first->property("templateUsed").toString(), u"GDPR / EU"_s);
        QCOMPARE(first->property("triggerText").toString(), u"Triggered by: Otter.ai"_s);
        fixture.screenshot(u"settings-objection-filed"_s);
    }

    void updateAnswerComesFromThePackageManagerOnTheBus_data()
    {
        QTest::addColumn<QStringList>("updates");
        QTest::addColumn<QString>("message");
        QTest::newRow("update available") << QStringList { u"veyra;9.0;amd64;debian"_s }
                                          << u"Veyra 9.0 is available: update it with your software updater"_s;
        QTest::newRow("up to date") << QStringList {} << u"Veyra is up to date"_s;
    }

    void updateAnswerComesFromThePackageManagerOnTheBus()
    {
        QFETCH(QStringList, updates);
        QFETCH(QString, message);
        FakePackageKit daemon({ u"veyra;0.1.0;amd64;installed:debian"_s }, updates);
        QVERIFY(daemon.isRunning());
        PackageKitUpdateSource source(QDBusConnection::sessionBus(), u"veyra"_s);
        SettingsFixture fixture;
        fixture.updateSource = &source;
        QVERIFY(fixture.open());
        fixture.click(fixture.item("checkForUpdates"));
        QTRY_VERIFY(fixture.item("updateAnswerText") && fixture.item("updateAnswerText")->isVisible());
        QCOMPARE(fixture.item("updateAnswerText")->property("text").toString(), message);
    }

    void aboutShowsTheVersionAndOpensItsLinks()
    {
        SettingsFixture fixture;
        QVERIFY(fixture.open());
        fixture.showTab(u"About"_s);
        QCOMPARE(
            fixture.item("version")->property("text").toString(), u"Version "_s + BundleInfo::shortVersionString());
        fixture.screenshot(u"settings-about"_s);

        fixture.click(fixture.item("website"));
        QCOMPARE(fixture.rig.workspace.opened(), QStringList { u"https://example.com/veyra"_s });

        QObject* privacy = fixture.settings->window()->findChild<QObject*>(u"privacySheet"_s);
        QObject* terms = fixture.settings->window()->findChild<QObject*>(u"termsSheet"_s);
        QVERIFY(privacy && terms);
        fixture.click(fixture.item("privacyPolicy"));
        QTRY_VERIFY(privacy->property("opened").toBool());
        QVERIFY(!terms->property("visible").toBool());
        QVERIFY(checkSheetInOwnWindow(*fixture.settings->window(), *privacy, u"settings-privacy-policy"_s));
        QTest::keyClick(sheetWindow(*privacy), Qt::Key_Escape);
        QTRY_VERIFY(!privacy->property("visible").toBool());
        QTRY_VERIFY(!sheetWindow(*privacy)->isVisible());
        fixture.click(fixture.item("termsOfService"));
        QTRY_VERIFY(terms->property("opened").toBool());
        QVERIFY(!privacy->property("visible").toBool());
        QVERIFY(checkSheetInOwnWindow(*fixture.settings->window(), *terms, u"settings-terms-of-service"_s));
        // Closed by the window manager, the sheet closes as by its Close.
        sheetWindow(*terms)->close();
        QTRY_VERIFY(!terms->property("visible").toBool());
    }

private:
    static QQuickWindow* sheetWindow(const QObject& sheet)
    {
        return sheet.property("sheetWindow").value<QQuickWindow*>();
    }

    // The settings window (420 high) is too short for a legal sheet: it opens whole, 500 × 480, in a modal window of
    // its own centred on the settings window inside the work area, drawn to its edges.
    static bool checkSheetInOwnWindow(QQuickWindow& settings, QObject& sheet, const QString& screenshot)
    {
        QQuickWindow* own = sheetWindow(sheet);
        if (!own)
            return false;
        [&] {
            QTRY_VERIFY(own->isExposed());
            QCOMPARE(own->size(), QSize(500, 480));
            QCOMPARE(own->transientParent(), &settings);
            QCOMPARE(own->modality(), Qt::WindowModal);
            QCOMPARE(sheet.property("width").toReal(), 500.0);
            QCOMPARE(sheet.property("height").toReal(), 480.0);
            auto* document = sheet.property("contentItem").value<QQuickItem*>()->childItems().value(0);
            QVERIFY(document);
            QCOMPARE(document->window(), own);
            QCOMPARE(document->mapToScene(QPointF(0, 0)), QPointF(0, 0));
            QCOMPARE(document->size(), QSizeF(500, 480));
            const QRect area = WindowFit::workArea(*own->screen());
            QVERIFY2(area.contains(own->geometry()),
                qPrintable(u"the sheet at %1,%2 %3×%4 leaves the work area"_s.arg(own->x())
                               .arg(own->y())
                               .arg(own->width())
                               .arg(own->height())));
            const QPoint offset = own->geometry().center() - settings.geometry().center();
            QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
                qPrintable(u"the sheet's centre is %1,%2 off the settings window's"_s.arg(offset.x()).arg(offset.y())));

            // Drawn whole: the document's background fills the window, its close button and its last row of
            // pixels are in it, all in its own window.
            own->requestUpdate();
            QTest::qWait(0);
            const QImage image = own->grabWindow();
            UiTest::saveScreenshot(image, screenshot);
            const QSize pixels = (QSizeF(500, 480) * own->devicePixelRatio()).toSize();
            QCOMPARE(image.size(), pixels);
            const QColor background = Colors().windowBackground();
            for (const QPoint corner : { QPoint(1, 1), QPoint(pixels.width() - 2, pixels.height() - 2),
                     QPoint(1, pixels.height() - 2), QPoint(pixels.width() - 2, 1) })
                QCOMPARE(image.pixelColor(corner).name(), background.name());
            auto* close = document->findChild<QQuickItem*>(u"closeButton"_s);
            QVERIFY(close);
            QCOMPARE(close->window(), own);
            QVERIFY(close->isVisible());
            const QRectF closeRect = close->mapRectToScene(QRectF(0, 0, close->width(), close->height()));
            QVERIFY(QRectF(0, 0, 500, 480).contains(closeRect));
            // The settings window's focus stays where the sheet is to give it back.
            QVERIFY(settings.activeFocusItem() != close);
        }();
        return !QTest::currentTestFailed();
    }
};

QTEST_MAIN(tst_SettingsWindow)
#include "tst_SettingsWindow.moc"

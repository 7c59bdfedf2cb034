#include "UiTestSupport.h"
#include "alertpanel/AlertPanelWindow.h"
#include "calendaraccess/CalendarPermissionWindow.h"
#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <future>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

using namespace Qt::StringLiterals;

namespace {

// Every text our own windows publish on the accessibility bus, read as another program would. The reads
// run on a worker thread while this thread keeps answering the bus for our windows.
QStringList publishedTexts()
{
    const qint32 pid = qint32(QCoreApplication::applicationPid());
    auto reading = std::async(std::launch::async, [pid] {
        AtspiAccessibilityApi api;
        QStringList texts;
        const AXElement application = api.AXUIElementCreateApplication(pid);
        for (const AXElement& window : AccessibilityReading::elements(api, application, u"AXWindows"_s))
            texts += AccessibilityReading::collectTexts(api, window).texts;
        return texts;
    });
    while (reading.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return reading.get();
}

} // namespace

// What a screen reader hears of the kit's windows (one label per badge and footer bar, the panel's texts), and what
// its actions and the keys do to the kit's controls.
class tst_KitAccessibility : public QObject {
    Q_OBJECT

    int* m_clicks = nullptr;

public Q_SLOTS:
    void countClick()
    {
        if (m_clicks)
            ++*m_clicks;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!UiTest::hasDisplay())
            QSKIP("needs the rig's X server and accessibility bus (scripts/rig)");
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    // Each control of the kit does on a screen reader's press or toggle action, on Return, Enter and Space what a
    // click does; Return on a focused control is the control's, not the window's shortcut for it.
    void everyControlDoesWhatAClickDoes_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<bool>("staysChecked");
        QTest::addColumn<bool>("checkable");
        const struct {
            const char* name;
            const char* qml;
            bool checkable;
            bool staysChecked;
        } controls[] = {
            { "button", "KitButton { text: 'Go'; width: 80; height: 30 }", false, false },
            { "checkable button", "KitButton { text: 'Go'; width: 80; height: 30; checkable: true }", true, false },
            { "switch", "KitSwitch { text: 'Go' }", true, false },
            { "radio button", "KitRadioButton { text: 'Go' }", true, true },
            { "tab", "KitTabButton { text: 'Go'; width: 80 }", true, true },
            { "push button", "KitPushButton { text: 'Go' }", false, false },
        };
        for (const auto& c : controls)
            QTest::newRow(c.name) << QByteArray(c.qml) << c.staysChecked << c.checkable;
    }
    void everyControlDoesWhatAClickDoes()
    {
        QFETCH(QByteArray, control);
        QFETCH(bool, staysChecked);
        QFETCH(bool, checkable);
        QQmlEngine engine;
        UiTest::ItemWindow window(engine,
            "Item { width: 200; height: 60; property int shortcuts: 0\n"
            " Shortcut { sequences: ['Return', 'Enter']; onActivated: parent.shortcuts++ }\n"
            " " + control
                + " }",
            QSize(200, 60));
        QVERIFY2(window.ok(), qPrintable(window.error()));
        QQuickItem* item = window.item()->childItems().value(0);
        QVERIFY(item);
        int clicks = 0;
        QVERIFY(connect(item, SIGNAL(clicked()), this, SLOT(countClick())));
        m_clicks = &clicks;
        window.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window.window()));
        item->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(item->hasActiveFocus());

        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item);
        QVERIFY(element && element->actionInterface());
        const QStringList actions = element->actionInterface()->actionNames();
        QVERIFY2(actions.contains(QAccessibleActionInterface::pressAction()), qPrintable(actions.join(u", "_s)));
        const std::function<void()> ways[] = {
            [&] { element->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); },
            [&] { element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction()); },
            [&] { QTest::keyClick(&window.window(), Qt::Key_Return); },
            [&] { QTest::keyClick(&window.window(), Qt::Key_Enter); },
            [&] { QTest::keyClick(&window.window(), Qt::Key_Space); },
        };
        const char* names[] = { "press action", "toggle action", "Return", "Enter", "Space" };
        int expected = 0;
        for (int way = 0; way < 5; ++way) {
            // Twice each: a toggle goes on and off again, a radio button or tab stays chosen.
            for (int time = 1; time <= 2; ++time) {
                ways[way]();
                ++expected;
                QVERIFY2(clicks == expected, names[way]);
                const bool checked = item->property("checked").toBool();
                QVERIFY2(checked == (checkable && (staysChecked || time == 1)), names[way]);
            }
        }
        QCOMPARE(window.item()->property("shortcuts").toInt(), 0);

        // Disabled, it does nothing on any of them.
        item->setEnabled(false);
        for (const auto& way : ways)
            way();
        QCOMPARE(clicks, expected);
        m_clicks = nullptr;
    }

    // A screen reader's review reads a label's text through its Text interface: a text, the kit's labels, and an
    // element that reads as one label made of several, give their words there. The kit's label shows markup in a
    // name from another program as the characters it is; only our own words in bold are read as markup.
    void labelsGiveTheirTextToAReview()
    {
        QQmlEngine engine;
        UiTest::ItemWindow labels(engine,
            "Column { spacing: 12\n"
            " Text { objectName: 'plain'; text: 'Plain words'; font: Typography.bodyText; Accessible.name: text }\n"
            " PlainLabel { objectName: 'kit'; text: 'Kit words' }\n"
            " PlainLabel { objectName: 'foreign'; text: '<b>Otter</b> &amp; <a href=\"x\">notes</a>' }\n"
            " MarkupLabel { objectName: 'ours'; text: 'Click <b>Allow Full Access</b> in the dialog' }\n"
            " Item { objectName: 'combined'; width: 100; height: 20\n"
            "  Accessible.role: Accessible.StaticText; Accessible.name: 'Title: the words under it'\n"
            "  Text { text: 'Title'; Accessible.ignored: true } } }",
            QSize(300, 160));
        QVERIFY2(labels.ok(), qPrintable(labels.error()));
        auto* foreign = labels.item()->findChild<QQuickItem*>(u"foreign"_s);
        QVERIFY(foreign);
        QCOMPARE(foreign->property("textFormat").toInt(), 0); // Text.PlainText
        for (const auto& [name, expected] :
            { std::pair { u"plain"_s, u"Plain words"_s }, std::pair { u"kit"_s, u"Kit words"_s },
                std::pair { u"foreign"_s, u"<b>Otter</b> &amp; <a href=\"x\">notes</a>"_s },
                std::pair { u"ours"_s, u"Click Allow Full Access in the dialog"_s },
                std::pair { u"combined"_s, u"Title: the words under it"_s } }) {
            auto* item = labels.item()->findChild<QQuickItem*>(name);
            QVERIFY(item);
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item);
            QVERIFY(element);
            QCOMPARE(element->role(), QAccessible::StaticText);
            QAccessibleTextInterface* text = element->textInterface();
            QVERIFY(text);
            QCOMPARE(text->text(0, text->characterCount()), expected);
        }
    }

    void windowsReadBackWithTheirLabels()
    {
        QQmlEngine engine;
        UiTest::ItemWindow badges(engine,
            "Column { spacing: 12\n"
            " PrivacyShieldBadge { size: 'compact' }\n"
            " PrivacyShieldBadge { size: 'standard' }\n"
            " PrivacyShieldBadge { size: 'prominent' }\n"
            " PrivacyFooterBar { width: 500 } }",
            QSize(500, 300));
        QVERIFY2(badges.ok(), qPrintable(badges.error()));
        badges.window().setTitle(u"Badges"_s);

        AlertPanelWindow panel(engine);
        panel.showAlertPanel(u"Otter.ai"_s, u"Zoom"_s, u"Transcription"_s);
        QVERIFY(QTest::qWaitForWindowExposed(panel.panel()));
        CalendarPermissionWindow calendar(engine);
        calendar.showCalendarPermissionWindow();
        QVERIFY(QTest::qWaitForWindowExposed(calendar.window()));

        QVERIFY(AccessibilityRig::waitForRegistration(QCoreApplication::applicationPid()));
        QStringList texts;
        const QStringList expected = {
            u"100% on-device processing, no data leaves your computer"_s,
            u"100% on-device. No data ever leaves your computer."_s,
            u"100% on-device. Zero network calls. No data ever leaves your computer."_s,
            u"Privacy guarantees: on-device only, read-only access, no network calls"_s,
            u"Bot Detected in Zoom"_s,
            u"Otter.ai \u2022 Transcription"_s,
            u"Calendar Access"_s,
            u"Open Calendar Settings"_s,
        };
        // The bridge publishes new windows a moment after they are shown.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                texts = publishedTexts();
                return std::all_of(
                    expected.cbegin(), expected.cend(), [&](const QString& text) { return texts.contains(text); });
            }(),
            10000);
        // The badges' and footer's own words are not read one by one.
        for (const QString& visibleOnly :
            { u"100% On-Device"_s, u"On-device only"_s, u"No network"_s, u"No data ever leaves your computer"_s,
                // nor the calendar window's display that is not shown
                u"Calendar access granted!"_s })
            QVERIFY2(!texts.contains(visibleOnly), qPrintable(visibleOnly));
    }
};

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    tst_KitAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KitAccessibility.moc"

#include "OwnAccessibleTree.h"
#include "UiTestSupport.h"
#include "calendaraccess/CalendarAccessDialog.h"
#include "ui/Colors.h"
#include "ui/MessageWindow.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

using namespace Qt::StringLiterals;

namespace {
QQuickWindow* shownWindowTitled(const QString& title)
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible() && quick->title() == title)
            return quick;
    return nullptr;
}

QQuickItem* childNamed(QQuickWindow* window, const QString& name)
{
    return window->findChild<QQuickItem*>(name);
}

QString accessible(QObject* item, QAccessible::Text text)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(item);
    return interface ? interface->text(text) : QString();
}
} // namespace

// The question and the message of our own, as windows of the kit: drawn in its colours and fonts, the first answer
// focused with its ring, told to assistive tools as a dialog named as what it asks.
class tst_MessageWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!UiTest::hasDisplay())
            QSKIP("needs the rig's X server (scripts/rig)");
    }
    // A test that failed half-way leaves no window for the next to find.
    void cleanup()
    {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            window->close();
        QTest::qWait(0);
    }

    void bothAreKitWindows_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("firstAnswer");
        QTest::addColumn<QString>("secondAnswer");
        QTest::newRow("the calendar question")
            << u"Calendar Permission"_s << u"Veyra would like to read your calendars."_s << u"Allow Full Access"_s
            << u"Don\u2019t Allow"_s;
        QTest::newRow("the message on what to install")
            << u"Online Accounts"_s << u"Online Accounts"_s << u"OK"_s << QString();
    }
    void bothAreKitWindows()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, firstAnswer);
        QFETCH(QString, secondAnswer);
        QQmlEngine engine;
        std::optional<bool> granted;
        std::optional<MessageWindow::Answer> answer;
        if (secondAnswer.isEmpty())
            QVERIFY(MessageWindow::show(engine,
                { .title = title,
                    .text = text,
                    .detail = u"No program for online accounts was found. Install Evolution (the evolution "
                              "package), or GNOME Settings (gnome-control-center) on GNOME, add your Google or "
                              "Exchange account there, and its calendars appear in Veyra."_s,
                    .acceptText = firstAnswer,
                    .rejectText = {} },
                nullptr, [&answer](MessageWindow::Answer given) { answer = given; }));
        else
            CalendarAccessDialog::prompter(engine)([&granted](bool allowed, const QString&) { granted = allowed; });
        QQuickWindow* window = nullptr;
        QTRY_VERIFY((window = shownWindowTitled(title)));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->modality(), Qt::NonModal);
        QVERIFY(window->flags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(window->width() >= 400);

        QQuickItem* first = childNamed(window, u"acceptButton"_s);
        QQuickItem* second = childNamed(window, u"rejectButton"_s);
        QVERIFY(first && second);
        QCOMPARE(first->property("text").toString(), firstAnswer);
        QCOMPARE(second->isVisible(), !secondAnswer.isEmpty());
        if (!secondAnswer.isEmpty())
            QCOMPARE(second->property("text").toString(), secondAnswer);
        QTRY_COMPARE(window->activeFocusItem(), first);
        QVERIFY2(first->property("visualFocus").toBool(), "the first answer shows no focus ring");

        // What an assistive tool is told: a dialog named as the message, its answers as buttons.
        QQuickItem* content = window->contentItem()->childItems().value(0);
        QVERIFY(content);
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(content);
        QVERIFY(dialog);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(accessible(content, QAccessible::Name), text);
        QCOMPARE(accessible(first, QAccessible::Name), firstAnswer);
        const QList<OwnAccessibleTree::Element> tree = OwnAccessibleTree::read();
        QVERIFY(OwnAccessibleTree::contains(tree, u"AXButton"_s, firstAnswer));
        if (!secondAnswer.isEmpty())
            QVERIFY(OwnAccessibleTree::contains(tree, u"AXButton"_s, secondAnswer));

        // Drawn in the kit's look: the window's grey, the first answer filled in teal, the second outlined in white.
        window->requestUpdate();
        QTest::qWait(50);
        const QImage image = window->grabWindow();
        UiTest::saveScreenshot(
            image, secondAnswer.isEmpty() ? u"message-online-accounts"_s : u"message-calendar-question"_s);
        const Colors colors;
        QVERIFY(UiTest::near(image.pixelColor(4, 4), colors.windowBackground()));
        const auto inside
            = [&](QQuickItem* item) { return item->mapToScene(QPointF(6, item->height() / 2)).toPoint(); };
        QVERIFY2(UiTest::near(image.pixelColor(inside(first)), Colors::safeTealColor(), 6),
            qPrintable(image.pixelColor(inside(first)).name()));
        if (!secondAnswer.isEmpty())
            QVERIFY2(UiTest::near(image.pixelColor(inside(second)), colors.controlBackground(), 6),
                qPrintable(image.pixelColor(inside(second)).name()));
        // The bold line in the kit's ink, the texts inside the window.
        QQuickItem* message = childNamed(window, u"messageText"_s);
        QVERIFY(message);
        QCOMPARE(message->property("text").toString(), text);
        QCOMPARE(message->property("textFormat").toInt(), int(Qt::PlainText));
        // Every text and button whole inside the window, which is as tall as its wrapped texts need.
        const QRectF windowArea(0, 0, window->width(), window->height());
        for (QQuickItem* shown : { message, childNamed(window, u"messageDetail"_s), first, second }) {
            if (!shown->isVisible())
                continue;
            const QRectF area = shown->mapRectToScene(shown->boundingRect());
            QVERIFY2(windowArea.contains(area),
                qPrintable(shown->objectName()
                    + u" reaches y %1 in a window %2 tall"_s.arg(area.bottom()).arg(window->height())));
        }

        // Return answers with the first answer; the window goes.
        QTest::keyClick(window, Qt::Key_Return);
        if (secondAnswer.isEmpty()) {
            QTRY_VERIFY(answer.has_value());
            QCOMPARE(*answer, MessageWindow::Answer::accepted);
        } else {
            QTRY_VERIFY(granted.has_value());
            QVERIFY(*granted);
        }
        QTRY_VERIFY(!shownWindowTitled(title));
    }

    // Text from elsewhere stays plain: a message of markup shows its characters.
    void aMessageIsPlainText()
    {
        QQmlEngine engine;
        const QString markup = u"<b>bold</b> &amp; <a href='x'>link</a>"_s;
        std::optional<MessageWindow::Answer> answer;
        QQuickWindow* window = MessageWindow::show(engine,
            { .title = u"Plain"_s, .text = markup, .detail = markup, .acceptText = u"OK"_s, .rejectText = {} }, nullptr,
            [&answer](MessageWindow::Answer given) { answer = given; });
        QVERIFY(window);
        for (const char* name : { "messageText", "messageDetail" }) {
            QQuickItem* label = childNamed(window, QString::fromLatin1(name));
            QVERIFY(label);
            QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
            QCOMPARE(label->property("text").toString(), markup);
        }
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, MessageWindow::Answer::dismissed);
    }

    // A question asked from a window stands over it, centred on it, as its transient.
    void aQuestionStandsCentredOverTheWindowThatAsks()
    {
        QQmlEngine engine;
        QWindow asking;
        asking.setGeometry(100, 120, 600, 400);
        asking.show();
        QVERIFY(QTest::qWaitForWindowExposed(&asking));
        std::optional<bool> granted;
        CalendarAccessDialog::prompter(engine, [&asking] { return &asking; })(
            [&granted](bool allowed, const QString&) { granted = allowed; });
        QQuickWindow* window = nullptr;
        QTRY_VERIFY((window = shownWindowTitled(CalendarAccessDialog::title())));
        QCOMPARE(window->transientParent(), &asking);
        QTRY_VERIFY2(qAbs(window->geometry().center().x() - asking.frameGeometry().center().x()) <= 20,
            qPrintable(u"%1 over %2"_s.arg(window->geometry().center().x()).arg(asking.frameGeometry().center().x())));
        window->close();
        QTRY_VERIFY(granted.has_value());
        QVERIFY(!*granted);
    }
};

QTEST_MAIN(tst_MessageWindow)
#include "tst_MessageWindow.moc"

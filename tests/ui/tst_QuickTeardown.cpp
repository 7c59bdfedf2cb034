#include "ui/QuickTeardown.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The objects a focus event was sent for since the handler was installed.
QList<QObject*> focusEvents;
void recordFocus(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus)
        focusEvents.append(event->object());
}

// A window whose focused button sits, with another, in a nameless group: a focus scope that takes the focus back
// when the button in it is hidden, as a kit's panels and composite controls do.
const char* const windowWithAGroup = R"(
import QtQuick
import QtQuick.Templates as T
Window {
    width: 200
    height: 120
    T.Pane {
        objectName: "group"
        focus: true
        anchors.fill: parent
        contentItem: Column {
            T.Button { objectName: "first"; width: 100; height: 30; text: "First"; focus: true }
            T.Button { objectName: "second"; width: 100; height: 30; text: "Second" }
        }
    }
}
)";
} // namespace

// Items hidden before their window goes keep no keyboard focus, and hand it to nothing a screen reader is told of.
class tst_QuickTeardown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QAccessible::setActive(true);
        QAccessible::installUpdateHandler(recordFocus);
    }

    void nothingOfTheGoingWindowKeepsOrTakesTheFocus_data()
    {
        QTest::addColumn<bool>("wholeWindow");
        QTest::newRow("the window's items hidden") << true;
        QTest::newRow("the items below the window's content hidden") << false;
    }
    void nothingOfTheGoingWindowKeepsOrTakesTheFocus()
    {
        QFETCH(bool, wholeWindow);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(windowWithAGroup, QUrl(u"qrc:/teardown.qml"_s));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        window->show();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* first = window->findChild<QQuickItem*>(u"first"_s);
        QVERIFY(first);
        QTRY_COMPARE(window->activeFocusItem(), first);

        focusEvents.clear();
        if (wholeWindow)
            QuickTeardown::hideItems(window.get());
        else
            QuickTeardown::hideItems(window->contentItem()->childItems().constFirst());
        QCOMPARE(focusEvents, QList<QObject*>());
        for (const char* name : { "group", "first", "second" })
            QVERIFY2(!window->findChild<QQuickItem*>(QString::fromLatin1(name))->hasActiveFocus(), name);
    }
};

QTEST_MAIN(tst_QuickTeardown)
#include "tst_QuickTeardown.moc"

#include "fakes/FakeSystemLog.h"
#include "logging/VeyraLog.h"
#include "ui/ViewLoader.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

using namespace Qt::StringLiterals;

namespace {
const QByteArray standIn = QByteArrayLiteral("import QtQuick\nItem { objectName: \"standIn\" }\n");
}

// Every window's view is found in the module by its type name. A window's view that does not load is a fault of the
// build: the stand-in is shown so the user can still quit, and the failure is an error in the log (and so in the
// journal), never a quiet debug line.
class tst_ViewLoading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_log.clear();
        VeyraLog::setSystemLog(&m_log);
    }
    void cleanup() { VeyraLog::setSystemLog(nullptr); }

    void aViewThatLoadsLogsNoError()
    {
        QQmlEngine engine;
        std::unique_ptr<QQuickItem> view(ViewLoader::loadView(engine, u"PrivacyFooterBar"_s, standIn, {}));
        QVERIFY(view);
        QVERIFY(view->objectName() != u"standIn"_s);
        QVERIFY2(m_log.messages(SystemLog::Type::error).isEmpty(), qPrintable(m_log.text()));
    }

    void aViewThatFailsToLoadIsAnErrorAndTheStandInShows()
    {
        QQmlEngine engine;
        std::unique_ptr<QQuickItem> view(ViewLoader::loadView(engine, u"MenuBarViewThatIsNotThere"_s, standIn, {}));
        QVERIFY(view);
        QCOMPARE(view->objectName(), u"standIn"_s);
        const QStringList errors = m_log.messages(SystemLog::Type::error, u"appState"_s);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(u"MenuBarViewThatIsNotThere failed to load; showing a stand-in"_s),
            qPrintable(errors.first()));
        QVERIFY(m_log.messages(SystemLog::Type::debug).isEmpty());
    }

    void everyWindowsViewIsFoundByItsTypeName_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::newRow("the popover's view") << u"MenuBarView"_s;
        QTest::newRow("the settings window") << u"SettingsWindow"_s;
        QTest::newRow("the onboarding window") << u"OnboardingFrame"_s;
        QTest::newRow("the alert panel's banner") << u"BotAlertBanner"_s;
        QTest::newRow("the calendar access window's content") << u"CalendarPermissionHelper"_s;
        QTest::newRow("a singleton of the kit") << u"Metrics"_s;
    }

    void everyWindowsViewIsFoundByItsTypeName()
    {
        QFETCH(QString, typeName);
        const QUrl url = ViewLoader::typeUrl(typeName);
        QVERIFY2(url.path().endsWith(u'/' + typeName + u".qml"_s), qPrintable(url.toString()));
        QVERIFY2(QFile::exists(u':' + url.path()), qPrintable(url.toString()));
    }

    void aNameTheModuleDoesNotHaveIsNoView()
    {
        QVERIFY(ViewLoader::typeUrl(u"MenuBarViewThatIsNotThere"_s).isEmpty());
        QVERIFY(ViewLoader::typeUrl(QString()).isEmpty());
        QQmlEngine engine;
        QVERIFY(!ViewLoader::make<QQuickItem>(engine, u"MenuBarViewThatIsNotThere"_s, {}, u"Missing view"_s));
        const QStringList errors = m_log.messages(SystemLog::Type::error, u"appState"_s);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(u"Missing view could not be made: "_s), qPrintable(errors.first()));
    }

    void aViewOfAnotherKindThanTheWindowWantsIsAnError()
    {
        QQmlEngine engine;
        QVERIFY(!ViewLoader::make<QQuickWindow>(engine, u"PrivacyFooterBar"_s, {}, u"Footer window"_s));
        const QStringList errors = m_log.messages(SystemLog::Type::error, u"appState"_s);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(u"Footer window could not be made: "_s), qPrintable(errors.first()));
        QVERIFY2(errors.first().endsWith(u"PrivacyFooterBar is not a QQuickWindow"_s), qPrintable(errors.first()));
    }

    void aRequiredPropertyLeftUnsetIsAnErrorAndNoObject()
    {
        QQmlEngine engine;
        QVERIFY(!ViewLoader::make<QQuickItem>(
            engine, u"CalendarPermissionHelper"_s, { { u"notDeclared"_s, true } }, u"Calendar access window"_s));
        const QStringList errors = m_log.messages(SystemLog::Type::error, u"appState"_s);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(u"hasCalendarAccess"_s), qPrintable(errors.first()));
    }

    void aViewLoadedInTheBackgroundIsReadyLaterAndMakesItsObject()
    {
        QQmlEngine engine;
        const std::unique_ptr<QQmlComponent> banner
            = ViewLoader::component(engine, u"BotAlertBanner"_s, QQmlComponent::Asynchronous);
        QTRY_COMPARE(banner->status(), QQmlComponent::Ready);
        std::unique_ptr<QObject> made(ViewLoader::create(*banner,
            { { u"botName"_s, u"Minutes Bot"_s }, { u"platform"_s, u"a meeting"_s },
                { u"category"_s, u"AI note-taker"_s } },
            u"Alert banner"_s));
        QVERIFY(qobject_cast<QQuickItem*>(made.get()));
        QCOMPARE(made->property("botName").toString(), u"Minutes Bot"_s);
        QVERIFY2(m_log.messages(SystemLog::Type::error).isEmpty(), qPrintable(m_log.text()));
    }

private:
    FakeSystemLog m_log;
};

QTEST_MAIN(tst_ViewLoading)
#include "tst_ViewLoading.moc"

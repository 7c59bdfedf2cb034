#include "app/ViewLoader.h"
#include "fakes/FakeSystemLog.h"
#include "logging/VeyraLog.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

using namespace Qt::StringLiterals;

namespace {
const QByteArray standIn = QByteArrayLiteral("import QtQuick\nItem { objectName: \"standIn\" }\n");
}

// A window's view that does not load is a fault of the build: the stand-in is shown so the user can still quit, and
// the failure is an error in the log (and so in the journal), never a quiet debug line.
class tst_ViewLoading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { VeyraLog::setSystemLog(&m_log); }
    void cleanup() { VeyraLog::setSystemLog(nullptr); }

    void aViewThatLoadsLogsNoError()
    {
        QQmlEngine engine;
        std::unique_ptr<QQuickItem> view(loadView(engine, u"PrivacyFooterBar"_s, standIn, {}));
        QVERIFY(view);
        QVERIFY(view->objectName() != u"standIn"_s);
        QVERIFY2(m_log.messages(SystemLog::Type::error).isEmpty(), qPrintable(m_log.text()));
    }

    void aViewThatFailsToLoadIsAnErrorAndTheStandInShows()
    {
        QQmlEngine engine;
        std::unique_ptr<QQuickItem> view(loadView(engine, u"MenuBarViewThatIsNotThere"_s, standIn, {}));
        QVERIFY(view);
        QCOMPARE(view->objectName(), u"standIn"_s);
        const QStringList errors = m_log.messages(SystemLog::Type::error, u"appState"_s);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(u"MenuBarViewThatIsNotThere failed to load; showing a stand-in"_s),
            qPrintable(errors.first()));
        QVERIFY(m_log.messages(SystemLog::Type::debug).isEmpty());
    }

private:
    FakeSystemLog m_log;
};

QTEST_MAIN(tst_ViewLoading)
#include "tst_ViewLoading.moc"

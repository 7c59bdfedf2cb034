#include "app/SingleInstance.h"
#include "app/VeyraAppApp.h"
#include "linux/calendar/EdsCalendarStore.h"
#include "linux/desktop/DesktopSession.h"
#include "linux/system/JournalSystemLog.h"
#include "logging/VeyraLog.h"
#include "ui/ForceLightMode.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    EdsCalendarStore::leaveMailProvidersUnloaded();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (const QByteArray platform = DesktopSession::preferredQtPlatform(environment); !platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    VeyraAppApp::chooseRenderer();
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"Veyra"_s);
    QApplication::setOrganizationDomain(u"orvane.com"_s);
    QApplication::setDesktopFileName(u"com.orvane.VeyraApp"_s);
    QApplication::setQuitOnLastWindowClosed(false);

    // Before anything else: a second copy hands over and ends having written nothing, not even a log line.
    SingleInstance singleInstance;
    if (!singleInstance.claim())
        return 0;

    JournalSystemLog systemLog;
    VeyraLog::setSystemLog(&systemLog);
    VeyraLog::bootstrap();
    VeyraLog::appState().info(DesktopSession::describe(environment, QGuiApplication::platformName()));

    // Our windows are drawn light whatever the desktop's colour scheme: before the first window exists.
    ForceLightMode::apply();
    VeyraAppApp entry(singleInstance);
    entry.start();
    const int status = QApplication::exec();
    VeyraLog::setSystemLog(nullptr);
    return status;
}

// The popover's view over the application state on fakes, in a window titled "Veyra", for reading its
// accessibility tree from another process.
//
//   app_popover
//
// It shows a bot participant in a Zoom meeting, an invited calendar bot and a bot application.
#include "ui/PopoverViewStandIn.h"
#include "unit/PopoverRig.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication app(argc, argv);
    PopoverRig rig;
    rig.seeMeeting({ u"Fathom Notetaker"_s });
    rig.findCalendarBots(1);
    rig.findProcesses(1);
    PopoverViewStandIn popover(rig.state.get());
    if (!popover.ok()) {
        qWarning("%s", qPrintable(popover.error()));
        return 1;
    }
    return app.exec();
}

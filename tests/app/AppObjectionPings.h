#pragma once

// An objection filed from the running program's notification while another program pings its main thread: how the
// objection's rig test and its benchmark drive it.

#include "app/AppReadings.h"
#include "integration/support/VeyraAppRun.h"
#include "linux/desktop/StatusNotifierItem.h"
#include "support/MainThreadPinger.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

namespace AppObjectionPings {

// What a program printed on its standard output within 10 s.
inline QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Streams the process plays into the rig's null sink now.
inline int streamsIntoNullSink(qint64 pid)
{
    QString nullSink;
    for (const QString& line :
        run(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks") })
            .split(u'\n')) {
        const QStringList columns = line.split(u'\t');
        if (columns.size() > 1 && columns[1] == u"veyra_null")
            nullSink = columns[0];
    }
    int count = 0;
    QString sink;
    for (const QString& raw :
        run(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("sink-inputs") }).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"Sink: "))
            sink = line.mid(6);
        else if (line == QStringLiteral("application.process.id = \"%1\"").arg(pid) && sink == nullSink)
            ++count;
    }
    return count;
}

// Round trips (ms) of pings every 20 ms from another bus connection to the program's main thread.
struct Pings {
    std::vector<double> atRest; // the second before "Object Now"
    std::vector<double> objecting; // from "Object Now" until a second after the statement is heard
    int failures = 0;
};

// A second of pings at rest, then "Object Now" chosen on the notification, pinged on until a second after the
// statement is heard on the rig's null sink; nothing, with the reason in `failure`, when the program offers no tray
// item to ping or the statement is not heard within 5 s.
inline std::optional<Pings> objectUnderPings(VeyraAppRun& app, uint notification, QString& failure)
{
    const QString program = app.sessionBusName();
    if (program.isEmpty()) {
        failure = QStringLiteral("the program offers no tray item");
        return std::nullopt;
    }
    auto pinger = std::make_unique<MainThreadPinger>(program, QString::fromLatin1(StatusNotifierItem::itemPath),
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Status"), 20);
    Pings pings;
    QTest::qWait(1000);
    pings.atRest = pinger->take();
    AppReadings::chooseObjectNow(notification);
    if (!QTest::qWaitFor([&] { return streamsIntoNullSink(app.pid()) == 1; }, 5000)) {
        failure = QStringLiteral("the statement was not heard on the null sink");
        return std::nullopt;
    }
    QTest::qWait(1000);
    pings.objecting = pinger->take();
    pings.failures = pinger->failures();
    return pings;
}

} // namespace AppObjectionPings

#include "integration/support/DesktopWindows.h"

#include <QHash>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace DesktopWindows {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList visibleWindows(const QString& title)
{
    const QString out = run(u"xdotool"_s, { u"search"_s, u"--onlyvisible"_s, u"--name"_s, u'^' + title + u'$' });
    return out.isEmpty() ? QStringList() : out.split(u'\n');
}

QRect windowGeometry(const QString& window)
{
    const QString out = run(u"xdotool"_s, { u"getwindowgeometry"_s, u"--shell"_s, window });
    QHash<QString, int> values;
    for (const QString& line : out.split(u'\n')) {
        const auto parts = line.split(u'=');
        if (parts.size() == 2)
            values.insert(parts[0], parts[1].toInt());
    }
    return { values.value(u"X"_s), values.value(u"Y"_s), values.value(u"WIDTH"_s), values.value(u"HEIGHT"_s) };
}

} // namespace DesktopWindows

#include "integration/support/RigDesktop.h"

#include "integration/support/DesktopWindows.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>
#include <cstdlib>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QColor brand[] = { QColor(0xE6, 0x39, 0x46), QColor(0xF4, 0xA2, 0x61), QColor(0xE9, 0xC4, 0x6A) };

bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QByteArray runFor(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

QJsonObject findNode(const QJsonObject& node, const QString& title, bool floating)
{
    if (node.value(u"name"_s).toString() == title && (node.contains(u"pid"_s) || node.contains(u"window"_s))) {
        QJsonObject found = node;
        found.insert(u"floating"_s, floating);
        return found;
    }
    for (const auto& [key, isFloating] : { std::pair { u"nodes"_s, false }, std::pair { u"floating_nodes"_s, true } }) {
        for (const QJsonValue child : node.value(key).toArray()) {
            const QJsonObject found = findNode(child.toObject(), title, floating || isFloating);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

QJsonObject focusedNode(const QJsonObject& node)
{
    if (node.value(u"focused"_s).toBool())
        return node;
    for (const QString& key : { u"nodes"_s, u"floating_nodes"_s }) {
        for (const QJsonValue child : node.value(key).toArray()) {
            const QJsonObject found = focusedNode(child.toObject());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}
} // namespace

namespace RigDesktop {

QString session()
{
    return qEnvironmentVariable("VEYRA_RIG_SESSION", u"x11"_s);
}

namespace {
// This program again inside a new rig of the session and screen now in the environment.
int runAgainInRig(int argc, char** argv)
{
#ifdef VEYRA_SOURCE_DIR
    const QByteArray rig = QByteArrayLiteral(VEYRA_SOURCE_DIR) + "/scripts/rig";
    const QByteArray self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toLocal8Bit();
    std::vector<char*> arguments { const_cast<char*>(rig.constData()), const_cast<char*>(self.constData()) };
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    // The nested rig makes a session of its own; what the outer one exported would point it at the old one.
    unsetenv("VEYRA_RIG");
    // Its scratch folder goes beside the outer one, not inside: socket paths have a length limit.
    unsetenv("TMPDIR");
    execv(rig.constData(), arguments.data());
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
    return 1;
}
} // namespace

int runInside(const QString& wanted, int argc, char** argv, const QString& panel)
{
    if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s
        || (session() == wanted && qEnvironmentVariable("VEYRA_RIG_PANEL") == panel))
        return -1;
    setenv("VEYRA_RIG_SESSION", wanted.toLocal8Bit().constData(), 1);
    setenv("VEYRA_RIG_PANEL", panel.toLocal8Bit().constData(), 1);
    return runAgainInRig(argc, argv);
}

int runOnScreen(const QString& size, int argc, char** argv)
{
    if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s
        || (session() == u"x11"_s && qEnvironmentVariable("VEYRA_RIG_SCREEN", u"1280x800"_s) == size))
        return -1;
    setenv("VEYRA_RIG_SESSION", "x11", 1);
    unsetenv("VEYRA_RIG_PANEL");
    setenv("VEYRA_RIG_SCREEN", size.toLocal8Bit().constData(), 1);
    return runAgainInRig(argc, argv);
}

QImage screenshot()
{
    const QString current = session();
    QTemporaryFile file(QDir::tempPath() + u"/veyra-screen-XXXXXX.png"_s);
    if (current == u"sway"_s) {
        file.open();
        runFor(u"grim"_s, { file.fileName() });
        return QImage(file.fileName());
    }
    if (current == u"gnome"_s) {
        // The Shell writes the file as its own user, into its own folder; it answers only the screenshot tool's name.
        const QString path = qEnvironmentVariable("VEYRA_RIG_SCRATCH") + u"/compositor/screen.png"_s;
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"screenshot"_s);
        bus.interface()->registerService(u"org.gnome.Screenshot"_s);
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.gnome.Shell.Screenshot"_s,
            u"/org/gnome/Shell/Screenshot"_s, u"org.gnome.Shell.Screenshot"_s, u"Screenshot"_s);
        call.setArguments({ false, false, path });
        const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        bus.interface()->unregisterService(u"org.gnome.Screenshot"_s);
        QDBusConnection::disconnectFromBus(u"screenshot"_s);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qWarning("the Shell took no screenshot: %s", qPrintable(reply.errorMessage()));
            return {};
        }
        QImage image(path);
        QFile::remove(path);
        return image;
    }
    file.open();
    runFor(u"import"_s, { u"-window"_s, u"root"_s, file.fileName() });
    return QImage(file.fileName());
}

QRect trayIcon(const QImage& screen)
{
    // Trays sit at the right end of a top or bottom panel unless the rig lays its panels out otherwise, where the
    // whole of every panel is looked at, the columns along the screen's sides too.
    const bool anywhere = !qEnvironmentVariableIsEmpty("VEYRA_RIG_PANEL");
    const int rows = std::min(screen.height() / 2, 56);
    const int columns = anywhere ? std::min(screen.width() / 2, 56) : 0;
    const auto inPanels = [&](QRect within, const QColor* from, const QColor* to) {
        QRect found;
        for (int y = within.top(); y <= within.bottom(); ++y) {
            const bool row = y < rows || y >= screen.height() - rows;
            for (int x = within.left(); x <= within.right(); ++x) {
                if (!row && x >= columns && x < screen.width() - columns)
                    continue;
                const QColor pixel = screen.pixelColor(x, y);
                if (std::any_of(from, to, [&](QColor colour) { return near(pixel, colour); }))
                    found = found.united(QRect(x, y, 1, 1));
            }
        }
        return found;
    };
    // The icon's longest bar, the red one on top, and the bars under it: other things in the panel are yellow or
    // orange too (GNOME Shell's pill while a remote-desktop session runs).
    const QRect searched(
        anywhere ? 0 : screen.width() / 3, 0, anywhere ? screen.width() : screen.width() * 2 / 3, screen.height());
    const QRect red = inPanels(searched, std::begin(brand), std::begin(brand) + 1);
    if (red.isNull() || red.width() > 32 || red.height() > 32)
        return {};
    const QRect found = inPanels(QRect(red.left(), red.top(), red.width(), 32), std::begin(brand), std::end(brand));
    return found.width() > 32 || found.height() > 32 ? QRect() : found;
}

QRect usableArea()
{
    if (session() == u"sway"_s) {
        const QJsonArray workspaces
            = QJsonDocument::fromJson(runFor(u"swaymsg"_s, { u"-r"_s, u"-t"_s, u"get_workspaces"_s })).array();
        for (const QJsonValue each : workspaces) {
            const QJsonObject rect = each.toObject().value(u"rect"_s).toObject();
            if (each.toObject().value(u"focused"_s).toBool())
                return { rect.value(u"x"_s).toInt(), rect.value(u"y"_s).toInt(), rect.value(u"width"_s).toInt(),
                    rect.value(u"height"_s).toInt() };
        }
        return {};
    }
    // _NET_WORKAREA of the first desktop, where a window manager or panel publishes one.
    const QString out = QString::fromUtf8(runFor(u"xprop"_s, { u"-root"_s, u"_NET_WORKAREA"_s }));
    const qsizetype equals = out.indexOf(u'=');
    if (equals < 0)
        return { 0, 0, 1280, 800 };
    const QStringList values = out.mid(equals + 1).split(u',');
    if (values.size() < 4)
        return { 0, 0, 1280, 800 };
    return { values[0].trimmed().toInt(), values[1].trimmed().toInt(), values[2].trimmed().toInt(),
        values[3].trimmed().toInt() };
}

QJsonObject swayWindow(const QString& title)
{
    const QJsonObject tree
        = QJsonDocument::fromJson(runFor(u"swaymsg"_s, { u"-r"_s, u"-t"_s, u"get_tree"_s })).object();
    return findNode(tree, title, false);
}

QString focusedTitle()
{
    if (session() == u"sway"_s) {
        const QJsonObject tree
            = QJsonDocument::fromJson(runFor(u"swaymsg"_s, { u"-r"_s, u"-t"_s, u"get_tree"_s })).object();
        return focusedNode(tree).value(u"name"_s).toString();
    }
    // The window manager's active window where one runs; else the X input focus.
    QString window = DesktopWindows::run(u"xdotool"_s, { u"getactivewindow"_s });
    if (window.isEmpty() || window.contains(u' '))
        window = DesktopWindows::run(u"xdotool"_s, { u"getwindowfocus"_s });
    return DesktopWindows::run(u"xdotool"_s, { u"getwindowname"_s, window });
}

} // namespace RigDesktop

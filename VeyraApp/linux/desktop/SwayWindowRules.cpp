#include "linux/desktop/SwayWindowRules.h"

#include "logging/VeyraLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtEndian>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr QByteArrayView magic = "i3-ipc";
constexpr int replyTimeoutMs = 1000;
// How long a newly shown window may take to reach sway, and how often it is looked for meanwhile.
constexpr int mapTimeoutMs = 3000;
constexpr int mapPollMs = 30;
// How long a window must stay where it was put before it is left alone.
constexpr int settleMs = 1000;

// The window of this process with that title in sway's tree: where it is, in layout coordinates.
QRect findRect(const QJsonObject& node, qint64 pid, const QString& title)
{
    if (node.value(u"pid"_s).toInteger() == pid && node.value(u"name"_s).toString() == title) {
        const QJsonObject rect = node.value(u"rect"_s).toObject();
        return { rect.value(u"x"_s).toInt(), rect.value(u"y"_s).toInt(), rect.value(u"width"_s).toInt(),
            rect.value(u"height"_s).toInt() };
    }
    for (const QString& key : { u"nodes"_s, u"floating_nodes"_s }) {
        for (const QJsonValue child : node.value(key).toArray()) {
            const QRect found = findRect(child.toObject(), pid, title);
            if (found.isValid())
                return found;
        }
    }
    return {};
}

QString criteria(qint64 pid, const char* title)
{
    return u"[pid=%1 title=\"^%2$\"]"_s.arg(pid).arg(QString::fromLatin1(title));
}
} // namespace

std::unique_ptr<SwayWindowRules> SwayWindowRules::connect(QObject* parent)
{
    const QString path = qEnvironmentVariable("SWAYSOCK");
    if (path.isEmpty())
        return nullptr;
    auto* socket = new QLocalSocket();
    socket->connectToServer(path);
    if (!socket->waitForConnected(replyTimeoutMs)) {
        VeyraLog::appState().notice(u"sway's IPC socket does not answer; its windows stay as sway puts them"_s);
        delete socket;
        return nullptr;
    }
    return std::unique_ptr<SwayWindowRules>(new SwayWindowRules(socket, parent));
}

SwayWindowRules::SwayWindowRules(QLocalSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
}

SwayWindowRules::~SwayWindowRules() = default;

QJsonDocument SwayWindowRules::request(quint32 type, const QByteArray& payload)
{
    QByteArray message(magic.data(), magic.size());
    quint32 header[2] = { quint32(payload.size()), type };
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    m_socket->write(message);
    m_socket->flush();

    const qsizetype headerSize = magic.size() + qsizetype(sizeof header);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (reply.size() < headerSize
        || reply.size() < headerSize + qsizetype(qFromUnaligned<quint32>(reply.constData() + magic.size()))) {
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(int(replyTimeoutMs - timer.elapsed())))
            break;
        reply += m_socket->readAll();
        if (timer.elapsed() >= replyTimeoutMs)
            break;
    }
    if (reply.size() < headerSize || !reply.startsWith(QByteArray(magic.data(), magic.size()))) {
        VeyraLog::appState().notice(u"sway did not answer an IPC request"_s);
        return {};
    }
    const auto length = qsizetype(qFromUnaligned<quint32>(reply.constData() + magic.size()));
    return QJsonDocument::fromJson(reply.mid(headerSize, length));
}

bool SwayWindowRules::run(const QString& commands)
{
    const QJsonDocument reply = request(0, commands.toUtf8());
    const QJsonArray results = reply.array();
    if (results.isEmpty())
        return false;
    return std::all_of(results.begin(), results.end(),
        [](const QJsonValue& result) { return result.toObject().value(u"success"_s).toBool(); });
}

QRect SwayWindowRules::usableArea()
{
    const QJsonArray workspaces = request(1, {}).array();
    for (const auto& each : workspaces) {
        const QJsonObject workspace = each.toObject();
        if (!workspace.value(u"focused"_s).toBool())
            continue;
        const QJsonObject rect = workspace.value(u"rect"_s).toObject();
        return { rect.value(u"x"_s).toInt(), rect.value(u"y"_s).toInt(), rect.value(u"width"_s).toInt(),
            rect.value(u"height"_s).toInt() };
    }
    return {};
}

bool SwayWindowRules::install(int panelWidth)
{
    const qint64 pid = QCoreApplication::applicationPid();
    const QString panel = criteria(pid, panelTitle);
    const QString popover = criteria(pid, popoverTitle);
    // A rule's own commands are quoted: unquoted, the commas would end the rule and run the rest at once.
    QString panelRule = u"floating enable, border none, sticky enable"_s;
    const QRect area = usableArea();
    if (area.isValid())
        panelRule += u", move absolute position %1 %2"_s.arg(area.right() + 1 - panelWidth - 16).arg(area.top() + 8);
    // The popover goes wherever the icon was clicked, so sway first maps it where it maps every window (centred):
    // it stays transparent until it has been moved next to the icon.
    const QString commands
        = u"no_focus %1; for_window %1 \"%2\"; "
          u"for_window %3 \"floating enable, border none, sticky enable, opacity 0\""_s.arg(panel, panelRule, popover);
    const bool installed = run(commands);
    if (installed)
        VeyraLog::appState().info(u"sway: the popover and the alert panel float; the panel takes no focus"_s);
    else
        VeyraLog::appState().notice(u"sway refused the window rules; its windows stay as sway puts them"_s);
    return installed;
}

QRect SwayWindowRules::windowRect(const QString& title)
{
    return findRect(request(4, {}).object(), QCoreApplication::applicationPid(), title);
}

void SwayWindowRules::keepAt(QWindow& window, QPoint topLeft)
{
    const QString target = u"[pid=%1 title=\"^%2$\"] "_s.arg(QCoreApplication::applicationPid()).arg(window.title());
    // Moved and shown in one go (a window that the rules map transparent becomes visible where it belongs).
    const QString command = target + u"move absolute position %1 %2, opacity 1"_s.arg(topLeft.x()).arg(topLeft.y());
    const QString reveal = target + u"opacity 1"_s;
    // Each call replaces the last one's wish for this window.
    window.disconnect(this);
    // sway also centres the window again on configure requests of its own (a raise, a resize), which may come
    // after a move: the window is watched in sway's tree until it has stayed where it belongs for a while.
    const QPoint wanted = topLeft;
    const QString title = window.title();
    QPointer<QWindow> watched(&window);
    const auto moveSoon = [this, watched, command, reveal, wanted, title] {
        auto* timer = new QTimer(this);
        // Counted from the first look: the first opening of a window may keep the event loop busy a while.
        auto elapsed = std::make_shared<QElapsedTimer>();
        auto inPlaceSince = std::make_shared<qint64>(-1);
        auto revealed = std::make_shared<bool>(false);
        QObject::connect(timer, &QTimer::timeout, this,
            [this, timer, elapsed, watched, command, reveal, wanted, title, inPlaceSince, revealed] {
                if (!elapsed->isValid())
                    elapsed->start();
                const QRect now = watched && watched->isVisible() ? windowRect(title) : QRect();
                if (now.isValid() && now.topLeft() == wanted) {
                    if (*inPlaceSince < 0)
                        *inPlaceSince = elapsed->elapsed();
                    if (!*revealed)
                        *revealed = run(reveal);
                } else {
                    *inPlaceSince = -1;
                    if (now.isValid())
                        *revealed = run(command) || *revealed;
                }
                const bool settled = *inPlaceSince >= 0 && elapsed->elapsed() - *inPlaceSince > settleMs;
                const bool givingUp = elapsed->elapsed() > mapTimeoutMs;
                if (!settled && givingUp && watched && watched->isVisible()) {
                    VeyraLog::appState().notice(
                        u"sway did not keep the window \""_s + title + u"\" where it was put"_s);
                    // Seen where sway keeps it rather than not at all.
                    if (!*revealed)
                        run(reveal);
                }
                if (settled || !watched || !watched->isVisible() || givingUp) {
                    timer->stop();
                    timer->deleteLater();
                }
            });
        timer->start(mapPollMs);
    };
    QObject::connect(&window, &QWindow::widthChanged, this, moveSoon);
    QObject::connect(&window, &QWindow::heightChanged, this, moveSoon);
    moveSoon();
}

#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>

class QLocalSocket;
class QWindow;

// What sway needs to be told about the program's windows over its IPC socket: it tiles and centres every new
// window and gives it the focus, whatever the window asks for. The popover and the alert panel are made to
// float without a border on every workspace, the panel never takes the focus, and both go where they belong.
class SwayWindowRules : public QObject {
    Q_OBJECT

public:
    static constexpr const char* panelTitle = "Bot Detected";
    static constexpr const char* popoverTitle = "Veyra";

    // Null outside sway (no SWAYSOCK) or when its socket does not answer.
    static std::unique_ptr<SwayWindowRules> connect(QObject* parent = nullptr);
    ~SwayWindowRules() override;

    // The usable part of the focused output (without swaybar), in layout coordinates; null when unknown.
    QRect usableArea();
    // Installs the rules for this process's windows; `panelWidth` places the panel 16 from the right edge and
    // 8 below the top of the usable area.
    bool install(int panelWidth);
    // Keeps a shown window of this process at `topLeft` (layout coordinates): moved there once sway has it, and
    // again after each change of its size, which sway answers by centring it. The move also makes it opaque (the
    // popover's rule maps it transparent, so that it is never seen where sway first puts it).
    void keepAt(QWindow& window, QPoint topLeft);

    // Where sway holds this process's window of that title, null when it has none.
    QRect windowRect(const QString& title);

    // One IPC message and its reply (the message types of sway's IPC: 0 runs commands, 1 lists workspaces, 4 gives
    // the tree).
    QJsonDocument request(quint32 type, const QByteArray& payload);
    // Runs commands; true when every one of them succeeded.
    bool run(const QString& commands);

private:
    explicit SwayWindowRules(QLocalSocket* socket, QObject* parent);

    QLocalSocket* m_socket;
};

#pragma once

#include "integration/support/AccessibilityRig.h"

#include <QByteArray>
#include <QHash>
#include <QSslServer>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

class QTcpSocket;

// Serves one page over HTTPS on a loopback port under a real host name, and starts Chromium with that host
// mapped to the port and every other host unresolvable, so nothing leaves the machine.
class LoopbackPageServer {
public:
    LoopbackPageServer() = default;
    ~LoopbackPageServer();
    LoopbackPageServer(const LoopbackPageServer&) = delete;
    LoopbackPageServer& operator=(const LoopbackPageServer&) = delete;

    // A self-signed certificate for `host` made with `openssl`, and a server on 127.0.0.1 at a port the
    // system picks, answering GET of `target` (path and query, with its leading "/") with `page` and anything
    // else with 404. False (with a warning) when any step fails.
    bool start(const QString& host, const QString& target, const QByteArray& page);
    bool startWithFile(const QString& host, const QString& target, const QString& pagePath);
    // Answers GET of another target with the same page.
    void addTarget(const QString& target) { m_targets.append(target.toUtf8()); }
    // Queues a command for the page, which asks for them in order with GET "/command?after=N" (answered, once
    // there is one, with "N+1\n" and the command), and waits until the page asks for the next one: true then.
    bool sendCommand(const QString& command, int timeoutMs = 10000);

    quint16 port() const { return m_server.serverPort(); }
    int requestCount() const { return m_requests; }
    int pageRequestCount() const { return m_pageRequests; }
    QUrl url() const;
    // This Chromium honours certificate exceptions only by public-key hash.
    QStringList chromiumArguments() const;
    std::unique_ptr<AccessibilityRig::TestProgram> startChromium() const;

private:
    bool fail(const char* what);
    bool openssl(const QStringList& arguments, QByteArray* output = nullptr);
    void accept();
    void answer(QTcpSocket* socket);
    void answerCommandRequests();
    static void respond(QTcpSocket* socket, bool found, const QByteArray& contentType, const QByteArray& body);

    QTemporaryDir m_folder;
    QSslServer m_server;
    QString m_host;
    QString m_target;
    QByteArray m_page;
    QList<QByteArray> m_targets;
    QStringList m_commands;
    QHash<QTcpSocket*, qsizetype> m_commandRequests; // held until command "after + 1" is queued
    qsizetype m_commandsTaken = 0; // the highest "after" asked for
    QByteArray m_spkiHash;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_requests = 0;
    int m_pageRequests = 0;
};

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

    quint16 port() const { return m_server.serverPort(); }
    int requestCount() const { return m_requests; }
    QUrl url() const;
    // This Chromium honours certificate exceptions only by public-key hash.
    QStringList chromiumArguments() const;
    std::unique_ptr<AccessibilityRig::TestProgram> startChromium() const;

private:
    bool fail(const char* what);
    bool openssl(const QStringList& arguments, QByteArray* output = nullptr);
    void accept();
    void answer(QTcpSocket* socket);

    QTemporaryDir m_folder;
    QSslServer m_server;
    QString m_host;
    QString m_target;
    QByteArray m_page;
    QByteArray m_spkiHash;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_requests = 0;
};

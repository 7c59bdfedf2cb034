#pragma once

// Serves the fixture meeting page over HTTPS on a loopback port, as the Google Meet host would, and starts
// Chromium on it with the host mapped to that port. Used by the end-to-end test and the scan benchmark.

#include "integration/support/AccessibilityRig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtDebug>
#include <memory>

class MeetPageServer {
public:
    static constexpr QStringView meetingPath = u"/abc-defg-hij";

    MeetPageServer() = default;
    // Open connections go first and quietly: their handlers use the members below.
    ~MeetPageServer()
    {
        m_server.close();
        for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
            socket->disconnect();
            socket->abort();
            delete socket;
        }
    }
    MeetPageServer(const MeetPageServer&) = delete;
    MeetPageServer& operator=(const MeetPageServer&) = delete;

    // A self-signed certificate for the host made with `openssl`, and a server on 127.0.0.1 at a port the
    // system picks, answering GET of the meeting path with the page and anything else with 404.
    // False (with a warning) when any step fails.
    bool start(const QString& pagePath)
    {
        using namespace Qt::StringLiterals;
        QFile page(pagePath);
        if (!page.open(QIODevice::ReadOnly))
            return fail("fixture page missing");
        m_page = page.readAll();
        if (!m_folder.isValid())
            return fail("no scratch folder");
        if (!openssl({ u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                u"-nodes"_s, u"-keyout"_s, u"key.pem"_s, u"-out"_s, u"cert.pem"_s, u"-days"_s, u"1"_s, u"-subj"_s,
                u"/CN=meet.google.com"_s, u"-addext"_s, u"subjectAltName=DNS:meet.google.com"_s }))
            return fail("openssl req failed");
        QByteArray publicKey;
        if (!openssl({ u"pkey"_s, u"-in"_s, u"key.pem"_s, u"-pubout"_s, u"-outform"_s, u"der"_s }, &publicKey))
            return fail("openssl pkey failed");
        m_spkiHash = QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toBase64();

        const QDir folder(m_folder.path());
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(folder.filePath(u"cert.pem"_s));
        QFile keyFile(folder.filePath(u"key.pem"_s));
        if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
            return fail("certificate unreadable");
        const QSslKey key(&keyFile, QSsl::Ec);
        if (key.isNull())
            return fail("key unreadable");
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificates.first());
        configuration.setPrivateKey(key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] { accept(); });
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return fail("cannot listen on loopback");
        return true;
    }

    quint16 port() const { return m_server.serverPort(); }
    int requestCount() const { return m_requests; }
    QUrl meetingUrl() const
    {
        using namespace Qt::StringLiterals;
        return QUrl(u"https://meet.google.com"_s + meetingPath.toString());
    }
    // The host goes to the loopback server and every other host fails to resolve, so nothing leaves the
    // machine. This Chromium honours certificate exceptions only by public-key hash.
    QStringList chromiumArguments() const
    {
        using namespace Qt::StringLiterals;
        return { u"--host-resolver-rules=MAP meet.google.com 127.0.0.1:%1, MAP * ~NOTFOUND"_s.arg(port()),
            u"--ignore-certificate-errors"_s,
            u"--ignore-certificate-errors-spki-list="_s + QString::fromLatin1(m_spkiHash), u"--disable-quic"_s };
    }
    std::unique_ptr<AccessibilityRig::TestProgram> startChromium() const
    {
        return AccessibilityRig::startChromium(meetingUrl(), chromiumArguments());
    }

private:
    bool fail(const char* what)
    {
        qWarning() << "MeetPageServer:" << what;
        return false;
    }

    bool openssl(const QStringList& arguments, QByteArray* output = nullptr)
    {
        using namespace Qt::StringLiterals;
        QProcess process;
        process.setWorkingDirectory(m_folder.path());
        process.start(u"openssl"_s, arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return false;
        if (output)
            *output = process.readAllStandardOutput();
        return true;
    }

    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_pending.remove(socket);
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            // The request may have come in with the handshake, before readyRead was connected.
            if (socket->bytesAvailable() > 0)
                answer(socket);
        }
    }

    // One request per connection: the answer closes it.
    void answer(QTcpSocket* socket)
    {
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        if (request.size() > 64 * 1024) {
            socket->abort();
            m_pending.remove(socket);
            return;
        }
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        ++m_requests;
        const bool found
            = requestLine.size() == 3 && requestLine[0] == "GET" && requestLine[1] == meetingPath.toString().toLatin1();
        const QByteArray body = found ? m_page : QByteArray("not found\n");
        QByteArray response = found ? "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                    : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
        response += "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTemporaryDir m_folder;
    QSslServer m_server;
    QByteArray m_page;
    QByteArray m_spkiHash;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_requests = 0;
};

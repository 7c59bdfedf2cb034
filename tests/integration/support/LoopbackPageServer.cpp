#include "integration/support/LoopbackPageServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTest>
#include <QtDebug>

using namespace Qt::StringLiterals;

// Open connections go first and quietly: their handlers use the members.
LoopbackPageServer::~LoopbackPageServer()
{
    m_server.close();
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
        socket->disconnect();
        socket->abort();
        delete socket;
    }
}

bool LoopbackPageServer::startWithFile(const QString& host, const QString& target, const QString& pagePath)
{
    QFile page(pagePath);
    if (!page.open(QIODevice::ReadOnly))
        return fail("fixture page missing");
    return start(host, target, page.readAll());
}

bool LoopbackPageServer::start(const QString& host, const QString& target, const QByteArray& page)
{
    m_host = host;
    m_target = target;
    m_targets = { target.toUtf8() };
    m_page = page;
    if (!m_folder.isValid())
        return fail("no scratch folder");
    if (!openssl({ u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
            u"-nodes"_s, u"-keyout"_s, u"key.pem"_s, u"-out"_s, u"cert.pem"_s, u"-days"_s, u"1"_s, u"-subj"_s,
            u"/CN="_s + host, u"-addext"_s, u"subjectAltName=DNS:"_s + host }))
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

QUrl LoopbackPageServer::url() const
{
    return QUrl(u"https://"_s + m_host + m_target);
}

QStringList LoopbackPageServer::chromiumArguments() const
{
    return { u"--host-resolver-rules=MAP %1 127.0.0.1:%2, MAP * ~NOTFOUND"_s.arg(m_host).arg(port()),
        u"--ignore-certificate-errors"_s, u"--ignore-certificate-errors-spki-list="_s + QString::fromLatin1(m_spkiHash),
        u"--disable-quic"_s };
}

std::unique_ptr<AccessibilityRig::TestProgram> LoopbackPageServer::startChromium() const
{
    return AccessibilityRig::startChromium(url(), chromiumArguments());
}

bool LoopbackPageServer::fail(const char* what)
{
    qWarning() << "LoopbackPageServer:" << what;
    return false;
}

bool LoopbackPageServer::openssl(const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.start(u"openssl"_s, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

void LoopbackPageServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            m_pending.remove(socket);
            m_commandRequests.remove(socket);
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        // The request may have come in with the handshake, before readyRead was connected.
        if (socket->bytesAvailable() > 0)
            answer(socket);
    }
}

// One request per connection: the answer closes it.
void LoopbackPageServer::answer(QTcpSocket* socket)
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
    const bool isGet = requestLine.size() == 3 && requestLine[0] == "GET";
    if (isGet && requestLine[1].startsWith("/command?after=")) {
        bool isNumber = false;
        const qsizetype after = requestLine[1].mid(qstrlen("/command?after=")).toLongLong(&isNumber);
        if (!isNumber || after < 0) {
            respond(socket, false, "text/plain", "not found\n");
            return;
        }
        m_commandsTaken = qMax(m_commandsTaken, after);
        m_commandRequests.insert(socket, after);
        answerCommandRequests();
        return;
    }
    const bool found = isGet && m_targets.contains(requestLine[1]);
    if (found)
        ++m_pageRequests;
    respond(socket, found, "text/html; charset=utf-8", found ? m_page : QByteArray("not found\n"));
}

void LoopbackPageServer::answerCommandRequests()
{
    for (auto it = m_commandRequests.begin(); it != m_commandRequests.end();) {
        if (it.value() >= m_commands.size()) {
            ++it;
            continue;
        }
        const qsizetype sequence = it.value() + 1;
        respond(it.key(), true, "text/plain; charset=utf-8",
            QByteArray::number(sequence) + '\n' + m_commands.at(sequence - 1).toUtf8());
        it = m_commandRequests.erase(it);
    }
}

bool LoopbackPageServer::sendCommand(const QString& command, int timeoutMs)
{
    m_commands.append(command);
    answerCommandRequests();
    const qsizetype sequence = m_commands.size();
    if (QTest::qWaitFor([&] { return m_commandsTaken >= sequence; }, timeoutMs))
        return true;
    qWarning() << "LoopbackPageServer: the page did not apply" << command;
    return false;
}

void LoopbackPageServer::respond(QTcpSocket* socket, bool found, const QByteArray& contentType, const QByteArray& body)
{
    QByteArray response = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    response += "Content-Type: " + contentType + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
    socket->write(response);
    socket->disconnectFromHost();
}

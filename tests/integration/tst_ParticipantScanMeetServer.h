#pragma once

// Serves the fixture meeting page over HTTPS on a loopback port, as the Google Meet host would, and starts
// Chromium on it with the host mapped to that port. Used by the end-to-end test and the scan benchmark.

#include "integration/support/AccessibilityRig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtDebug>
#include <memory>

class MeetPageServer {
public:
    static constexpr QStringView meetingPath = u"abc-defg-hij";

    MeetPageServer() = default;
    ~MeetPageServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    MeetPageServer(const MeetPageServer&) = delete;
    MeetPageServer& operator=(const MeetPageServer&) = delete;

    // A self-signed certificate for the host, the page as a complete HTTP response, and `openssl s_server`
    // listening on 127.0.0.1 at a port the system picks. False (with a warning) when any step fails.
    bool start(const QString& pagePath)
    {
        using namespace Qt::StringLiterals;
        if (!m_folder.isValid())
            return fail("no scratch folder");
        QProcess request;
        request.setWorkingDirectory(m_folder.path());
        request.start(u"openssl"_s,
            { u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                u"-nodes"_s, u"-keyout"_s, u"key.pem"_s, u"-out"_s, u"cert.pem"_s, u"-days"_s, u"1"_s, u"-subj"_s,
                u"/CN=meet.google.com"_s, u"-addext"_s, u"subjectAltName=DNS:meet.google.com"_s });
        if (!request.waitForFinished(30000) || request.exitStatus() != QProcess::NormalExit || request.exitCode() != 0)
            return fail("openssl req failed");

        QFile page(pagePath);
        if (!page.open(QIODevice::ReadOnly))
            return fail("fixture page missing");
        QFile response(QDir(m_folder.path()).filePath(meetingPath.toString()));
        if (!response.open(QIODevice::WriteOnly))
            return fail("cannot write the response");
        response.write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n\r\n");
        response.write(page.readAll());
        response.close();

        m_server.setWorkingDirectory(m_folder.path());
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(u"openssl"_s,
            { u"s_server"_s, u"-accept"_s, u"127.0.0.1:0"_s, u"-cert"_s, u"cert.pem"_s, u"-key"_s, u"key.pem"_s,
                u"-HTTP"_s });
        if (!m_server.waitForStarted(10000))
            return fail("openssl s_server did not start");
        static const QRegularExpression accept(u"ACCEPT 127\\.0\\.0\\.1:(\\d+)"_s);
        QByteArray output;
        while (m_port == 0) {
            if (!m_server.waitForReadyRead(10000))
                return fail("openssl s_server named no port");
            output += m_server.readAll();
            if (const auto match = accept.match(QString::fromLatin1(output)); match.hasMatch())
                m_port = match.captured(1).toInt();
        }
        return true;
    }

    int port() const { return m_port; }
    QUrl meetingUrl() const
    {
        using namespace Qt::StringLiterals;
        return QUrl(u"https://meet.google.com/"_s + meetingPath);
    }
    // The host goes to the loopback server; every other host fails to resolve, so nothing leaves the machine.
    QStringList chromiumArguments() const
    {
        using namespace Qt::StringLiterals;
        return { u"--host-resolver-rules=MAP meet.google.com 127.0.0.1:%1, MAP * ~NOTFOUND"_s.arg(m_port),
            u"--ignore-certificate-errors"_s, u"--disable-quic"_s };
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

    QTemporaryDir m_folder;
    QProcess m_server;
    int m_port = 0;
};

#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

// Reads one D-Bus property of an object on a program's main thread at a steady interval, from a thread with a
// connection of its own, and keeps each round trip: how long that main thread is held, as another program sees it.
class MainThreadPinger {
public:
    MainThreadPinger(QString service, QString path, QString interface, QString property, int intervalMs)
        : m_service(std::move(service))
        , m_path(std::move(path))
        , m_interface(std::move(interface))
        , m_property(std::move(property))
        , m_intervalMs(intervalMs)
    {
        m_thread = QThread::create([this] { run(); });
        m_thread->start();
    }
    ~MainThreadPinger()
    {
        m_stop = true;
        // The ping under way may be one to this thread's own object: it is answered while the pinger ends.
        while (!m_thread->wait(10))
            QCoreApplication::processEvents();
        delete m_thread;
    }
    MainThreadPinger(const MainThreadPinger&) = delete;
    MainThreadPinger& operator=(const MainThreadPinger&) = delete;

    // Round trips (ms) since the last call.
    std::vector<double> take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_samples, {});
    }
    int failures() const { return m_failures; }

private:
    void run()
    {
        const QString connection = QStringLiteral("veyra-bench-ping-") + QString::number(quintptr(this), 16);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        QElapsedTimer next;
        next.start();
        qint64 due = 0;
        while (!m_stop) {
            auto message = QDBusMessage::createMethodCall(
                m_service, m_path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            message << m_interface << m_property;
            QElapsedTimer timer;
            timer.start();
            const QDBusMessage reply = bus.call(message, QDBus::Block, 10000);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (reply.type() != QDBusMessage::ReplyMessage && m_failures++ == 0)
                std::fprintf(stderr, "ping failed: %s\n", qPrintable(reply.errorMessage()));
            {
                const std::lock_guard lock(m_mutex);
                m_samples.push_back(ms);
            }
            due += m_intervalMs;
            const qint64 wait = due - next.elapsed();
            if (wait > 0)
                QThread::msleep(quint64(wait));
            else
                due = next.elapsed();
        }
        QDBusConnection::disconnectFromBus(connection);
    }

    QString m_service;
    QString m_path;
    QString m_interface;
    QString m_property;
    int m_intervalMs;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_failures = 0;
    std::mutex m_mutex;
    std::vector<double> m_samples;
};

// The value at `fraction` (0 to 1) of the sorted values; 0 for none.
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::size_t(fraction * double(values.size() - 1) + 0.5));
}

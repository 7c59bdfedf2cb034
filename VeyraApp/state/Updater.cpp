#include "state/Updater.h"

#include "logging/VeyraLog.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdateSource.h"
#include "platform/UserDefaults.h"

#include <QPointer>

using namespace Qt::StringLiterals;

Updater::Updater(UpdateSource& source, UserDefaults& defaults, NotificationCenter& notifications,
    std::chrono::milliseconds automaticInterval, std::chrono::milliseconds firstCheckDelay, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_defaults(defaults)
    , m_notifications(notifications)
    , m_automaticInterval(automaticInterval)
    , m_automaticallyChecks(defaults.boolForKey(automaticChecksKey))
{
    m_automaticTimer.setInterval(firstCheckDelay);
    connect(&m_automaticTimer, &QTimer::timeout, this, &Updater::runAutomaticCheck);
    updateTimer();
}

void Updater::setAutomaticallyChecksForUpdates(bool value)
{
    m_automaticallyChecks = value;
    m_defaults.setBool(automaticChecksKey, value);
    m_defaults.synchronize();
    updateTimer();
    Q_EMIT automaticallyChecksForUpdatesChanged(value);
}

void Updater::updateTimer()
{
    if (m_automaticallyChecks)
        m_automaticTimer.start();
    else
        m_automaticTimer.stop();
}

QString Updater::availableMessage(const QString& version)
{
    return u"Veyra "_s + version + u" is available: update it with your software updater"_s;
}

QString Updater::upToDateMessage()
{
    return u"Veyra is up to date"_s;
}

QString Updater::unavailableMessage()
{
    return u"Updates come from your package manager"_s;
}

void Updater::checkForUpdates()
{
    if (m_isChecking)
        return;
    m_isChecking = true;
    Q_EMIT isCheckingChanged(true);
    m_source.checkForUpdate([self = QPointer(this)](UpdateSource::Answer answer) {
        if (!self)
            return;
        self->m_isChecking = false;
        Q_EMIT self->isCheckingChanged(false);
        switch (answer.kind) {
        case UpdateSource::Answer::Kind::updateAvailable:
            Q_EMIT self->checkFinished(availableMessage(answer.version));
            break;
        case UpdateSource::Answer::Kind::upToDate:
            Q_EMIT self->checkFinished(upToDateMessage());
            break;
        case UpdateSource::Answer::Kind::unavailable:
            Q_EMIT self->checkFinished(unavailableMessage());
            break;
        }
    });
}

void Updater::runAutomaticCheck()
{
    m_automaticTimer.setInterval(m_automaticInterval);
    m_source.checkForUpdate([self = QPointer(this)](UpdateSource::Answer answer) {
        if (!self || answer.kind != UpdateSource::Answer::Kind::updateAvailable)
            return;
        VeyraLog::appState().info(u"Update available: "_s + answer.version);
        NotificationRequest request;
        request.identifier = u"update-available"_s;
        request.title = u"Veyra "_s + answer.version + u" is available"_s;
        request.body = u"Update it with your software updater."_s;
        request.playsSound = false;
        self->m_notifications.add(request);
    });
}

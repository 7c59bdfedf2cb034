#include "state/AppState.h"

#include "logging/VeyraLog.h"
#include "model/Publish.h"
#include "model/RawValue.h"
#include "monitors/ProcessMonitor.h"
#include "monitors/calendar/CalendarMonitor.h"
#include "monitors/participant/MeetingParticipantMonitor.h"
#include "platform/AccessibilityApi.h"
#include "platform/CalendarStore.h"
#include "platform/Clock.h"
#include "platform/LoginItemService.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "state/AlertPanelOpener.h"
#include "state/CalendarWindowOpener.h"
#include "state/NotificationManager.h"
#include "state/Subscription.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
namespace Key {
const QString detectionLog = u"detectionLog"_s;
const QString objectionLog = u"objectionLog"_s;
const QString allowedBotIds = u"allowedBotIds"_s;
} // namespace Key

const QStringList legacyKeys { u"collectedEmails"_s, u"userEmail"_s, u"onboardingStep"_s };

// Platform text of a finding on this computer, shown after "Bot Detected in ".
const QString localPlatformText = u"Linux"_s;
const QString calendarPlatformText = u"Calendar"_s;
const QString recordingCategoryText = u"Recording"_s;
const QString meetingOnPrefix = u"Meeting on "_s;

// A setting as the store holds it (see AppSettings.h): a Boolean of that type only, else the default; a number
// read as a number, with zero (also absent or unreadable) for the default.
bool storedSetting(const UserDefaults& defaults, const QString& key, bool initial, AppSettings::Kept kept)
{
    if (kept == AppSettings::Kept::LoginItem)
        return defaults.boolForKey(key);
    const QVariant value = defaults.object(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : initial;
}
qint64 storedSetting(const UserDefaults& defaults, const QString& key, qint64 initial, AppSettings::Kept)
{
    const qint64 value = defaults.integerForKey(key);
    return value == 0 ? initial : value;
}
double storedSetting(const UserDefaults& defaults, const QString& key, double initial, AppSettings::Kept)
{
    const double value = defaults.doubleForKey(key);
    return value == 0.0 ? initial : value;
}
// The login item keeps its own setting: it is applied on save, not written.
template <typename T> void storeSetting(UserDefaults& defaults, const QString& key, T value, AppSettings::Kept kept)
{
    if (kept == AppSettings::Kept::Stored)
        defaults.setObject(key, QVariant::fromValue(value));
}

bool isFullAccess(CalendarAuthorizationStatus status)
{
    return status == CalendarAuthorizationStatus::fullAccess;
}

QString onOff(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

template <typename T, typename Key> QList<T> withoutAllowed(const QList<T>& list, const QSet<QString>& allowed, Key key)
{
    if (allowed.isEmpty())
        return list;
    QList<T> kept;
    kept.reserve(list.size());
    for (const T& element : list) {
        if (!allowed.contains(std::invoke(key, element)))
            kept.append(element);
    }
    return kept;
}
} // namespace

AppState::AppState(const AppServices& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_settings(new AppSettings(this))
    , m_processMonitor(
          std::make_unique<ProcessMonitor>(services.runningApplications, services.processTable, services.clock))
    , m_calendarMonitor(std::make_unique<CalendarMonitor>(services.calendarStore, services.defaults, services.clock))
    , m_participantMonitor(std::make_unique<MeetingParticipantMonitor>(
          services.accessibility, services.runningApplications, services.workspace, services.clock))
    , m_notificationManager(std::make_unique<NotificationManager>(services.notifications, services.clock))
{
    loadSettings();
    // A setting saves itself when assigned: a switch, a toggle or the onboarding's end.
    connect(m_settings, &AppSettings::assigned, this, &AppState::saveSettings);
    removeLegacyKeys();
    wireProcessMonitor();
    wireCalendarMonitor();
    wireParticipantMonitor();
    wireSpeech();
    m_notificationManager->onObjectAction = [self = QPointer(this)](const QString& identifier) {
        if (self)
            self->handleObjectAction(identifier);
    };
    startupChecks();
}

AppState::~AppState() = default;

// --- Published properties ---

VEYRA_PUBLISH(AppState, bool, isMonitoring, IsMonitoring)
VEYRA_PUBLISH(AppState, QList<DetectedBot>, detectedBots, DetectedBots)
VEYRA_PUBLISH(AppState, QList<CalendarBotDetection>, calendarDetections, CalendarDetections)
VEYRA_PUBLISH(AppState, bool, isCalendarMonitoring, IsCalendarMonitoring)
VEYRA_PUBLISH(AppState, bool, hasCalendarAccess, HasCalendarAccess)
VEYRA_PUBLISH(AppState, QList<ParticipantBotDetection>, participantBotDetections, ParticipantBotDetections)
VEYRA_PUBLISH(AppState, QList<RecordingIndicatorDetection>, recordingIndicators, RecordingIndicators)
VEYRA_PUBLISH(AppState, bool, isParticipantMonitoring, IsParticipantMonitoring)
VEYRA_PUBLISH(AppState, bool, hasAccessibilityPermission, HasAccessibilityPermission)
VEYRA_PUBLISH(AppState, ObjectionTemplate, selectedTemplate, SelectedTemplate)
VEYRA_PUBLISH(AppState, bool, showingObjectionToast, ShowingObjectionToast)
VEYRA_PUBLISH(AppState, QList<DetectionEvent>, detectionLog, DetectionLog)
VEYRA_PUBLISH(AppState, QList<ObjectionRecord>, objectionLog, ObjectionLog)
VEYRA_PUBLISH(AppState, bool, showingLogSheet, ShowingLogSheet)
VEYRA_PUBLISH(AppState, bool, hasActiveThreats, HasActiveThreats)
VEYRA_PUBLISH(AppState, const QStringList&, calendarAccountNames, CalendarAccountNames)
VEYRA_PUBLISH(AppState, bool, hasGoogleCalendar, HasGoogleCalendar)
VEYRA_PUBLISH(AppState, bool, hasExchangeCalendar, HasExchangeCalendar)
VEYRA_PUBLISH(AppState, bool, needsCalendarAccountSetup, NeedsCalendarAccountSetup)

void AppState::setActiveMeetingPlatform(const std::optional<QString>& value)
{
    m_activeMeetingPlatform = value;
    Q_EMIT activeMeetingPlatformChanged(activeMeetingPlatformText());
}

void AppState::setLastProcessScanDate(const std::optional<TimePoint>& value)
{
    m_lastProcessScanDate = value;
    Q_EMIT lastProcessScanDateChanged(lastProcessScanDateTime());
}

QDateTime AppState::lastProcessScanDateTime() const
{
    return m_lastProcessScanDate ? m_lastProcessScanDate->toDateTime() : QDateTime();
}

int AppState::totalDetectionCount() const
{
    return int(m_detectedBots.size() + m_calendarDetections.size() + m_participantBotDetections.size()
        + m_recordingIndicators.size());
}

// --- Settings and logs ---

void AppState::loadSettings()
{
    UserDefaults& defaults = m_services.defaults;
    AppSettings& settings = *m_settings;

    // The settings are assigned before the state saves on each assignment (the constructor connects it after).
#define VEYRA_LOAD_SETTING(Type, name, Name, initial, kept)                                                            \
    settings.set##Name(storedSetting(defaults, QStringLiteral(#name), Type(initial), AppSettings::Kept::kept));
    VEYRA_SETTINGS(VEYRA_LOAD_SETTING)
#undef VEYRA_LOAD_SETTING

    switch (m_services.loginItems.status()) {
    case LoginItemService::Status::enabled:
        settings.setLaunchAtLogin(true);
        break;
    case LoginItemService::Status::notRegistered:
        if (settings.launchAtLogin())
            applyLaunchAtLogin();
        break;
    case LoginItemService::Status::requiresApproval:
    case LoginItemService::Status::notFound:
        break;
    }

    // A stored log that does not decode, or that the store cannot even read as data, stays in the store until the
    // log is first stored again, and is then kept aside so that nothing the user had is lost.
    const QVariant storedDetectionLog = defaults.object(Key::detectionLog);
    if (storedDetectionLog.isValid()) {
        std::optional<QList<DetectionEvent>> events;
        if (storedDetectionLog.typeId() == QMetaType::QByteArray)
            events = DetectionEvent::decode(storedDetectionLog.toByteArray());
        if (events) {
            if (events->size() > detectionLogLimit)
                events->remove(0, events->size() - detectionLogLimit);
            setDetectionLog(std::move(*events));
        } else {
            m_damagedDetectionLog = true;
        }
    } else {
        m_damagedDetectionLog = defaults.hasObject(Key::detectionLog);
    }

    const QVariant storedObjectionLog = defaults.object(Key::objectionLog);
    if (storedObjectionLog.isValid()) {
        std::optional<QList<ObjectionRecord>> records;
        if (storedObjectionLog.typeId() == QMetaType::QByteArray)
            records = ObjectionRecord::decode(storedObjectionLog.toByteArray());
        if (records) {
            if (records->size() > objectionLogLimit)
                records->resize(objectionLogLimit);
            setObjectionLog(std::move(*records));
        } else {
            m_damagedObjectionLog = true;
        }
    } else {
        m_damagedObjectionLog = defaults.hasObject(Key::objectionLog);
    }

    if (const std::optional<QStringList> allowed = defaults.stringArrayForKey(Key::allowedBotIds))
        settings.setAllowedBotIds(QSet<QString>(allowed->cbegin(), allowed->cend()));
}

void AppState::saveSettings()
{
    UserDefaults& defaults = m_services.defaults;
    const AppSettings& settings = *m_settings;
#define VEYRA_SAVE_SETTING(Type, name, Name, initial, kept)                                                            \
    storeSetting(defaults, QStringLiteral(#name), settings.name(), AppSettings::Kept::kept);
    VEYRA_SETTINGS(VEYRA_SAVE_SETTING)
#undef VEYRA_SAVE_SETTING
    applyLaunchAtLogin();
    defaults.synchronize();
}

void AppState::applyLaunchAtLogin()
{
    QString error;
    const bool done = m_settings->launchAtLogin() ? m_services.loginItems.registerApplication(error)
                                                  : m_services.loginItems.unregisterApplication(error);
    // A lasting failure (a folder that cannot be written) is said once, not on every save.
    if (done)
        m_loginItemFailure.over();
    else if (m_loginItemFailure.holds(error))
        VeyraLog::appState().error(u"SMAppService error: "_s + error);
}

void AppState::keepDamagedLogAside(const QString& key, bool& damaged)
{
    if (!damaged)
        return;
    damaged = false;
    if (!m_services.defaults.hasObject(key))
        return;
    const QString stamped
        = key + u".damaged-"_s + m_services.clock.now().toDateTime().toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    QString asideKey = stamped;
    for (int copy = 2; m_services.defaults.hasObject(asideKey); ++copy)
        asideKey = stamped + u'-' + QString::number(copy);
    m_services.defaults.moveObject(key, asideKey);
    VeyraLog::appState().error(u"The stored "_s + key + u" could not be read; it was kept under the key \""_s + asideKey
        + u"\" of the settings store before a new one was stored"_s);
}

void AppState::saveDetectionLog()
{
    keepDamagedLogAside(Key::detectionLog, m_damagedDetectionLog);
    m_services.defaults.setData(Key::detectionLog, DetectionEvent::encode(m_detectionLog));
}

void AppState::saveObjectionLog()
{
    keepDamagedLogAside(Key::objectionLog, m_damagedObjectionLog);
    m_services.defaults.setData(Key::objectionLog, ObjectionRecord::encode(m_objectionLog));
}

void AppState::removeLegacyKeys()
{
    for (const QString& key : legacyKeys)
        m_services.defaults.removeObject(key);
}

// --- Wiring ---

bool AppState::isAllowed(const QString& key) const
{
    return m_settings->allowedBotIds().contains(key);
}

void AppState::updateThreats()
{
    setHasActiveThreats(totalDetectionCount() > 0);
}

void AppState::wireProcessMonitor()
{
    ProcessMonitor* monitor = m_processMonitor.get();
    subscribe(monitor, &ProcessMonitor::detectedBotsChanged, &ProcessMonitor::detectedBots, this,
        [this](const QList<DetectedBot>& bots) {
            setDetectedBots(withoutAllowed(bots, m_settings->allowedBotIds(), &DetectedBot::signatureId));
            updateThreats();
        });
    subscribe(monitor, &ProcessMonitor::lastScanDateChanged, &ProcessMonitor::lastScanDate, this,
        [this](const std::optional<TimePoint>& date) { setLastProcessScanDate(date); });

    monitor->onBotDetected = [this](const DetectedBot& bot) {
        QMetaObject::invokeMethod(
            this, [this, bot] { handleProcessBot(bot); }, Qt::QueuedConnection);
    };
    monitor->onBotDisappeared = [this](const DetectedBot& bot) {
        QMetaObject::invokeMethod(
            this,
            [this, bot] {
                // The user allowed this bot, so its arrival was never announced: neither is its departure.
                if (m_settings->showNotifications() && !isAllowed(bot.signatureId))
                    m_notificationManager->notifyBotGone(bot);
            },
            Qt::QueuedConnection);
    };
}

void AppState::wireCalendarMonitor()
{
    CalendarMonitor* monitor = m_calendarMonitor.get();
    subscribe(monitor, &CalendarMonitor::calendarDetectionsChanged, &CalendarMonitor::calendarDetections, this,
        [this](const QList<CalendarBotDetection>& detections) {
            setCalendarDetections(
                withoutAllowed(detections, m_settings->allowedBotIds(), &CalendarBotDetection::signatureId));
            updateThreats();
        });
    // The status as it is when the delivery runs, not the one delivered.
    subscribe(monitor, &CalendarMonitor::authorizationStatusChanged, &CalendarMonitor::authorizationStatus, this,
        [this](CalendarAuthorizationStatus) {
            setHasCalendarAccess(isFullAccess(m_calendarMonitor->authorizationStatus()));
        });
    subscribe(monitor, &CalendarMonitor::isMonitoringChanged, &CalendarMonitor::isMonitoring, this,
        [this](bool running) { setIsCalendarMonitoring(running); });

    monitor->onBotDetected = [this](const CalendarBotDetection& detection) {
        QMetaObject::invokeMethod(
            this, [this, detection] { handleCalendarBot(detection); }, Qt::QueuedConnection);
    };
    monitor->onBotDisappeared = [this](const CalendarBotDetection& detection) {
        QMetaObject::invokeMethod(
            this, [this, detection] { m_notificationManager->withdrawPending(detection); }, Qt::QueuedConnection);
    };
}

void AppState::wireParticipantMonitor()
{
    MeetingParticipantMonitor* monitor = m_participantMonitor.get();
    subscribe(monitor, &MeetingParticipantMonitor::participantBotDetectionsChanged,
        &MeetingParticipantMonitor::participantBotDetections, this,
        [this](const QList<ParticipantBotDetection>& detections) {
            setParticipantBotDetections(
                withoutAllowed(detections, m_settings->allowedBotIds(), &ParticipantBotDetection::botDisplayName));
            updateThreats();
        });
    subscribe(monitor, &MeetingParticipantMonitor::recordingIndicatorsChanged,
        &MeetingParticipantMonitor::recordingIndicators, this,
        [this](const QList<RecordingIndicatorDetection>& indicators) {
            setRecordingIndicators(indicators);
            updateThreats();
        });
    subscribe(monitor, &MeetingParticipantMonitor::hasAccessibilityPermissionChanged,
        &MeetingParticipantMonitor::hasAccessibilityPermission, this,
        [this](bool trusted) { setHasAccessibilityPermission(trusted); });
    subscribe(monitor, &MeetingParticipantMonitor::activeMeetingPlatformChanged,
        &MeetingParticipantMonitor::activeMeetingPlatform, this,
        [this](const std::optional<QString>& platform) { setActiveMeetingPlatform(platform); });
    subscribe(monitor, &MeetingParticipantMonitor::isMonitoringChanged, &MeetingParticipantMonitor::isMonitoring, this,
        [this](bool running) { setIsParticipantMonitoring(running); });

    monitor->onBotDetected = [this](const ParticipantBotDetection& detection) {
        QMetaObject::invokeMethod(
            this, [this, detection] { handleParticipantBot(detection); }, Qt::QueuedConnection);
    };
    monitor->onBotDisappeared = [this](const ParticipantBotDetection& detection) {
        QMetaObject::invokeMethod(
            this, [this, detection] { m_notificationManager->withdrawPending(detection); }, Qt::QueuedConnection);
    };
    monitor->onRecordingIndicatorDetected = [this](const RecordingIndicatorDetection& detection) {
        QMetaObject::invokeMethod(
            this, [this, detection] { handleRecordingIndicator(detection); }, Qt::QueuedConnection);
    };
    monitor->onRecordingIndicatorDisappeared = [this](const RecordingIndicatorDetection& detection) {
        QMetaObject::invokeMethod(
            this, [this, detection] { m_notificationManager->withdrawPending(detection); }, Qt::QueuedConnection);
    };
}

// --- Start-up and monitoring control ---

void AppState::startupChecks()
{
    m_calendarMonitor->setAuthorizationStatus(m_services.calendarStore.authorizationStatus());
    setHasCalendarAccess(isFullAccess(m_calendarMonitor->authorizationStatus()));
    if (m_hasCalendarAccess)
        refreshCalendarAccounts();

    const bool trusted = m_services.accessibility.AXIsProcessTrusted();
    m_participantMonitor->setHasAccessibilityPermission(trusted);
    setHasAccessibilityPermission(trusted);

    m_notificationManager->requestAuthorizationIfNeeded();

    if (m_settings->autoStartMonitoring())
        startMonitoring();
    startAccessibilityRecheck();
    QTimer::singleShot(m_services.startupAlertDelay, this, &AppState::showStartupAlert);
}

void AppState::showStartupAlert()
{
    if (totalDetectionCount() == 0)
        return;
    if (!m_participantBotDetections.isEmpty()) {
        const ParticipantBotDetection& first = m_participantBotDetections.first();
        showAlertPanel(first.botDisplayName, first.platformName, displayName(first.category));
    } else if (!m_detectedBots.isEmpty()) {
        const DetectedBot& first = m_detectedBots.first();
        showAlertPanel(first.name, localPlatformText, displayName(first.category));
    } else if (!m_calendarDetections.isEmpty()) {
        const CalendarBotDetection& first = m_calendarDetections.first();
        showAlertPanel(first.botName, calendarPlatformText, displayName(first.category));
    } else {
        const RecordingIndicatorDetection& first = m_recordingIndicators.first();
        showAlertPanel(rawValue(first.indicatorType), first.platformName, recordingCategoryText);
    }
}

void AppState::startAccessibilityRecheck()
{
    m_accessibilityRecheckTimer.reset();
    if (m_hasAccessibilityPermission)
        return;
    m_accessibilityRecheckTimer = std::make_unique<QTimer>();
    m_accessibilityRecheckTimer->setInterval(m_services.accessibilityRecheckInterval);
    connect(m_accessibilityRecheckTimer.get(), &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_accessibilityRecheckTimer)
                    return;
                refreshAccessibilityPermission();
                if (m_hasAccessibilityPermission) {
                    m_accessibilityRecheckTimer.reset();
                    VeyraLog::appState().info(u"Accessibility permission observed granted; stopping recheck timer"_s);
                }
            },
            Qt::QueuedConnection);
    });
    m_accessibilityRecheckTimer->start();
}

void AppState::startMonitoring()
{
    if (m_isMonitoring)
        return;
    m_calendarMonitor->setAuthorizationStatus(m_services.calendarStore.authorizationStatus());
    m_participantMonitor->setHasAccessibilityPermission(m_services.accessibility.AXIsProcessTrusted());
    m_processMonitor->startMonitoring();
    const bool calendarOn
        = m_settings->calendarMonitorEnabled() && isFullAccess(m_calendarMonitor->authorizationStatus());
    const bool participantOn
        = m_settings->participantMonitorEnabled() && m_participantMonitor->hasAccessibilityPermission();
    if (calendarOn)
        m_calendarMonitor->startMonitoring();
    if (participantOn)
        m_participantMonitor->startMonitoring();
    setIsMonitoring(true);
    VeyraLog::appState().info(
        u"startMonitoring: process=on calendar="_s + onOff(calendarOn) + u" participant="_s + onOff(participantOn));
}

void AppState::stopMonitoring()
{
    setIsMonitoring(false);
    m_processMonitor->stopMonitoring();
    m_calendarMonitor->stopMonitoring();
    m_participantMonitor->stopMonitoring();
}

void AppState::rescanNow()
{
    m_processMonitor->forgetSightings();
    m_processMonitor->scan();
    m_calendarMonitor->scan();
    m_participantMonitor->scan();
}

void AppState::toggleCalendarMonitor()
{
    m_settings->setCalendarMonitorEnabled(!m_settings->calendarMonitorEnabled());
    if (m_settings->calendarMonitorEnabled() && isFullAccess(m_calendarMonitor->authorizationStatus())
        && m_isMonitoring)
        m_calendarMonitor->startMonitoring();
    else
        m_calendarMonitor->stopMonitoring();
}

void AppState::toggleParticipantMonitor()
{
    m_settings->setParticipantMonitorEnabled(!m_settings->participantMonitorEnabled());
    if (m_settings->participantMonitorEnabled() && m_participantMonitor->hasAccessibilityPermission() && m_isMonitoring)
        m_participantMonitor->startMonitoring();
    else
        m_participantMonitor->stopMonitoring();
}

void AppState::completeOnboarding()
{
    m_settings->setHasCompletedOnboarding(true);
    m_notificationManager->requestAuthorizationIfNeeded();
    startMonitoring();
}

// --- Permissions and calendar accounts ---

void AppState::refreshAccessibilityPermission()
{
    m_participantMonitor->setHasAccessibilityPermission(m_services.accessibility.AXIsProcessTrusted());
    setHasAccessibilityPermission(m_participantMonitor->hasAccessibilityPermission());
    if (m_hasAccessibilityPermission && m_settings->participantMonitorEnabled() && m_isMonitoring
        && !m_participantMonitor->isMonitoring())
        m_participantMonitor->startMonitoring();
}

void AppState::requestAccessibilityPrompt()
{
    m_participantMonitor->setHasAccessibilityPermission(m_services.accessibility.AXIsProcessTrustedWithOptions(true));
    setHasAccessibilityPermission(m_participantMonitor->hasAccessibilityPermission());
    if (m_hasAccessibilityPermission && m_settings->participantMonitorEnabled() && m_isMonitoring)
        m_participantMonitor->startMonitoring();
}

void AppState::requestCalendarAccess(std::function<void(bool)> completion)
{
    m_calendarMonitor->requestAccess([self = QPointer(this), completion = std::move(completion)](bool granted) {
        if (!self)
            return;
        self->setHasCalendarAccess(granted);
        if (granted) {
            self->refreshCalendarAccounts();
            if (self->m_settings->calendarMonitorEnabled() && self->m_isMonitoring)
                self->m_calendarMonitor->startMonitoring();
        }
        if (completion)
            completion(granted);
    });
}

void AppState::refreshCalendarAccounts()
{
    const CalendarSourceInfo info = m_calendarMonitor->calendarSourceInfo();
    setCalendarAccountNames(info.titles);
    setHasGoogleCalendar(info.hasGoogleCalendar);
    setHasExchangeCalendar(info.hasExchangeCalendar);
    setNeedsCalendarAccountSetup(m_hasCalendarAccess && !m_hasGoogleCalendar && !m_hasExchangeCalendar);
}

void AppState::showCalendarPermissionWindow() // NOLINT(readability-make-member-function-const)
{
    if (m_services.calendarWindowOpener)
        m_services.calendarWindowOpener->showCalendarPermissionWindow();
}

void AppState::openInternetAccountsSettings()
{
    m_services.workspace.openSettings(Workspace::SettingsPane::internetAccounts);
}

// --- Detection handlers ---

void AppState::appendToDetectionLog(DetectionEvent event)
{
    QList<DetectionEvent> log = std::move(m_detectionLog);
    log.append(std::move(event));
    if (log.size() > detectionLogLimit)
        log.remove(0, log.size() - detectionLogLimit);
    setDetectionLog(std::move(log));
    saveDetectionLog();
}

// Every finding takes one path: unless the user allowed it, it is logged, then, with notifications on, notified and
// shown in the alert panel under the log entry's bot name.
void AppState::handleFinding(const std::optional<QString>& allowKey, DetectionEvent event,
    const std::function<void(NotificationManager&)>& notify, const QString& platform, const QString& category)
{
    if (allowKey && isAllowed(*allowKey))
        return;
    const QString botName = event.botName;
    appendToDetectionLog(std::move(event));
    if (!m_settings->showNotifications())
        return;
    notify(*m_notificationManager);
    showAlertPanel(botName, platform, category);
}

void AppState::handleProcessBot(const DetectedBot& bot)
{
    DetectionEvent event;
    event.botName = bot.name;
    event.category = rawValue(bot.category);
    event.confidence = bot.confidence;
    event.method = rawValue(bot.method);
    event.detectedAt = bot.detectedAt;
    handleFinding(
        bot.signatureId, std::move(event),
        [&](NotificationManager& notifications) { notifications.notifyProcessBot(bot); }, localPlatformText,
        displayName(bot.category));
}

void AppState::handleCalendarBot(const CalendarBotDetection& detection)
{
    DetectionEvent event;
    event.botName = detection.botName;
    event.category = rawValue(detection.category);
    event.confidence = detection.confidence;
    event.method = rawValue(DetectionMethod::calendarAttendee);
    event.detectedAt = detection.detectedAt;
    event.source = rawValue(DetectionSource::calendar);
    event.eventStartDate = detection.eventStartDate;
    event.eventTitle = detection.eventTitle;
    handleFinding(
        detection.signatureId, std::move(event),
        [&](NotificationManager& notifications) { notifications.notifyCalendarBot(detection); }, calendarPlatformText,
        displayName(detection.category));
}

void AppState::handleParticipantBot(const ParticipantBotDetection& detection)
{
    DetectionEvent event;
    event.botName = detection.botDisplayName;
    event.category = rawValue(detection.category);
    event.confidence = detection.confidence;
    event.method = rawValue(DetectionMethod::participantList);
    event.detectedAt = detection.detectedAt;
    event.source = rawValue(DetectionSource::participant);
    event.eventTitle = meetingOnPrefix + detection.platformName;
    handleFinding(
        detection.botDisplayName, std::move(event),
        [&](NotificationManager& notifications) { notifications.notifyParticipantBot(detection); },
        detection.platformName, displayName(detection.category));
}

// A banner is no bot the user can allow.
void AppState::handleRecordingIndicator(const RecordingIndicatorDetection& detection)
{
    DetectionEvent event;
    event.botName = rawValue(detection.indicatorType);
    event.category = rawValue(BotCategory::platform);
    event.confidence = 90;
    event.method = rawValue(DetectionMethod::recordingIndicator);
    event.detectedAt = detection.detectedAt;
    event.source = rawValue(DetectionSource::indicator);
    event.eventTitle = meetingOnPrefix + detection.platformName;
    handleFinding(
        std::nullopt, std::move(event),
        [&](NotificationManager& notifications) { notifications.notifyRecordingIndicator(detection); },
        detection.platformName, recordingCategoryText);
}

// NOLINTNEXTLINE(readability-make-member-function-const): an operation of the state, not a query
void AppState::showAlertPanel(const QString& botName, const QString& platform, const QString& category)
{
    if (m_services.alertPanelOpener)
        m_services.alertPanelOpener->showAlertPanel(botName, platform, category);
}

#include "state/presenters/PopoverPresenter.h"

#include "logging/VeyraLog.h"
#include "monitors/calendar/CalendarMonitor.h"
#include "monitors/participant/MeetingParticipantMonitor.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/Pasteboard.h"
#include "state/AppState.h"
#include "state/presenters/PopoverText.h"

using namespace Qt::StringLiterals;

namespace {
DetectionRow makeRow(DetectionRow::Kind kind, const QString& id, const QString& title, const QString& subtitle)
{
    DetectionRow row;
    row.id = id;
    row.kind = kind;
    row.title = title;
    row.subtitle = subtitle;
    return row;
}
} // namespace

PopoverPresenter::PopoverPresenter(QObject* parent)
    : QObject(parent)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &PopoverPresenter::updateTimes);
}

void PopoverPresenter::setAppState(AppState* appState)
{
    if (m_appState == appState)
        return;
    for (const auto& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_appState = appState;
    connectState();
    updateMeetingRows();
    updateUpcomingRows();
    updateComputerRows();
    updateHistoryRows();
    Q_EMIT appStateChanged();
    Q_EMIT stateChanged();
    Q_EMIT lastScanTextChanged();
}

void PopoverPresenter::connectState()
{
    if (!m_appState)
        return;
    AppState* state = m_appState;
    const auto changed = [this] { Q_EMIT stateChanged(); };
    const auto add = [this](QMetaObject::Connection connection) { m_connections.append(connection); };

    add(connect(state, &AppState::isMonitoringChanged, this, [this] {
        Q_EMIT stateChanged();
        Q_EMIT lastScanTextChanged();
    }));
    add(connect(state, &AppState::recordingIndicatorsChanged, this, [this] {
        updateMeetingRows();
        Q_EMIT stateChanged();
    }));
    add(connect(state, &AppState::participantBotDetectionsChanged, this, [this] {
        updateMeetingRows();
        Q_EMIT stateChanged();
    }));
    add(connect(state, &AppState::calendarDetectionsChanged, this, [this] {
        updateUpcomingRows();
        Q_EMIT stateChanged();
    }));
    add(connect(state, &AppState::detectedBotsChanged, this, [this] {
        updateComputerRows();
        Q_EMIT stateChanged();
    }));
    add(connect(state, &AppState::detectionLogChanged, this, [this] {
        updateHistoryRows();
        Q_EMIT stateChanged();
    }));
    add(connect(state, &AppState::lastProcessScanDateChanged, this, &PopoverPresenter::lastScanTextChanged));
    add(connect(state, &AppState::activeMeetingPlatformChanged, this, changed));
    add(connect(state, &AppState::hasCalendarAccessChanged, this, changed));
    add(connect(state, &AppState::isCalendarMonitoringChanged, this, changed));
    add(connect(state, &AppState::hasAccessibilityPermissionChanged, this, changed));
    add(connect(state, &AppState::isParticipantMonitoringChanged, this, changed));
    add(connect(state, &AppState::needsCalendarAccountSetupChanged, this, changed));
    add(connect(state, &AppState::hasActiveThreatsChanged, this, changed));
    if (AppSettings* settings = state->settings()) {
        add(connect(settings, &AppSettings::calendarMonitorEnabledChanged, this, changed));
        add(connect(settings, &AppSettings::participantMonitorEnabledChanged, this, changed));
    }
}

void PopoverPresenter::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (active) {
        updateTimes();
        m_tick.start();
        if (m_appState && !m_appState->settings()->hasCompletedOnboarding())
            Q_EMIT onboardingRequested();
    } else {
        m_tick.stop();
    }
    Q_EMIT activeChanged();
}

void PopoverPresenter::setToastDuration(int milliseconds)
{
    m_toastDuration = milliseconds;
    Q_EMIT toastDurationChanged();
}

int PopoverPresenter::historyCount() const
{
    return m_appState ? int(m_appState->detectionLog().size()) : 0;
}

bool PopoverPresenter::hasDetections() const
{
    return m_appState && m_appState->totalDetectionCount() >= 1;
}

QString PopoverPresenter::countPillText() const
{
    return PopoverText::countPill(m_appState ? m_appState->totalDetectionCount() : 0);
}

QString PopoverPresenter::countPillAccessibleName() const
{
    return PopoverText::countPillAccessibleName(m_appState ? m_appState->totalDetectionCount() : 0);
}

PopoverPresenter::StatusTone PopoverPresenter::statusTone() const
{
    if (!isMonitoring())
        return Inactive;
    return hasDetections() ? Alert : Safe;
}

QString PopoverPresenter::statusText() const
{
    return PopoverText::status(isMonitoring(), m_appState ? m_appState->totalDetectionCount() : 0);
}

QString PopoverPresenter::monitoringHint() const
{
    return PopoverText::monitoringHint(isMonitoring());
}

bool PopoverPresenter::isMonitoring() const
{
    return m_appState && m_appState->isMonitoring();
}

bool PopoverPresenter::calendarSourceActive() const
{
    return m_appState && m_appState->hasCalendarAccess() && m_appState->settings()->calendarMonitorEnabled();
}

bool PopoverPresenter::meetingSourceActive() const
{
    return m_appState && m_appState->hasAccessibilityPermission()
        && m_appState->settings()->participantMonitorEnabled();
}

bool PopoverPresenter::showsObjectAction() const
{
    return hasDetections();
}

bool PopoverPresenter::showsMeetingSection() const
{
    return m_appState
        && (!m_appState->participantBotDetections().isEmpty() || !m_appState->recordingIndicators().isEmpty());
}

QString PopoverPresenter::meetingPlatform() const
{
    return m_appState ? m_appState->activeMeetingPlatformText() : QString();
}

bool PopoverPresenter::showsUpcomingSection() const
{
    return m_appState && !m_appState->calendarDetections().isEmpty();
}

bool PopoverPresenter::showsComputerSection() const
{
    return m_appState && !m_appState->detectedBots().isEmpty();
}

bool PopoverPresenter::showsAllClearCard() const
{
    return isMonitoring() && m_appState->totalDetectionCount() == 0;
}

bool PopoverPresenter::showsCalendarAccessPrompt() const
{
    return isMonitoring() && !m_appState->hasCalendarAccess() && !m_appState->isCalendarMonitoring();
}

bool PopoverPresenter::showsWorkCalendarPrompt() const
{
    return isMonitoring() && m_appState->needsCalendarAccountSetup();
}

bool PopoverPresenter::showsLiveDetectionPrompt() const
{
    return isMonitoring() && !m_appState->hasAccessibilityPermission() && !m_appState->isParticipantMonitoring();
}

QString PopoverPresenter::lastScanText() const
{
    if (!m_appState)
        return PopoverText::lastScan(std::nullopt, TimePoint());
    return PopoverText::lastScan(m_appState->lastProcessScanDate(), m_appState->clock().now());
}

QString PopoverPresenter::webAddress()
{
    return BundleInfo::webAddress();
}

QString PopoverPresenter::processSourceAccessibleName() const
{
    return PopoverText::sourceChipAccessibleName(u"Process"_s, true);
}

QString PopoverPresenter::calendarSourceAccessibleName() const
{
    return PopoverText::sourceChipAccessibleName(u"Calendar"_s, calendarSourceActive());
}

QString PopoverPresenter::meetingSourceAccessibleName() const
{
    return PopoverText::sourceChipAccessibleName(u"Meeting"_s, meetingSourceActive());
}

QString PopoverPresenter::historyBadgeText() const
{
    return PopoverText::badge(historyCount());
}

void PopoverPresenter::toggleMonitoring()
{
    if (!m_appState)
        return;
    if (m_appState->isMonitoring())
        m_appState->stopMonitoring();
    else
        m_appState->startMonitoring();
}

void PopoverPresenter::fileQuickObjection()
{
    if (!m_appState)
        return;
    std::optional<QString> botName;
    std::optional<QString> context;
    if (!m_appState->participantBotDetections().isEmpty()) {
        botName = m_appState->participantBotDetections().first().botDisplayName;
        context = m_appState->participantBotDetections().first().platformName;
    } else if (!m_appState->calendarDetections().isEmpty()) {
        botName = m_appState->calendarDetections().first().botName;
        context = botName;
    } else if (!m_appState->detectedBots().isEmpty()) {
        botName = m_appState->detectedBots().first().name;
    }
    m_appState->recordObjection(std::nullopt, botName, context, std::nullopt);
}

void PopoverPresenter::refreshAll()
{
    if (!m_appState)
        return;
    if (!m_appState->isMonitoring())
        m_appState->startMonitoring();
    m_appState->rescanNow();
    m_appState->calendarMonitor()->scan();
    m_appState->refreshAccessibilityPermission();
    m_appState->participantMonitor()->scan();
}

void PopoverPresenter::showHistory()
{
    if (m_appState)
        m_appState->setShowingLogSheet(true);
}

void PopoverPresenter::closeHistory()
{
    if (m_appState)
        m_appState->setShowingLogSheet(false);
}

void PopoverPresenter::windowDeactivated()
{
    closeHistory();
}

void PopoverPresenter::shareRecommendation()
{
    if (!m_appState)
        return;
    m_appState->pasteboard().setString(PopoverText::shareRecommendation(
        m_appState->participantBotDetections(), m_appState->detectedBots(), webAddress()));
    setShowingShareToast(true);
    QTimer::singleShot(m_toastDuration, this, [this] { setShowingShareToast(false); });
}

void PopoverPresenter::setShowingShareToast(bool showing)
{
    m_showingShareToast = showing;
    Q_EMIT showingShareToastChanged();
}

void PopoverPresenter::objectToParticipant(const QString& detectionId)
{
    if (!m_appState)
        return;
    for (const ParticipantBotDetection& detection : m_appState->participantBotDetections()) {
        if (detection.id == detectionId) {
            m_appState->recordObjection(
                std::nullopt, detection.botDisplayName, detection.platformName, DetectionSource::participant);
            return;
        }
    }
    VeyraLog::appState().info(u"Objection button of a participant no longer listed"_s);
}

void PopoverPresenter::objectToCalendarDetection(const QString& detectionId)
{
    if (!m_appState)
        return;
    for (const CalendarBotDetection& detection : m_appState->calendarDetections()) {
        if (detection.id == detectionId) {
            m_appState->recordObjection(std::nullopt, detection.botName, detection.botName, DetectionSource::calendar);
            return;
        }
    }
    VeyraLog::appState().info(u"Objection button of a calendar detection no longer listed"_s);
}

void PopoverPresenter::dismissCalendarDetection(const QString& detectionId)
{
    if (!m_appState)
        return;
    for (const CalendarBotDetection& detection : m_appState->calendarDetections()) {
        if (detection.id == detectionId) {
            m_appState->calendarMonitor()->dismiss(detection);
            return;
        }
    }
    VeyraLog::appState().info(u"Dismiss button of a calendar detection no longer listed"_s);
}

void PopoverPresenter::showCalendarPermissionWindow()
{
    if (m_appState)
        m_appState->showCalendarPermissionWindow();
}

void PopoverPresenter::openInternetAccountsSettings()
{
    if (m_appState)
        m_appState->openInternetAccountsSettings();
}

void PopoverPresenter::openAccessibilitySettings()
{
    if (m_appState)
        m_appState->participantMonitor()->openAccessibilitySettings();
}

void PopoverPresenter::updateTimes()
{
    updateUpcomingRows();
    Q_EMIT lastScanTextChanged();
}

void PopoverPresenter::updateMeetingRows()
{
    QList<DetectionRow> indicators;
    QList<DetectionRow> participants;
    if (m_appState) {
        for (const RecordingIndicatorDetection& indicator : m_appState->recordingIndicators()) {
            DetectionRow row = makeRow(DetectionRow::Kind::indicator, indicator.id,
                PopoverText::indicatorTitle(indicator.indicatorType), indicator.platformName);
            row.accessibleName = row.title + u" on "_s + indicator.platformName + u", live"_s;
            indicators.append(row);
        }
        for (const ParticipantBotDetection& detection : m_appState->participantBotDetections()) {
            DetectionRow row = makeRow(DetectionRow::Kind::participant, detection.id, detection.botDisplayName,
                detection.platformName + u" • "_s + displayName(detection.category));
            row.objectLabel = u"Object to "_s + detection.botDisplayName;
            participants.append(row);
        }
    }
    m_indicatorRows.setRows(indicators);
    m_participantRows.setRows(participants);
}

void PopoverPresenter::updateUpcomingRows()
{
    QList<DetectionRow> rows;
    if (m_appState) {
        const QLocale locale;
        for (const CalendarBotDetection& detection : m_appState->calendarDetections()) {
            DetectionRow row = makeRow(DetectionRow::Kind::calendar, detection.id, detection.botName,
                PopoverText::calendarTime(detection, m_appState->clock(), locale));
            row.objectLabel = u"Object to "_s + detection.botName;
            row.dismissLabel = u"Dismiss "_s + detection.botName;
            rows.append(row);
        }
    }
    m_upcomingRows.setRows(rows);
}

void PopoverPresenter::updateComputerRows()
{
    QList<DetectionRow> rows;
    if (m_appState) {
        for (const DetectedBot& bot : m_appState->detectedBots()) {
            DetectionRow row = makeRow(DetectionRow::Kind::process, bot.id, bot.name, displayName(bot.category));
            row.accessibleName = bot.name + u", "_s + row.subtitle;
            rows.append(row);
        }
    }
    m_computerRows.setRows(rows);
}

void PopoverPresenter::updateHistoryRows()
{
    m_historyRows.setEvents(m_appState ? m_appState->detectionLog() : QList<DetectionEvent> {});
}

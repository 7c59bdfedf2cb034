#include "state/presenters/OnboardingSummary.h"

#include "model/RawValue.h"
#include "state/AppState.h"

using namespace Qt::StringLiterals;

OnboardingSummary::OnboardingSummary(AppState& appState, QObject* parent)
    : QAbstractListModel(parent)
    , m_appState(&appState)
{
    connect(&appState, &AppState::detectedBotsChanged, this, &OnboardingSummary::rebuild);
    connect(&appState, &AppState::calendarDetectionsChanged, this, &OnboardingSummary::rebuild);
    connect(&appState, &AppState::participantBotDetectionsChanged, this, &OnboardingSummary::rebuild);
    connect(&appState, &AppState::recordingIndicatorsChanged, this, &OnboardingSummary::rebuild);
    connect(&appState, &AppState::hasCalendarAccessChanged, this, &OnboardingSummary::summaryChanged);
    connect(&appState, &AppState::hasAccessibilityPermissionChanged, this, &OnboardingSummary::summaryChanged);
    rebuild();
}

void OnboardingSummary::rebuild()
{
    beginResetModel();
    m_cards.clear();
    if (m_appState) {
        QStringList rows;
        for (const DetectedBot& bot : m_appState->detectedBots())
            rows.append(bot.name);
        if (!rows.isEmpty())
            m_cards.append({ u"On This Computer"_s, u"desktopcomputer"_s, rows });

        rows.clear();
        for (const CalendarBotDetection& detection : m_appState->calendarDetections())
            rows.append(detection.botName);
        if (!rows.isEmpty())
            m_cards.append({ u"In Upcoming Meetings"_s, u"calendar"_s, rows });

        rows.clear();
        for (const ParticipantBotDetection& detection : m_appState->participantBotDetections())
            rows.append(participantRow(detection));
        if (!rows.isEmpty())
            m_cards.append({ u"In Active Meeting"_s, u"person.2"_s, rows });

        rows.clear();
        for (const RecordingIndicatorDetection& detection : m_appState->recordingIndicators())
            rows.append(indicatorRow(detection));
        if (!rows.isEmpty())
            m_cards.append({ u"Recording Active"_s, u"record.circle"_s, rows });
    }
    endResetModel();
    Q_EMIT summaryChanged();
}

int OnboardingSummary::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant OnboardingSummary::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Card& card = m_cards.at(index.row());
    switch (role) {
    case titleRole:
        return card.title;
    case symbolRole:
        return card.symbol;
    case rowsRole:
        return card.rows;
    default:
        return {};
    }
}

QHash<int, QByteArray> OnboardingSummary::roleNames() const
{
    return { { titleRole, "title" }, { symbolRole, "symbol" }, { rowsRole, "rows" } };
}

bool OnboardingSummary::allClear() const
{
    return !m_appState || m_appState->totalDetectionCount() == 0;
}

QString OnboardingSummary::headline() const
{
    return headlineFor(m_appState ? m_appState->totalDetectionCount() : 0);
}

QString OnboardingSummary::scannedSourcesSentence() const
{
    return scannedSourcesSentenceFor(calendarActive(), meetingActive());
}

bool OnboardingSummary::calendarActive() const
{
    return m_appState && m_appState->hasCalendarAccess();
}

bool OnboardingSummary::meetingActive() const
{
    return m_appState && m_appState->hasAccessibilityPermission();
}

QString OnboardingSummary::participantRow(const ParticipantBotDetection& detection)
{
    return detection.botDisplayName + u" ("_s + detection.platformName + u')';
}

QString OnboardingSummary::indicatorRow(const RecordingIndicatorDetection& detection)
{
    return rawValue(detection.indicatorType) + u" ("_s + detection.platformName + u')';
}

QString OnboardingSummary::headlineFor(int count)
{
    if (count == 0)
        return u"All Clear"_s;
    return QString::number(count) + u" Bot"_s + (count == 1 ? QString() : u"s"_s) + u" Found"_s;
}

QString OnboardingSummary::scannedSourcesSentenceFor(bool calendar, bool meetings)
{
    QStringList sources { u"processes"_s };
    if (calendar)
        sources.append(u"calendar"_s);
    if (meetings)
        sources.append(u"meetings"_s);
    return u"Scanned "_s + sources.join(u", "_s) + u" -- your computer is clear of known AI bots."_s;
}

QString OnboardingSummary::sourceBadgeLabel(const QString& name, bool active)
{
    return name + u" detection "_s + (active ? u"active"_s : u"not configured"_s);
}

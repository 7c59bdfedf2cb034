#include "state/presenters/EvidenceLogModel.h"

#include "platform/Clock.h"
#include "state/AppState.h"
#include "state/presenters/RelativeDateText.h"

using namespace Qt::StringLiterals;

EvidenceLogModel::EvidenceLogModel(AppState& appState, const Clock& clock, QObject* parent)
    : QAbstractListModel(parent)
    , m_appState(appState)
    , m_clock(clock)
{
    connect(&m_appState, &AppState::objectionLogChanged, this, &EvidenceLogModel::reload);
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &EvidenceLogModel::refreshTimes);
    reload();
}

int EvidenceLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_times.size());
}

QVariant EvidenceLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_times.size())
        return {};
    const ObjectionRecord& record = m_appState.objectionLog().at(index.row());
    switch (role) {
    case recordIdRole:
        return record.id;
    case templateUsedRole:
        return record.templateUsed;
    case botNameRole:
        return record.botName.value_or(QString());
    case triggerTextRole:
        return record.botName ? u"Triggered by: "_s + *record.botName : QString();
    case relativeTimeRole:
        return m_times.at(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> EvidenceLogModel::roleNames() const
{
    return {
        { recordIdRole, "recordId" },
        { templateUsedRole, "templateUsed" },
        { botNameRole, "botName" },
        { triggerTextRole, "triggerText" },
        { relativeTimeRole, "relativeTime" },
    };
}

QString EvidenceLogModel::headerText() const
{
    return u"Evidence Log ("_s + QString::number(m_appState.objectionLog().size()) + u" entries)"_s;
}

bool EvidenceLogModel::isEmpty() const
{
    return m_appState.objectionLog().isEmpty();
}

void EvidenceLogModel::reload()
{
    beginResetModel();
    m_times.clear();
    const auto& log = m_appState.objectionLog();
    const TimePoint now = m_clock.now();
    for (qsizetype i = 0; i < std::min<qsizetype>(log.size(), shownRecords); ++i)
        m_times.append(RelativeDateText::full(log.at(i).timestamp, now));
    endResetModel();
    Q_EMIT headerTextChanged();
}

void EvidenceLogModel::refreshTimes()
{
    const auto& log = m_appState.objectionLog();
    const TimePoint now = m_clock.now();
    for (qsizetype i = 0; i < m_times.size() && i < log.size(); ++i) {
        QString text = RelativeDateText::full(log.at(i).timestamp, now);
        if (text == m_times.at(i))
            continue;
        m_times[i] = std::move(text);
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed, { relativeTimeRole });
    }
}

void EvidenceLogModel::setShown(bool shown)
{
    if (shown) {
        refreshTimes();
        m_ticker.start();
    } else {
        m_ticker.stop();
    }
}

#include "state/presenters/DetectionHistoryModel.h"

#include "state/presenters/PopoverText.h"

#include <algorithm>

int DetectionHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_events.size());
}

QVariant DetectionHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_events.size())
        return {};
    const DetectionEvent& event = m_events.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case BotNameRole:
        return event.botName;
    case CategoryRole:
        return event.category;
    case DetectedAtTextRole:
        return PopoverText::historyDateTime(event.detectedAt, m_locale);
    default:
        return {};
    }
}

QHash<int, QByteArray> DetectionHistoryModel::roleNames() const
{
    return { { BotNameRole, "botName" }, { CategoryRole, "category" }, { DetectedAtTextRole, "detectedAtText" } };
}

void DetectionHistoryModel::setEvents(const QList<DetectionEvent>& events)
{
    const int before = count();
    beginResetModel();
    m_events = events;
    std::stable_sort(m_events.begin(), m_events.end(),
        [](const DetectionEvent& a, const DetectionEvent& b) { return a.detectedAt > b.detectedAt; });
    m_locale = QLocale();
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

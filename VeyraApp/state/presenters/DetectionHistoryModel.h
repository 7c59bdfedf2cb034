#pragma once

#include "model/DetectionEvent.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>

// The detection log as the history sheet lists it: newest first, equal times in the order they were logged.
class DetectionHistoryModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { BotNameRole = Qt::UserRole + 1, CategoryRole, DetectedAtTextRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_events.size()); }
    void setEvents(const QList<DetectionEvent>& events);
    const QList<DetectionEvent>& sortedEvents() const { return m_events; }

Q_SIGNALS:
    // Fires when the number of entries changes.
    void countChanged();

private:
    QList<DetectionEvent> m_events;
    QLocale m_locale;
};

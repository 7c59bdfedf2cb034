#include "state/presenters/DetectionListModel.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {
// Banners and participants share a card; their identities are told apart by kind.
QString key(const DetectionRow& row)
{
    return QString::number(int(row.kind)) + u':' + row.id;
}
} // namespace

int DetectionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DetectionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DetectionRow& row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case AccessibleNameRole:
        return row.accessibleName;
    case ObjectLabelRole:
        return row.objectLabel;
    case DismissLabelRole:
        return row.dismissLabel;
    default:
        return {};
    }
}

QHash<int, QByteArray> DetectionListModel::roleNames() const
{
    return {
        { IdRole, "detectionId" },
        { TitleRole, "title" },
        { SubtitleRole, "subtitle" },
        { AccessibleNameRole, "accessibleName" },
        { ObjectLabelRole, "objectLabel" },
        { DismissLabelRole, "dismissLabel" },
    };
}

void DetectionListModel::setRows(const QList<DetectionRow>& rows)
{
    const int before = count();
    if (!applyInPlace(rows)) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    if (count() != before)
        Q_EMIT countChanged();
}

// Removes the rows that are gone, inserts the new ones and reports changed rows; false (nothing done) when
// identities repeat or the surviving rows changed their order.
bool DetectionListModel::applyInPlace(const QList<DetectionRow>& rows)
{
    QHash<QString, qsizetype> newPositions;
    newPositions.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (newPositions.contains(key(rows.at(i))))
            return false;
        newPositions.insert(key(rows.at(i)), i);
    }
    QSet<QString> oldIds;
    qsizetype lastPosition = -1;
    for (const DetectionRow& row : std::as_const(m_rows)) {
        if (oldIds.contains(key(row)))
            return false;
        oldIds.insert(key(row));
        const auto found = newPositions.constFind(key(row));
        if (found == newPositions.constEnd())
            continue;
        if (*found < lastPosition)
            return false;
        lastPosition = *found;
    }

    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (newPositions.contains(key(m_rows.at(i))))
            continue;
        qsizetype first = i;
        while (first > 0 && !newPositions.contains(key(m_rows.at(first - 1))))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i < m_rows.size() && key(m_rows.at(i)) == key(rows.at(i))) {
            if (m_rows.at(i) != rows.at(i)) {
                m_rows[i] = rows.at(i);
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        qsizetype last = i;
        while (last + 1 < rows.size() && !oldIds.contains(key(rows.at(last + 1))))
            ++last;
        beginInsertRows({}, int(i), int(last));
        for (qsizetype j = i; j <= last; ++j)
            m_rows.insert(j, rows.at(j));
        endInsertRows();
        i = last;
    }
    return true;
}

#include "FirstRows.h"

FirstRows::FirstRows(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    for (auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
        connect(this, signal, this, &FirstRows::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &FirstRows::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &FirstRows::countChanged);
}

void FirstRows::setRows(QAbstractItemModel* rows)
{
    if (rows == sourceModel())
        return;
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    setSourceModel(rows);
    // Rows that come or go before the limit move others across it.
    if (rows) {
        for (auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
            connect(rows, signal, this, [this] {
                if (m_limit >= 0)
                    invalidateRowsFilter();
            });
    }
    Q_EMIT rowsChanged();
}

void FirstRows::setLimit(int limit)
{
    limit = std::max(-1, limit);
    if (limit == m_limit)
        return;
    m_limit = limit;
    // Rows that the new limit uncovers or hides are inserted or removed; the others and their delegates stay.
    invalidateRowsFilter();
    Q_EMIT limitChanged();
}

bool FirstRows::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    return !sourceParent.isValid() && (m_limit < 0 || sourceRow < m_limit);
}

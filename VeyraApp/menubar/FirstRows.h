#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqml.h>

// The first `limit` rows of a list, in its order and following it; a limit below zero shows every row. Raising the
// limit inserts the rows it uncovers, so a view over it makes only their delegates.
class FirstRows : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* rows READ sourceModel WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit FirstRows(QObject* parent = nullptr);

    void setRows(QAbstractItemModel* rows);
    int limit() const { return m_limit; }
    void setLimit(int limit);
    int count() const { return rowCount(); }

Q_SIGNALS:
    // Fires when another list is shown.
    void rowsChanged();
    // Fires when the limit changes.
    void limitChanged();
    // Fires when the number of rows shown may have changed.
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int m_limit = -1;
};

#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// One line of a detection card, already worded: what a row view shows and what a screen reader says of it.
struct DetectionRow {
    enum class Kind { indicator, participant, calendar, process };

    QString id;
    Kind kind = Kind::process;
    QString title;
    QString subtitle;
    // The combined label of a row without buttons.
    QString accessibleName;
    // "Object to …" and "Dismiss …" of the rows that offer them.
    QString objectLabel;
    QString dismissLabel;

    friend bool operator==(const DetectionRow&, const DetectionRow&) = default;
};

// The rows of one detection card. A new list is applied as removals, insertions and changed rows wherever the
// surviving rows keep their order, so that a card with many rows redraws only what changed.
class DetectionListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,
        TitleRole,
        SubtitleRole,
        AccessibleNameRole,
        ObjectLabelRole,
        DismissLabelRole
    };
    // What a row is, as QML compares it.
    enum RowKind { Indicator, Participant, Calendar, Process };
    Q_ENUM(RowKind)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<DetectionRow>& rows() const { return m_rows; }
    void setRows(const QList<DetectionRow>& rows);

Q_SIGNALS:
    // Fires when rows are added or removed.
    void countChanged();

private:
    bool applyInPlace(const QList<DetectionRow>& rows);

    QList<DetectionRow> m_rows;
};

#pragma once

#include <QAbstractListModel>

// The four objection templates in their fixed order, as the template picker lists them.
class ObjectionTemplateChoices : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { templateValueRole = Qt::UserRole + 1, titleRole, subtitleRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The statement copied to the clipboard for a template (its enumeration value).
    Q_INVOKABLE QString formalText(int templateValue) const;
};

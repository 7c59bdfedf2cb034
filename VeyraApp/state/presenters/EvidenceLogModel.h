#pragma once

#include <QAbstractListModel>
#include <QTimer>

class AppState;
class Clock;

// The settings window's evidence list: the newest objections with their template, trigger and a relative time
// that stays current while it is shown.
class EvidenceLogModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString headerText READ headerText NOTIFY headerTextChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY headerTextChanged)

public:
    static constexpr int shownRecords = 10;
    enum Role { recordIdRole = Qt::UserRole + 1, templateUsedRole, botNameRole, triggerTextRole, relativeTimeRole };

    EvidenceLogModel(AppState& appState, const Clock& clock, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "Evidence Log (N entries)", N the whole log's count.
    QString headerText() const;
    bool isEmpty() const;

    // Re-reads the relative times against the clock; rows whose text changed are redrawn.
    void refreshTimes();
    // Keeps the times current once a second while the list is on screen, and not at all otherwise.
    void setShown(bool shown);

Q_SIGNALS:
    // The log's count changed.
    void headerTextChanged();

private:
    void reload();

    AppState& m_appState;
    const Clock& m_clock;
    QStringList m_times;
    QTimer m_ticker;
};

#pragma once

#include "model/Detections.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QStringList>

class AppState;

// What the onboarding's first scan found, as the last onboarding step shows it: one card per kind of finding
// (rows in list order, repeats kept), the headline and the sources that were scanned. Follows the state live.
class OnboardingSummary : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool allClear READ allClear NOTIFY summaryChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY summaryChanged)
    Q_PROPERTY(QString scannedSourcesSentence READ scannedSourcesSentence NOTIFY summaryChanged)
    Q_PROPERTY(bool calendarActive READ calendarActive NOTIFY summaryChanged)
    Q_PROPERTY(bool meetingActive READ meetingActive NOTIFY summaryChanged)

public:
    enum Role { titleRole = Qt::UserRole + 1, symbolRole, rowsRole };

    struct Card {
        QString title;
        QString symbol;
        QStringList rows;
    };

    explicit OnboardingSummary(AppState& appState, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Card>& cards() const { return m_cards; }
    bool allClear() const;
    QString headline() const;
    QString scannedSourcesSentence() const;
    bool calendarActive() const;
    bool meetingActive() const;

    // "Otter.ai Notetaker (Zoom)", "copilot (Teams)".
    static QString participantRow(const ParticipantBotDetection& detection);
    static QString indicatorRow(const RecordingIndicatorDetection& detection);
    // "1 Bot Found", "3 Bots Found"; "All Clear" for none.
    static QString headlineFor(int count);
    static QString scannedSourcesSentenceFor(bool calendar, bool meetings);
    // "Calendar detection not configured", "Process detection active".
    Q_INVOKABLE static QString sourceBadgeLabel(const QString& name, bool active);

Q_SIGNALS:
    // Fires after any list or permission of the state was published.
    void summaryChanged();

private:
    void rebuild();

    QPointer<AppState> m_appState;
    QList<Card> m_cards;
};

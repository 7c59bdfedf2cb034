#pragma once

#include "model/Enumerations.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One meeting-bot service of the calendar catalogue: how its bot shows up as an attendee.
struct CalendarBotSignature {
    QString id;
    QString name;
    BotCategory category = BotCategory::unknown;
    QStringList exactEmails;
    QStringList emailDomains;
    QStringList emailPatterns;
    QStringList displayNamePatterns;
    qint64 baseConfidence = 0;

    CalendarBotSignature() = default;
    // Stores the four pattern lists lower-cased, so that matchers lower-case only their input.
    CalendarBotSignature(QString signatureId, QString serviceName, BotCategory kind, QStringList addresses,
        QStringList domains, QStringList localPatterns, QStringList namePatterns, qint64 base);

    friend bool operator==(const CalendarBotSignature&, const CalendarBotSignature&) = default;
};

struct CalendarBotMatch {
    CalendarBotSignature signature;
    qint64 confidence = 0;
};

// The built-in catalogue of meeting-bot services and generic bot mailbox prefixes, with its matchers.
struct CalendarBotDatabase {
    QList<CalendarBotSignature> signatures;
    QStringList genericBotPrefixes;

    static const CalendarBotDatabase& shared();
    static QList<CalendarBotSignature> buildCalendarSignatures();
    static QStringList buildGenericBotPrefixes();

    std::optional<CalendarBotMatch> matchEmail(const QString& email) const;
    std::optional<QString> matchGenericPrefix(const QString& email) const;
    std::optional<CalendarBotMatch> matchDisplayName(const QString& name) const;
};

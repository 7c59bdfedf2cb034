#pragma once

#include "model/Enumerations.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// One product of the process catalogue: how it shows itself among running programs.
struct BotSignature {
    QString id;
    QString name;
    BotCategory category = BotCategory::unknown;
    QStringList processNames;
    QStringList bundleIdentifiers;
    QStringList pathPatterns;
    qint64 baseConfidence = 0;

    BotSignature() = default;
    // Stores the three pattern lists lower-cased, so that matchers lower-case only their input.
    BotSignature(QString signatureId, QString displayName, BotCategory kind, QStringList names, QStringList identifiers,
        QStringList patterns, qint64 base);

    friend bool operator==(const BotSignature&, const BotSignature&) = default;
};

struct BotSignatureMatch {
    BotSignature signature;
    qint64 confidence = 0;
};

// The built-in catalogue of note-taker and recorder programs, with its matchers.
struct BotSignatureDatabase {
    QList<BotSignature> signatures;

    static const BotSignatureDatabase& shared();
    static QList<BotSignature> buildProcessSignatures();
    // Lower-cased full executable paths that are never taken for a bot.
    static const QSet<QString>& excludedPaths();

    std::optional<BotSignatureMatch> matchBundleIdentifier(const QString& bundleIdentifier) const;
    std::optional<BotSignatureMatch> matchPath(const QString& path) const;
    // The process-name rule; ProcessMonitor::matchProcessName forwards to it.
    static std::optional<BotSignatureMatch> matchProcessName(
        const QString& name, const QList<BotSignature>& signatures);
};

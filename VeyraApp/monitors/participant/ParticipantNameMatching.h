#pragma once

#include "model/Enumerations.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One name pattern of a known meeting bot.
struct ParticipantBotPattern {
    QString pattern; // lower case, matched as a substring
    QString displayName;
    BotCategory category = BotCategory::unknown;
};

// What the matcher found in one participant text.
struct ParticipantMatch {
    QString pattern;
    QString displayName;
    BotCategory category = BotCategory::unknown;
    qint64 confidence = 0; // 95, 90, 80 or 70

    friend bool operator==(const ParticipantMatch&, const ParticipantMatch&) = default;
};

// Decides whether a text from a meeting window names an AI note-taker, recorder or platform assistant.
namespace ParticipantNameMatching {

// The 132 patterns; their order breaks ties.
const QList<ParticipantBotPattern>& participantBotPatterns();
const QStringList& genericBotPhrases();

std::optional<ParticipantMatch> matchParticipant(const QString& text);
// n is lower-cased and trimmed: true when it names this application itself.
bool isOwnApplicationName(const QString& n);
// n is lower-cased and trimmed: true for a person-style name built around a generic bot phrase.
bool isGenericBotPhrase(const QString& n);
// s is trimmed, as collected: the name part before a comma or an opening parenthesis.
QString cleanDisplayName(const QString& s);

} // namespace ParticipantNameMatching

#pragma once

#include "platform/CalendarStore.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

struct CalendarBotDetection;

// What recognises one bot attendee of one event again in every scan and after every launch; only the
// hash of a detection key is ever stored.
namespace CalendarDetectionKeys {
// The attendee's address: containing "@", lower-cased, without blanks at either end; none otherwise.
std::optional<QString> attendeeEmail(const CalendarParticipant& participant);
// The event's identifier; one occurrence of a recurring series adds its original start
// ("<identifier>/<ISO 8601 UTC>"). Without an identifier: title (or "untitled"), "-", ISO start.
QString eventKey(const CalendarEvent& event);
// `signatureId` "|" `eventIdentifier`, not escaped.
QString detectionKey(const CalendarBotDetection& detection);
// The first 16 bytes of the SHA-256 of the UTF-8 text, as 32 lower-case hex digits.
QString stableHash(const QString& text);
// A time as an internet date-time in UTC with whole seconds: "2025-01-01T09:30:00Z".
QString internetDateTime(TimePoint time);
// Blanks, tabs and the other Unicode space separators; line breaks stay.
QString trimmedHorizontalWhitespace(const QString& text);
} // namespace CalendarDetectionKeys

// A set of stored keys that remembers the order in which keys arrived, so that pruning can drop the
// oldest and keep what was announced or dismissed most recently.
class StoredKeySet {
public:
    StoredKeySet() = default;
    // Oldest first; a repeated string counts once, at its first place.
    static StoredKeySet fromList(const QStringList& keys);

    bool contains(const QString& key) const { return m_keys.contains(key); }
    // False when the key was already there; its place does not change then.
    bool insert(const QString& key);
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    // Keeps the `count` newest keys.
    void keepNewest(qsizetype count);
    // Oldest first.
    const QStringList& toList() const { return m_order; }

private:
    QStringList m_order;
    QSet<QString> m_keys;
};

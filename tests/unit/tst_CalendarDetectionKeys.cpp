#include "model/Detections.h"
#include "monitors/calendar/CalendarDetectionKeys.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace CalendarDetectionKeys;

using OptionalString = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalString)

namespace {
TimePoint at(const QString& iso)
{
    return TimePoint::fromDateTime(QDateTime::fromString(iso, Qt::ISODateWithMs));
}
} // namespace

class tst_CalendarDetectionKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void attendeeEmail_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<OptionalString>("name");
        QTest::addColumn<OptionalString>("expected");
        const OptionalString none;
        QTest::newRow("a capitalised MAILTO: prefix and address give the address in lower case")
            << u"MAILTO:FRED@FIREFLIES.AI"_s << none << OptionalString(u"fred@fireflies.ai"_s);
        QTest::newRow("a mixed-case prefix is still a mailto: prefix")
            << u"MailTo:Bot@Example.com"_s << none << OptionalString(u"bot@example.com"_s);
        QTest::newRow("blanks after mailto: are dropped")
            << u"mailto:   fred@example.com"_s << none << OptionalString(u"fred@example.com"_s);
        QTest::newRow("tabs and no-break spaces at both ends are dropped")
            << u"mailto:\t\u00a0fred@example.com\u2003\t"_s << none << OptionalString(u"fred@example.com"_s);
        QTest::newRow("a trailing line break is not horizontal white space and stays")
            << u"mailto:fred@example.com\n"_s << none << OptionalString(u"fred@example.com\n"_s);
        QTest::newRow("an address without a scheme is taken as it is")
            << u"Fred@Example.com"_s << none << OptionalString(u"fred@example.com"_s);
        QTest::newRow("mailto: in the middle of a text with @ is removed wherever it occurs")
            << u"x-mailto:bot@example.commailto:"_s << none << OptionalString(u"x-bot@example.com"_s);
        QTest::newRow("only the two exact spellings are removed from the middle")
            << u"x-Mailto:bot@example.com"_s << none << OptionalString(u"x-mailto:bot@example.com"_s);
        QTest::newRow("a URL without @ falls back to a display name that is an address")
            << u"urn:uuid:5d8e"_s << OptionalString(u"NoteTaker@Example.COM "_s)
            << OptionalString(u"notetaker@example.com"_s);
        QTest::newRow("mailto: without @ falls through to the display name")
            << u"mailto:"_s << OptionalString(u"bot@example.com"_s) << OptionalString(u"bot@example.com"_s);
        QTest::newRow("a URL and a display name without @ give none")
            << u"urn:uuid:5d8e"_s << OptionalString(u"Fred"_s) << none;
        QTest::newRow("a URL without @ and no display name give none") << u"urn:uuid:5d8e"_s << none << none;
        QTest::newRow("an empty URL and an empty name give none") << QString() << OptionalString(QString()) << none;
        QTest::newRow("a blank address after mailto: with no @ gives none") << u"mailto:   "_s << none << none;
    }
    void attendeeEmail()
    {
        QFETCH(QString, url);
        QFETCH(OptionalString, name);
        QFETCH(OptionalString, expected);
        CalendarParticipant participant;
        participant.url = url;
        participant.name = name;
        QCOMPARE(CalendarDetectionKeys::attendeeEmail(participant), expected);
    }

    void attendeeEmailOfATenKilobyteAddress()
    {
        CalendarParticipant participant;
        const QString local(10'000, u'A');
        participant.url = u"mailto:"_s + local + u"@Example.com"_s;
        QCOMPARE(CalendarDetectionKeys::attendeeEmail(participant), local.toLower() + u"@example.com"_s);
    }

    void eventKey_data()
    {
        QTest::addColumn<OptionalString>("identifier");
        QTest::addColumn<OptionalString>("title");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("occurrence");
        QTest::addColumn<QString>("expected");
        const OptionalString none;
        QTest::newRow("an event with an identifier is keyed by it, unchanged")
            << OptionalString(u"ABC|def"_s) << OptionalString(u"Review"_s) << u"2025-01-01T09:30:00Z"_s << QString()
            << u"ABC|def"_s;
        QTest::newRow("without identifier: title, dash, start in UTC with whole seconds")
            << none << OptionalString(u"Review"_s) << u"2025-01-01T09:30:00.750Z"_s << QString()
            << u"Review-2025-01-01T09:30:00Z"_s;
        QTest::newRow("without identifier or title the title is untitled")
            << none << none << u"2025-01-01T09:30:00Z"_s << QString() << u"untitled-2025-01-01T09:30:00Z"_s;
        QTest::newRow("a start given in another zone is written in UTC")
            << none << OptionalString(u"Call"_s) << u"2025-01-01T10:30:00+01:00"_s << QString()
            << u"Call-2025-01-01T09:30:00Z"_s;
        QTest::newRow("one occurrence of a series adds its original start")
            << OptionalString(u"daily-standup"_s) << OptionalString(u"Stand-up"_s) << u"2025-01-02T09:45:00Z"_s
            << u"2025-01-02T09:30:00Z"_s << u"daily-standup/2025-01-02T09:30:00Z"_s;
    }
    void eventKey()
    {
        QFETCH(OptionalString, identifier);
        QFETCH(OptionalString, title);
        QFETCH(QString, start);
        QFETCH(QString, occurrence);
        QFETCH(QString, expected);
        CalendarEvent event;
        event.eventIdentifier = identifier;
        event.title = title;
        event.startDate = at(start);
        if (!occurrence.isEmpty())
            event.occurrenceDate = at(occurrence);
        QCOMPARE(CalendarDetectionKeys::eventKey(event), expected);
    }

    void eventsWithoutIdentifierShareAKeyWhenTitleAndStartAgree()
    {
        CalendarEvent first;
        first.startDate = at(u"2025-01-01T09:30:00Z"_s);
        CalendarEvent second = first;
        second.endDate = first.startDate.addingSeconds(3600);
        QCOMPARE(CalendarDetectionKeys::eventKey(first), CalendarDetectionKeys::eventKey(second));
    }

    void detectionKeyIsNotEscaped()
    {
        CalendarBotDetection detection;
        detection.signatureId = u"a|b"_s;
        detection.eventIdentifier = u"c|d"_s;
        QCOMPARE(CalendarDetectionKeys::detectionKey(detection), u"a|b|c|d"_s);
    }

    void stableHash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("abc hashes to the first half of its SHA-256")
            << u"abc"_s << u"ba7816bf8f01cfea414140de5dae2223"_s;
        QTest::newRow("the empty text has a hash too") << QString() << u"e3b0c44298fc1c149afbf4c8996fb924"_s;
        QTest::newRow("the text is encoded as UTF-8") << u"\u00fc"_s << u"607474ca475a9724d7360aba71a56d5d"_s;
    }
    void stableHash()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CalendarDetectionKeys::stableHash(text), expected);
    }

    void storedKeySetRemembersArrivalOrder()
    {
        StoredKeySet set = StoredKeySet::fromList({ u"a"_s, u"b"_s, u"a"_s, u"c"_s });
        QCOMPARE(set.toList(), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
        QVERIFY(!set.insert(u"a"_s));
        QVERIFY(set.insert(u"d"_s));
        QCOMPARE(set.toList(), (QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s }));
        set.keepNewest(2);
        QCOMPARE(set.toList(), (QStringList { u"c"_s, u"d"_s }));
        QVERIFY(!set.contains(u"a"_s));
        QVERIFY(set.contains(u"d"_s));
        set.keepNewest(5);
        QCOMPARE(set.size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_CalendarDetectionKeys)
#include "tst_CalendarDetectionKeys.moc"

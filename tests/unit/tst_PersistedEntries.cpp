#include "model/DetectionEvent.h"
#include "model/ObjectionRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr double newYear2025 = 757382400; // 2025-01-01 00:00:00 UTC

DetectionEvent calendarFinding()
{
    return DetectionEvent { u"Fireflies.ai"_s, u"transcription"_s, 100, u"calendarAttendee"_s,
        TimePoint::fromSecondsSinceReferenceDate(newYear2025 + 0.000123456), false, u"calendar"_s,
        TimePoint::fromSecondsSinceReferenceDate(newYear2025 + 3600.5), std::nullopt };
}

const char* validEvent = R"({"botName":"Otter.ai","category":"transcription","confidence":95,)"
                         R"("method":"processName","detectedAt":757382400,"dismissed":false})";

QByteArray eventArrayWith(const QByteArray& member)
{
    QByteArray object(validEvent);
    object.chop(1);
    return "[" + object + "," + member + "}]";
}

QJsonObject objectOf(const QByteArray& data, qsizetype index = 0)
{
    return QJsonDocument::fromJson(data).array().at(index).toObject();
}

} // namespace

class tst_PersistedEntries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void detectionEventWritesCompactMembersNamedAfterItsFields()
    {
        DetectionEvent event = calendarFinding();
        event.detectedAt = TimePoint::fromSecondsSinceReferenceDate(newYear2025);
        const QByteArray data = DetectionEvent::encode({ event });
        QVERIFY(!data.contains(' ') && !data.contains('\n'));
        QVERIFY(data.contains(R"("detectedAt":757382400)"));
        const QJsonObject object = objectOf(data);
        QCOMPARE(object.keys().size(), 8);
        QCOMPARE(object.value("botName"_L1).toString(), u"Fireflies.ai"_s);
        QCOMPARE(object.value("confidence"_L1).toInteger(), 100);
        QCOMPARE(object.value("dismissed"_L1), QJsonValue(false));
        QCOMPARE(object.value("source"_L1).toString(), u"calendar"_s);
        QCOMPARE(object.value("eventStartDate"_L1).toDouble(), newYear2025 + 3600.5);
    }

    void absentOptionalsAndTheTitleAreLeftOut()
    {
        DetectionEvent event = calendarFinding();
        event.source.reset();
        event.eventStartDate.reset();
        const QByteArray withoutTitle = DetectionEvent::encode({ event });
        const QJsonObject object = objectOf(withoutTitle);
        QVERIFY(!object.contains("source"_L1));
        QVERIFY(!object.contains("eventStartDate"_L1));
        event.eventTitle = u"Weekly sync"_s;
        QCOMPARE(DetectionEvent::encode({ event }), withoutTitle);
    }

    void detectionEventsRoundTripToTheSameInstant()
    {
        DetectionEvent plain = calendarFinding();
        plain.source.reset();
        plain.eventStartDate.reset();
        plain.detectedAt = TimePoint::fromSecondsSinceReferenceDate(1.0 / 3.0);
        DetectionEvent odd = calendarFinding();
        odd.botName = QString(QChar(0xD800)) + QChar(0) + u"\"\\\U0001F916"_s;
        odd.category = u"notACategory"_s;
        odd.confidence = -7;
        odd.dismissed = true;
        odd.detectedAt = TimePoint::fromSecondsSinceReferenceDate(-1e9 - 0.123456789);
        odd.eventTitle = u"dropped"_s;
        const QList<DetectionEvent> events { calendarFinding(), plain, odd };

        const auto decoded = DetectionEvent::decode(DetectionEvent::encode(events));
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), 3);
        for (qsizetype i = 0; i < events.size(); ++i) {
            const DetectionEvent& a = events.at(i);
            const DetectionEvent& b = decoded->at(i);
            QCOMPARE(b.botName, a.botName);
            QCOMPARE(b.category, a.category);
            QCOMPARE(b.confidence, a.confidence);
            QCOMPARE(b.method, a.method);
            QCOMPARE(b.detectedAt.secondsSinceReferenceDate(), a.detectedAt.secondsSinceReferenceDate());
            QCOMPARE(b.dismissed, a.dismissed);
            QCOMPARE(b.source, a.source);
            QCOMPARE(b.eventStartDate, a.eventStartDate);
            QVERIFY(!b.eventTitle);
        }
        const auto empty = DetectionEvent::decode("[]");
        QVERIFY(empty && empty->isEmpty());
    }

    void detectionEventReadsOptionalsAndIgnoresUnknownMembers_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("hasSource");
        QTest::addColumn<bool>("hasStart");
        QTest::newRow("a null source and no event start read as none")
            << eventArrayWith(R"("source":null)") << false << false;
        QTest::newRow("a null event start reads as none")
            << eventArrayWith(R"("eventStartDate":null)") << false << false;
        QTest::newRow("any source string is kept unchecked")
            << eventArrayWith(R"("source":"Calendar")") << true << false;
        QTest::newRow("an integer event start is a time") << eventArrayWith(R"("eventStartDate":0)") << false << true;
        QTest::newRow("members with other names are ignored")
            << eventArrayWith(R"("eventTitle":"x","id":{"deep":[1,2]})") << false << false;
    }
    void detectionEventReadsOptionalsAndIgnoresUnknownMembers()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, hasSource);
        QFETCH(bool, hasStart);
        const auto decoded = DetectionEvent::decode(data);
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), 1);
        QCOMPARE(decoded->first().source.has_value(), hasSource);
        QCOMPARE(decoded->first().eventStartDate.has_value(), hasStart);
        QVERIFY(!decoded->first().eventTitle);
        QCOMPARE(decoded->first().detectedAt.secondsSinceReferenceDate(), newYear2025);
        QCOMPARE(decoded->first().detectedAt.toDateTime(), QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
    }

    void detectionEventRejectsTheWholeArray_data()
    {
        QTest::addColumn<QByteArray>("data");
        QByteArray object(validEvent);
        QTest::newRow("a confidence given as the string 90") << QByteArray(object).replace("95", "\"90\"");
        QTest::newRow("a fractional confidence") << QByteArray(object).replace("95", "90.5");
        QTest::newRow("a confidence beyond 64 bits") << QByteArray(object).replace("95", "9223372036854775808");
        QTest::newRow("a huge confidence") << QByteArray(object).replace("95", "1e300");
        QTest::newRow("a null confidence") << QByteArray(object).replace("95", "null");
        QTest::newRow("a missing bot name") << QByteArray(object).replace(R"("botName":"Otter.ai",)", "");
        QTest::newRow("a missing category") << QByteArray(object).replace(R"("category":"transcription",)", "");
        QTest::newRow("a missing method") << QByteArray(object).replace(R"("method":"processName",)", "");
        QTest::newRow("a missing time") << QByteArray(object).replace(R"("detectedAt":757382400,)", "");
        QTest::newRow("a missing dismissed flag") << QByteArray(object).replace(R"(,"dismissed":false)", "");
        QTest::newRow("a dismissed flag given as 0") << QByteArray(object).replace("false", "0");
        QTest::newRow("a time given as a string") << QByteArray(object).replace("757382400", "\"757382400\"");
        QTest::newRow("a time beyond the range of a double") << QByteArray(object).replace("757382400", "1e400");
        QTest::newRow("a bot name given as a number") << QByteArray(object).replace(R"("Otter.ai")", "7");
        QTest::newRow("a source given as a number") << eventArrayWith(R"("source":1)").mid(1).chopped(1);
        QTest::newRow("an event start given as a string")
            << eventArrayWith(R"("eventStartDate":"2025-01-01")").mid(1).chopped(1);
        QTest::newRow("an entry that is not an object") << QByteArray("42");
        QTest::newRow("an entry that is null") << QByteArray("null");
    }
    void detectionEventRejectsTheWholeArray()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!DetectionEvent::decode("[" + data + "]"));
        QVERIFY(!DetectionEvent::decode("[" + QByteArray(validEvent) + "," + data + "]"));
        QVERIFY(DetectionEvent::decode("[" + QByteArray(validEvent) + "]"));
    }

    void malformedDocumentsFailCleanly_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty data") << QByteArray();
        QTest::newRow("a lone object instead of an array") << QByteArray(validEvent);
        QTest::newRow("a truncated array") << QByteArray("[" + QByteArray(validEvent)).chopped(3);
        QTest::newRow("trailing garbage") << "[" + QByteArray(validEvent) + "]x";
        QTest::newRow("invalid UTF-8 in a string") << QByteArray(validEvent).replace("Otter", "\xff\xfe");
        QTest::newRow("a number too small for a double") << QByteArray("[1e-400]");
        QTest::newRow("ten thousand nested arrays") << QByteArray(10000, '[') + QByteArray(10000, ']');
        QTest::newRow("a deeply nested member")
            << eventArrayWith("\"x\":" + QByteArray(5000, '[') + QByteArray(5000, ']'));
        QTest::newRow("a NUL byte in the document") << QByteArray("[\0]", 3);
        QTest::newRow("a JSON string") << QByteArray(R"("[]")");
    }
    void malformedDocumentsFailCleanly()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!DetectionEvent::decode(data));
        QVERIFY(!ObjectionRecord::decode(data));
    }

    void objectionRecordRoundTrips()
    {
        const QList<ObjectionRecord> records {
            { u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s, TimePoint::fromSecondsSinceReferenceDate(newYear2025 + 0.25),
                u"California (CCPA/CIPA)"_s, u"Gong.io"_s, u"Weekly sync \u2014 \U0001F916"_s,
                DetectionSource::calendar, true },
            { u"x"_s, TimePoint::fromSecondsSinceReferenceDate(1e-7), u"Brief"_s, std::nullopt,
                QString(QChar(0xDC00)) + QChar(0), std::nullopt, false },
        };
        const QByteArray data = ObjectionRecord::encode(records);
        QVERIFY(!data.contains('\n'));
        const QJsonObject second = objectOf(data, 1);
        QVERIFY(!second.contains("botName"_L1) && !second.contains("source"_L1));
        QCOMPARE(objectOf(data).value("source"_L1).toString(), u"calendar"_s);

        const auto decoded = ObjectionRecord::decode(data);
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), 2);
        for (qsizetype i = 0; i < records.size(); ++i) {
            QCOMPARE(decoded->at(i).id, records.at(i).id);
            QCOMPARE(decoded->at(i).timestamp, records.at(i).timestamp);
            QCOMPARE(decoded->at(i).templateUsed, records.at(i).templateUsed);
            QCOMPARE(decoded->at(i).botName, records.at(i).botName);
            QCOMPARE(decoded->at(i).meetingContext, records.at(i).meetingContext);
            QCOMPARE(decoded->at(i).source, records.at(i).source);
            QCOMPARE(decoded->at(i).copiedToClipboard, records.at(i).copiedToClipboard);
        }
    }

    void objectionRecordReadsItsSource_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<std::optional<DetectionSource>>("source");
        QTest::newRow("the raw value calendar")
            << QByteArray(R"(,"source":"calendar")") << true << std::optional(DetectionSource::calendar);
        QTest::newRow("the raw value indicator")
            << QByteArray(R"(,"source":"indicator")") << true << std::optional(DetectionSource::indicator);
        QTest::newRow("a null source") << QByteArray(R"(,"source":null)") << true << std::optional<DetectionSource>();
        QTest::newRow("no source") << QByteArray() << true << std::optional<DetectionSource>();
        QTest::newRow("a capitalised raw value fails")
            << QByteArray(R"(,"source":"Calendar")") << false << std::optional<DetectionSource>();
        QTest::newRow("an unknown raw value fails")
            << QByteArray(R"(,"source":"email")") << false << std::optional<DetectionSource>();
        QTest::newRow("a numeric source fails")
            << QByteArray(R"(,"source":1)") << false << std::optional<DetectionSource>();
        QTest::newRow("a numeric bot name fails")
            << QByteArray(R"(,"botName":1)") << false << std::optional<DetectionSource>();
        QTest::newRow("a meeting context object fails")
            << QByteArray(R"(,"meetingContext":{})") << false << std::optional<DetectionSource>();
    }
    void objectionRecordReadsItsSource()
    {
        QFETCH(QByteArray, member);
        QFETCH(bool, readable);
        QFETCH(std::optional<DetectionSource>, source);
        const QByteArray good = R"({"id":"a","timestamp":757382400.5,"templateUsed":"GDPR","copiedToClipboard":true})";
        const QByteArray entry = good.chopped(1) + member + "}";
        const auto decoded = ObjectionRecord::decode("[" + good + "," + entry + "]");
        QCOMPARE(decoded.has_value(), readable);
        if (decoded) {
            QCOMPARE(decoded->at(1).source, source);
            QCOMPARE(decoded->at(1).timestamp.secondsSinceReferenceDate(), newYear2025 + 0.5);
        }
    }

    void objectionRecordNeedsItsRequiredMembers_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("no id") << QByteArray(R"({"timestamp":1,"templateUsed":"GDPR","copiedToClipboard":true})");
        QTest::newRow("no timestamp") << QByteArray(R"({"id":"a","templateUsed":"GDPR","copiedToClipboard":true})");
        QTest::newRow("no template") << QByteArray(R"({"id":"a","timestamp":1,"copiedToClipboard":true})");
        QTest::newRow("no clipboard flag") << QByteArray(R"({"id":"a","timestamp":1,"templateUsed":"GDPR"})");
        QTest::newRow("a numeric id") << QByteArray(
            R"({"id":1,"timestamp":1,"templateUsed":"GDPR","copiedToClipboard":true})");
        QTest::newRow("a null timestamp")
            << QByteArray(R"({"id":"a","timestamp":null,"templateUsed":"GDPR","copiedToClipboard":true})");
        QTest::newRow("a clipboard flag given as a string")
            << QByteArray(R"({"id":"a","timestamp":1,"templateUsed":"GDPR","copiedToClipboard":"true"})");
    }
    void objectionRecordNeedsItsRequiredMembers()
    {
        QFETCH(QByteArray, entry);
        QVERIFY(!ObjectionRecord::decode("[" + entry + "]"));
    }
};

QTEST_GUILESS_MAIN(tst_PersistedEntries)
#include "tst_PersistedEntries.moc"

#include "fakes/FakeClock.h"
#include "model/Detections.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
template <typename E> QStringList rawValues()
{
    QStringList values;
    for (E value : allCases<E>())
        values.append(rawValue(value));
    return values;
}
} // namespace

class tst_Detections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeUntilStart_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<QString>("text");
        QTest::newRow("an event that started 5 s ago is now") << -5.0 << u"now"_s;
        QTest::newRow("an event starting this instant is now") << 0.0 << u"now"_s;
        QTest::newRow("half a minute away reads 0m") << 30.0 << u"0m"_s;
        QTest::newRow("59 min 59 s reads 59m") << 3599.0 << u"59m"_s;
        QTest::newRow("an hour reads 1h") << 3600.0 << u"1h"_s;
        QTest::newRow("61 min 30 s reads 1h 1m") << 3690.0 << u"1h 1m"_s;
        QTest::newRow("90 min reads 1h 30m") << 5400.0 << u"1h 30m"_s;
        QTest::newRow("150 min reads 2h 30m") << 9000.0 << u"2h 30m"_s;
        QTest::newRow("a day reads 24h") << 86400.0 << u"24h"_s;
    }
    void timeUntilStart()
    {
        QFETCH(double, distance);
        QFETCH(QString, text);
        FakeClock clock;
        CalendarBotDetection detection;
        detection.eventStartDate = clock.now().addingSeconds(distance);
        QCOMPARE(detection.timeUntilStart(clock.now()), text);
    }

    // Each record compares two named fields exactly and ignores the rest, id and times included.
    void equalityComparesOnlyTheNamedFields_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("equal");
        for (const QString& record : { u"DetectedBot"_s, u"CalendarBotDetection"_s, u"ParticipantBotDetection"_s,
                 u"RecordingIndicatorDetection"_s }) {
            const QByteArray name = record.toLatin1();
            QTest::addRow("%s: same key fields, every other field different", name.constData())
                << record << u"Otter"_s << u"42"_s << true;
            QTest::addRow("%s: first key field differs", name.constData()) << record << u"Fathom"_s << u"42"_s << false;
            QTest::addRow("%s: first key field differs only in letter case", name.constData())
                << record << u"otter"_s << u"42"_s << false;
            QTest::addRow("%s: second key field differs", name.constData()) << record << u"Otter"_s << u"43"_s << false;
        }
    }
    void equalityComparesOnlyTheNamedFields()
    {
        QFETCH(QString, record);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, equal);
        const TimePoint t = FakeClock().now();
        const TimePoint later = t.addingSeconds(30);
        bool result = false;
        if (record == u"DetectedBot"_s) {
            const DetectedBot a { u"a"_s, u"Otter"_s, u"Otter"_s, BotCategory::transcription, 95,
                DetectionMethod::processName, 42, u"otter"_s, t };
            const DetectedBot b { u"b"_s, first, u"Other"_s, BotCategory::sales, 50, DetectionMethod::processPath,
                second.toInt(), u"/opt/x"_s, later };
            result = a == b;
        } else if (record == u"CalendarBotDetection"_s) {
            const CalendarBotDetection a { u"a"_s, u"Otter"_s, u"Otter"_s, BotCategory::transcription, 95,
                u"bot@otter.example"_s, u"Otter"_s, u"Standup"_s, t, later, u"42"_s, u"Work"_s, t };
            const CalendarBotDetection b { u"b"_s, first, u"Other"_s, BotCategory::unknown, 40, u"other@example.org"_s,
                std::nullopt, u"Review"_s, later, later, second, u"Home"_s, later };
            result = a == b;
        } else if (record == u"ParticipantBotDetection"_s) {
            const ParticipantBotDetection a { u"a"_s, u"42"_s, u"Otter"_s, u"otter"_s, u"Otter"_s,
                BotCategory::transcription, 90, u"Zoom Meeting"_s, t };
            const ParticipantBotDetection b { u"b"_s, second, first, u"ott"_s, u"Other"_s, BotCategory::sales, 60,
                u"Meeting"_s, later };
            result = a == b;
        } else {
            const RecordingIndicatorDetection a { u"a"_s, u"42"_s, u"Otter"_s, IndicatorType::recording,
                u"Zoom Meeting"_s, t };
            const RecordingIndicatorDetection b { u"b"_s, second, first, IndicatorType::gemini, u"Meeting"_s, later };
            result = a == b;
        }
        QCOMPARE(result, equal);
    }

    void rawValuesAreTheCaseNamesInDeclarationOrder()
    {
        QCOMPARE(rawValues<BotCategory>(),
            QStringList({ u"transcription"_s, u"sales"_s, u"platform"_s, u"recruiting"_s, u"productivity"_s,
                u"localRecorder"_s, u"unknown"_s }));
        QCOMPARE(rawValues<DetectionMethod>(),
            QStringList({ u"processName"_s, u"bundleIdentifier"_s, u"processPath"_s, u"calendarAttendee"_s,
                u"participantList"_s, u"recordingIndicator"_s }));
        QCOMPARE(rawValues<DetectionSource>(),
            QStringList({ u"process"_s, u"calendar"_s, u"participant"_s, u"indicator"_s }));
        QCOMPARE(rawValues<IndicatorType>(),
            QStringList({ u"recording"_s, u"cloudRecording"_s, u"aiCompanion"_s, u"copilot"_s, u"transcription"_s,
                u"gemini"_s }));
        QCOMPARE(rawValues<ObjectionTemplate>(), QStringList({ u"california"_s, u"gdpr"_s, u"general"_s, u"brief"_s }));
    }

    void conversionFromARawValueIsExact_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("category"); // -1: none
        QTest::newRow("the exact raw value") << u"localRecorder"_s << int(BotCategory::localRecorder);
        QTest::newRow("the last case") << u"unknown"_s << int(BotCategory::unknown);
        QTest::newRow("a capitalised raw value") << u"Transcription"_s << -1;
        QTest::newRow("a lower-cased camel-case value") << u"localrecorder"_s << -1;
        QTest::newRow("a leading blank") << u" transcription"_s << -1;
        QTest::newRow("a trailing blank") << u"transcription "_s << -1;
        QTest::newRow("the display name") << u"Sales Intelligence"_s << -1;
        QTest::newRow("the empty string") << QString() << -1;
    }
    void conversionFromARawValueIsExact()
    {
        QFETCH(QString, raw);
        QFETCH(int, category);
        const std::optional<BotCategory> converted = fromRawValue<BotCategory>(raw);
        QCOMPARE(converted.has_value(), category >= 0);
        if (converted)
            QCOMPARE(int(*converted), category);
    }

    void everyCaseConvertsBackFromItsRawValue()
    {
        for (BotCategory value : allCases<BotCategory>())
            QCOMPARE(fromRawValue<BotCategory>(rawValue(value)), value);
        for (DetectionMethod value : allCases<DetectionMethod>())
            QCOMPARE(fromRawValue<DetectionMethod>(rawValue(value)), value);
        for (DetectionSource value : allCases<DetectionSource>())
            QCOMPARE(fromRawValue<DetectionSource>(rawValue(value)), value);
        for (IndicatorType value : allCases<IndicatorType>())
            QCOMPARE(fromRawValue<IndicatorType>(rawValue(value)), value);
        for (ObjectionTemplate value : allCases<ObjectionTemplate>())
            QCOMPARE(fromRawValue<ObjectionTemplate>(rawValue(value)), value);
        QCOMPARE(fromRawValue<DetectionSource>(u"meeting"), std::nullopt);
    }

    void everyCategoryHasItsDisplayName()
    {
        QStringList names;
        for (BotCategory category : allCases<BotCategory>())
            names.append(displayName(category));
        QCOMPARE(names,
            QStringList({ u"Transcription"_s, u"Sales Intelligence"_s, u"Platform Native"_s, u"Recruiting"_s,
                u"Productivity"_s, u"Local Recorder"_s, u"Unknown"_s }));
    }
};

QTEST_GUILESS_MAIN(tst_Detections)
#include "tst_Detections.moc"

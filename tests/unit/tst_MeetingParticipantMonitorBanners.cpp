#include "monitors/participant/RecordingBannerTable.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_MeetingParticipantMonitorBanners : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyRowIsReachableByItsOwnPhrase()
    {
        const QStringList platforms { u"Zoom"_s, u"Teams"_s, u"Google Meet"_s, u"Webex"_s, u"Slack"_s };
        QCOMPARE(recordingBannerTable().size(), 19u);
        for (const RecordingBannerPattern& row : recordingBannerTable()) {
            QCOMPARE(QString(row.phrase), QString(row.phrase).toLower());
            for (const QString& platform : platforms) {
                const RecordingBannerPattern* found = firstRecordingBannerRow(QString(row.phrase), platform);
                if (row.platformName.isEmpty() || row.platformName == platform) {
                    QVERIFY2(found == &row, qPrintable(platform + u": "_s + row.phrase));
                } else {
                    QVERIFY2(found != &row, qPrintable(platform + u": "_s + row.phrase));
                }
            }
        }
    }

    void theFirstApplicableRowWins_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("phrase"); // empty: no row
        QTest::newRow("recording to the cloud before recording to the")
            << u"Webex"_s << u"now recording to the cloud"_s << u"recording to the cloud"_s;
        QTest::newRow("recording to the drive falls to the general row")
            << u"Slack"_s << u"recording to the drive"_s << u"recording to the"_s;
        QTest::newRow("cloud recording before the Zoom summary row")
            << u"Zoom"_s << u"meeting summary with cloud recording"_s << u"cloud recording"_s;
        QTest::newRow("a Teams-only row skipped in Zoom lets a later general row win")
            << u"Zoom"_s << u"copilot: transcription is on"_s << u"transcription is on"_s;
        QTest::newRow("Gemini outside Google Meet is no banner")
            << u"Teams"_s << u"gemini is taking notes"_s << QString();
        QTest::newRow("an unrelated text is no banner") << u"Zoom"_s << u"dana scully"_s << QString();
        QTest::newRow("an empty text is no banner") << u"Zoom"_s << QString() << QString();
    }
    void theFirstApplicableRowWins()
    {
        QFETCH(QString, platform);
        QFETCH(QString, text);
        QFETCH(QString, phrase);
        const RecordingBannerPattern* row = firstRecordingBannerRow(text, platform);
        QCOMPARE(row ? QString(row->phrase) : QString(), phrase);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingParticipantMonitorBanners)
#include "tst_MeetingParticipantMonitorBanners.moc"

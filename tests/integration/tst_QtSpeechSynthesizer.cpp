#include "integration/support/AppStateOnRig.h"
#include "linux/modules/LoadedSpeechSynthesizer.h"
#include "linux/speech/QtSpeechSynthesizer.h"
#include "state/ObjectionTemplates.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The streams PulseAudio plays into the rig's null sink now.
int streamsIntoNullSink()
{
    QProcess sinks;
    sinks.start(u"pactl"_s, { u"list"_s, u"short"_s, u"sinks"_s });
    sinks.waitForFinished(5000);
    QString nullSink;
    for (const QString& line : QString::fromUtf8(sinks.readAllStandardOutput()).split(u'\n')) {
        const QStringList columns = line.split(u'\t');
        if (columns.size() > 1 && columns[1] == u"veyra_null"_s)
            nullSink = columns[0];
    }
    QProcess inputs;
    inputs.start(u"pactl"_s, { u"list"_s, u"short"_s, u"sink-inputs"_s });
    inputs.waitForFinished(5000);
    int count = 0;
    for (const QString& line : QString::fromUtf8(inputs.readAllStandardOutput()).split(u'\n')) {
        const QStringList columns = line.split(u'\t');
        if (!nullSink.isEmpty() && columns.size() > 1 && columns[1] == nullSink)
            ++count;
    }
    return count;
}

QList<bool> states(const QSignalSpy& spy)
{
    QList<bool> list;
    for (const QList<QVariant>& arguments : spy)
        list.append(arguments.at(0).toBool());
    return list;
}
} // namespace

class tst_QtSpeechSynthesizer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the headless session of scripts/rig");
    }

    void theEngineListsItsEnglishVoices()
    {
        QtSpeechSynthesizer speech;
        QVERIFY(speech.isAvailable());
        const QList<SpeechVoice> voices = speech.voices();
        QVERIFY(!voices.isEmpty());
        for (const SpeechVoice& voice : voices) {
            QVERIFY2(voice.identifier.endsWith(u'/' + voice.name), qPrintable(voice.identifier));
            QCOMPARE(voice.quality, 0);
        }
        const std::optional<SpeechVoice> american = speech.voiceForLanguage(u"en-US"_s);
        QVERIFY(american);
        QCOMPARE(american->language, u"en-US"_s);
        QCOMPARE(speech.voiceForLanguage(u"xx-XX"_s), std::nullopt);
    }

    // The whole statement plays: the stream stays on the null sink for as long as the statement takes to say (a
    // lower bound, which a slow machine only exceeds), no failure is reported, and the stream goes afterwards.
    void anObjectionIsSpokenIntoTheSpeakers_data()
    {
        QTest::addColumn<ObjectionTemplate>("objectionTemplate");
        QTest::addColumn<int>("shortestMilliseconds");
        QTest::newRow("brief") << ObjectionTemplate::brief << 3000;
        QTest::newRow("California, three sentences") << ObjectionTemplate::california << 7000;
    }
    void anObjectionIsSpokenIntoTheSpeakers()
    {
        QFETCH(ObjectionTemplate, objectionTemplate);
        QFETCH(int, shortestMilliseconds);
        QtSpeechSynthesizer speech;
        AppStateRig rig;
        AppState& state = launchWith(rig, { .speech = &speech });
        QSignalSpy speaking(&speech, &SpeechSynthesizer::speakingChanged);
        QSignalSpy failed(&speech, &SpeechSynthesizer::speechFailed);
        QElapsedTimer sinceFiling;
        sinceFiling.start();
        state.recordObjection(objectionTemplate);
        QTRY_COMPARE(states(speaking), QList { true });
        QVERIFY(speech.isSpeaking());
        QTRY_VERIFY(streamsIntoNullSink() >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(states(speaking), (QList { true, false }), 60000);
        QVERIFY2(sinceFiling.elapsed() >= shortestMilliseconds, qPrintable(QString::number(sinceFiling.elapsed())));
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QVERIFY(!speech.isSpeaking());
        QTRY_COMPARE(streamsIntoNullSink(), 0);
        QCOMPARE(state.objectionToastSubtitle(), u"Statement spoken \u00b7 full text copied to clipboard"_s);
    }

    // The California statement takes several seconds; the brief one starts at once and ends the speech.
    void aSecondObjectionCutsTheFirst()
    {
        QtSpeechSynthesizer speech;
        AppStateRig rig;
        AppState& state = launchWith(rig, { .speech = &speech });
        QSignalSpy speaking(&speech, &SpeechSynthesizer::speakingChanged);
        QSignalSpy failed(&speech, &SpeechSynthesizer::speechFailed);
        state.recordObjection(ObjectionTemplate::california);
        QTRY_COMPARE(states(speaking), QList { true });
        state.recordObjection(ObjectionTemplate::brief);
        QTRY_COMPARE_WITH_TIMEOUT(states(speaking), (QList { true, false, true }), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(states(speaking), (QList { true, false, true, false }), 30000);
        QCOMPARE(state.objectionLog().size(), 2);
        QCOMPARE(failed.count(), 0);
    }

    // The program's speech is the module loaded at the first objection: nothing is loaded before it, the statement
    // filed while the module loads is spoken to its end in the engine's English voice, and a second one goes
    // straight to the engine.
    void theModuleIsLoadedAtTheFirstObjectionAndSpeaksIt()
    {
        LoadedSpeechSynthesizer speech(QStringLiteral(VEYRA_SPEECH_MODULE));
        AppStateRig rig;
        AppState& state = launchWith(rig, { .speech = &speech });
        QVERIFY(!speech.hasLoaded());
        QSignalSpy speaking(&speech, &SpeechSynthesizer::speakingChanged);
        QSignalSpy failed(&speech, &SpeechSynthesizer::speechFailed);
        state.recordObjection(ObjectionTemplate::brief);
        QVERIFY(speech.isSpeaking());
        QTRY_VERIFY(speech.hasLoaded());
        QVERIFY(!speech.voices().isEmpty());
        QTRY_COMPARE(states(speaking), QList { true });
        QTRY_VERIFY(streamsIntoNullSink() >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(states(speaking), (QList { true, false }), 60000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QCOMPARE(state.objectionToastSubtitle(), u"Statement spoken \u00b7 full text copied to clipboard"_s);
        state.recordObjection(ObjectionTemplate::brief);
        QTRY_COMPARE_WITH_TIMEOUT(states(speaking), (QList { true, false, true, false }), 60000);
        QCOMPARE(failed.count(), 0);
    }

    // A module that is not there, or not one of ours, is no speech: the statement waiting for it fails once, the
    // toast says so, and later objections are not offered to it.
    void aModuleThatCannotBeLoadedGivesNoSpeech_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << u"/nonexistent/libveyra-speech.so"_s;
        QTest::newRow("a library without the engine") << QStringLiteral(VEYRA_NOT_A_SPEECH_MODULE);
        QTest::newRow("a path that is not absolute") << u"libveyra-speech.so"_s;
    }
    void aModuleThatCannotBeLoadedGivesNoSpeech()
    {
        QFETCH(QString, path);
        LoadedSpeechSynthesizer speech(path);
        AppStateRig rig;
        AppState& state = launchWith(rig, { .speech = &speech });
        QSignalSpy failed(&speech, &SpeechSynthesizer::speechFailed);
        state.recordObjection(ObjectionTemplate::brief);
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!speech.isSpeaking());
        QVERIFY(!speech.hasLoaded());
        QVERIFY(!speech.isAvailable());
        QCOMPARE(state.objectionToastSubtitle(), u"Statement not spoken \u00b7 full text copied to clipboard"_s);
        state.recordObjection(ObjectionTemplate::brief);
        QCOMPARE(failed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_QtSpeechSynthesizer)
#include "tst_QtSpeechSynthesizer.moc"

#include "state/NotificationManager.h"
#include "state/ObjectionTemplates.h"
#include "tst_AppStateRig.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
SpeechVoice voice(const QString& identifier, const QString& language, int quality = 0)
{
    return { identifier, identifier, language, quality };
}
} // namespace

class tst_ObjectionFlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templateTexts_data()
    {
        QTest::addColumn<ObjectionTemplate>("objectionTemplate");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("formalLength");
        QTest::addColumn<int>("spokenLength");
        QTest::addColumn<QString>("formalStart");
        QTest::newRow("California")
            << ObjectionTemplate::california << u"California (PC 632)"_s << u"References CA Penal Code 632"_s << 237
            << 141 << u"I do not consent to AI recording or transcription of this conversation pursuant"_s;
        QTest::newRow("GDPR") << ObjectionTemplate::gdpr << u"GDPR / EU"_s << u"References GDPR Articles 6, 7, 22"_s
                              << 237 << 162 << u"I do not consent to AI recording, transcription, or automated"_s;
        QTest::newRow("general") << ObjectionTemplate::general << u"General Non-Consent"_s
                                 << u"Broad non-consent statement"_s << 216 << 125
                                 << u"I do not consent to AI recording, transcription, or any form"_s;
        QTest::newRow("brief") << ObjectionTemplate::brief << u"Brief Statement"_s << u"One-sentence version"_s << 66
                               << 65 << u"I do not consent to AI recording or transcription of this meeting."_s;
    }
    void templateTexts()
    {
        QFETCH(ObjectionTemplate, objectionTemplate);
        QFETCH(QString, formalStart);
        const ObjectionTemplateTexts& texts = objectionTemplateTexts(objectionTemplate);
        QTEST(texts.title, "title");
        QTEST(texts.subtitle, "subtitle");
        QTEST(int(texts.formalText.size()), "formalLength");
        QTEST(int(texts.spokenText.size()), "spokenLength");
        QVERIFY(texts.formalText.startsWith(formalStart));
        for (const QString& text : { texts.title, texts.subtitle, texts.formalText, texts.spokenText }) {
            QVERIFY2(std::all_of(
                         text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; }),
                qPrintable(text));
        }
    }

    void filingSpeaksCopiesAndRecords_data()
    {
        QTest::addColumn<std::optional<ObjectionTemplate>>("argument");
        QTest::addColumn<std::optional<QString>>("botName");
        QTest::addColumn<std::optional<QString>>("context");
        QTest::addColumn<std::optional<DetectionSource>>("source");
        QTest::addColumn<ObjectionTemplate>("used");
        QTest::newRow("no template uses the selected GDPR one")
            << std::optional<ObjectionTemplate>() << std::optional(u"Otter.ai"_s) << std::optional<QString>()
            << std::optional<DetectionSource>() << ObjectionTemplate::gdpr;
        QTest::newRow("a named template wins over the selected one")
            << std::optional(ObjectionTemplate::brief) << std::optional(u"Fathom"_s) << std::optional(u"Zoom"_s)
            << std::optional(DetectionSource::participant) << ObjectionTemplate::brief;
        QTest::newRow("nothing named: a record without bot, context or source")
            << std::optional<ObjectionTemplate>() << std::optional<QString>() << std::optional<QString>()
            << std::optional<DetectionSource>() << ObjectionTemplate::gdpr;
    }
    void filingSpeaksCopiesAndRecords()
    {
        QFETCH(std::optional<ObjectionTemplate>, argument);
        QFETCH(std::optional<QString>, botName);
        QFETCH(std::optional<QString>, context);
        QFETCH(std::optional<DetectionSource>, source);
        QFETCH(ObjectionTemplate, used);
        AppStateRig rig;
        AppState& state = rig.launch();
        state.setSelectedTemplate(ObjectionTemplate::gdpr);
        rig.pasteboard.setString(u"what was there before"_s);

        state.recordObjection(argument, botName, context, source);

        const ObjectionTemplateTexts& texts = objectionTemplateTexts(used);
        QCOMPARE(rig.pasteboard.string(), texts.formalText);
        QCOMPARE(rig.speech.spoken().size(), 1);
        QCOMPARE(rig.speech.spoken().first().text, texts.spokenText);
        QCOMPARE(state.objectionLog().size(), 1);
        const ObjectionRecord& record = state.objectionLog().first();
        QVERIFY2(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                     .match(record.id)
                     .hasMatch(),
            qPrintable(record.id));
        QCOMPARE(record.timestamp, rig.clock.now());
        QCOMPARE(record.templateUsed, texts.title);
        QCOMPARE(record.botName, botName);
        QCOMPARE(record.meetingContext, context);
        QCOMPARE(record.source, source);
        QVERIFY(record.copiedToClipboard);
        const auto stored = ObjectionRecord::decode(rig.defaults.dataForKey(u"objectionLog"_s).value_or(QByteArray()));
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1);
        QCOMPARE(stored->first().id, record.id);
    }

    // The record and the toast say what happened: a copy the display server refused is not copied; a statement
    // that could not be given to an engine, or that the engine failed to play, is not spoken.
    void theRecordAndTheToastSayWhatHappened_data()
    {
        QTest::addColumn<bool>("speechAvailable");
        QTest::addColumn<bool>("playbackFails");
        QTest::addColumn<bool>("copyRefused");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("spoken and copied")
            << true << false << false << u"Statement spoken \u00b7 full text copied to clipboard"_s;
        QTest::newRow("copy refused") << true << false << true << u"Statement spoken \u00b7 copy to clipboard failed"_s;
        QTest::newRow("the audio stream broke")
            << true << true << false << u"Statement not spoken \u00b7 full text copied to clipboard"_s;
        QTest::newRow("no speech engine")
            << false << false << false << u"Statement not spoken \u00b7 full text copied to clipboard"_s;
        QTest::newRow("neither") << true << true << true << u"Statement not spoken \u00b7 copy to clipboard failed"_s;
    }
    void theRecordAndTheToastSayWhatHappened()
    {
        QFETCH(bool, speechAvailable);
        QFETCH(bool, playbackFails);
        QFETCH(bool, copyRefused);
        AppStateRig rig;
        rig.speech.setAvailable(speechAvailable);
        AppState& state = rig.launch();
        rig.pasteboard.setRefusing(copyRefused);
        QSignalSpy subtitle(&state, &AppState::objectionToastSubtitleChanged);

        state.recordObjection(ObjectionTemplate::brief);
        if (playbackFails)
            rig.speech.failSpeaking(u"Audio streaming error."_s);

        QVERIFY(state.showingObjectionToast());
        QTEST(state.objectionToastSubtitle(), "subtitle");
        QVERIFY(!subtitle.isEmpty());
        QTEST(subtitle.last().at(0).toString(), "subtitle");
        QCOMPARE(state.objectionLog().size(), 1);
        QCOMPARE(state.objectionLog().first().copiedToClipboard, !copyRefused);
        const auto stored = ObjectionRecord::decode(rig.defaults.dataForKey(u"objectionLog"_s).value_or(QByteArray()));
        QVERIFY(stored && stored->size() == 1);
        QCOMPARE(stored->first().copiedToClipboard, !copyRefused);
        QCOMPARE(rig.pasteboard.strings().isEmpty(), copyRefused);
    }

    // Each objection's toast tells of its own outcome, not of an earlier one's.
    void theToastTellsOfTheLatestObjection()
    {
        AppStateRig rig;
        AppState& state = rig.launch();
        rig.pasteboard.setRefusing(true);
        state.recordObjection();
        rig.speech.failSpeaking(u"Audio streaming error."_s);
        QCOMPARE(state.objectionToastSubtitle(), u"Statement not spoken \u00b7 copy to clipboard failed"_s);
        rig.pasteboard.setRefusing(false);
        state.recordObjection();
        QCOMPARE(state.objectionToastSubtitle(), u"Statement spoken \u00b7 full text copied to clipboard"_s);
        QCOMPARE(state.objectionLog().at(0).copiedToClipboard, true);
        QCOMPARE(state.objectionLog().at(1).copiedToClipboard, false);
    }

    void theLogKeepsTheNewest200()
    {
        AppStateRig rig;
        AppState& state = rig.launch();
        for (int i = 0; i < 200; ++i)
            state.recordObjection(std::nullopt, u"bot "_s + QString::number(i));
        QCOMPARE(state.objectionLog().size(), 200);
        state.recordObjection(std::nullopt, u"newest"_s);
        QCOMPARE(state.objectionLog().size(), 200);
        QCOMPARE(state.objectionLog().first().botName, u"newest"_s);
        QCOMPARE(state.objectionLog().last().botName, u"bot 1"_s);
    }

    // Each objection resets the toast on its own: two objections give two resets, the first not postponed.
    void eachObjectionResetsTheToastOnItsOwn()
    {
        AppStateRig rig;
        AppState& state = rig.launch();
        state.setObjectionToastDuration(std::chrono::milliseconds(20));
        QSignalSpy toast(&state, &AppState::showingObjectionToastChanged);
        state.recordObjection();
        state.recordObjection();
        QVERIFY(state.showingObjectionToast());
        QTRY_COMPARE(toast.count(), 4);
        QCOMPARE(toast.at(0).at(0).toBool(), true);
        QCOMPARE(toast.at(1).at(0).toBool(), true);
        QCOMPARE(toast.at(2).at(0).toBool(), false);
        QCOMPARE(toast.at(3).at(0).toBool(), false);
    }

    void fromTheViews_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("botName");
        QTest::addColumn<std::optional<QString>>("context");
        QTest::addColumn<std::optional<DetectionSource>>("source");
        QTest::newRow("a calendar row passes its bot twice and its source")
            << QStringList { u"Otter.ai"_s, u"Otter.ai"_s, u"calendar"_s } << std::optional(u"Otter.ai"_s)
            << std::optional(u"Otter.ai"_s) << std::optional(DetectionSource::calendar);
        QTest::newRow("the quick action passes only a bot name")
            << QStringList { u"Fathom"_s, QString() } << std::optional(u"Fathom"_s) << std::optional<QString>()
            << std::optional<DetectionSource>();
        QTest::newRow("empty texts stand for none")
            << QStringList { QString(), QString(), QString() } << std::optional<QString>() << std::optional<QString>()
            << std::optional<DetectionSource>();
        QTest::newRow("an unknown source is filed without one")
            << QStringList { u"Fathom"_s, u"Zoom"_s, u"Participant"_s } << std::optional(u"Fathom"_s)
            << std::optional(u"Zoom"_s) << std::optional<DetectionSource>();
    }
    void fromTheViews()
    {
        QFETCH(QStringList, arguments);
        AppStateRig rig;
        AppState& state = rig.launch();
        if (arguments.size() == 2)
            state.recordObjectionFromView(arguments[0], arguments[1]);
        else
            state.recordObjectionFromView(arguments[0], arguments[1], arguments[2]);
        QCOMPARE(state.objectionLog().size(), 1);
        QTEST(state.objectionLog().first().botName, "botName");
        QTEST(state.objectionLog().first().meetingContext, "context");
        QTEST(state.objectionLog().first().source, "source");
    }

    void voiceChoice_data()
    {
        QTest::addColumn<QList<SpeechVoice>>("voices");
        QTest::addColumn<std::optional<SpeechVoice>>("languageVoice");
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::newRow("an enhanced British voice beats a default American one")
            << QList { voice(u"fr"_s, u"fr-FR"_s, 2), voice(u"us"_s, u"en-US"_s, 0), voice(u"gb"_s, u"en-GB"_s, 1) }
            << std::optional<SpeechVoice>() << std::optional(u"gb"_s);
        QTest::newRow("of two voices of equal quality the one listed first wins")
            << QList { voice(u"awb"_s, u"en-US"_s), voice(u"slt"_s, u"en-US"_s), voice(u"kal"_s, u"en-GB"_s) }
            << std::optional<SpeechVoice>() << std::optional(u"awb"_s);
        QTest::newRow("the language test is a case-sensitive prefix")
            << QList { voice(u"EN"_s, u"EN-US"_s, 3), voice(u"au"_s, u"en-AU"_s) } << std::optional<SpeechVoice>()
            << std::optional(u"au"_s);
        QTest::newRow("no English voice: the American lookup's voice")
            << QList { voice(u"de"_s, u"de-DE"_s) } << std::optional(voice(u"fallback"_s, u"en-US"_s))
            << std::optional(u"fallback"_s);
        QTest::newRow("no English voice and no lookup: the engine's default")
            << QList { voice(u"de"_s, u"de-DE"_s) } << std::optional<SpeechVoice>() << std::optional<QString>();
    }
    void voiceChoice()
    {
        QFETCH(QList<SpeechVoice>, voices);
        QFETCH(std::optional<SpeechVoice>, languageVoice);
        AppStateRig rig;
        rig.speech.setVoices(voices);
        rig.speech.setLanguageVoice(languageVoice);
        AppState& state = rig.launch();
        state.speakObjection(ObjectionTemplate::brief);
        QCOMPARE(rig.speech.spoken().size(), 1);
        const SpeechUtterance& utterance = rig.speech.spoken().first();
        QTEST(utterance.voiceIdentifier, "chosen");
        QCOMPARE(utterance.rate, 0.48);
        QCOMPARE(utterance.volume, 0.85);
        QCOMPARE(utterance.pitchMultiplier, 1.0);
    }

    void aNewStatementCutsTheOneBeingSpoken()
    {
        AppStateRig rig;
        AppState& state = rig.launch();
        state.recordObjection(ObjectionTemplate::california);
        QCOMPARE(rig.speech.stopCount(), 0);
        QVERIFY(rig.speech.isSpeaking());
        state.recordObjection(ObjectionTemplate::brief);
        QCOMPARE(rig.speech.stopCount(), 1);
        QCOMPARE(rig.speech.spoken().size(), 2);
        QCOMPARE(rig.speech.spoken().last().text, objectionTemplateTexts(ObjectionTemplate::brief).spokenText);
    }

    void withoutASpeechEngineTheObjectionIsStillFiled()
    {
        AppStateRig rig;
        rig.speech.setAvailable(false);
        AppState& state = rig.launch();
        state.recordObjection(ObjectionTemplate::brief, u"Otter.ai"_s);
        QVERIFY(rig.speech.spoken().isEmpty());
        QCOMPARE(rig.pasteboard.string(), objectionTemplateTexts(ObjectionTemplate::brief).formalText);
        QCOMPARE(state.objectionLog().size(), 1);
        QVERIFY(rig.defaults.dataForKey(u"objectionLog"_s));
        QCOMPARE(rig.messages(SystemLog::Type::defaultType),
            QStringList { u"No speech engine is available; the objection is not spoken"_s });
    }

    // Two bots running: "Object Now" on the second one's notification names the second one.
    void objectNowFilesForTheBotOfTheNotification_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<std::optional<QString>>("botName");
        QTest::newRow("the second bot's notification") << u"bot-detected-fathom"_s << std::optional(u"Fathom"_s);
        QTest::newRow("the first bot's notification") << u"bot-detected-otter"_s << std::optional(u"Otter.ai"_s);
        QTest::newRow("a bot no longer running: the first listed")
            << u"bot-detected-tldv"_s << std::optional(u"Otter.ai"_s);
        QTest::newRow("a calendar notification with no calendar bot listed")
            << u"cal-bot-otter-event-1"_s << std::optional<QString>();
    }
    void objectNowFilesForTheBotOfTheNotification()
    {
        QFETCH(QString, identifier);
        AppStateRig rig;
        AppState& state = rig.launch();
        rig.runOtter();
        rig.processes.addProcess(914, u"/opt/Fathom.app/fathom"_s);
        rig.processMonitor().scan();
        AppStateRig::settle();
        QCOMPARE(state.detectedBots().size(), 2);
        QCOMPARE(state.detectedBots().first().name, u"Otter.ai"_s);

        rig.notifications.invokeAction(identifier, u"OBJECT_ACTION"_s);
        QVERIFY(state.objectionLog().isEmpty());
        AppStateRig::settle();
        QCOMPARE(state.objectionLog().size(), 1);
        const ObjectionRecord& record = state.objectionLog().first();
        QTEST(record.botName, "botName");
        QCOMPARE(record.meetingContext, std::nullopt);
        QCOMPARE(record.source, std::nullopt);
        QCOMPARE(record.templateUsed, objectionTemplateTexts(state.selectedTemplate()).title);
    }

    // Filed from a notification, no window shows the toast: a refused copy is told by a notification of its own.
    void objectNowWithARefusedCopySaysHowToGetTheStatement_data()
    {
        QTest::addColumn<bool>("copyRefused");
        QTest::newRow("the copy took: nothing more is posted") << false;
        QTest::newRow("the copy was refused: a notification says so") << true;
    }
    void objectNowWithARefusedCopySaysHowToGetTheStatement()
    {
        QFETCH(bool, copyRefused);
        AppStateRig rig;
        AppState& state = rig.launch();
        rig.runOtter();
        rig.processMonitor().scan();
        AppStateRig::settle();
        rig.pasteboard.setRefusing(copyRefused);
        rig.notifications.clear();

        rig.notifications.invokeAction(u"bot-detected-otter"_s, u"OBJECT_ACTION"_s);
        AppStateRig::settle();
        QCOMPARE(state.objectionLog().size(), 1);
        QStringList posted;
        for (const NotificationRequest& request : rig.notifications.added())
            posted.append(request.identifier);
        QCOMPARE(posted.contains(u"objection-not-copied"_s), copyRefused);
        if (copyRefused) {
            const auto it = std::find_if(rig.notifications.added().cbegin(), rig.notifications.added().cend(),
                [](const NotificationRequest& request) { return request.identifier == u"objection-not-copied"_s; });
            QCOMPARE(it->title, u"Statement Not Copied"_s);
            QVERIFY(it->body.contains(u"choose Object there to copy it"_s));
        }
    }
};

QTEST_GUILESS_MAIN(tst_ObjectionFlow)
#include "tst_ObjectionFlow.moc"

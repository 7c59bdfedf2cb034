#include "monitors/participant/ParticipantNameMatching.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ParticipantNameMatching;

Q_DECLARE_METATYPE(BotCategory)

class tst_ParticipantNameMatching : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableHasTheFixedShape()
    {
        const QList<ParticipantBotPattern>& patterns = participantBotPatterns();
        QCOMPARE(patterns.size(), 132);
        QHash<BotCategory, int> perCategory;
        QSet<QString> distinct;
        for (const ParticipantBotPattern& row : patterns) {
            ++perCategory[row.category];
            distinct.insert(row.pattern);
            QCOMPARE(row.pattern, row.pattern.toLower());
            QVERIFY2(!row.pattern.trimmed().isEmpty() && row.pattern.trimmed() == row.pattern, qPrintable(row.pattern));
            QVERIFY(!row.displayName.isEmpty());
        }
        QCOMPARE(distinct.size(), 132);
        QCOMPARE(perCategory.value(BotCategory::transcription), 85);
        QCOMPARE(perCategory.value(BotCategory::sales), 24);
        QCOMPARE(perCategory.value(BotCategory::recruiting), 7);
        QCOMPARE(perCategory.value(BotCategory::platform), 9);
        QCOMPARE(perCategory.value(BotCategory::unknown), 7);
        QCOMPARE(perCategory.value(BotCategory::productivity), 0);
        QCOMPARE(perCategory.value(BotCategory::localRecorder), 0);
    }

    void tableRowsSitWhereTheOrderSaysTheyDo_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("the Otter run opens with its domain and notetaker")
            << 1 << u"otter.ai notetaker"_s << u"Otter.ai"_s;
        QTest::newRow("row 3 is the bare Otter domain") << 3 << u"otter.ai"_s << u"Otter.ai"_s;
        QTest::newRow("row 11 is the bare Fireflies domain") << 11 << u"fireflies.ai"_s << u"Fireflies.ai"_s;
        QTest::newRow("row 12 opens the Fathom run") << 12 << u"fathom notetaker"_s << u"Fathom"_s;
        QTest::newRow("row 27 is the Grain domain") << 27 << u"grain.com"_s << u"Grain"_s;
        QTest::newRow("row 75 is the Recall domain with the provider suffix")
            << 75 << u"recall.ai"_s << u"Recall.ai (Bot Provider)"_s;
        QTest::newRow("row 86 opens the sales rows with the Gong domain") << 86 << u"gong.io"_s << u"Gong.io"_s;
        QTest::newRow("row 101 is the Revenue domain") << 101 << u"revenue.io"_s << u"Revenue.io"_s;
        QTest::newRow("row 110 opens the recruiting rows") << 110 << u"brighthire"_s << u"BrightHire"_s;
        QTest::newRow("row 117 opens the platform rows") << 117 << u"zoom ai companion"_s << u"Zoom AI Companion"_s;
        QTest::newRow("row 126 opens the unknown rows") << 126 << u"notetaker"_s << u"Unknown Notetaker"_s;
        QTest::newRow("row 132 closes the table") << 132 << u"transcription bot"_s << u"Unknown Transcription Bot"_s;
    }
    void tableRowsSitWhereTheOrderSaysTheyDo()
    {
        QFETCH(int, row);
        QFETCH(QString, pattern);
        QFETCH(QString, displayName);
        const ParticipantBotPattern& entry = participantBotPatterns().at(row - 1);
        QCOMPARE(entry.pattern, pattern);
        QCOMPARE(entry.displayName, displayName);
    }

    void everyRowIsFoundByItsOwnPattern()
    {
        for (const ParticipantBotPattern& row : participantBotPatterns()) {
            const auto exact = ParticipantNameMatching::matchParticipant(row.pattern.toUpper());
            QVERIFY2(exact, qPrintable(row.pattern));
            QCOMPARE(exact->pattern, row.pattern);
            QCOMPARE(exact->displayName, row.displayName);
            QCOMPARE(exact->confidence, 95);
            // Inside a longer text, next to letters of other scripts, the row (or a longer one) still matches.
            const auto inside
                = ParticipantNameMatching::matchParticipant(u"\u00e9t\u00e9 "_s + row.pattern + u"\u4e2d"_s);
            QVERIFY2(inside, qPrintable(row.pattern));
            QVERIFY(inside->pattern.size() >= row.pattern.size());
            QVERIFY(inside->confidence < 95);
        }
    }

    void matchParticipant_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<BotCategory>("category");
        QTest::addColumn<int>("confidence");
        using enum BotCategory;
        QTest::newRow("Fathom Notetaker equals row 12")
            << u"Fathom Notetaker"_s << u"fathom notetaker"_s << u"Fathom"_s << transcription << 95;
        QTest::newRow("a possessive Fathom Notetaker keeps the longer pattern")
            << u"Jane's Fathom Notetaker"_s << u"fathom notetaker"_s << u"Fathom"_s << transcription << 90;
        QTest::newRow("Copilot alone equals its pattern")
            << u"Copilot"_s << u"copilot"_s << u"Teams Copilot"_s << platform << 95;
        QTest::newRow("a short pattern inside a longer text scores 70")
            << u"Copilot is active"_s << u"copilot"_s << u"Teams Copilot"_s << platform << 70;
        QTest::newRow("a single word is never a generic phrase")
            << u"Notetaker"_s << u"notetaker"_s << u"Unknown Notetaker"_s << unknown << 95;
        QTest::newRow("a person's notetaker becomes a named transcription bot")
            << u"Sam's Notetaker"_s << u"notetaker"_s << u"Sam's Notetaker"_s << transcription << 80;
        QTest::newRow("the generic notetaker outweighs the shorter read ai")
            << u"Read AI Notetaker"_s << u"notetaker"_s << u"Read AI Notetaker"_s << transcription << 80;
        QTest::newRow("the name part stops before the parenthesis and comma")
            << u"Dana's Note Taker (guest), Room 2"_s << u"note taker"_s << u"Dana's Note Taker"_s << transcription
            << 80;
        QTest::newRow("a text starting with the phrase keeps the unknown row")
            << u"Note taker, Acme"_s << u"note taker"_s << u"Unknown Notetaker"_s << unknown << 80;
        QTest::newRow("of two equally long patterns the earlier row wins")
            << u"notta bot and krisp bot"_s << u"krisp bot"_s << u"Krisp"_s << transcription << 80;
        QTest::newRow("a name that only resembles the product is matched normally")
            << u"Veyrasoft Notetaker"_s << u"notetaker"_s << u"Veyrasoft Notetaker"_s << transcription << 80;
        QTest::newRow("surrounding blanks and line breaks do not stop an exact match")
            << u"  \n\tOtter.ai\r\n"_s << u"otter.ai"_s << u"Otter.ai"_s << transcription << 95;
        QTest::newRow("a fifteen-character pattern inside a text scores 90")
            << u"Zoom AI Companion is on"_s << u"zoom ai companion"_s << u"Zoom AI Companion"_s << platform << 90;
        QTest::newRow("an eight-character pattern inside a text scores 80")
            << u"Meetgeek here"_s << u"meetgeek"_s << u"MeetGeek"_s << transcription << 80;
        QTest::newRow("Fred from Fireflies matches its row")
            << u"Fred (Fireflies.ai)"_s << u"fred (fireflies"_s << u"Fireflies.ai"_s << transcription << 90;
        QTest::newRow("a recruiting bot keeps its category")
            << u"Metaview Notetaker"_s << u"metaview notetaker"_s << u"Metaview"_s << recruiting << 95;
        QTest::newRow("a generic name in a non-Latin script keeps its script")
            << u"Алиса's AI Assistant"_s << u"ai assistant"_s << u"Алиса's AI Assistant"_s << transcription << 80;
        QTest::newRow("a tab does not split words, so a one-piece text stays unknown")
            << u"Notetaker\tJane"_s << u"notetaker"_s << u"Unknown Notetaker"_s << unknown << 80;
        QTest::newRow("invalid UTF-8 around a bot name is matched as replacement characters")
            << QString::fromUtf8("\xff\xfe Otter.ai \xc3") << u"otter.ai"_s << u"Otter.ai"_s << transcription << 80;
    }
    void matchParticipant()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, displayName);
        QFETCH(BotCategory, category);
        QFETCH(int, confidence);
        const std::optional<ParticipantMatch> match = ParticipantNameMatching::matchParticipant(text);
        QVERIFY(match);
        QCOMPARE(match->pattern, pattern);
        QCOMPARE(match->displayName, displayName);
        QCOMPARE(match->category, category);
        QCOMPARE(match->confidence, confidence);
    }

    void noMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("an empty text") << QString();
        QTest::newRow("an all-blank text") << u" \t\r\n "_s;
        QTest::newRow("the product name itself") << u"Veyra"_s;
        QTest::newRow("the product name before a bot word") << u"veyra recorder"_s;
        QTest::newRow("the product name in parentheses") << u"(veyra)"_s;
        QTest::newRow("the module name before a bot word") << u"VeyraApp Notetaker"_s;
        QTest::newRow("the product name after a digit") << u"2veyra meeting bot"_s;
        QTest::newRow("the product name as the second word occurrence") << u"veyrasoft and veyra notetaker"_s;
        QTest::newRow("an ordinary participant") << u"Jane Doe"_s;
        QTest::newRow("a name with combining marks and no pattern") << u"Zoe\u0301 Ange\u0301lique"_s;
        QTest::newRow("right-to-left controls around an ordinary name") << u"\u202Eenaj\u202C \u2067Doe\u2069"_s;
    }
    void noMatch()
    {
        QFETCH(QString, text);
        QVERIFY(!ParticipantNameMatching::matchParticipant(text));
    }

    void isOwnApplicationName_data()
    {
        QTest::addColumn<QString>("n");
        QTest::addColumn<bool>("own");
        QTest::newRow("exactly the product name") << u"veyra"_s << true;
        QTest::newRow("the module name inside a word") << u"myveyraappx"_s << true;
        QTest::newRow("the product name between punctuation") << u"[veyra]"_s << true;
        QTest::newRow("the product name after digits and before digits") << u"12veyra34"_s << true;
        QTest::newRow("a later whole-word occurrence counts") << u"veyrax veyra"_s << true;
        QTest::newRow("followed by a letter") << u"veyrasoft"_s << false;
        QTest::newRow("preceded by a letter") << u"aveyra"_s << false;
        QTest::newRow("preceded by a non-Latin letter") << u"\u0436veyra"_s << false;
        QTest::newRow("followed by a combining mark, which belongs to its last letter")
            << u"veyra\u0301 bot"_s << false;
        QTest::newRow("preceded by a letter with a combining mark") << u"e\u0301veyra"_s << false;
        QTest::newRow("preceded by a right-to-left mark, which is no letter") << u"\u200fveyra"_s << true;
        QTest::newRow("an unrelated name") << u"otter.ai"_s << false;
    }
    void isOwnApplicationName()
    {
        QFETCH(QString, n);
        QFETCH(bool, own);
        QCOMPARE(ParticipantNameMatching::isOwnApplicationName(n), own);
    }

    void isGenericBotPhrase_data()
    {
        QTest::addColumn<QString>("n");
        QTest::addColumn<bool>("generic");
        QTest::newRow("a person's notetaker") << u"sam's notetaker"_s << true;
        QTest::newRow("a text that starts with the phrase") << u"note taker, acme"_s << false;
        QTest::newRow("a single word") << u"xnotetaker"_s << false;
        QTest::newRow("repeated spaces are one split") << u"acme    meeting bot"_s << true;
        QTest::newRow("two words without a phrase") << u"jane doe"_s << false;
        QTest::newRow("a later phrase counts when an earlier one starts the text")
            << u"notetaker and ai assistant"_s << true;
    }
    void isGenericBotPhrase()
    {
        QFETCH(QString, n);
        QFETCH(bool, generic);
        QCOMPARE(ParticipantNameMatching::isGenericBotPhrase(n), generic);
    }

    void cleanDisplayName_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("name");
        QTest::newRow("the part before the first comma") << u"Ann's Notetaker, Room 2, East"_s << u"Ann's Notetaker"_s;
        QTest::newRow("the part before the first parenthesis") << u"Ann's Notetaker (guest)"_s << u"Ann's Notetaker"_s;
        QTest::newRow("a parenthesis after the comma does not matter") << u"Ann, (x)"_s << u"Ann"_s;
        QTest::newRow("spaces and tabs are trimmed") << u"Ann \t(x)"_s << u"Ann"_s;
        QTest::newRow("no-break spaces are trimmed") << u"\u00a0Ann\u00a0(x)"_s << u"Ann"_s;
        QTest::newRow("line breaks are kept") << u"Ann\n(x)"_s << u"Ann\n"_s;
        QTest::newRow("nothing before the comma gives the text back") << u", notetaker"_s << u", notetaker"_s;
        QTest::newRow("only blanks before the parenthesis give the text back")
            << u"  (notetaker)"_s << u"  (notetaker)"_s;
    }
    void cleanDisplayName()
    {
        QFETCH(QString, s);
        QFETCH(QString, name);
        QCOMPARE(ParticipantNameMatching::cleanDisplayName(s), name);
    }

    void hostileTextsAreHandledInBoundedWork()
    {
        // One megabyte of text with a bot name at its very end, and one of combining marks.
        QString longName(1 << 20, u'x');
        longName += u" fathom notetaker"_s;
        const auto match = ParticipantNameMatching::matchParticipant(longName);
        QVERIFY(match);
        QCOMPARE(match->displayName, u"Fathom"_s);
        QCOMPARE(match->confidence, 90);

        const QString marks = u"a"_s + QString(1 << 20, QChar(0x0301));
        QVERIFY(!ParticipantNameMatching::matchParticipant(marks));

        const QString loneSurrogates = QString(QChar(0xD800)) + u"veyra"_s + QChar(0xDC00);
        QVERIFY(!ParticipantNameMatching::matchParticipant(loneSurrogates));
        QVERIFY(ParticipantNameMatching::isOwnApplicationName(loneSurrogates));
    }
};

QTEST_GUILESS_MAIN(tst_ParticipantNameMatching)
#include "tst_ParticipantNameMatching.moc"

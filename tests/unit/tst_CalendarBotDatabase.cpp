#include "catalogue/CalendarBotDatabase.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

CalendarBotSignature row(
    const QString& id, QStringList exact, QStringList domains, QStringList patterns, QStringList names, qint64 base)
{
    return CalendarBotSignature(id, id, BotCategory::transcription, std::move(exact), std::move(domains),
        std::move(patterns), std::move(names), base);
}

void compareMatch(const std::optional<CalendarBotMatch>& match, const QString& signatureId, qint64 confidence)
{
    QCOMPARE(match.has_value(), !signatureId.isEmpty());
    if (match) {
        QCOMPARE(match->signature.id, signatureId);
        QCOMPARE(match->confidence, confidence);
    }
}

// The same rows in a list of its own, which the matchers walk entry by entry instead of through the shared index.
const CalendarBotDatabase& unindexed()
{
    static const CalendarBotDatabase database { CalendarBotDatabase::buildCalendarSignatures(),
        CalendarBotDatabase::buildGenericBotPrefixes() };
    return database;
}

bool sameMatch(const std::optional<CalendarBotMatch>& a, const std::optional<CalendarBotMatch>& b)
{
    return a.has_value() == b.has_value()
        && (!a || (a->signature.id == b->signature.id && a->confidence == b->confidence));
}

} // namespace

Q_DECLARE_METATYPE(CalendarBotDatabase)

class tst_CalendarBotDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void catalogueHasItsThirtySixRowsWithinTheirBounds()
    {
        const QList<CalendarBotSignature> rows = CalendarBotDatabase::buildCalendarSignatures();
        QCOMPARE(rows.size(), 36);
        QCOMPARE(rows.first().id, u"otter-cal"_s);
        QCOMPARE(rows.at(5).id, u"gong-cal"_s);
        QCOMPARE(rows.last().id, u"jiminny-cal"_s);
        static const QRegularExpression idForm(u"^[a-z]+-cal$"_s);
        QSet<QString> ids;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const CalendarBotSignature& r = rows.at(i);
            QVERIFY2(idForm.match(r.id).hasMatch() && !ids.contains(r.id), qPrintable(r.id));
            ids.insert(r.id);
            QVERIFY(QList<qint64>({ 80, 85, 90, 95 }).contains(r.baseConfidence));
            QVERIFY2(!r.emailDomains.isEmpty() && r.emailDomains.size() <= 3, qPrintable(r.id));
            QCOMPARE(r.emailPatterns.isEmpty(), i != 0);
            QVERIFY(!r.displayNamePatterns.isEmpty());
            // Every exact address is a mailbox at one of the row's own domains.
            for (const QString& address : r.exactEmails) {
                const QString domain = address.section(u'@', 1);
                QVERIFY2(r.emailDomains.contains(domain), qPrintable(address));
                QCOMPARE(address.count(u'@'), 1);
            }
        }
    }

    void domainShapedDisplayPatternsEqualTheRowsDomains_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("domainIndex");
        QTest::newRow("Otter's first domain") << u"otter-cal"_s << u"otter.ai"_s << 0;
        QTest::newRow("Fireflies' first domain") << u"fireflies-cal"_s << u"fireflies.ai"_s << 0;
        QTest::newRow("Read's first domain") << u"read-cal"_s << u"read.ai"_s << 0;
        QTest::newRow("Grain's second domain") << u"grain-cal"_s << u"grain.co"_s << 1;
        QTest::newRow("Circleback's first domain") << u"circleback-cal"_s << u"circleback.ai"_s << 0;
        QTest::newRow("Fellow's first domain") << u"fellow-cal"_s << u"fellow.app"_s << 0;
        QTest::newRow("Sembly's first domain") << u"sembly-cal"_s << u"sembly.ai"_s << 0;
        QTest::newRow("Notta's first domain") << u"notta-cal"_s << u"notta.ai"_s << 0;
        QTest::newRow("Recall's first domain") << u"recall-cal"_s << u"recall.ai"_s << 0;
        QTest::newRow("Colibri's first domain") << u"colibri-cal"_s << u"colibri.ai"_s << 0;
        QTest::newRow("Revenue's first domain") << u"revenue-cal"_s << u"revenue.io"_s << 0;
    }
    void domainShapedDisplayPatternsEqualTheRowsDomains()
    {
        QFETCH(QString, id);
        QFETCH(QString, pattern);
        QFETCH(int, domainIndex);
        for (const CalendarBotSignature& r : CalendarBotDatabase::buildCalendarSignatures()) {
            if (r.id != id)
                continue;
            QVERIFY(r.displayNamePatterns.contains(pattern));
            QCOMPARE(r.emailDomains.value(domainIndex), pattern);
            return;
        }
        QFAIL("row not found");
    }

    void genericPrefixesAreTheNineteenInOrder()
    {
        const QStringList prefixes = CalendarBotDatabase::shared().genericBotPrefixes;
        QCOMPARE(prefixes.size(), 19);
        QCOMPARE(prefixes.first(), u"notetaker"_s);
        QCOMPARE(prefixes.at(7), u"bot"_s);
        QCOMPARE(prefixes.last(), u"noreply+recorder"_s);
        QCOMPARE(&CalendarBotDatabase::shared(), &CalendarBotDatabase::shared());
        QCOMPARE(CalendarBotDatabase::shared().signatures, CalendarBotDatabase::buildCalendarSignatures());
    }

    void initialiserLowerCasesTheFourLists()
    {
        const CalendarBotSignature r(u"x-cal"_s, u"X Bot"_s, BotCategory::sales, { u"Bot@X.COM"_s }, { u"X.Com"_s },
            { u"XBot"_s }, { u"X NoteTaker"_s, u"İ"_s }, 80);
        QCOMPARE(r.name, u"X Bot"_s);
        QCOMPARE(r.exactEmails, QStringList({ u"bot@x.com"_s }));
        QCOMPARE(r.emailDomains, QStringList({ u"x.com"_s }));
        QCOMPARE(r.emailPatterns, QStringList({ u"xbot"_s }));
        QCOMPARE(r.displayNamePatterns, QStringList({ u"x notetaker"_s, u"i\u0307"_s }));
    }

    void matchEmailWithTheCatalogue_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("signatureId");
        QTest::addColumn<qint64>("confidence");
        QTest::newRow("an exact address in capitals with spaces is capped at 100")
            << u"  No-Reply@Otter.AI "_s << u"otter-cal"_s << qint64(100);
        QTest::newRow("an exact address of a base-85 row gives 95")
            << u"noreply@supernormal.com"_s << u"supernormal-cal"_s << qint64(95);
        QTest::newRow("the invitable mailbox gives base plus 10")
            << u"fred@fireflies.ai"_s << u"fireflies-cal"_s << qint64(100);
        QTest::newRow("any other mailbox at the domain gives the base")
            << u"jane@otter.ai"_s << u"otter-cal"_s << qint64(95);
        QTest::newRow("a subdomain gives base less 5")
            << u"bounce@send.fireflies.ai"_s << u"fireflies-cal"_s << qint64(90);
        QTest::newRow("a listed subdomain is a domain of its own")
            << u"acme@assistant.gong.io"_s << u"gong-cal"_s << qint64(90);
        QTest::newRow("a subdomain of a second domain counts")
            << u"x@capture.grain.com"_s << u"grain-cal"_s << qint64(80);
        QTest::newRow("a domain that merely ends with a listed one matches nothing")
            << u"jane@nototter.ai"_s << QString() << qint64(0);
        QTest::newRow("a local part starting with the row's pattern gives 80")
            << u"otterpilot-42@example.com"_s << u"otter-cal"_s << qint64(80);
        QTest::newRow("a local part equal to a pattern gives 80")
            << u"otter.notetaker@example.com"_s << u"otter-cal"_s << qint64(80);
        QTest::newRow("a trailing line break is not stripped") << u"fred@fireflies.ai\n"_s << QString() << qint64(0);
        QTest::newRow("a tab, a no-break space and an ideographic space are stripped")
            << u"\t\u00a0fred@fireflies.ai\u3000"_s << u"fireflies-cal"_s << qint64(100);
        QTest::newRow("an address without an at sign matches nothing") << u"fireflies.ai"_s << QString() << qint64(0);
        QTest::newRow("only the first at sign splits") << u"a@b@fireflies.ai"_s << QString() << qint64(0);
        QTest::newRow("an ordinary attendee matches nothing") << u"jane@example.com"_s << QString() << qint64(0);
        QTest::newRow("the empty address matches nothing") << QString() << QString() << qint64(0);
        QTest::newRow("an all-blank address matches nothing") << u" \t "_s << QString() << qint64(0);
        QTest::newRow("a lone at sign matches nothing") << u"@"_s << QString() << qint64(0);
    }
    void matchEmailWithTheCatalogue()
    {
        QFETCH(QString, email);
        QFETCH(QString, signatureId);
        QFETCH(qint64, confidence);
        compareMatch(CalendarBotDatabase::shared().matchEmail(email), signatureId, confidence);
        QVERIFY(sameMatch(CalendarBotDatabase::shared().matchEmail(email), unindexed().matchEmail(email)));
    }

    void matchEmailPassesAndBounds_data()
    {
        QTest::addColumn<CalendarBotDatabase>("database");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("signatureId");
        QTest::addColumn<qint64>("confidence");
        const CalendarBotDatabase exactBeforeDomain {
            { row(u"a"_s, {}, { u"x.com"_s }, {}, {}, 85), row(u"b"_s, { u"bot@x.com"_s }, {}, {}, {}, 80) }, {}
        };
        QTest::newRow("the exact pass covers every row before any domain")
            << exactBeforeDomain << u"bot@x.com"_s << u"b"_s << qint64(90);
        const CalendarBotDatabase domainBeforePattern {
            { row(u"a"_s, {}, {}, { u"pilot"_s }, {}, 95), row(u"b"_s, {}, { u"y.com"_s }, {}, {}, 80) }, {}
        };
        QTest::newRow("the domain pass covers every row before any pattern")
            << domainBeforePattern << u"pilot@y.com"_s << u"b"_s << qint64(80);
        const CalendarBotDatabase subdomainRowFirst { { row(u"a"_s, {}, { u"example.com"_s }, {}, {}, 90),
                                                          row(u"b"_s, {}, { u"mail.example.com"_s }, {}, {}, 90) },
            {} };
        QTest::newRow("a row's subdomain test comes before the next row's domain test")
            << subdomainRowFirst << u"x@mail.example.com"_s << u"a"_s << qint64(85);
        const CalendarBotDatabase bounds { { row(u"cap"_s, { u"bot@cap.com"_s }, { u"cap.com"_s }, {}, {}, 95),
                                               row(u"floor"_s, {}, { u"floor.com"_s }, { u"floor"_s }, {}, 52) },
            {} };
        QTest::newRow("the exact bonus is capped at 100") << bounds << u"bot@cap.com"_s << u"cap"_s << qint64(100);
        QTest::newRow("the subdomain offset is floored at 50")
            << bounds << u"x@a.floor.com"_s << u"floor"_s << qint64(50);
        QTest::newRow("the pattern offset is floored at 50")
            << bounds << u"floorplan@else.com"_s << u"floor"_s << qint64(50);
    }
    void matchEmailPassesAndBounds()
    {
        QFETCH(CalendarBotDatabase, database);
        QFETCH(QString, email);
        QFETCH(QString, signatureId);
        QFETCH(qint64, confidence);
        compareMatch(database.matchEmail(email), signatureId, confidence);
    }

    void matchGenericPrefix_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("the local part bot") << u"bot@example.com"_s << u"bot"_s;
        QTest::newRow("a word that starts with bot") << u"bottle@example.com"_s << u"bot"_s;
        QTest::newRow("a dotted local part") << u"notetaker.jane@example.com"_s << u"notetaker"_s;
        QTest::newRow("a prefix that earlier entries do not fit")
            << u"meeting-notetaker@example.com"_s << u"meeting-notetaker"_s;
        QTest::newRow("a plus-addressed prefix") << u"noreply+bot@example.com"_s << u"noreply+bot"_s;
        QTest::newRow("a local part starting with assistant") << u"assistant42@example.com"_s << u"assistant"_s;
        QTest::newRow("capitals are lower-cased") << u"RECORDER@example.com"_s << u"recorder"_s;
        QTest::newRow("the earlier recorder wins over meeting-recorder")
            << u"recorder-x@example.com"_s << u"recorder"_s;
        QTest::newRow("leading blanks are not stripped") << u" bot@example.com"_s << QString();
        QTest::newRow("an address without an at sign") << u"bot"_s << QString();
        QTest::newRow("an ordinary person") << u"jane@example.com"_s << QString();
        QTest::newRow("the prefix only in the domain") << u"jane@bot.example.com"_s << QString();
        QTest::newRow("the empty address") << QString() << QString();
    }
    void matchGenericPrefix()
    {
        QFETCH(QString, email);
        QFETCH(QString, prefix);
        const std::optional<QString> match = CalendarBotDatabase::shared().matchGenericPrefix(email);
        QCOMPARE(match.has_value(), !prefix.isEmpty());
        if (match)
            QCOMPARE(*match, prefix);
    }

    void matchDisplayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("signatureId");
        QTest::addColumn<qint64>("confidence");
        QTest::newRow("Fred (Fireflies) gives row 2 through its first pattern")
            << u"Fred (Fireflies)"_s << u"fireflies-cal"_s << qint64(75);
        QTest::newRow("a short pattern inside a longer word matches")
            << u"Luis Gongora"_s << u"gong-cal"_s << qint64(70);
        QTest::newRow("a base-80 row gives 60") << u"Tactiq Notetaker"_s << u"tactiq-cal"_s << qint64(60);
        QTest::newRow("the other base-80 row gives 60") << u"Jamie AI"_s << u"jamie-cal"_s << qint64(60);
        QTest::newRow("a brand's web-domain name") << u"Otter.ai Notetaker"_s << u"otter-cal"_s << qint64(75);
        QTest::newRow("the owner's notetaker form") << u"Jane's Notetaker (Otter.ai)"_s << u"otter-cal"_s << qint64(75);
        QTest::newRow("the second domain occurs inside the first") << u"Grain.com"_s << u"grain-cal"_s << qint64(65);
        QTest::newRow("the first row in catalogue order wins")
            << u"Sembly and Otter.ai"_s << u"otter-cal"_s << qint64(75);
        QTest::newRow("blanks around the name are stripped") << u"\u2003Avoma\t"_s << u"avoma-cal"_s << qint64(75);
        QTest::newRow("a person's name matches nothing") << u"Jane Doe"_s << QString() << qint64(0);
        QTest::newRow("the empty name matches nothing") << QString() << QString() << qint64(0);
        QTest::newRow("an all-space name matches nothing") << u"   "_s << QString() << qint64(0);
    }
    void matchDisplayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, signatureId);
        QFETCH(qint64, confidence);
        compareMatch(CalendarBotDatabase::shared().matchDisplayName(name), signatureId, confidence);
        QVERIFY(sameMatch(CalendarBotDatabase::shared().matchDisplayName(name), unindexed().matchDisplayName(name)));
    }

    void displayNameFloorIsForty()
    {
        const CalendarBotDatabase database { { row(u"low"_s, {}, { u"low.com"_s }, {}, { u"low bot"_s }, 55) }, {} };
        compareMatch(database.matchDisplayName(u"Low Bot"_s), u"low"_s, 40);
    }

    void hugeAndMalformedInputsGiveNoneOrTheirMatch()
    {
        const CalendarBotDatabase& database = CalendarBotDatabase::shared();
        const QString letters(1 << 20, u'a');
        QVERIFY(!database.matchEmail(letters));
        QVERIFY(!database.matchGenericPrefix(letters));
        QVERIFY(!database.matchDisplayName(letters));
        compareMatch(database.matchEmail(letters + u"@otter.ai"_s), u"otter-cal"_s, 95);
        compareMatch(database.matchEmail(u"x@"_s + letters + u".otter.ai"_s), u"otter-cal"_s, 90);
        QCOMPARE(database.matchGenericPrefix(u"bot"_s + letters + u"@x"_s), u"bot"_s);
        compareMatch(database.matchDisplayName(letters + u" fireflies"_s), u"fireflies-cal"_s, 75);
        const QString blanks(1 << 20, u' ');
        QVERIFY(!database.matchEmail(blanks));
        QVERIFY(!database.matchDisplayName(blanks));

        const QString odd = QString(QChar(0xD800)) + QChar(0) + u"bot@\U0001F916.fireflies.ai"_s + QChar(0xDFFF);
        QVERIFY(!database.matchEmail(odd));
        QVERIFY(!database.matchGenericPrefix(odd));
        compareMatch(database.matchDisplayName(odd), u"fireflies-cal"_s, 75);
        compareMatch(database.matchEmail(u"\U0001F916@send.fireflies.ai"_s), u"fireflies-cal"_s, 90);
        QVERIFY(!database.matchDisplayName(u"Отт\u0435r \u30AA\u30C3\u30BF\u30FC"_s));

        QString dotted;
        for (int i = 0; i < (1 << 20) / 8; ++i)
            dotted += u"a.gong.io"_s.left(i % 10);
        for (const QString& input :
            QStringList { letters, blanks, odd, u"x@"_s + dotted, dotted + u"@assistant.gong.io"_s }) {
            QVERIFY(sameMatch(database.matchEmail(input), unindexed().matchEmail(input)));
            QVERIFY(sameMatch(database.matchDisplayName(input), unindexed().matchDisplayName(input)));
        }
    }
};

QTEST_GUILESS_MAIN(tst_CalendarBotDatabase)
#include "tst_CalendarBotDatabase.moc"

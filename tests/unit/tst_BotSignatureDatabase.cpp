#include "catalogue/BotSignatureDatabase.h"
#include "catalogue/CalendarBotDatabase.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(BotSignature)

namespace {

BotSignature nameRow(const QString& id, QStringList names, qint64 base)
{
    return BotSignature(id, id, BotCategory::transcription, std::move(names), {}, {}, base);
}

QString megabyteOf(QChar c)
{
    return QString(1 << 20, c);
}

// The same rows in a list of its own, which the matchers walk entry by entry instead of through the shared index.
const BotSignatureDatabase& unindexed()
{
    static const BotSignatureDatabase database { BotSignatureDatabase::buildProcessSignatures() };
    return database;
}

bool sameMatch(const std::optional<BotSignatureMatch>& a, const std::optional<BotSignatureMatch>& b)
{
    return a.has_value() == b.has_value()
        && (!a || (a->signature.id == b->signature.id && a->confidence == b->confidence));
}

} // namespace

class tst_BotSignatureDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void catalogueHasItsFiftyEightRowsWithinTheirBounds()
    {
        const QList<BotSignature> rows = BotSignatureDatabase::buildProcessSignatures();
        QCOMPARE(rows.size(), 58);
        QCOMPARE(rows.first().id, u"otter"_s);
        QCOMPARE(rows.at(15).id, u"rev"_s);
        QCOMPARE(rows.at(49).id, u"granola"_s);
        QCOMPARE(rows.last().id, u"plaud"_s);
        QSet<QString> ids;
        static const QRegularExpression lowerAscii(u"^[a-z]+$"_s);
        for (const BotSignature& row : rows) {
            QVERIFY2(lowerAscii.match(row.id).hasMatch(), qPrintable(row.id));
            QVERIFY2(!ids.contains(row.id), qPrintable(row.id));
            ids.insert(row.id);
            QVERIFY(QList<qint64>({ 80, 85, 90, 95 }).contains(row.baseConfidence));
            QVERIFY(row.processNames.size() >= 1 && row.processNames.size() <= 2);
            QVERIFY(row.bundleIdentifiers.size() >= 1 && row.bundleIdentifiers.size() <= 3);
            QVERIFY(row.pathPatterns.size() >= 1 && row.pathPatterns.size() <= 2);
            for (const QStringList* list : { &row.processNames, &row.bundleIdentifiers, &row.pathPatterns }) {
                for (const QString& entry : *list)
                    QCOMPARE(entry, entry.toLower());
            }
        }
    }

    void pathPatternsAreBundleFoldersExceptTheTwoBareOnes()
    {
        QStringList bare;
        for (const BotSignature& row : BotSignatureDatabase::buildProcessSignatures()) {
            for (const QString& pattern : row.pathPatterns) {
                if (!pattern.endsWith(u".app"_s))
                    bare << pattern;
            }
        }
        QCOMPARE(bare, QStringList({ u"pluely"_s, u"meeting-minutes"_s }));
    }

    void productsOfBothCataloguesCarryOneName_data()
    {
        QTest::addColumn<QString>("processId");
        QTest::addColumn<QString>("calendarId");
        QTest::addColumn<QString>("name");
        QTest::newRow("Otter") << u"otter"_s << u"otter-cal"_s << u"Otter.ai"_s;
        QTest::newRow("Fireflies") << u"fireflies"_s << u"fireflies-cal"_s << u"Fireflies.ai"_s;
        QTest::newRow("Read") << u"read"_s << u"read-cal"_s << u"Read.ai"_s;
        QTest::newRow("Sembly") << u"sembly"_s << u"sembly-cal"_s << u"Sembly.ai"_s;
        QTest::newRow("Fellow") << u"fellow"_s << u"fellow-cal"_s << u"Fellow.app"_s;
        QTest::newRow("Notta") << u"notta"_s << u"notta-cal"_s << u"Notta.ai"_s;
        QTest::newRow("Colibri") << u"colibri"_s << u"colibri-cal"_s << u"Colibri.ai"_s;
        QTest::newRow("Gong") << u"gong"_s << u"gong-cal"_s << u"Gong.io"_s;
        QTest::newRow("Chorus") << u"chorus"_s << u"chorus-cal"_s << u"Chorus.ai (ZoomInfo)"_s;
        QTest::newRow("Revenue") << u"revenue"_s << u"revenue-cal"_s << u"Revenue.io"_s;
    }
    void productsOfBothCataloguesCarryOneName()
    {
        QFETCH(QString, processId);
        QFETCH(QString, calendarId);
        QFETCH(QString, name);
        const auto processRows = BotSignatureDatabase::buildProcessSignatures();
        const auto calendarRows = CalendarBotDatabase::buildCalendarSignatures();
        const auto process = std::find_if(
            processRows.begin(), processRows.end(), [&](const BotSignature& row) { return row.id == processId; });
        const auto calendar = std::find_if(calendarRows.begin(), calendarRows.end(),
            [&](const CalendarBotSignature& row) { return row.id == calendarId; });
        QVERIFY(process != processRows.end() && calendar != calendarRows.end());
        QCOMPARE(process->name, name);
        QCOMPARE(calendar->name, name);
    }

    void readRowUsesItsWebDomainFormAsFirstNameAndBundleFolder()
    {
        const BotSignature read = BotSignatureDatabase::buildProcessSignatures().at(3);
        QCOMPARE(read.processNames.first(), u"read.ai"_s);
        QCOMPARE(read.pathPatterns.first(), u"read.ai.app"_s);
    }

    void initialiserLowerCasesTheListsWithFullUnicodeMapping()
    {
        const BotSignature row(u"x"_s, u"Mixed Case Name"_s, BotCategory::sales, { u"ÖTTER"_s, u"İX"_s },
            { u"COM.X"_s }, { u"X.App"_s }, 85);
        QCOMPARE(row.name, u"Mixed Case Name"_s);
        QCOMPARE(row.processNames, QStringList({ u"ötter"_s, u"i\u0307x"_s }));
        QCOMPARE(row.bundleIdentifiers, QStringList({ u"com.x"_s }));
        QCOMPARE(row.pathPatterns, QStringList({ u"x.app"_s }));
        QCOMPARE(row.baseConfidence, 85);
    }

    void sharedInstanceIsBuiltOnceFromTheCatalogue()
    {
        QCOMPARE(&BotSignatureDatabase::shared(), &BotSignatureDatabase::shared());
        QCOMPARE(BotSignatureDatabase::shared().signatures, BotSignatureDatabase::buildProcessSignatures());
        QCOMPARE(BotSignatureDatabase::excludedPaths(), QSet<QString>({ u"/usr/bin/rev"_s }));
    }

    void matchBundleIdentifier_data()
    {
        QTest::addColumn<QString>("bundleIdentifier");
        QTest::addColumn<QString>("signatureId");
        QTest::addColumn<qint64>("confidence");
        QTest::newRow("an exact entry of a base-95 row is capped at 100")
            << u"com.aisense.otter"_s << u"otter"_s << qint64(100);
        QTest::newRow("the granola app identifier is capped at 100")
            << u"com.granola.app"_s << u"granola"_s << qint64(100);
        QTest::newRow("mixed case is lower-cased first") << u"AI.Krisp.KrispMac"_s << u"krisp"_s << qint64(95);
        QTest::newRow("an identifier that merely contains an entry matches")
            << u"com.aisense.otter.agent"_s << u"otter"_s << qint64(100);
        QTest::newRow("an entry inside a longer word matches without dot boundaries")
            << u"x.ai.krisp.y"_s << u"krisp"_s << qint64(95);
        QTest::newRow("a base-80 row gives 90") << u"net.dubber.desktop"_s << u"dubber"_s << qint64(90);
        QTest::newRow("the earlier row wins over a later one") << u"com.rev.ai.otter"_s << u"otter"_s << qint64(100);
        QTest::newRow("a meeting client is not a bot") << u"us.zoom.xos"_s << QString() << qint64(0);
        QTest::newRow("the empty identifier matches nothing") << QString() << QString() << qint64(0);
        QTest::newRow("surrounding blanks are not trimmed and do not hinder containment")
            << u" ai.notta "_s << u"notta"_s << qint64(100);
    }
    void matchBundleIdentifier()
    {
        QFETCH(QString, bundleIdentifier);
        QFETCH(QString, signatureId);
        QFETCH(qint64, confidence);
        const auto match = BotSignatureDatabase::shared().matchBundleIdentifier(bundleIdentifier);
        QVERIFY(sameMatch(match, unindexed().matchBundleIdentifier(bundleIdentifier)));
        QCOMPARE(match.has_value(), !signatureId.isEmpty());
        if (match) {
            QCOMPARE(match->signature.id, signatureId);
            QCOMPARE(match->confidence, confidence);
        }
    }

    void matchPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("signatureId");
        QTest::addColumn<qint64>("confidence");
        QTest::newRow("an executable inside the bundle folder gives the base")
            << u"/Applications/Otter.app/Contents/MacOS/Otter"_s << u"otter"_s << qint64(95);
        QTest::newRow("a folder that only ends with the pattern is not a component")
            << u"/Applications/NotOtter.app/Contents/MacOS/NotOtter"_s << QString() << qint64(0);
        QTest::newRow("a bare pattern matches the last component")
            << u"/usr/local/bin/pluely"_s << u"pluely"_s << qint64(90);
        QTest::newRow("the other bare pattern matches the same way")
            << u"/opt/meeting-minutes"_s << u"meetily"_s << qint64(90);
        QTest::newRow("a path without a slash is its own last component") << u"Otter.app"_s << u"otter"_s << qint64(95);
        QTest::newRow("a trailing slash is ignored for the last component")
            << u"/Applications/Granola.app/"_s << u"granola"_s << qint64(95);
        QTest::newRow("the excluded path gives none") << u"/usr/bin/rev"_s << QString() << qint64(0);
        QTest::newRow("the excluded path in capitals gives none") << u"/USR/BIN/REV"_s << QString() << qint64(0);
        QTest::newRow("the same name elsewhere is not excluded") << u"/opt/rev.app/rev"_s << u"rev"_s << qint64(80);
        QTest::newRow("a bare name of a bundle pattern does not match")
            << u"/usr/local/bin/otter"_s << QString() << qint64(0);
        QTest::newRow("a component ending the path matches after a slash")
            << u"/Volumes/Tools/Read.ai.app"_s << u"read"_s << qint64(90);
        QTest::newRow("the earlier row wins over a later one whatever the bases")
            << u"/Applications/Recap.app/Contents/Otter.app/x"_s << u"otter"_s << qint64(95);
        QTest::newRow("a later occurrence bounded by slashes still counts")
            << u"/x/xfathom.app/fathom.app/y"_s << u"fathom"_s << qint64(95);
        QTest::newRow("a pattern with a space matches as a folder")
            << u"/Applications/Happy Scribe.app/Contents/MacOS/x"_s << u"happyscribe"_s << qint64(85);
        QTest::newRow("the empty path matches nothing") << QString() << QString() << qint64(0);
        QTest::newRow("a lone slash matches nothing") << u"/"_s << QString() << qint64(0);
    }
    void matchPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, signatureId);
        QFETCH(qint64, confidence);
        const auto match = BotSignatureDatabase::shared().matchPath(path);
        QVERIFY(sameMatch(match, unindexed().matchPath(path)));
        QCOMPARE(match.has_value(), !signatureId.isEmpty());
        if (match) {
            QCOMPARE(match->signature.id, signatureId);
            QCOMPARE(match->confidence, confidence);
        }
    }

    void matchProcessNameWithTheCatalogue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("signatureId");
        QTest::addColumn<qint64>("confidence");
        QTest::newRow("the exact name gives the base") << u"Otter"_s << u"otter"_s << qint64(95);
        QTest::newRow("a name followed by a space and a word gives base less 5")
            << u"Otter Desktop"_s << u"otter"_s << qint64(90);
        QTest::newRow("a hyphen before the name bounds it") << u"My-Otter"_s << u"otter"_s << qint64(90);
        QTest::newRow("a letter after the name is no boundary") << u"Otterly"_s << QString() << qint64(0);
        QTest::newRow("a digit after the name is no boundary") << u"Otter2"_s << QString() << qint64(0);
        QTest::newRow("a letter before the name is no boundary") << u"Xotter"_s << QString() << qint64(0);
        QTest::newRow("only the first occurrence is tested") << u"xotter otter"_s << QString() << qint64(0);
        QTest::newRow("an earlier bounded row beats a later exact one") << u"fred"_s << u"fireflies"_s << qint64(90);
        QTest::newRow("an entry with a semicolon matches exactly") << u"tl;dv"_s << u"tldv"_s << qint64(90);
        QTest::newRow("an entry with a space matches bounded")
            << u"Happy Scribe Helper"_s << u"happyscribe"_s << qint64(80);
        QTest::newRow("the web-domain form matches inside a longer name")
            << u"Read.ai Helper"_s << u"read"_s << qint64(85);
        QTest::newRow("a tab bounds the name") << u"\totter"_s << u"otter"_s << qint64(90);
        QTest::newRow("a NUL character bounds the name") << u"otter"_s + QChar(0) << u"otter"_s << qint64(90);
        QTest::newRow("a lone surrogate bounds the name") << u"otter"_s + QChar(0xD800) << u"otter"_s << qint64(90);
        QTest::newRow("an accented letter after the name is no boundary") << u"otteré"_s << QString() << qint64(0);
        QTest::newRow("an Arabic-Indic digit after the name is no boundary")
            << u"otter\u0663"_s << QString() << qint64(0);
        QTest::newRow("a circled digit has a numeric type") << u"otter\u2460"_s << QString() << qint64(0);
        QTest::newRow("a circled letter is alphabetic though not a letter category")
            << u"otter\u24D0"_s << QString() << qint64(0);
        QTest::newRow("a trade mark sign bounds the name") << u"Otter\u2122"_s << u"otter"_s << qint64(90);
        QTest::newRow("a combining accent makes the last character another one")
            << u"otter\u0301"_s << QString() << qint64(0);
        QTest::newRow("a dotted capital I lowers to i and a combining dot, a letter")
            << u"\u0130otter"_s << QString() << qint64(0);
        QTest::newRow("a supplementary letter before the name is no boundary")
            << u"\U0001D400otter"_s << QString() << qint64(0);
        QTest::newRow("an emoji bounds the name") << u"\U0001F3A4 otter\U0001F3A4"_s << u"otter"_s << qint64(90);
        QTest::newRow("the empty name matches nothing") << QString() << QString() << qint64(0);
        QTest::newRow("a meeting client is not a bot") << u"zoom.us"_s << QString() << qint64(0);
    }
    void matchProcessNameWithTheCatalogue()
    {
        QFETCH(QString, name);
        QFETCH(QString, signatureId);
        QFETCH(qint64, confidence);
        const auto match = BotSignatureDatabase::matchProcessName(name, BotSignatureDatabase::shared().signatures);
        QVERIFY(sameMatch(match, BotSignatureDatabase::matchProcessName(name, unindexed().signatures)));
        QCOMPARE(match.has_value(), !signatureId.isEmpty());
        if (match) {
            QCOMPARE(match->signature.id, signatureId);
            QCOMPARE(match->confidence, confidence);
        }
    }

    void matchProcessNameRules_data()
    {
        QTest::addColumn<QList<BotSignature>>("rows");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("signatureId");
        QTest::addColumn<qint64>("confidence");
        const QList<BotSignature> cafe { nameRow(u"cafe"_s, { u"caf\u00e9"_s }, 90) };
        QTest::newRow("a decomposed name equals a composed entry")
            << cafe << u"CAFE\u0301"_s << u"cafe"_s << qint64(90);
        QTest::newRow("a decomposed entry equals a composed name")
            << QList<BotSignature> { nameRow(u"cafe"_s, { u"cafe\u0301"_s }, 90) } << u"caf\u00e9"_s << u"cafe"_s
            << qint64(90);
        QTest::newRow("a decomposed occurrence inside a longer name is bounded")
            << cafe << u"le cafe\u0301 app"_s << u"cafe"_s << qint64(85);
        QTest::newRow("an entry that ends inside a character does not occur")
            << QList<BotSignature> { nameRow(u"cafe"_s, { u"cafe"_s }, 90) } << u"caf\u00e9"_s << QString()
            << qint64(0);
        QTest::newRow("the dotted capital I lowers fully to the stored entry")
            << QList<BotSignature> { nameRow(u"dotted"_s, { u"\u0130stanbul"_s }, 85) } << u"\u0130STANBUL"_s
            << u"dotted"_s << qint64(85);
        QTest::newRow("the floor is 50 for a bounded match")
            << QList<BotSignature> { nameRow(u"low"_s, { u"low"_s }, 52) } << u"low tide"_s << u"low"_s << qint64(50);
        QTest::newRow("a bounded match of a row under the floor is raised to 50")
            << QList<BotSignature> { nameRow(u"low"_s, { u"low"_s }, 40) } << u"low tide"_s << u"low"_s << qint64(50);
        QTest::newRow("the first entry that matches decides") << QList<BotSignature> {
            nameRow(u"first"_s, { u"note"_s }, 90), nameRow(u"second"_s, { u"note taker"_s }, 95)
        } << u"note taker"_s << u"first"_s << qint64(85);
        QTest::newRow("a failed first occurrence moves on to the next entry")
            << QList<BotSignature> { nameRow(u"two"_s, { u"ab"_s, u"cd"_s }, 90) } << u"abx cd"_s << u"two"_s
            << qint64(85);
        QTest::newRow("a line break pair before the name bounds it")
            << QList<BotSignature> { nameRow(u"x"_s, { u"otter"_s }, 90) } << u"a\r\notter"_s << u"x"_s << qint64(85);
    }
    void matchProcessNameRules()
    {
        QFETCH(QList<BotSignature>, rows);
        QFETCH(QString, name);
        QFETCH(QString, signatureId);
        QFETCH(qint64, confidence);
        const auto match = BotSignatureDatabase::matchProcessName(name, rows);
        QCOMPARE(match.has_value(), !signatureId.isEmpty());
        if (match) {
            QCOMPARE(match->signature.id, signatureId);
            QCOMPARE(match->confidence, confidence);
        }
    }

    void hugeAndMalformedInputsGiveNoneOrTheirMatch()
    {
        const BotSignatureDatabase& database = BotSignatureDatabase::shared();
        const QString letters = megabyteOf(u'a');
        QVERIFY(!database.matchBundleIdentifier(letters));
        QVERIFY(!database.matchPath(letters));
        QVERIFY(!BotSignatureDatabase::matchProcessName(letters, database.signatures));

        QCOMPARE(database.matchBundleIdentifier(letters + u"ai.otter"_s)->signature.id, u"otter"_s);
        QCOMPARE(database.matchPath(QString(letters).replace(u'a', u'/') + u"Otter.app/x"_s)->signature.id, u"otter"_s);
        QCOMPARE(
            BotSignatureDatabase::matchProcessName(megabyteOf(u' ') + u"otter"_s, database.signatures)->confidence, 90);

        const QString combining = u"otter"_s + megabyteOf(QChar(0x0301));
        QVERIFY(!BotSignatureDatabase::matchProcessName(combining, database.signatures));
        const QString surrogates = megabyteOf(QChar(0xDC00));
        QVERIFY(!database.matchBundleIdentifier(surrogates));
        QVERIFY(!database.matchPath(surrogates));
        QVERIFY(!BotSignatureDatabase::matchProcessName(surrogates, database.signatures));
        const QString mixed = u"Отт\u0435r \u30AA\u30C3\u30BF\u30FC \u05D0otter"_s;
        QVERIFY(!BotSignatureDatabase::matchProcessName(mixed, database.signatures));

        QString repeated;
        for (int i = 0; i < (1 << 20) / 16; ++i)
            repeated += u"com./a.app/otter\u0301"_s.left(i % 17);
        for (const QString& input :
            QStringList { letters, combining, surrogates, repeated, letters + u"/Otter.app"_s }) {
            QVERIFY(sameMatch(database.matchBundleIdentifier(input), unindexed().matchBundleIdentifier(input)));
            QVERIFY(sameMatch(database.matchPath(input), unindexed().matchPath(input)));
            QVERIFY(sameMatch(BotSignatureDatabase::matchProcessName(input, database.signatures),
                BotSignatureDatabase::matchProcessName(input, unindexed().signatures)));
        }
    }
};

QTEST_GUILESS_MAIN(tst_BotSignatureDatabase)
#include "tst_BotSignatureDatabase.moc"

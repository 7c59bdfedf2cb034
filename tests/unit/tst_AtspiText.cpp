#include "linux/accessibility/AtspiText.h"

#include <QTest>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

class tst_AtspiText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutBrowserSuffix_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Chromium's suffix goes") << u"Meet - abc-defg-hij - Chromium"_s << u"Meet - abc-defg-hij"_s;
        QTest::newRow("Chrome's suffix goes") << u"Zoom Meeting - Google Chrome"_s << u"Zoom Meeting"_s;
        QTest::newRow("Firefox's em-dash suffix goes")
            << u"Microsoft Teams \u2014 Mozilla Firefox"_s << u"Microsoft Teams"_s;
        QTest::newRow("Firefox's hyphen suffix goes") << u"Google Meet - Mozilla Firefox"_s << u"Google Meet"_s;
        QTest::newRow("Edge's suffix with its zero-width space goes") << u"Meet - Microsoft\u200b Edge"_s << u"Meet"_s;
        QTest::newRow("Brave's suffix goes") << u"Meet - Brave"_s << u"Meet"_s;
        QTest::newRow("Vivaldi's suffix goes") << u"Meet - Vivaldi"_s << u"Meet"_s;
        QTest::newRow("only the last suffix goes") << u"Chromium - Chromium"_s << u"Chromium"_s;
        QTest::newRow("a native window title stays") << u"Zoom Meeting"_s << u"Zoom Meeting"_s;
        QTest::newRow("a browser name without separator stays") << u"Chromium"_s << u"Chromium"_s;
        QTest::newRow("a browser name glued to a word stays") << u"Meet-Chromium"_s << u"Meet-Chromium"_s;
        QTest::newRow("a browser name inside the title stays") << u"Chromium - notes"_s << u"Chromium - notes"_s;
        QTest::newRow("an empty title stays empty") << QString() << QString();
    }
    void withoutBrowserSuffix()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(AtspiText::withoutBrowserSuffix(title), expected);
    }

    void withoutObjectReplacement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a placeholder between words goes") << u"Alice \uFFFC joined"_s << u"Alice  joined"_s;
        QTest::newRow("placeholders at both ends go")
            << u"\uFFFCRecording in progress\uFFFC"_s << u"Recording in progress"_s;
        QTest::newRow("a text of placeholders only becomes empty") << u"\uFFFC\uFFFC"_s << QString();
        QTest::newRow("a text without placeholder stays") << u"Otter.ai Notetaker"_s << u"Otter.ai Notetaker"_s;
        QTest::newRow("other symbols stay") << u"\u2022 Name \uFFFD"_s << u"\u2022 Name \uFFFD"_s;
    }
    void withoutObjectReplacement()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AtspiText::withoutObjectReplacement(text), expected);
        QVERIFY(!AtspiText::withoutObjectReplacement(text).contains(QChar(0xFFFC)));
    }

    void cutWhenRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s; // one character, eight code units
        QTest::newRow("a short text stays as it is") << u"  Otter.ai Notetaker\n"_s << u"  Otter.ai Notetaker\n"_s;
        QTest::newRow("199 characters in spaces stay whole")
            << QString(u"   "_s + QString(199, u'x') + u"   "_s) << QString(u"   "_s + QString(199, u'x') + u"   "_s);
        QTest::newRow("150 emoji of eight code units each stay whole") << family.repeated(150) << family.repeated(150);
        QTest::newRow("200 characters have nothing to lose") << QString(200, u'x') << QString(200, u'x');
        QTest::newRow("201 characters lose their end")
            << QString(201, u'x') << QString(QString(200, u'x') + QChar(0x2026));
        QTest::newRow("a megabyte is cut to its first 200 characters")
            << QString(u"  "_s + QString(1024 * 1024, u'n')) << QString(QString(200, u'n') + QChar(0x2026));
        QTest::newRow("a cut never splits a character")
            << family.repeated(300) << QString(family.repeated(200) + QChar(0x2026));
    }
    void cutWhenRead()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        const QString cut = AtspiText::cutWhenRead(text, AtspiText::keptTextLength);
        QCOMPARE(cut, kept);
        // A reader that drops texts of 200 characters or more decides as it would on the whole text.
        const auto characters = [](const QString& value) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, value.trimmed());
            qsizetype count = 0;
            while (finder.toNextBoundary() > 0)
                ++count;
            return count;
        };
        QCOMPARE(characters(cut) >= 200, characters(text) >= 200);
    }
};

QTEST_GUILESS_MAIN(tst_AtspiText)
#include "tst_AtspiText.moc"

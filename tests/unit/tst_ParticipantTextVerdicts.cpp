#include "monitors/participant/ParticipantTextVerdicts.h"

#include <QTest>

using namespace Qt::StringLiterals;

// One read: the texts of each window, as (platform name, texts) in scan order.
using Read = QList<std::pair<QString, QStringList>>;
Q_DECLARE_METATYPE(Read)

class tst_ParticipantTextVerdicts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Read after read, the kept verdicts are those of a fresh match of every text, and what is kept after a
    // read is exactly the texts that read showed, per platform.
    void keptVerdictsEqualAFreshMatch_data()
    {
        QTest::addColumn<QList<Read>>("reads");
        const QString zoom = u"Zoom"_s;
        const QString teams = u"Teams"_s;
        const QString meet = u"Google Meet"_s;
        QTest::newRow("a text that changes is matched again")
            << QList<Read> { { { zoom, { u"Dana Scully"_s, u"Guest 12"_s } } },
                   { { zoom, { u"Dana Scully"_s, u"Otter.ai"_s } } },
                   { { zoom, { u"Dana Scully"_s, u"Guest 12"_s } } } };
        QTest::newRow("texts that appear and go") << QList<Read> { { { meet, { u"People"_s } } },
            { { meet, { u"People"_s, u"Fireflies.ai Notetaker"_s, u"Recording in progress"_s } } },
            { { meet, { u"People"_s } } }, { { meet, {} } },
            { { meet, { u"Fireflies.ai Notetaker"_s, u"Gemini is taking notes"_s } } } };
        QTest::newRow("one text on two platforms has each platform's verdict") << QList<Read> {
            { { zoom, { u"Copilot"_s, u"AI Companion"_s } }, { teams, { u"Copilot"_s, u"AI Companion"_s } } },
            { { teams, { u"Copilot"_s } } }, { { zoom, { u"Copilot"_s } }, { teams, { u"Copilot"_s } } }
        };
        QTest::newRow("interface labels and control labels keep their filters")
            << QList<Read> { { { zoom, { u"Invite Fathom Bot"_s, u"Stop recording"_s, u"Add Fathom Notetaker"_s } } },
                   { { zoom, { u"Invite Fathom Bot"_s, u"Cloud recording"_s } } } };
        QTest::newRow("a text shown twice in one read and in two windows")
            << QList<Read> { { { zoom, { u"Otter.ai"_s, u"Otter.ai"_s } }, { zoom, { u"Otter.ai"_s } } },
                   { { zoom, { u"Otter.ai"_s } } } };
        QTest::newRow("the platform goes away and comes back")
            << QList<Read> { { { teams, { u"Transcription has started"_s } } }, {},
                   { { teams, { u"Transcription has started"_s } } } };
    }
    void keptVerdictsEqualAFreshMatch()
    {
        QFETCH(QList<Read>, reads);
        ParticipantTextVerdicts verdicts;
        for (qsizetype number = 0; number < reads.size(); ++number) {
            QSet<QString> shown;
            for (const auto& [platform, texts] : reads.at(number)) {
                const QList<ParticipantTextVerdicts::Verdict> kept = verdicts.verdictsOf(platform, texts);
                QCOMPARE(kept.size(), texts.size());
                for (qsizetype index = 0; index < texts.size(); ++index) {
                    const QString where = u"read %1, %2: %3"_s.arg(number).arg(platform, texts.at(index));
                    QVERIFY2(
                        kept.at(index) == ParticipantTextVerdicts::match(platform, texts.at(index)), qPrintable(where));
                    shown.insert(platform + u'\n' + texts.at(index));
                }
            }
            verdicts.endRead();
            QCOMPARE(verdicts.keptCount(), shown.size());
        }
    }

    // The fresh match itself: the monitor's filters apply (checked in the monitor's own tests through windows).
    void aFreshMatchAppliesTheFilters()
    {
        QVERIFY(ParticipantTextVerdicts::match(u"Zoom"_s, u"Otter.ai"_s).bot);
        QVERIFY(!ParticipantTextVerdicts::match(u"Zoom"_s, u"Invite Fathom Bot"_s).bot);
        QVERIFY(ParticipantTextVerdicts::match(u"Teams"_s, u"Copilot"_s).banner);
        QVERIFY(!ParticipantTextVerdicts::match(u"Zoom"_s, u"Copilot"_s).banner);
        QVERIFY(!ParticipantTextVerdicts::match(u"Zoom"_s, u"Dana Scully"_s).bot);
    }
};

QTEST_GUILESS_MAIN(tst_ParticipantTextVerdicts)
#include "tst_ParticipantTextVerdicts.moc"

#include "tst_MeetingParticipantMonitorScenario.h"

#include <QTest>

namespace {
// Serves a fake tree until a number of reads has been answered, then answers like a closed window.
class ClosingAccessibilityApi final : public AccessibilityApi {
public:
    explicit ClosingAccessibilityApi(FakeAccessibilityApi& tree)
        : m_tree(tree)
    { }
    bool AXIsProcessTrusted() override { return true; }
    bool AXIsProcessTrustedWithOptions(bool) override { return true; }
    AXElement AXUIElementCreateApplication(qint32 pid) override { return m_tree.AXUIElementCreateApplication(pid); }
    int AXUIElementCopyAttributeValue(const AXElement& element, const QString& attribute, AXValue& value) override
    {
        value = std::monostate {};
        if (m_readsLeft <= 0)
            return AXError::invalidElement;
        --m_readsLeft;
        return m_tree.AXUIElementCopyAttributeValue(element, attribute, value);
    }
    int AXUIElementSetAttributeValue(const AXElement&, const QString&, bool) override { return AXError::failure; }

    void closeAfter(int reads) { m_readsLeft = reads; }

private:
    FakeAccessibilityApi& m_tree;
    int m_readsLeft = 0;
};

std::shared_ptr<FakeAXNode> unresponsiveApplication()
{
    auto application = FakeAXNode::make(u"AXApplication"_s);
    application->errors.insert(u"AXWindows"_s, AXError::cannotComplete);
    return application;
}
} // namespace

class tst_MeetingParticipantMonitorBadInput : public QObject {
    Q_OBJECT
    FakeSystemLog m_log;

private Q_SLOTS:
    void init()
    {
        m_log.clear();
        VeyraLog::setSystemLog(&m_log);
    }
    void cleanup() { VeyraLog::setSystemLog(nullptr); }

    void aWindowClosingMidScanEndsTheScanCleanly_data()
    {
        QTest::addColumn<int>("reads");
        QTest::newRow("closes before its window list is read") << 0;
        QTest::newRow("closes after its title is read") << 2;
        QTest::newRow("closes while its texts are read") << 12;
        QTest::newRow("closes after everything was read") << 1000;
    }
    void aWindowClosingMidScanEndsTheScanCleanly()
    {
        QFETCH(int, reads);
        FakeAccessibilityApi tree;
        auto window = FakeAXNode::make(u"AXApplication"_s);
        tree.setApplication(zoomPid, window);
        QStringList texts;
        for (int i = 0; i < 10; ++i)
            texts.append(u"Participant %1"_s.arg(i));
        texts.append(u"Fathom Notetaker"_s);
        addTexts(window->addWindow(u"Zoom Meeting"_s), texts);
        ClosingAccessibilityApi accessibility(tree);
        accessibility.closeAfter(reads);
        FakeRunningApplications running;
        running.addApplication({ zoomPid, zoomBundle, u"Zoom"_s, std::nullopt });
        FakeWorkspace workspace;
        FakeClock clock;
        MeetingParticipantMonitor monitor(accessibility, running, workspace, clock);

        monitor.scan();
        QVERIFY(!monitor.isScanning());
        QCOMPARE(monitor.lastScanDate(), std::optional(clock.now()));
        QCOMPARE(monitor.participantBotDetections().size(), reads == 1000 ? 1 : 0);
        for (const auto& bot : monitor.participantBotDetections())
            QCOMPARE(bot.matchedParticipantName, u"Fathom Notetaker"_s);

        accessibility.closeAfter(1000);
        clock.advance(5);
        monitor.scan();
        QCOMPARE(monitor.participantBotDetections().size(), 1);
    }

    void anApplicationThatStopsAnsweringCostsFewReads()
    {
        MeetingScenario s;
        s.accessibility.setApplication(zoomPid, unresponsiveApplication());
        s.runningApplications.addApplication({ zoomPid, zoomBundle, u"Zoom"_s, std::nullopt });
        s.browserPage(chromePid, u"Meet - abc-defg-hij"_s, meetURL, { u"Otter.ai"_s });
        s.monitor.scan();
        const int readsWithBoth = s.accessibility.readCount();
        QCOMPARE(s.botIds(), QStringList { u"Google Meet-otter.ai"_s });

        s.runningApplications.removeApplication(chromePid);
        s.accessibility.removeApplication(chromePid);
        const int before = s.accessibility.readCount();
        s.scanAfter(5);
        QCOMPARE(s.accessibility.readCount() - before, 1); // the window list, once
        QVERIFY(readsWithBoth > 1);
    }

    void anApplicationWithoutAnAccessibilityTreeIsSkipped()
    {
        MeetingScenario s;
        s.runningApplications.addApplication({ zoomPid, zoomBundle, u"Zoom"_s, std::nullopt });
        s.runningApplications.addApplication({ 5, std::nullopt, u"no identity"_s, std::nullopt });
        s.monitor.scan();
        QVERIFY(s.monitor.participantBotDetections().isEmpty());
        QVERIFY(!s.monitor.activeMeetingPlatform());
    }

    void namesThatLookLikeMarkupOrFormatsStayPlainText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("bold markup around a bot name") << u"<b>Otter.ai</b>"_s << u"Otter.ai"_s;
        QTest::newRow("a script element naming a bot")
            << u"<script>alert(1)</script> Fathom Notetaker"_s << u"Fathom"_s;
        QTest::newRow("format directives around a bot name") << u"%s%n%1 Fathom Notetaker %d"_s << u"Fathom"_s;
        QTest::newRow("a person calling herself a note taker")
            << u"Dana's Note Taker (guest), Room 2"_s << u"Dana's Note Taker"_s;
    }
    void namesThatLookLikeMarkupOrFormatsStayPlainText()
    {
        QFETCH(QString, name);
        QFETCH(QString, displayName);
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { name });
        s.monitor.scan();
        QCOMPARE(s.monitor.participantBotDetections().size(), 1);
        const ParticipantBotDetection bot = s.monitor.participantBotDetections().first();
        QCOMPARE(bot.matchedParticipantName, name);
        QCOMPARE(bot.id, u"Zoom-"_s + name.toLower());
        QCOMPARE(bot.botDisplayName, displayName);
        for (const auto& line : m_log.entries())
            QVERIFY2(!line.message.contains(name), qPrintable(line.message));
    }

    void ourOwnNameIsNoBot()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Veyra Notetaker"_s, u"(veyra)"_s });
        s.monitor.scan();
        QVERIFY(s.monitor.participantBotDetections().isEmpty());
    }

    void fiveHundredParticipantsAreReadWithinTheBudget()
    {
        MeetingScenario s;
        QStringList names;
        for (int i = 0; i < 500; ++i)
            names.append(u"Participant %1"_s.arg(i));
        names.insert(250, u"Fathom Notetaker"_s);
        names.append(u"Gong Recorder"_s);
        s.browserPage(chromePid, u"Meet - abc-defg-hij"_s, meetURL, names);
        s.monitor.scan();
        QCOMPARE(s.botIds(), (QStringList { u"Google Meet-fathom notetaker"_s, u"Google Meet-gong recorder"_s }));
        QVERIFY(s.accessibility.readCount() < 10 * 504);
    }

    void fiveHundredCopiesOfOneBotAreOneDetection()
    {
        MeetingScenario s;
        QStringList names;
        for (int i = 0; i < 500; ++i)
            names.append(u"Fathom Notetaker %1"_s.arg(i));
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, names);
        int announced = 0;
        s.monitor.onBotDetected = [&](const ParticipantBotDetection&) { ++announced; };
        s.monitor.scan();
        QCOMPARE(s.botIds(), QStringList { u"Zoom-fathom notetaker 0"_s });
        QCOMPARE(announced, 1);
    }

    void aTreeMuchLargerThanTheBudgetStopsAtTheBudget()
    {
        MeetingScenario s;
        auto webArea = s.browserPage(chromePid, u"Meet - abc-defg-hij"_s, meetURL, {});
        QStringList names;
        for (int i = 0; i < 20000; ++i)
            names.append(u"Participant %1"_s.arg(i));
        names.append(u"Fathom Notetaker"_s);
        addTexts(webArea, names);
        s.monitor.scan();
        QCOMPARE(s.monitor.elementCount(), 5000);
        QVERIFY(s.monitor.participantBotDetections().isEmpty());
        QCOMPARE(m_log.messages(SystemLog::Type::defaultType, u"participant"_s),
            QStringList { u"Element budget exhausted (5000) scanning Google Meet"_s });
    }

    void aTreeThatContainsItselfEndsAtTheDepthLimit()
    {
        MeetingScenario s;
        auto window = s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Fathom Notetaker"_s });
        auto group = window->addChild(u"AXGroup"_s, u"Loop"_s);
        group->children.append(group);
        group->children.append(window);
        s.monitor.scan();
        QCOMPARE(s.botIds(), QStringList { u"Zoom-fathom notetaker"_s });
        QVERIFY(s.monitor.elementCount() <= 2000);
        group->children.clear(); // the fake's nodes own each other through the loop
        window->children.clear();
    }

    void textsInAnyScript()
    {
        MeetingScenario s;
        const QStringList names {
            u"فاطمة الزهراء"_s,
            u"\u200FFathom Notetaker\u200F"_s,
            u"张伟"_s,
            u"Ζωή Παπαδοπούλου"_s,
            u"देवनागरी नाम"_s,
            u"👩🏽‍💻 Dana"_s,
            u"Zoe\u0301\u0301\u0301"_s,
            u"İSTANBUL NOTETAKER"_s,
            QString(QChar(0xD800)) + u"Otter.ai"_s,
            u"\u202EOtter.ai\u202C"_s,
        };
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, names);
        s.monitor.scan();
        QStringList shown;
        for (const auto& bot : s.monitor.participantBotDetections())
            shown.append(bot.matchedParticipantName);
        QVERIFY2(shown.contains(names[1]), qPrintable(shown.join(u" | "_s)));
        QVERIFY(shown.contains(names[7]));
        QVERIFY(shown.contains(names[8]));
        for (const QString& text : { names[0], names[2], names[3], names[4], names[5], names[6] })
            QVERIFY(!shown.contains(text));
    }

    void aHugeTitleOrTextIsIgnoredWithoutHarm()
    {
        MeetingScenario s;
        const QString huge = u"Fathom Notetaker "_s.repeated(60000);
        auto window = s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting "_s + huge, { huge, u"Otter.ai"_s });
        Q_UNUSED(window);
        s.monitor.scan();
        QCOMPARE(s.botIds(), QStringList { u"Zoom-otter.ai"_s });
        QCOMPARE(s.monitor.participantBotDetections().first().windowTitle.size(), 13 + huge.size());
    }

    void attributesOfTheWrongKindCountAsAbsent()
    {
        MeetingScenario s;
        auto window = s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, {});
        auto slider = window->addChild(u"AXStaticText"_s);
        slider->attributes.insert(u"AXValue"_s, true);
        slider->attributes.insert(u"AXDescription"_s, QUrl(u"https://otter.ai"_s));
        auto list = window->addChild(u"AXGroup"_s);
        list->attributes.insert(u"AXTitle"_s, QList<AXElement> {});
        list->errors.insert(u"AXChildren"_s, AXError::cannotComplete);
        addTexts(window, { u"Fathom Notetaker"_s });
        s.monitor.scan();
        QCOMPARE(s.botIds(), QStringList { u"Zoom-fathom notetaker"_s });
    }
};

QTEST_GUILESS_MAIN(tst_MeetingParticipantMonitorBadInput)
#include "tst_MeetingParticipantMonitorBadInput.moc"

#include "fakes/FakeAccessibilityApi.h"
#include "fakes/FakeClock.h"
#include "monitors/participant/AccessibilityTextCollection.h"

#include <QTest>

Q_DECLARE_METATYPE(AXValue)

using namespace Qt::StringLiterals;
using namespace AccessibilityTextCollection;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(VEYRA_TEST_DATA_DIR "/accessibility/") + QString::fromUtf8(name);
}

AXElement firstWindow(FakeAccessibilityApi& api, qint32 pid)
{
    AXValue windows;
    api.AXUIElementCopyAttributeValue(api.AXUIElementCreateApplication(pid), u"AXWindows"_s, windows);
    return std::get<QList<AXElement>>(windows).value(0);
}

// A chain of `length` groups, each titled with its depth, below a window.
std::shared_ptr<FakeAXNode> chain(int length)
{
    auto window = FakeAXNode::make(u"AXWindow"_s, u"0"_s);
    auto node = window;
    for (int depth = 1; depth < length; ++depth)
        node = node->addChild(u"AXGroup"_s, QString::number(depth));
    return window;
}

} // namespace

class tst_AccessibilityTextCollection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void collectsAWindowsTextsInTreeOrder()
    {
        FakeAccessibilityApi api;
        QVERIFY(api.loadFixture(fixture("native-meeting-windows.json")));
        TextCollectionBudget budget;
        const QStringList texts = collectTexts(api, firstWindow(api, 4101), 0, budget);
        const QStringList expected {
            u"Zoom Meeting"_s, u"standard window"_s, // the window's own texts first
            u"Participants (3)"_s, u"Participants (3)"_s, // equal title and description both count
            u"Fathom Notetaker"_s, // trimmed of spaces and line breaks
            u"Upload"_s, // a numeric value is not text
            u"Mute"_s, // a Boolean value is not text
            u"Jane Doe"_s, // a child whose role cannot be read is entered
            u"Meeting controls"_s, u"Reactions"_s, // toolbars below depth 4 are entered
            QString(199, u'd'), // 199 characters are kept, 200 are not
            u"Help text"_s, u"text"_s, // an unreadable title is skipped
            u"One"_s, u"Two"_s, u"Three"_s, u"Four"_s, u"Five"_s, // the attribute order
        };
        QCOMPARE(texts, expected);
        QCOMPARE(budget.elementCount, 19); // 14 entered, 5 skipped by their role
    }

    void depthLimitStopsBeforeTheLimitDepth_data()
    {
        QTest::addColumn<int>("maxDepth");
        QTest::addColumn<int>("texts");
        QTest::newRow("a native window reads depths 0 to 19") << 20 << 20;
        QTest::newRow("a browser window reads depths 0 to 29") << 30 << 30;
        QTest::newRow("a limit of 1 reads the window alone") << 1 << 1;
        QTest::newRow("a limit of 0 reads nothing") << 0 << 0;
    }
    void depthLimitStopsBeforeTheLimitDepth()
    {
        QFETCH(int, maxDepth);
        QFETCH(int, texts);
        FakeAccessibilityApi api;
        const auto window = chain(40);
        TextCollectionBudget budget { 0, maxDepth, 5000 };
        const QStringList collected = collectTexts(api, FakeAccessibilityApi::elementOf(window), 0, budget);
        QCOMPARE(collected.size(), texts);
        QCOMPARE(budget.elementCount, texts);
        if (texts > 0)
            QCOMPARE(collected.last(), QString::number(texts - 1));
    }

    void elementBudgetEndsTheWalkExactly()
    {
        // 5000 elements: a window over 49 groups of 101 children, minus a few.
        FakeAccessibilityApi api;
        auto window = FakeAXNode::make(u"AXWindow"_s, u"Zoom Meeting"_s);
        int made = 1;
        while (made < 5000) {
            auto group = window->addChild(u"AXGroup"_s, u"Group"_s);
            ++made;
            for (int i = 0; i < 100 && made < 5000; ++i, ++made)
                group->addChild(u"AXStaticText"_s, u"Person "_s + QString::number(made));
        }
        TextCollectionBudget budget { 0, 20, 2000 };
        const QStringList texts = collectTexts(api, FakeAccessibilityApi::elementOf(window), 0, budget);
        QCOMPARE(budget.elementCount, 2000);
        QCOMPARE(texts.size(), 2000);
        const int readsAtTheEnd = api.readCount();
        QVERIFY(collectTexts(api, FakeAccessibilityApi::elementOf(window), 0, budget).isEmpty());
        QCOMPARE(api.readCount(), readsAtTheEnd); // a spent budget reads nothing more
    }

    void skippedChildrenAreNotEnteredButCountAgainstTheBudget()
    {
        FakeAccessibilityApi api;
        auto window = FakeAXNode::make(u"AXWindow"_s, u"Huddle"_s);
        for (const QString& role : skippedChildRoles())
            window->addChild(role, u"skipped "_s + role)->addChild(u"AXStaticText"_s, u"below "_s + role);
        window->addChild(u"AXStaticText"_s, u"Jane Doe"_s);
        TextCollectionBudget budget { 0, 20, 2 + skippedChildRoles().size() };
        QCOMPARE(collectTexts(api, FakeAccessibilityApi::elementOf(window), 0, budget),
            QStringList({ u"Huddle"_s, u"Jane Doe"_s }));
        QCOMPARE(budget.elementCount, 2 + skippedChildRoles().size());
    }

    void aWindowOfSixtyThousandImagesIsReadWithinTheBudget()
    {
        FakeAccessibilityApi api;
        auto window = FakeAXNode::make(u"AXWindow"_s, u"Zoom Meeting"_s);
        for (int i = 0; i < 60000; ++i)
            window->addChild(u"AXImage"_s);
        window->addChild(u"AXStaticText"_s, u"Otter.ai"_s);
        TextCollectionBudget budget { 0, 20, 2000 };
        collectTexts(api, FakeAccessibilityApi::elementOf(window), 0, budget);
        QCOMPARE(budget.elementCount, 2000);
        QVERIFY2(api.readCount() < 2100, qPrintable(QString::number(api.readCount())));
    }

    void theDeadlineEndsTheWalkAndMarksTheWindowUnreadable()
    {
        FakeAccessibilityApi api;
        FakeClock clock;
        api.setOnRead([&clock] { clock.advance(0.004); }); // an application answering in 4 ms a read
        auto window = FakeAXNode::make(u"AXWindow"_s, u"Zoom Meeting"_s);
        for (int i = 0; i < 1000; ++i)
            window->addChild(u"AXStaticText"_s, u"Person "_s + QString::number(i));
        TextCollectionBudget budget { 0, 20, 2000, &clock, clock.monotonicMilliseconds() + 500 };
        const QStringList texts = collectTexts(api, FakeAccessibilityApi::elementOf(window), 0, budget);
        QVERIFY(budget.unreadable);
        QVERIFY(!texts.isEmpty());
        QVERIFY2(texts.size() < 100, qPrintable(QString::number(texts.size())));
        QCOMPARE(texts.first(), u"Zoom Meeting"_s);
        // Within its time the same window is read whole.
        TextCollectionBudget ample { 0, 20, 2000, &clock, clock.monotonicMilliseconds() + 60000 };
        QCOMPARE(collectTexts(api, FakeAccessibilityApi::elementOf(window), 0, ample).size(), 1001);
        QVERIFY(!ample.unreadable);
    }

    void toolbarRuleUsesTheParentsDepth_data()
    {
        QTest::addColumn<int>("parentDepth");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("a toolbar below the window is entered") << 0 << false;
        QTest::newRow("a toolbar below depth 3 is entered") << 3 << false;
        QTest::newRow("a toolbar below depth 4 is skipped") << 4 << true;
        QTest::newRow("a toolbar below depth 12 is skipped") << 12 << true;
    }
    void toolbarRuleUsesTheParentsDepth()
    {
        QFETCH(int, parentDepth);
        QFETCH(bool, skipped);
        QCOMPARE(isSkippedChildRole(u"AXToolbar"_s, parentDepth), skipped);
        QVERIFY(isSkippedChildRole(u"AXMenuItem"_s, parentDepth));
        QVERIFY(!isSkippedChildRole(u"AXGroup"_s, parentDepth));
        QVERIFY(!isSkippedChildRole(u"axmenu"_s, parentDepth)); // roles compare exactly
    }

    void cyclicTreeEndsAtTheDepthLimit()
    {
        FakeAccessibilityApi api;
        auto window = FakeAXNode::make(u"AXWindow"_s, u"Loop"_s);
        window->children.append(window);
        TextCollectionBudget budget { 0, 20, 2000 };
        const QStringList texts = collectTexts(api, FakeAccessibilityApi::elementOf(window), 0, budget);
        window->children.clear();
        QCOMPARE(texts.size(), 20);
        QCOMPARE(budget.elementCount, 20);
    }

    void unreadableTreesYieldNothing()
    {
        FakeAccessibilityApi api;
        TextCollectionBudget budget;
        QVERIFY(collectTexts(api, AXElement(), 0, budget).isEmpty());
        QCOMPARE(budget.elementCount, 1); // the null element was entered, and answered nothing

        auto window = FakeAXNode::make(u"AXWindow"_s);
        window->errors.insert(u"AXChildren"_s, AXError::cannotComplete);
        window->addChild(u"AXStaticText"_s, u"never read"_s);
        window->attributes.insert(u"AXDescription"_s, QList<AXElement> { FakeAccessibilityApi::elementOf(window) });
        window->attributes.insert(u"AXValue"_s, QUrl(u"https://meet.google.com/x"_s));
        TextCollectionBudget second;
        QVERIFY(collectTexts(api, FakeAccessibilityApi::elementOf(window), 0, second).isEmpty());
        window->attributes.clear();
    }

    void hostileTextsAreKeptOrDroppedByTheirCharacterCount()
    {
        FakeAccessibilityApi api;
        auto window = FakeAXNode::make(u"AXWindow"_s);
        window->addChild(u"AXStaticText"_s, QString(1 << 20, u'x')); // 1 MB: dropped
        window->addChild(u"AXStaticText"_s, u"a"_s + QString(1 << 20, QChar(0x0301))); // one character
        window->addChild(u"AXStaticText"_s, QString(150, u'a').replace(u"a"_s, u"e\u0301"_s)); // 300 units, 150 chars
        window->addChild(u"AXStaticText"_s, QString::fromUtf8("\xc3\x28 Jane \xff")); // invalid UTF-8
        window->addChild(u"AXStaticText"_s, u"\u200f\u202bDana\u202c"_s); // RTL controls stay
        TextCollectionBudget budget;
        const QStringList texts = collectTexts(api, FakeAccessibilityApi::elementOf(window), 0, budget);
        QCOMPARE(texts.size(), 4);
        QCOMPARE(texts.at(0).size(), (1 << 20) + 1);
        QCOMPARE(texts.at(1).size(), 300);
        QCOMPARE(texts.at(2), QString::fromUtf8("\xc3\x28 Jane \xff"));
        QCOMPARE(texts.at(3), u"\u200f\u202bDana\u202c"_s);
    }

    void findWebAreaURL_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("url");
        QTest::newRow("a web area inside a group")
            << 0 << u"https://teams.microsoft.com/l/meetup-join/19%3Ameeting_abc"_s;
        QTest::newRow("a window without a web area") << 1 << QString();
        QTest::newRow("a web area inside a scroll area") << 2 << u"https://docs.example.com/zoom-meeting"_s;
        QTest::newRow("a web area right below the window") << 3 << u"https://www.google.com/search?q=meet.google.com"_s;
        QTest::newRow("an unreadable URL falls back to the document") << 4 << u"https://meet.google.com/abc-defg-hij"_s;
        QTest::newRow("a web area below a list is not found") << 5 << QString();
        QTest::newRow("a web area without an address hides the one inside it") << 6 << QString();
        QTest::newRow("a web area at depth 9 is too deep") << 7 << QString();
    }
    void findWebAreaURL()
    {
        QFETCH(int, window);
        QFETCH(QString, url);
        FakeAccessibilityApi api;
        QVERIFY(api.loadFixture(fixture("browser-meeting-windows.json")));
        AXValue windows;
        api.AXUIElementCopyAttributeValue(api.AXUIElementCreateApplication(812), u"AXWindows"_s, windows);
        QCOMPARE(
            AccessibilityTextCollection::findWebAreaURL(api, std::get<QList<AXElement>>(windows).at(window), 0), url);
    }

    void webAreaAtDepthEightIsFound()
    {
        FakeAccessibilityApi api;
        auto window = FakeAXNode::make(u"AXWindow"_s);
        auto node = window;
        for (int depth = 1; depth < 8; ++depth)
            node = node->addChild(u"AXGroup"_s);
        node->addChild(u"AXWebArea"_s)->attributes.insert(u"AXURL"_s, QUrl(u"https://app.zoom.us/wc/3/join"_s));
        QCOMPARE(AccessibilityTextCollection::findWebAreaURL(api, FakeAccessibilityApi::elementOf(window), 0),
            u"https://app.zoom.us/wc/3/join"_s);
    }

    void webAreaAddressOfAnyKind_data()
    {
        QTest::addColumn<AXValue>("address");
        QTest::addColumn<bool>("documentGiven");
        QTest::addColumn<QString>("url");
        QTest::newRow("a URL gives its text form")
            << AXValue(QUrl(u"https://meet.google.com/a b"_s)) << true << u"https://meet.google.com/a%20b"_s;
        QTest::newRow("a text address is taken as it is")
            << AXValue(u"https://teams.live.com/x"_s) << true << u"https://teams.live.com/x"_s;
        QTest::newRow("a Boolean address falls back to the document")
            << AXValue(true) << true << u"https://doc.example/"_s;
        QTest::newRow("an empty URL falls back to the document")
            << AXValue(QUrl()) << true << u"https://doc.example/"_s;
        QTest::newRow("no usable address and no document") << AXValue(true) << false << QString();
    }
    void webAreaAddressOfAnyKind()
    {
        QFETCH(AXValue, address);
        QFETCH(bool, documentGiven);
        QFETCH(QString, url);
        FakeAccessibilityApi api;
        auto window = FakeAXNode::make(u"AXWindow"_s);
        auto area = window->addChild(u"AXWebArea"_s);
        area->attributes.insert(u"AXURL"_s, address);
        if (documentGiven)
            area->attributes.insert(u"AXDocument"_s, u"https://doc.example/"_s);
        QCOMPARE(AccessibilityTextCollection::findWebAreaURL(api, FakeAccessibilityApi::elementOf(window), 0), url);
    }

    void attributeHelpersTreatOtherKindsAsAbsent()
    {
        FakeAccessibilityApi api;
        auto node = FakeAXNode::make(u"AXGroup"_s, u"Title"_s);
        node->attributes.insert(u"AXValue"_s, true);
        node->errors.insert(u"AXDescription"_s, AXError::cannotComplete);
        const AXElement element = FakeAccessibilityApi::elementOf(node);
        QCOMPARE(stringAttribute(api, element, u"AXTitle"_s), std::optional<QString>(u"Title"_s));
        QVERIFY(!stringAttribute(api, element, u"AXValue"_s));
        QVERIFY(!stringAttribute(api, element, u"AXDescription"_s));
        QVERIFY(!stringAttribute(api, element, u"AXHelp"_s));
        QVERIFY(!stringAttribute(api, element, u"AXChildren"_s));
        QCOMPARE(childElements(api, element).value_or(QList<AXElement> { AXElement() }).size(), 0);
        node->hasChildren = false;
        QVERIFY(!childElements(api, element));
        QVERIFY(!childElements(api, AXElement()));
    }
};

QTEST_GUILESS_MAIN(tst_AccessibilityTextCollection)
#include "tst_AccessibilityTextCollection.moc"

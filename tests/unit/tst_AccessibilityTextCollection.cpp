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

// A meeting window of rows, with a skipped image, a toolbar deep enough to be skipped and a banner.
struct MeetingTree {
    std::shared_ptr<FakeAXNode> window = FakeAXNode::make(u"AXWindow"_s, u"Zoom Meeting"_s);
    std::shared_ptr<FakeAXNode> list;
    std::shared_ptr<FakeAXNode> image;
    std::shared_ptr<FakeAXNode> deep; // at depth 4: its toolbar child is skipped

    MeetingTree()
    {
        list = window->addChild(u"AXGroup"_s, u"Participants"_s);
        for (int i = 1; i <= 20; ++i)
            list->addChild(u"AXGroup"_s, u"Row %1"_s.arg(i))->addChild(u"AXStaticText"_s, u"Person %1"_s.arg(i));
        image = window->addChild(u"AXImage"_s, u"Avatar"_s);
        image->addChild(u"AXStaticText"_s, u"below the image"_s);
        deep = window->addChild(u"AXGroup"_s)
                   ->addChild(u"AXGroup"_s)
                   ->addChild(u"AXGroup"_s)
                   ->addChild(u"AXGroup"_s, u"Controls"_s);
        deep->addChild(u"AXToolbar"_s, u"Call controls"_s)->addChild(u"AXButton"_s, u"Mute"_s);
        window->addChild(u"AXStaticText"_s, u"Recording in progress"_s);
    }
    ~MeetingTree() { window->children.clear(); }
    AXElement element() const { return FakeAccessibilityApi::elementOf(window); }
};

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
    // What a walk keeps below unchanged elements for the next scan gives what a full walk of the changed tree
    // finds: the same texts in the same order, the same count and the same verdict on readability.
    void aWalkThatKeepsFindsWhatAFullWalkFinds_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("firstMaxElements");
        QTest::addColumn<int>("maxElements");
        QTest::addColumn<int>("maxDepth");
        QTest::newRow("nothing changed") << 0 << 2000 << 2000 << 20;
        QTest::newRow("a row renamed") << 1 << 2000 << 2000 << 20;
        QTest::newRow("a row added") << 2 << 2000 << 2000 << 20;
        QTest::newRow("a row removed") << 3 << 2000 << 2000 << 20;
        QTest::newRow("the image became a group") << 4 << 2000 << 2000 << 20;
        QTest::newRow("a group at depth 3 became a toolbar") << 5 << 2000 << 2000 << 20;
        QTest::newRow("a row stopped answering") << 6 << 2000 << 2000 << 20;
        QTest::newRow("rows before the list, the budget ends inside it") << 7 << 2000 << 40 << 20;
        QTest::newRow("the budget ends exactly after the list") << 0 << 2000 << 42 << 20;
        QTest::newRow("the first walk's budget ended inside the list") << 0 << 30 << 2000 << 20;
        QTest::newRow("a lower depth limit") << 0 << 2000 << 2000 << 2;
        QTest::newRow("the same text twice") << 8 << 2000 << 2000 << 20;
    }
    void aWalkThatKeepsFindsWhatAFullWalkFinds()
    {
        QFETCH(int, change);
        QFETCH(int, firstMaxElements);
        QFETCH(int, maxElements);
        QFETCH(int, maxDepth);
        FakeAccessibilityApi api;
        api.setReportsVersions(true);
        MeetingTree tree;
        TextCollectionCache cache;
        TextCollectionBudget first { 0, 20, firstMaxElements };
        first.cache = &cache;
        collectTexts(api, tree.element(), 0, first);
        cache.endScan();

        switch (change) {
        case 1:
            tree.list->children.at(6)->children.at(0)->attributes.insert(u"AXTitle"_s, u"Otter.ai"_s);
            break;
        case 2:
            tree.list->addChild(u"AXGroup"_s, u"Row 21"_s)->addChild(u"AXStaticText"_s, u"Fathom Notetaker"_s);
            break;
        case 3:
            tree.list->children.removeAt(3);
            break;
        case 4:
            tree.image->attributes.insert(u"AXRole"_s, u"AXGroup"_s);
            break;
        case 5:
            tree.deep->attributes.insert(u"AXRole"_s, u"AXToolbar"_s);
            break;
        case 6:
            tree.list->children.at(9)->errors.insert(u"AXChildren"_s, AXError::cannotComplete);
            break;
        case 7:
            for (int i = 0; i < 5; ++i)
                tree.window->children.prepend(FakeAXNode::make(u"AXStaticText"_s, u"Note %1"_s.arg(i)));
            break;
        case 8:
            tree.list->children.at(2)->children.at(0)->attributes.insert(u"AXTitle"_s, u"Person 5"_s);
            break;
        }

        TextCollectionBudget kept { 0, maxDepth, maxElements };
        kept.cache = &cache;
        const int readsBefore = api.readCount();
        const QStringList keptTexts = collectTexts(api, tree.element(), 0, kept);
        const int keptReads = api.readCount() - readsBefore;
        TextCollectionBudget full { 0, maxDepth, maxElements };
        const QStringList fullTexts = collectTexts(api, tree.element(), 0, full);
        const int fullReads = api.readCount() - readsBefore - keptReads;
        QCOMPARE(keptTexts, fullTexts);
        QCOMPARE(kept.elementCount, full.elementCount);
        QCOMPARE(kept.unreadable, full.unreadable);
        if (change == 0 && firstMaxElements == 2000 && maxElements == 2000 && maxDepth == 20)
            QCOMPARE(keptReads, 0);
        if (change == 1 || change == 2)
            QVERIFY2(keptReads * 2 < fullReads, qPrintable(u"%1 of %2"_s.arg(keptReads).arg(fullReads)));
        // What a scan did not use is gone after it: a changed tree does not keep its old parts for ever.
        cache.endScan();
        cache.endScan();
        QCOMPARE(cache.size(), 0);
    }

    void theAddressBelowAnUnchangedWindowIsKept()
    {
        FakeAccessibilityApi api;
        api.setReportsVersions(true);
        auto window = FakeAXNode::make(u"AXWindow"_s, u"Meet"_s);
        auto page = window->addChild(u"AXGroup"_s)->addChild(u"AXWebArea"_s);
        page->attributes.insert(u"AXURL"_s, QUrl(u"https://meet.google.com/abc-defg-hij"_s));
        const AXElement element = FakeAccessibilityApi::elementOf(window);
        TextCollectionCache cache;
        QCOMPARE(AccessibilityTextCollection::findWebAreaURL(api, element, 0, &cache),
            u"https://meet.google.com/abc-defg-hij"_s);
        const int reads = api.readCount();
        QCOMPARE(AccessibilityTextCollection::findWebAreaURL(api, element, 0, &cache),
            u"https://meet.google.com/abc-defg-hij"_s);
        QCOMPARE(api.readCount(), reads);
        page->attributes.insert(u"AXURL"_s, QUrl(u"https://meet.google.com/xyz-wxyz-xyz"_s));
        QCOMPARE(AccessibilityTextCollection::findWebAreaURL(api, element, 0, &cache),
            u"https://meet.google.com/xyz-wxyz-xyz"_s);
        // A search during which a read did not come through is not kept, though the window has its version again.
        page->attributes.insert(u"AXURL"_s, QUrl(u"https://meet.google.com/aaa-bbbb-ccc"_s));
        api.beginScan();
        api.setOnRead([&page] { page->errors.insert(u"AXURL"_s, AXError::cannotComplete); });
        QCOMPARE(AccessibilityTextCollection::findWebAreaURL(api, element, 0, &cache), QString());
        api.setOnRead({});
        page->errors.remove(u"AXURL"_s);
        api.beginScan();
        QCOMPARE(AccessibilityTextCollection::findWebAreaURL(api, element, 0, &cache),
            u"https://meet.google.com/aaa-bbbb-ccc"_s);
        // Without versions every search reads.
        api.setReportsVersions(false);
        const int unversioned = api.readCount();
        QCOMPARE(AccessibilityTextCollection::findWebAreaURL(api, element, 0, &cache),
            u"https://meet.google.com/aaa-bbbb-ccc"_s);
        QVERIFY(api.readCount() > unversioned);
    }
};

QTEST_GUILESS_MAIN(tst_AccessibilityTextCollection)
#include "tst_AccessibilityTextCollection.moc"

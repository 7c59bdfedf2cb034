// Speed of the two hot paths of a participant scan: matching one collected text against every
// participant-name pattern, and walking a browser-sized tree in the fake accessibility API.
#include "fakes/FakeAccessibilityApi.h"
#include "monitors/participant/AccessibilityTextCollection.h"
#include "monitors/participant/MeetingPlatform.h"
#include "monitors/participant/ParticipantNameMatching.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// What a meeting window's texts look like: mostly people and controls, a few bots.
const QStringList& sampleTexts()
{
    static const QStringList texts {
        u"Jane Doe"_s,
        u"Mute"_s,
        u"Participants (12)"_s,
        u"Fathom Notetaker"_s,
        u"Alexander Konstantinopoulos (Host, me)"_s,
        u"Turn off camera"_s,
        u"Share screen"_s,
        u"Sam's Notetaker"_s,
        u"Recording in progress"_s,
        u"María José Carreño Quiñones"_s,
        u"Otter.ai"_s,
        u"Raise hand"_s,
        u"Leave"_s,
        u"Chat"_s,
        u"Invite people"_s,
        u"Copilot is active"_s,
        u"Dana's Note Taker (guest), Room 2"_s,
        u"Meeting details and join information for the weekly planning session"_s,
        u"李小龍"_s,
        u"Reactions"_s,
    };
    return texts;
}

void BM_matchParticipant(benchmark::State& state)
{
    const QStringList& texts = sampleTexts();
    qsizetype next = 0;
    for (auto _ : state) {
        auto match = ParticipantNameMatching::matchParticipant(texts.at(next));
        benchmark::DoNotOptimize(match);
        next = (next + 1) % texts.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_matchParticipant)->Repetitions(9)->ReportAggregatesOnly(true);

// A 5,000-element browser meeting page: toolbars, a participant list and a chat, with menus and
// images that the walk passes over.
std::shared_ptr<FakeAXNode> browserMeetingTree(int elements)
{
    auto window = FakeAXNode::make(u"AXWindow"_s, u"Weekly sync | Microsoft Teams"_s);
    int made = 1;
    auto add = [&made](const std::shared_ptr<FakeAXNode>& parent, const QString& role, const QString& title) {
        ++made;
        return parent->addChild(role, title);
    };
    auto area = add(window, u"AXGroup"_s, {});
    area = add(area, u"AXWebArea"_s, u"Meeting"_s);
    area->attributes.insert(u"AXURL"_s, QUrl(u"https://teams.microsoft.com/l/meetup-join/19"_s));
    window->addChild(u"AXMenuBar"_s, u"Menu"_s)->addChild(u"AXMenuItem"_s, u"File"_s); // skipped, not counted
    int person = 0;
    while (made < elements) {
        auto section = add(area, u"AXGroup"_s, u"Section"_s);
        auto list = add(section, u"AXList"_s, {});
        for (int i = 0; i < 40 && made + 4 <= elements; ++i) {
            auto item = add(list, u"AXGroup"_s, {});
            auto name = add(item, u"AXStaticText"_s, {});
            name->attributes.insert(u"AXValue"_s, u"  Person number "_s + QString::number(++person) + u"\n"_s);
            add(item, u"AXButton"_s, u"More options"_s)->attributes.insert(u"AXDescription"_s, u"More options"_s);
            add(item, u"AXStaticText"_s, {})->attributes.insert(u"AXRoleDescription"_s, u"text"_s);
            item->addChild(u"AXImage"_s, u"Avatar"_s); // skipped, not counted
        }
        if (made < elements)
            add(section, u"AXToolbar"_s, u"Controls"_s);
    }
    return window;
}

void BM_collectTexts5000(benchmark::State& state)
{
    FakeAccessibilityApi api;
    const auto window = browserMeetingTree(5000);
    const AXElement element = FakeAccessibilityApi::elementOf(window);
    qint64 entered = 0;
    for (auto _ : state) {
        TextCollectionBudget budget { 0, MeetingPlatforms::maxTreeDepthBrowser, MeetingPlatforms::maxElementsBrowser };
        QStringList texts = AccessibilityTextCollection::collectTexts(api, element, 0, budget);
        benchmark::DoNotOptimize(texts);
        entered = budget.elementCount;
    }
    state.counters["elements"] = double(entered);
}
BENCHMARK(BM_collectTexts5000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();

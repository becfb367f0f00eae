// The shared operations of the agent tools and the checklist tools, against an open board.
#include "records/checklist.h"
#include "records/kanban.h"
#include "tools_fixture.h"

#include "common/event_bus.h"
#include "board/board_limits.h"
#include "planning/card_access.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using nlohmann::json;
using test::checklistOf;
using test::ToolBoard;

// Keeps order and repeats, so a comparison with the result checks both.
QStringList titles(const std::vector<Tile>& tiles)
{
    QStringList out;
    for (const auto& t : tiles)
        out << t.title;
    return out;
}

// Cards are sorted by y, then by x: the one at (900, 0) comes before (100, 100), that before (500,
// 100), and y 300 is last. They are added in another order, so the expected list can only come
// from sorting.
TEST(LinkedCards, OrderedTopToBottomThenLeftToRightAndThroughGroups)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid team = b.group("Team", {me});
    b.add("checklist", "Right", QRectF(500, 100, 10, 10), {me});
    b.add("checklist", "Left", QRectF(100, 100, 10, 10), {me});
    b.add("checklist", "High, far right", QRectF(900, 0, 10, 10), {team});
    // Linked to the console directly and through its group, yet it must be listed once.
    b.add("checklist", "Both ways", QRectF(100, 300, 10, 10), {me, team});
    // This card and the next two must stay out: one links to some other id, one is of another
    // kind, one has no links. At (0, 0) they would head the list if they got in.
    b.add("checklist", "Someone else's", QRectF(0, 0, 10, 10), {QUuid::createUuid()});
    b.add("kanban", "Other kind", QRectF(0, 0, 10, 10), {me});
    b.add("checklist", "No links", QRectF(0, 0, 10, 10));
    EXPECT_EQ(titles(AgentTools::cards(b.board(), "checklist", me)),
              QStringList({"High, far right", "Left", "Right", "Both ways"}));

    // Leaving the group takes the group's card away from the next call.
    b.doc.edit([](BoardDocument::Edit& e) { e.groups().front().members.clear(); });
    // "Both ways" stays, because its direct link to the console does not depend on the group.
    EXPECT_EQ(titles(AgentTools::cards(b.board(), "checklist", me)), QStringList({"Left", "Right", "Both ways"}));
}

TEST(LinkedCards, SelectorsPickByNumberTitleOrIdPrefix)
{
    // The first and third titles differ only in case and asterisks, so "Sprint." names both. The
    // last two ids share the prefix "9f8e", which picks both, while the three characters "9f8" are
    // too short to count as a prefix and pick nothing.
    const std::vector<std::pair<QUuid, QString>> choices{
        {QUuid::fromString(QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001")), "*Sprint*"},
        {QUuid::fromString(QStringLiteral("9f8e7d6c-0000-4000-8000-000000000002")), "Fixes"},
        {QUuid::fromString(QStringLiteral("9f8e0000-0000-4000-8000-000000000003")), "sprint"},
    };
    // Selectors count from one and the expected picks are indexes from zero, so "#2" picks index
    // 1. A whole number passes as 2 or 2.0, but 2.5 picks nothing.
    const struct {
        std::optional<json> selector;
        std::vector<int> picked;
    } cases[] = {
        {std::nullopt, {0, 1, 2}},
        {json("#2"), {1}},
        {json("2"), {1}},
        {json(" #2 "), {1}},
        {json(2), {1}},
        {json(2.0), {1}},
        {json("#0"), {}},
        {json("#4"), {}},
        {json("-1"), {}},
        {json("2\n"), {}},  // a line break is not trimmed, so this is no number
        {json(2.5), {}},
        {json(nullptr), {}},
        {json(true), {}},
        {json("Sprint."), {0, 2}},
        {json("fixes"), {1}},
        {json("0A1B2C3D"), {0}},
        {json("9f8e"), {1, 2}},
        {json("9f8"), {}},
    };
    for (const auto& c : cases) {
        // A null pointer means the argument was left out, which picks every choice. That differs
        // from a JSON null, which is a selector of the wrong type and picks none.
        const json* sel = c.selector ? &*c.selector : nullptr;
        EXPECT_EQ(AgentTools::pick(sel, choices), c.picked) << (c.selector ? c.selector->dump() : "absent");
    }
}

// The last argument of `choose` says whether several cards may be picked. With two linked cards
// and no selector, true gives both indexes and false gives a refusal that lists the cards.
TEST(LinkedCards, CardChoiceRefusesWithEachFamilysWords)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const struct {
        const AgentTools::Family& family;
        const char* kind;
        QString nothing, noSuch, several;
    } families[] = {
        {AgentTools::Family::kanban(), "kanban",
         "No Vesk kanban board is linked to this console. Ask the user to connect one (the \U0001F517 button on a kanban).",
         "No such linked kanban. Linked: #1 \u00ABTop\u00BB, #2 \u00ABLow\u00BB.",
         "Several kanban boards are linked: #1 \u00ABTop\u00BB, #2 \u00ABLow\u00BB. Pass `kanban` with its number, e.g. \"#2\"."},
        {AgentTools::Family::calendar(), "calendar",
         "No Vesk calendar is linked to this console. Ask the user to connect one (the \U0001F517 button on a calendar).",
         "No such linked calendar. Linked: #1 \u00ABTop\u00BB, #2 \u00ABLow\u00BB.",
         "Several calendars are linked: #1 \u00ABTop\u00BB, #2 \u00ABLow\u00BB. Pass `calendar` with its number, e.g. \"#2\"."},
    };
    for (const auto& f : families) {
        const json none = json::object();
        EXPECT_EQ(AgentTools::choose(b.board(), f.family, me, none, true).refusal, (ToolAnswer{false, f.nothing}));
        // Added first but placed lower (y 100 against 0), so once "Top" exists this card becomes
        // #2. The numbers in the answers follow the position on the board, not the order of
        // adding.
        const QUuid low = b.add(f.kind, "Low", QRectF(0, 100, 10, 10), {me});
        EXPECT_FALSE(AgentTools::choose(b.board(), f.family, me, none, false).refusal) << "one linked card needs no selector";
        b.add(f.kind, "Top", QRectF(0, 0, 10, 10), {me});
        const json bad = {{f.kind, "#3"}};
        EXPECT_EQ(AgentTools::choose(b.board(), f.family, me, bad, true).refusal, (ToolAnswer{false, f.noSuch}));
        EXPECT_EQ(AgentTools::choose(b.board(), f.family, me, none, false).refusal, (ToolAnswer{false, f.several}));
        // Only the family's own selector counts.
        const json other = {{"checklist", "#2"}};
        EXPECT_EQ(AgentTools::choose(b.board(), f.family, me, other, false).refusal, (ToolAnswer{false, f.several}));
        // The selector may be a JSON number as well as a text. `picked` holds indexes into
        // `linked`, so number 2 gives index 1, which is "Low".
        const auto chosen = AgentTools::choose(b.board(), f.family, me, {{f.kind, 2}}, false);
        EXPECT_FALSE(chosen.refusal);
        // Stops the test here if nothing was picked, as the next line reads the first pick.
        ASSERT_EQ(chosen.picked.size(), 1u);
        EXPECT_EQ(chosen.linked[chosen.picked[0]].id, low);
        EXPECT_EQ(AgentTools::choose(b.board(), f.family, me, none, true).picked, (std::vector<int>{0, 1}));
    }
}

// Agents come in the order of the card's links, and a group stands for its members. Claude is
// therefore found twice, once by its own link and once through G. The shell is dropped both times,
// and so is the id that has no tile.
TEST(LinkedCards, AgentsOfACardKeepRepeatsAndDropNonAgents)
{
    ToolBoard b;
    const QUuid claude = b.add("claude", "Claude 1");
    const QUuid codex = b.add("codex", "Codex 1");
    const QUuid shell = b.add("shell", "Shell 1");
    const QUuid g = b.group("G", {claude, shell});
    const QUuid card = b.add("checklist", "C", {}, {codex, claude, g, shell, QUuid::createUuid()});
    EXPECT_EQ(titles(AgentTools::agents(b.board(), card)), QStringList({"Codex 1", "Claude 1", "Claude 1"}));
    // An id that is not on the board gives an empty list, not an error.
    EXPECT_TRUE(AgentTools::agents(b.board(), QUuid::createUuid()).empty());
}

// Each run of white space becomes one blank, the ends are trimmed and angle quotes become straight
// ones. The ellipsis comes on top of the limit: "abcdef" cut to 3 gives four characters. A text of
// exactly the limit stays whole.
TEST(AgentTexts, PlainIsOneLineAndCut)
{
    const QString eighty(80, QLatin1Char('a'));
    const struct {
        QString in;
        int limit;
        QString out;
    } cases[] = {
        {"one\ntwo\tthree  four", 80, "one two three four"},
        {"  \u00ABquoted\u00BB\r\n", 80, "\"quoted\""},
        {eighty, 80, eighty},
        {eighty + "b", 80, eighty + "\u2026"},
        {"abcdef", 3, "abc\u2026"},
        {"e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301\u2026"},  // accented letters count once
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentTools::plain(c.in, c.limit), c.out) << c.in.toStdString();
}

// A date is read as midnight in the style's own zone and must print back as the same text. Reading
// it in one zone and printing it in another could shift the day.
TEST(AgentTexts, DayStyleIsYearMonthDayInTheLocalZone)
{
    const auto& style = AgentTools::dayStyle();
    const auto day = style.date("2025-03-07");
    ASSERT_TRUE(day);
    const QDateTime local = day->toDateTime().toTimeZone(style.zone);
    EXPECT_EQ(local.date(), QDate(2025, 3, 7));
    EXPECT_EQ(local.time(), QTime(0, 0));
    EXPECT_EQ(style.string(*day), "2025-03-07");
    // Month and day need two digits, the day must exist in its month, and blanks or line breaks
    // around the date are refused, not trimmed.
    for (const char* bad : {"next Friday", "2025-3-7", "2025-02-30", " 2025-03-07", "2025-03-07\n", ""})
        EXPECT_FALSE(style.date(bad)) << bad;
}

// Runs one tool call of `console` on the board of `b`.
ToolAnswer call(ToolBoard& b, const QUuid& console, const char* tool, json args = json::object())
{
    return b.call(console, QString::fromUtf8(tool), args);
}

// Also the expected answer for a console the board does not know, and for an unknown tool name
// while no checklist is linked.
const QString kNothingLinked = QStringLiteral(
    "No Vesk checklist is linked to this console. Ask the user to connect one (the \U0001F517 button on a checklist).");

TEST(ChecklistTools, ReadDescribesTheLinkedChecklists)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    EXPECT_EQ(call(b, me, "checklist_read"), (ToolAnswer{false, kNothingLinked}));
    EXPECT_EQ(call(b, QUuid::createUuid(), "checklist_read"), (ToolAnswer{false, kNothingLinked}));

    // As long as one checklist is linked the answer names it without a number; "#1" and "#2"
    // appear only once there is a second.
    const QUuid sprint = b.add("checklist", "Sprint", QRectF(0, 0, 10, 10), {me},
                               checklistOf({{"Write tests", true}, {"Deploy to staging.", false}}));
    EXPECT_EQ(call(b, me, "checklist_read"),
              (ToolAnswer{true, "Checklist \u00ABSprint\u00BB (1/2 done):\n1. [x] Write tests\n2. [ ] Deploy to staging."}));

    int pulses = 0;
    Events::WirePulse::Payload lastPulse;
    // Observing starts after the first reads, so the count covers just the read of both lists
    // below, which sends one pulse for each list.
    const int token = EventBus::shared().observe<Events::WirePulse>(nullptr, [&](const Events::WirePulse::Payload& p) {
        ++pulses;
        lastPulse = p;
    });
    const QUuid fixes = b.add("checklist", "Fixes", QRectF(0, 50, 10, 10), {me}, Checklist{});
    EXPECT_EQ(call(b, me, "checklist_read"),
              (ToolAnswer{true, "Checklist #1 \u00ABSprint\u00BB (1/2 done):\n1. [x] Write tests\n2. [ ] Deploy to staging.\n\n"
                                "Checklist #2 \u00ABFixes\u00BB (0/0 done):\n(empty)"}));
    EXPECT_EQ(pulses, 2);
    // A list picked by its title keeps the number it has among all linked ones, so "fixes" is
    // still shown as #2 and the number stays usable in a later call.
    EXPECT_EQ(call(b, me, "checklist_read", {{"checklist", "fixes"}}),
              (ToolAnswer{true, "Checklist #2 \u00ABFixes\u00BB (0/0 done):\n(empty)"}));
    // For a read the pulse names the card first and the console second, the way the content
    // travels.
    EXPECT_EQ(lastPulse, (Events::WirePulse::Payload{fixes, me}));
    EXPECT_EQ(call(b, me, "checklist_read", {{"checklist", "#3"}}),
              (ToolAnswer{false, "No such linked checklist. Linked: #1 \u00ABSprint\u00BB, #2 \u00ABFixes\u00BB."}));
    // Any other tool needs exactly one.
    EXPECT_EQ(call(b, me, "checklist_add", {{"items", "x"}, {"checklist", "nope"}}),
              (ToolAnswer{false, "Several checklists are linked: #1 \u00ABSprint\u00BB, #2 \u00ABFixes\u00BB. Pass `checklist` "
                                 "with its number, e.g. \"#2\"."}));
    // The refused add above left the two items alone, and neither reads nor refusals leave a note.
    EXPECT_EQ(b.tile(sprint).checklist->items.size(), 2u);
    EXPECT_TRUE(b.notes().isEmpty());
    // The observer refers to locals of this test, so it has to be removed before they go.
    EventBus::shared().remove(token);
}

// An item is found by its number, by its text apart from case and surrounding asterisks, or by a
// part of its text that fits one item alone.
TEST(ChecklistTools, CheckFindsItemsByNumberOrText)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid card = b.add("checklist", "Sprint", {}, {me},
                             checklistOf({{"Write tests", false}, {"Deploy to staging.", false}, {"7", false}}));
    // Reads the tile again at each use, so every check sees the list as the latest call left it.
    auto items = [&] { return b.tile(card).checklist->items; };

    EXPECT_EQ(call(b, me, "checklist_check", {{"item", 2}}),
              (ToolAnswer{true, "Checked \u00ABDeploy to staging.\u00BB \u2014 1/3 done."}));
    EXPECT_TRUE(items()[1].done);
    EXPECT_EQ(b.notes(), QStringList({"Claude 1 checked \u00ABDeploy to staging.\u00BB"}));

    // Already done: the same answer, the list written back, no note.
    EXPECT_EQ(call(b, me, "checklist_check", {{"item", " 2\t"}}).text, "Checked \u00ABDeploy to staging.\u00BB \u2014 1/3 done.");
    EXPECT_EQ(b.notes().size(), 1);

    // "deploy" is only a part of the text, but no other item contains it. A Boolean false in
    // `done` takes the check mark off again.
    EXPECT_EQ(call(b, me, "checklist_check", {{"item", "deploy"}, {"done", false}}),
              (ToolAnswer{true, "Unchecked \u00ABDeploy to staging.\u00BB \u2014 0/3 done."}));
    EXPECT_EQ(b.notes().last(), "Claude 1 unchecked \u00ABDeploy to staging.\u00BB");
    // "false" as text is not a Boolean: the item is checked.
    EXPECT_TRUE(call(b, me, "checklist_check", {{"item", "*write tests*"}, {"done", "false"}}).text.startsWith("Checked"));
    EXPECT_TRUE(items()[0].done);

    // The refusal carries the whole list as it stands then: item 1 was checked just above and item
    // 2 unchecked before that, hence 1/3.
    const QString noSuch = "No such item. Current list:\nChecklist \u00ABSprint\u00BB (1/3 done):\n1. [x] Write tests\n"
                           "2. [ ] Deploy to staging.\n3. [ ] 7";
    const Checklist before = *b.tile(card).checklist;
    // The third item's text is "7", yet 7 and "7" are both taken as numbers, and there is no item
    // 7 among three. A number out of range does not fall back to a search by text. A fraction,
    // blanks, a Boolean and an array find nothing either.
    for (const json& bad : {json(7), json("7"), json("4"), json(0), json(1.5), json("nothing like it"), json("  "),
                            json(true), json::array({1})})
        EXPECT_EQ(call(b, me, "checklist_check", {{"item", bad}}), (ToolAnswer{false, noSuch})) << bad.dump();
    EXPECT_EQ(call(b, me, "checklist_check"), (ToolAnswer{false, noSuch}));
    // Compares the whole checklist, so a refused call that touched an item in some other way would
    // show up too.
    EXPECT_EQ(*b.tile(card).checklist, before);
    // Only spaces and tabs are trimmed before the number test: with a line break it is a text.
    EXPECT_EQ(call(b, me, "checklist_check", {{"item", "7\n"}}).text, "Checked \u00AB7\u00BB \u2014 2/3 done.");

    // Containment must single out one item, unless one matches exactly.
    b.change(card, [](Tile& t) { t.checklist = checklistOf({{"Deploy app", false}, {"Deploy docs", false}}); });
    // Both items contain "deploy" and neither equals it, so the call is refused instead of taking
    // the first.
    EXPECT_FALSE(call(b, me, "checklist_check", {{"item", "deploy"}}).ok);
    b.change(card, [](Tile& t) { t.checklist = checklistOf({{"Deploy app", false}, {"Deploy", false}}); });
    // "Deploy" equals the selector apart from case, so it wins although "Deploy app" contains the
    // word too and stands before it.
    EXPECT_EQ(call(b, me, "checklist_check", {{"item", "deploy"}}).text, "Checked \u00ABDeploy\u00BB \u2014 1/2 done.");
}

// Agents may take away what agents added, but not what the user wrote. The test builds a list of
// both kinds, and its later item numbers depend on the adds before them.
TEST(ChecklistTools, AddSkipsKnownItemsAndRemoveOnlyAgentItems)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Write tests", false}}));

    // The same text, one that differs in case and a final dot, and a blank one: all three are
    // dropped. The answer still counts as a success, as the list already holds what was asked for.
    EXPECT_EQ(call(b, me, "checklist_add", {{"items", {"Write tests", "write tests.", " "}}}),
              (ToolAnswer{true, "Nothing new to add \u2014 these items are already in \u00ABSprint\u00BB."}));
    // One entry that is not a text spoils the whole array: "ok" is not added either.
    EXPECT_EQ(call(b, me, "checklist_add", {{"items", {"ok", 3}}}).text.left(7), "Nothing");
    EXPECT_EQ(call(b, me, "checklist_add").text.left(7), "Nothing");
    EXPECT_EQ(b.tile(card).checklist->items.size(), 1u);
    EXPECT_TRUE(b.notes().isEmpty());

    // New texts are compared with the list as it was before the call, not with each other. Both
    // forms of "ship it" are therefore added, and the note gives a count instead of the texts.
    EXPECT_EQ(call(b, me, "checklist_add", {{"items", {" Ship it ", "ship it."}}}),
              (ToolAnswer{true, "Added 2 item(s) to \u00ABSprint\u00BB."}));
    EXPECT_EQ(b.notes(), QStringList({"Claude 1 added 2 items (Sprint)"}));
    const QString longText = "Line one\n\u00ABquoted\u00BB " + QString(90, QLatin1Char('x'));
    // A single text is accepted in place of an array and makes one item; its line break does not
    // split it in two.
    EXPECT_EQ(call(b, me, "checklist_add", {{"items", longText.toStdString()}}).text, "Added 1 item(s) to \u00ABSprint\u00BB.");
    // The note shows the text on one line, cut at 80 characters, while the item keeps it
    // unchanged.
    EXPECT_EQ(b.notes().last(), "Claude 1 added \u00AB" + AgentTools::plain(longText, 80) + "\u00BB");
    EXPECT_TRUE(b.notes().last().contains("Line one \"quoted\" xxx"));

    const auto items = b.tile(card).checklist->items;
    // One item from the start, two forms of "ship it" and the long text make four.
    ASSERT_EQ(items.size(), 4u);
    // The blanks around the text were trimmed before it was stored.
    EXPECT_EQ(items[1].text, "Ship it");
    EXPECT_EQ(items[1].byAgent, true);
    EXPECT_FALSE(items[1].done);

    // Item 1 came with the card and carries no agent mark, so removing it is refused and the count
    // stays at four.
    EXPECT_EQ(call(b, me, "checklist_remove", {{"item", 1}}),
              (ToolAnswer{false, "\u00ABWrite tests\u00BB was added by the user \u2014 only they can remove it. You can check it "
                                 "off instead."}));
    EXPECT_EQ(b.tile(card).checklist->items.size(), 4u);
    // The answer repeats the full text, line break included; only the note is shortened.
    EXPECT_EQ(call(b, me, "checklist_remove", {{"item", 4}}), (ToolAnswer{true, "Removed \u00AB" + longText + "\u00BB."}));
    EXPECT_EQ(b.tile(card).checklist->items.size(), 3u);
    EXPECT_EQ(b.notes().last(), "Claude 1 removed \u00AB" + AgentTools::plain(longText, 80) + "\u00BB");
}

// An add compares its texts with the list as it stands: after the tools' own edits (in one batch
// too) and after any other change to the list, in place or whole.
TEST(ChecklistTools, AddComparesWithTheListAsItStandsNow)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid other = b.add("claude", "Claude 2");
    const QUuid card = b.add("checklist", "Sprint", {}, {me, other}, checklistOf({{"Alpha", false}}));
    const auto request = [](const QUuid& console, const char* tool, json args) {
        return ToolRequest{console, QString::fromLatin1(tool), std::move(args)};
    };
    const auto texts = [&] {
        QStringList out;
        for (const auto& i : b.tile(card).checklist->items)
            out << i.text;
        return out;
    };
    const QString added = "Added 1 item(s) to \u00ABSprint\u00BB.";
    const QString known = "Nothing new to add \u2014 these items are already in \u00ABSprint\u00BB.";

    // The requests are answered in order, each on the list the ones before have left. "Beta" goes
    // in, so "beta." is known and item 2 exists to be checked. Of the last pair only "Gamma" is
    // new, hence one item added.
    const auto answers = AgentTools::answerAll({request(me, "checklist_add", {{"items", "Beta"}}),
                                                request(other, "checklist_add", {{"items", "beta."}}),
                                                request(other, "checklist_check", {{"item", 2}}),
                                                request(me, "checklist_add", {{"items", {"Gamma", "alpha"}}})},
                                               b.readers());
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].text, added);
    EXPECT_EQ(answers[1].text, known);
    EXPECT_EQ(answers[2].text, "Checked \u00ABBeta\u00BB \u2014 1/2 done.");
    EXPECT_EQ(answers[3].text, added);
    EXPECT_EQ(texts(), QStringList({"Alpha", "Beta", "Gamma"}));

    // The steps share one list and build on each other. After the renaming it holds Alpha, Delta
    // and Gamma, so "Beta" is new again and "delta" is known. A replaced list forgets "Alpha" in
    // the same way.
    const struct {
        const char* what;
        std::function<void(Tile&)> change;  // none: the tools' own removal of "Beta"
        const char* adding;
        bool isNew;
    } steps[] = {
        {"an item renamed in place", [](Tile& t) { t.checklist->items[1].text = "Delta"; }, "Beta", true},
        {"the renamed item", nullptr, "delta", false},
        {"the list replaced", [](Tile& t) { t.checklist = checklistOf({{"Epsilon", false}}); }, "Alpha", true},
        {"an item of the new list", nullptr, "EPSILON", false},
        {"the list taken away", [](Tile& t) { t.checklist.reset(); }, "Epsilon", true},
    };
    for (const auto& step : steps) {
        // A step without a change works on the list just as the previous step left it.
        if (step.change)
            b.change(card, step.change);
        EXPECT_EQ(call(b, me, "checklist_add", {{"items", step.adding}}).text, step.isNew ? added : known) << step.what;
    }
    // Taking the list away dropped all earlier items, and the add that followed started a new list
    // with its own item alone.
    EXPECT_EQ(texts(), QStringList({"Epsilon"}));

    // Removed by the tools, an item can be added again.
    EXPECT_TRUE(call(b, me, "checklist_remove", {{"item", "Epsilon"}}).ok);
    // The removal above is allowed because the tools themselves had added "Epsilon" in the last
    // step.
    EXPECT_EQ(call(b, me, "checklist_add", {{"items", "Epsilon"}}).text, added);
}

TEST(ChecklistTools, UnknownNamesAndTheLiveBoard)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    // The linked card is looked for before the tool name is checked, so without a checklist even
    // an unknown name gets this answer.
    EXPECT_EQ(call(b, me, "checklist_frobnicate"), (ToolAnswer{false, kNothingLinked}));
    EXPECT_EQ(call(b, me, "frobnicate"), (ToolAnswer{false, kNothingLinked}));
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, Checklist{});

    Events::WirePulse::Payload pulse;
    const int token = EventBus::shared().observe<Events::WirePulse>(nullptr, [&](const Events::WirePulse::Payload& p) { pulse = p; });
    // With a card linked the name itself is refused, but the pulse is sent all the same.
    EXPECT_EQ(call(b, me, "checklist_frobnicate"), (ToolAnswer{false, "Unknown tool checklist_frobnicate."}));
    // For a tool that is not a read the pulse runs from the console to the card, the reverse of
    // `checklist_read`.
    EXPECT_EQ(pulse, (Events::WirePulse::Payload{me, card}));
    EventBus::shared().remove(token);

    // The user's last edit is what the tools see, and a card view following the document
    // hears of the tool's write at once.
    b.change(card, [](Tile& t) { t.checklist = checklistOf({{"On screen", false}}); });
    // Set up after the change above, so the one signal expected below comes from the tool's write
    // alone.
    QSignalSpy changed(&b.doc, &BoardDocument::tileChanged);
    EXPECT_EQ(call(b, me, "checklist_check", {{"item", 1}}).text, "Checked \u00ABOn screen\u00BB \u2014 1/1 done.");
    EXPECT_TRUE(b.tile(card).checklist->items[0].done);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QUuid>(), card);

    // A console without a tile on the board is called "Agent".
    const QUuid ghost = QUuid::createUuid();
    // What gives a console access is its id among the card's links; the id needs no tile of its
    // own.
    b.change(card, [&](Tile& t) { t.links->push_back(ghost); });
    call(b, ghost, "checklist_add", {{"items", "from a ghost"}});
    EXPECT_EQ(b.notes().last(), "Agent added \u00ABfrom a ghost\u00BB");
}

// `count` different texts starting with `stem`.
json many(std::size_t count, const std::string& stem)
{
    json texts = json::array();
    // The number at the end makes each text different, as in "item 1" and "item 2", so none is
    // skipped as already known.
    for (std::size_t i = 0; i < count; ++i)
        texts.push_back(stem + " " + std::to_string(i + 1));
    return texts;
}

// Agents cannot grow a board without bound: an item, a card's title or notes past the limit is
// refused with the limit in the answer and changes nothing; one at the limit goes in. So are
// more items or cards in one call than the window lays out at once.
TEST(BoardLimits, AgentsHearTheLimitAndNothingChanges)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid list = b.add("checklist", "List", QRectF(0, 0, 10, 10), {me});
    const QUuid plan = b.add("kanban", "Plan", QRectF(0, 100, 10, 10), {me});
    b.change(plan, [](Tile& t) { t.kanban = Kanban(); });
    // Both texts are exactly at their limit, so one more "!" is over by one. The refusals below
    // spell out 10000 and 1000, so changing a limit means changing those texts as well.
    const std::string item(BoardLimits::kItemChars, 'i'), title(BoardLimits::kTitleChars, 't');
    const QString keepItems = " Nothing was added. Keep items short; put long text in a file and name the file in the item.";
    const QString keepCards = " Nothing was changed. Keep cards short; put long text in a file and name the file in the notes.";

    // The cases run in order on one board. The update needs the card added just before it, whose
    // notes are full: 10000 characters, 4 for "more" and 2 that join them make 10006. One item
    // that is too long refuses its whole call, so "short" is not added either.
    const struct {
        const char* tool;
        json args;
        QString refusal;  // empty: accepted
    } cases[] = {
        {"checklist_add", {{"items", {"short", item + "!"}}},
         "Item 2 is too long: at most 10000 characters, this one has 10001." + keepItems},
        {"checklist_add", {{"items", item}}, {}},
        {"kanban_add", {{"title", title + "!"}}, "The title is too long: at most 1000 characters, this one has 1001." + keepCards},
        {"kanban_add", {{"title", "Card"}, {"notes", item + "!"}},
         "The notes are too long: at most 10000 characters, this one has 10001." + keepCards},
        {"kanban_add", {{"title", title}, {"notes", item}}, {}},
        {"kanban_update", {{"card", title}, {"append_notes", "more"}},
         "The notes are too long: at most 10000 characters, this one has 10006." + keepCards},
        // How many one call adds: each one lays out all it brings at once.
        {"checklist_add", {{"items", many(BoardLimits::kAddsPerCall + 1, "more")}},
         "Too many items in one call: at most 1000, this one has 1001. Nothing was added. Add them in several calls."},
        {"kanban_add", {{"titles", many(BoardLimits::kAddsPerCall + 1, "more")}},
         "Too many cards in one call: at most 1000, this one has 1001. Nothing was added. Add them in several calls."},
        {"checklist_add", {{"items", many(BoardLimits::kAddsPerCall, "item")}}, {}},
        {"kanban_add", {{"titles", many(BoardLimits::kAddsPerCall, "card")}}, {}},
    };
    for (const auto& c : cases) {
        // A copy of the whole board, so the comparison after the call covers the other cards too,
        // not just the one the tool works on.
        const Board before = b.board();
        const ToolAnswer answer = b.call(me, c.tool, c.args);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(answer.ok) << c.tool << ": " << answer.text.toStdString();
            EXPECT_NE(b.board(), before) << c.tool;
        } else {
            EXPECT_EQ(answer, (ToolAnswer{false, c.refusal})) << c.tool;
            EXPECT_EQ(b.board(), before) << c.tool << ": nothing changes";
        }
    }
    // The single long item and the full batch of 1000 make 1001; nothing from the refused calls is
    // among them.
    EXPECT_EQ(b.tile(list).checklist->items.size(), 1u + BoardLimits::kAddsPerCall);
}

} // namespace
} // namespace vesk

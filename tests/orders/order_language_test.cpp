// The order language: every form of a command bar line, the lines that fit no form, the
// consoles that names designate, and the mention suggestions.
#include "board/board.h"
#include "consoles/terminals.h"
#include "orchestration/orchestration.h"
#include "orchestration/teams.h"
#include "orders/mentions.h"
#include "orders/order_language.h"
#include "orders/orders.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::OrderCommands;

namespace {

// Flattens a parse result into one line, so the table below can compare commands of different
// types as plain strings. Lists are joined with commas, and an optional part appears in brackets
// only when it is set, which keeps "add orchestrator" distinct from "add orchestrator [Backend
// team]".
std::string show(const std::optional<OrderCommands::Command>& c)
{
    // The visit below dereferences the optional, so a line that made no command has to leave here.
    if (!c)
        return "nothing";
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // The chain ends in a plain else that reads target and orchestrator. A command type
            // added to the variant needs its own branch before that, or it fails to compile there
            // or prints as a connect.
            if constexpr (std::is_same_v<T, Order>)
                return "order " + v.targets.join(',').toStdString() + " | " + v.text.toStdString();
            else if constexpr (std::is_same_v<T, Spawn>)
                return "spawn " + std::to_string(v.count) + " " + v.agent.toStdString();
            else if constexpr (std::is_same_v<T, Kill>)
                return "kill " + v.name.toStdString();
            else if constexpr (std::is_same_v<T, OrderCommands::Handoff>)
                return "handoff " + v.source.toStdString() + " > " + v.target.toStdString();
            else if constexpr (std::is_same_v<T, Forward>)
                return "forward " + v.sources.join(',').toStdString() + " > " + v.target.toStdString();
            else if constexpr (std::is_same_v<T, AddOrchestrator>)
                return "add orchestrator" + (v.group ? " [" + v.group->toStdString() + "]" : std::string());
            else
                return "connect [" + v.target.toStdString() + "]" + (v.orchestrator ? " [" + v.orchestrator->toStdString() + "]" : std::string());
        },
        *c);
}

// The id stays as Tile constructs it. The tests join tiles, groups and orchestrator links through
// that id, so they depend on each tile having its own.
Tile tile(const QString& kind, const QString& title, std::vector<QUuid> links = {})
{
    Tile t;
    t.kind = kind;
    t.title = title;
    // Without links the field keeps its default instead of being assigned an empty list.
    if (!links.empty())
        t.links = links;
    return t;
}

// Keeps order and repeats, so comparing titles also checks the sequence and that no console comes
// twice.
QStringList titles(const std::vector<Tile>& tiles)
{
    QStringList out;
    for (const Tile& t : tiles)
        out << t.title;
    return out;
}

} // namespace

TEST(OrderLanguage, ParsesEveryForm)
{
    // The right side is in the format of show(). Targets, agents and sources come out lower-cased
    // with their spaces removed ("Kill Claude 2" gives claude2), while the names in connect and
    // add orchestrator keep their case and single spaces. Verbs match in any case but the
    // separator does not: in "handoff Claude1 To codex" the word To joins the source name and the
    // target falls back to claude. A count too large for an integer is refused, not clamped to 12.
    const std::vector<std::pair<QString, std::string>> cases = {
        // Orders: leading mentions, text with single spaces.
        {"  @Claude1   fix  the build  ", "order claude1 | fix the build"},
        {"@Claude1 @Backend review this", "order claude1,backend | review this"},
        {"@Claude1 @x.y hi", "order claude1 | @x.y hi"},
        {"@Claude1 @claude1 again", "order claude1,claude1 | again"},
        {"@a/b hi", "nothing"},
        {"@ hi", "nothing"},
        {"@Claude1", "nothing"},
        {"@Claude1 @Claude2", "nothing"},
        {"Claude1 do it", "nothing"},
        // Spawn: count in digits, clamped to 1...12.
        {"SPAWN 3 Codex", "spawn 3 codex"},
        {"spawn claude", "spawn 1 claude"},
        {"spawn 0 claude", "spawn 1 claude"},
        {"spawn 50 claude", "spawn 12 claude"},
        {"spawn -4 claude", "spawn 1 claude"},
        {"spawn +2 gemini", "spawn 2 gemini"},
        {"spawn three codex", "nothing"},
        {"spawn claude 2", "nothing"},
        {"spawn 2 claude extra", "nothing"},
        {"spawn 99999999999999999999 claude", "nothing"},
        // Kill: the rest of the line, joined.
        {"kill", "nothing"},
        {"Kill Claude 2", "kill claude2"},
        // Handoff and forward: the first separator splits.
        {"handoff Claude 1 to codex", "handoff claude1 > codex"},
        {"handoff Claude1", "handoff claude1 > claude"},
        {"handoff Claude1 ->", "handoff claude1 > claude"},
        {"handoff Claude1 → Gemini", "handoff claude1 > gemini"},
        {"handoff to codex", "nothing"},
        {"handoff Claude1 To codex", "handoff claude1tocodex > claude"},
        {"forward Claude1 Claude2 to Claude3", "forward claude1,claude2 > claude3"},
        {"forward Claude1 to", "nothing"},
        {"forward a to b to c", "forward a > btoc"},
        // Orchestration, English and Ukrainian.
        {"add orchestrator", "add orchestrator"},
        {"add the a orchestrator", "add orchestrator"},
        {"додай ще оркестратор", "add orchestrator"},
        {"Add Orchestrator for Backend  team", "add orchestrator [Backend team]"},
        {"add orchestrator for", "add orchestrator"},
        {"add new orchestrator", "nothing"},
        {"add", "nothing"},
        {"connect Claude1 to orchestrator", "connect [Claude1]"},
        {"connect group backend to the orchestrator 2", "connect [group backend] [2]"},
        {"підключи Claude1 до оркестратора", "connect [Claude1]"},
        {"connect to orchestrator", "nothing"},
        {"connect Claude1 to the", "nothing"},
        {"connect Claude1 to agent", "nothing"},
        {"", "nothing"},
        {"   ", "nothing"},
        {"hello there", "nothing"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(show(OrderLanguage::parse(line)), expected) << line.toStdString();
}

// Names only select; the sequence of the result is that of the tiles. A console reached by several
// names appears once, and tiles that are no agents, such as shells and notes, drop out even when
// named directly.
TEST(OrderLanguage, ResolvesNamesToAgentConsolesInBoardOrder)
{
    const Tile claude1 = tile("claude", "Claude 1");
    const Tile shell = tile("shell", "Shell 1");
    const Tile codex1 = tile("codex", "Codex 1");
    const Tile gemini1 = tile("gemini", "Gemini 1");
    const Tile note = tile("note", "Claude 9");
    Board::Group backend{QUuid::createUuid(), "Backend", {gemini1.id, shell.id}, std::nullopt};
    // A group with the title "All" that holds only a shell: the word "all" must still mean all
    // agent consoles, not this group.
    Board::Group everyone{QUuid::createUuid(), "All", {shell.id}, std::nullopt};
    Board::Group shells{QUuid::createUuid(), "Shells", {shell.id}, std::nullopt};
    // The links mix tile ids with a group id. Resolving orchestrator1 therefore gives Codex 1
    // directly and Gemini 1 through Backend, and the shell is left out.
    const Tile orchestrator = tile("orchestrator", "Orchestrator 1", {codex1.id, backend.id, shell.id});
    const std::vector<Tile> tiles{claude1, shell, orchestrator, codex1, gemini1, note};
    const std::vector<Board::Group> groups{backend, everyone, shells};

    const std::vector<std::pair<QStringList, QStringList>> cases = {
        {{"codex1", "all", "claude1"}, {"Claude 1", "Codex 1", "Gemini 1"}},
        {{"gemini1", "claude1", "claude1"}, {"Claude 1", "Gemini 1"}},
        {{"backend"}, {"Gemini 1"}},
        {{"shells", "shell1", "shell"}, {}},
        {{"orchestrator1"}, {"Codex 1", "Gemini 1"}},
        {{"codex"}, {"Codex 1"}},
        {{"claude9", "nobody"}, {}},
    };
    for (const auto& [names, expected] : cases)
        EXPECT_EQ(titles(OrderLanguage::resolve(names, tiles, groups)), expected) << names.join(' ').toStdString();

    // Orchestrators route their input lines with the same language, once orders owners exist.
    TerminalTable none;
    // Not used by name, but it must be alive while Teams::route runs. It is built on the table, so
    // it is declared after it and destroyed before it.
    const Orders orders(none);
    // Unlike resolve, the members come in the order they were mentioned, and "all" covers only the
    // consoles passed as connected: Codex 1 is on the board but absent here, and Gemini 1 is not
    // repeated.
    const Teams::Route routed = Teams::route("@Gemini1 @all fix it", {claude1, gemini1}, tiles, groups);
    EXPECT_EQ(titles(routed.members), QStringList({"Gemini 1", "Claude 1"}));
    EXPECT_EQ(routed.text, "fix it");
    // Codex 1 exists on the board, so the error is about the missing connection, not an unknown
    // name.
    EXPECT_EQ(Teams::route("@codex1 hi", {claude1}, tiles, groups).error, "@codex1 is not connected to this orchestrator");
}

// A mention word cannot hold "/" or ".", so names that do are mentioned without them: the
// suggestion inserts that form and the order it makes reaches the console.
TEST(OrderLanguage, NamesWithSlashesOrDotsAreReachedByTheirMentionKey)
{
    const Tile uiux = tile("claude", "UI/UX 1");
    const Tile v2 = tile("codex", "v2.1 port");
    // Parentheses are allowed in a mention word, so "@pair1(2)" keeps them.
    const Tile pair = tile("claude", "Pair 1 (2)");
    Board::Group web{QUuid::createUuid(), "web/app", {v2.id}, std::nullopt};
    const std::vector<Tile> tiles{uiux, v2, pair};
    const std::vector<Board::Group> groups{web};

    // A query matches with the slash or without it: "ui/" and "uiux" both lead to "@uiux1".
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"ui/", {"@uiux1"}},
        {"uiux", {"@uiux1"}},
        {"v2.", {"@v21port"}},
        {"web", {"@webapp"}},
        {"pair1(", {"@pair1(2)"}},
    };
    // Each row makes the full trip: suggestion, parsed order, resolved console. The line is built
    // from the first insert, so a row needs at least one.
    for (const auto& [query, inserts] : cases) {
        QStringList got;
        for (const auto& m : Mentions::suggestions(query, tiles, groups))
            got << m.insert;
        EXPECT_EQ(got, inserts) << query.toStdString();
        const QString line = inserts.first() + " check the layout";
        const auto command = OrderLanguage::parse(line);
        // ASSERT, not EXPECT: the next steps dereference the command and then the order pointer,
        // which is null for any other command type.
        ASSERT_TRUE(command.has_value()) << line.toStdString();
        const auto* order = std::get_if<OrderCommands::Order>(&*command);
        ASSERT_NE(order, nullptr) << line.toStdString();
        // "@webapp" names a group, yet it also gives one console because v2.1 port is its single
        // member.
        EXPECT_EQ(OrderLanguage::resolve(order->targets, tiles, groups).size(), 1u) << line.toStdString();
    }
    // The typed form with the slash still makes no order, as before.
    EXPECT_FALSE(OrderLanguage::parse("@ui/ux1 check").has_value());
    // The full name key keeps resolving (team tools and the orchestrator card pass it).
    EXPECT_EQ(titles(OrderLanguage::resolve({"ui/ux1"}, tiles, groups)), QStringList({"UI/UX 1"}));
}

TEST(OrderLanguage, MentionQueryIsTheLastWordBeingTyped)
{
    // An empty query and no query differ: a bare "@" has started a mention, whereas nullopt means
    // none is being typed. A space ends the word, so "@Claude1 " is already finished.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"fix this @", QString()},
        {"@Cla", QString("Cla")},
        {"@Claude1 fix", std::nullopt},
        {"@Claude1 fix ", std::nullopt},
        {"@Claude1 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(Mentions::query(line), expected) << line.toStdString();
}

// The list runs from everyone through groups and orchestrators to single consoles, these in tile
// order.
TEST(OrderLanguage, SuggestsEveryoneGroupsTeamsAndConsoles)
{
    const Tile claude1 = tile("claude", "Claude 1");
    const Tile claude2 = tile("claude", "Claude 2");
    const Tile shell = tile("shell", "Clash");
    Board::Group clay{QUuid::createUuid(), "Clay", {shell.id, claude2.id}, std::nullopt};
    const Tile orchestrator = tile("orchestrator", "Orchestrator 1", {clay.id, claude1.id});
    const std::vector<Tile> tiles{claude1, shell, orchestrator, claude2};
    const std::vector<Board::Group> groups{clay};

    const std::vector<OrderMention> all = Mentions::suggestions("", tiles, groups);
    // The counts differ in kind: "all agents (2)" leaves out the shell, but "group · 2" counts
    // every member, the shell Clash included. Only entries that stand for one tile carry an id.
    const std::vector<OrderMention> expected = {
        {"@all", "@all", "all agents (2)", std::nullopt},
        {"@Clay", "@clay", "group · 2", std::nullopt},
        {"@Orchestrator 1", "@orchestrator1", "orchestrator · 2", orchestrator.id},
        {"@Claude 1", "@claude1", "claude", claude1.id},
        {"@Claude 2", "@claude2", "claude", claude2.id},
    };
    EXPECT_EQ(all, expected);

    // Matching ignores case and accepts a space, as in "claude 2". Clash would fit "cla" too, but
    // a shell is never offered.
    const std::vector<std::pair<QString, QStringList>> filtered = {
        {"cla", {"@Clay", "@Claude 1", "@Claude 2"}},
        {"CLA", {"@Clay", "@Claude 1", "@Claude 2"}},
        {"claude 2", {"@Claude 2"}},
        {"orch", {"@Orchestrator 1"}},
        {"zzz", {}},
    };
    for (const auto& [query, labels] : filtered) {
        QStringList got;
        for (const auto& m : Mentions::suggestions(query, tiles, groups))
            got << m.label;
        EXPECT_EQ(got, labels) << query.toStdString();
    }
    // The entry for everyone is present even with no agent on the board, so front() is valid here
    // and the count is 0.
    EXPECT_EQ(Mentions::suggestions("", {shell}, {}).front().detail, "all agents (0)");
}

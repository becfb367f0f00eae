// Kanban operations: roles from column names, loose references, moves that keep `done` in step
// with the Done column, and claiming the next task.
#include "planning/card_access.h"
#include "planning/kanban_ops.h"
#include "planning_fixture.h"
#include "records/kanban.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Role = Kanban::Role;
using test::card;
using test::titles;

Kanban board(std::initializer_list<const char*> names)
{
    std::vector<Kanban::Column> cols;
    for (const char* n : names) {
        Kanban::Column c;
        c.name = QString::fromUtf8(n);
        cols.push_back(c);
    }
    return Kanban(std::move(cols));
}

TEST(Normalized, MatchesNamesLoosely)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  **Sprint.**  ", "sprint"},
        {"*sprint*", "sprint"},
        {"Write   tests.", "write tests"},
        {"\u00ABDone\u00BB.", "done\u00BB"},      // the final period shields the closing guillemet
        {"\u201C`In Progress`\u201D", "in progress"},
        {"two dots..", "two dots."},
        {"\tTab\nand line\n", "tab and line"},
        {"  ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChecklistCard::normalized(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(KanbanColumn, RolesComeFromNamesThenPositions)
{
    const struct {
        Kanban kanban;
        std::optional<int> backlog, todo, progress, done;
    } cases[] = {
        {Kanban(), 0, 1, 2, 3},
        {board({}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {board({"Stuff"}), 0, std::nullopt, std::nullopt, 0},
        {board({"A", "B"}), 0, 1, std::nullopt, 1},
        {board({"A", "B", "C", "D"}), 0, 1, 2, 3},
        // "done" inside a longer name left of the real Done column wins.
        {board({"Not done yet", "To do", "Doing", "Done"}), 0, 1, 2, 0},
        {board({"Ідеї", "Черга", "В роботі", "Готово"}), 0, 1, 2, 3},
        {board({"Done", "Backlog", "TODO", "In Progress"}), 1, 2, 3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KanbanOps::column(c.kanban, Role::backlog), c.backlog);
        EXPECT_EQ(KanbanOps::column(c.kanban, Role::todo), c.todo);
        EXPECT_EQ(KanbanOps::column(c.kanban, Role::progress), c.progress);
        EXPECT_EQ(KanbanOps::column(c.kanban, Role::done), c.done);
    }
}

TEST(KanbanColumn, NamedReferences)
{
    const Kanban k = Kanban();
    const Kanban plain = board({"A", "B", "C", "D"});
    const struct {
        const Kanban* kanban;
        const char* name;
        std::optional<int> index;
    } cases[] = {
        {&k, "*In Progress.*", 2},
        {&k, "  done ", 3},
        {&k, "todo", 1},
        {&plain, "todo", 1},                 // by the role's position
        {&plain, "c", 2},                    // by name
        {&k, "backlog then done", 0},        // backlog is tried first
        {&k, "somewhere", std::nullopt},
        {&plain, "in progress", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KanbanOps::column(*c.kanban, QString::fromUtf8(c.name)), c.index) << c.name;
    EXPECT_EQ(KanbanOps::column(board({"One"}), QStringLiteral("progress")), std::nullopt);
}

TEST(KanbanFind, IdPrefixThenTitle)
{
    Kanban k;
    auto a = card("Ship it");
    a.id = QUuid::fromString(QStringLiteral("abcd1234-0000-4000-8000-000000000001"));
    auto b = card("Write docs.");
    b.id = QUuid::fromString(QStringLiteral("abcd5678-0000-4000-8000-000000000002"));
    auto blank = card("**");
    blank.id = QUuid::fromString(QStringLiteral("11112222-0000-4000-8000-000000000003"));
    auto hex = card("Every digit");
    hex.id = QUuid::fromString(QStringLiteral("fedc9876-ef01-4abc-8def-0123456789ab"));
    // A title written as an id no card has.
    auto idTitle = card("00000000-0000-4000-8000-00000000abcd");
    k.columns[0].cards = {a, b};
    k.columns[2].cards = {hex, idTitle};
    k.columns[3].cards = {blank};
    const struct {
        const char* ref;
        std::optional<QUuid> id;
    } cases[] = {
        {"abcd1234", a.id},
        {"  ABCD5678-0000 ", b.id},
        {"abcd", std::nullopt},   // four characters beginning both ids
        {"abc", std::nullopt},    // too short for an id: compared with titles only
        {"write docs", b.id},
        {"*Ship it*", a.id},
        {"   ", blank.id},        // spaces only: the card whose title normalises to nothing
        {"nothing", std::nullopt},
        // Prefixes of every length and group of the id's text form.
        {"fedc9876-", hex.id},
        {"FEDC9876-EF01-4A", hex.id},
        {"fedc9876-ef01-4abc-8def-0123456789ab", hex.id},
        {"fedc9876-ef01-4abc-8def-0123456789aa", std::nullopt},
        {"fedc9876-ef01-4abc-8def-0123456789ab0", std::nullopt},  // longer than any id
        {"fedc9876ef01", std::nullopt},                           // the hyphen left out
        {"fedc9876-ef01-4abc-8dee", std::nullopt},
        // Whole ids, as kanban_read gives them to agents.
        {" FEDC9876-EF01-4ABC-8DEF-0123456789AB\t", hex.id},
        {"{fedc9876-ef01-4abc-8def-0123456789ab}", std::nullopt},  // braces are no part of the text form
        {"00000000-0000-4000-8000-00000000abcd", idTitle.id},     // no card has it: a title
    };
    for (const auto& c : cases)
        EXPECT_EQ(KanbanOps::find(k, QString::fromUtf8(c.ref)), c.id) << c.ref;

    // A title that happens to be three id characters is still found by title.
    k.columns[1].cards = {card("abc")};
    EXPECT_EQ(KanbanOps::find(k, QStringLiteral("abc")), k.columns[1].cards[0].id);
    // Two cards sharing a whole id: neither is the one.
    k.columns[1].cards.push_back(hex);
    EXPECT_EQ(KanbanOps::find(k, hex.id.toString(QUuid::WithoutBraces)), std::nullopt);
    k.columns[1].cards.pop_back();
    EXPECT_EQ(KanbanOps::locate(k, b.id), (std::pair<int, int>(0, 1)));
    EXPECT_EQ(KanbanOps::locate(k, QUuid::createUuid()), std::nullopt);
}

TEST(KanbanMove, KeepsDoneInStepWhenCrossingTheDoneColumn)
{
    Kanban k;
    const auto open = card("open");
    const auto ticked = card("ticked by hand", 0, true);
    const auto finished = card("finished", 0, true);
    const auto other = card("other");
    k.columns[1].cards = {open, ticked};
    k.columns[3].cards = {finished};
    k.columns[2].cards = {other};
    const Kanban before = k;

    KanbanOps::move(k, open.id, k.columns[1].id, open.id);  // before itself
    EXPECT_EQ(k, before);
    KanbanOps::move(k, open.id, QUuid::createUuid());  // no such column
    EXPECT_EQ(k, before);
    KanbanOps::move(k, QUuid::createUuid(), k.columns[2].id);  // no such card
    EXPECT_EQ(k, before);

    KanbanOps::move(k, ticked.id, k.columns[2].id, other.id);  // To do -> In progress, before "other"
    EXPECT_EQ(titles(k.columns[2]), QStringList({"ticked by hand", "other"}));
    EXPECT_TRUE(k.columns[2].cards[0].done) << "a move between two other columns keeps a hand tick";

    KanbanOps::move(k, finished.id, k.columns[2].id, open.id);  // before a card of another column: end
    EXPECT_EQ(titles(k.columns[2]), QStringList({"ticked by hand", "other", "finished"}));
    EXPECT_FALSE(k.columns[2].cards[2].done) << "leaving Done reopens";

    KanbanOps::move(k, open.id, k.columns[3].id);
    EXPECT_TRUE(k.columns[3].cards[0].done) << "entering Done finishes";
}

TEST(KanbanPlace, SettlesTheFlagEveryTime)
{
    Kanban k;
    const auto a = card("a", 0, true);
    const auto b = card("b", 0, true);
    k.columns[1].cards = {a};
    k.columns[2].cards = {b};
    KanbanOps::place(k, a.id, 2);
    EXPECT_EQ(titles(k.columns[2]), QStringList({"b", "a"}));
    EXPECT_FALSE(k.columns[2].cards[1].done);
    KanbanOps::place(k, b.id, 2);  // already there: only the flag
    EXPECT_EQ(titles(k.columns[2]), QStringList({"b", "a"}));
    EXPECT_FALSE(k.columns[2].cards[0].done);
    KanbanOps::place(k, b.id, 3);
    EXPECT_TRUE(k.columns[3].cards[0].done);
    const Kanban before = k;
    KanbanOps::place(k, a.id, 4);
    KanbanOps::place(k, a.id, -1);
    EXPECT_EQ(k, before);
}

TEST(KanbanClaim, TakesTheHighestFreeTask)
{
    const QUuid me = QUuid::createUuid();
    const QUuid someoneElse = QUuid::createUuid();
    const QUuid myGroup = QUuid::createUuid();
    Kanban k;
    k.columns[1].cards = {card("low", 2), card("theirs", 3, false, someoneElse), card("first high", 3),
                          card("second high", 3), card("group", 1, false, myGroup)};

    auto got = KanbanOps::claim(k, me, {myGroup});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->title, "first high");
    EXPECT_EQ(got->assignee, me);
    EXPECT_EQ(titles(k.columns[2]), QStringList({"first high"}));
    EXPECT_EQ(k.columns[2].cards[0], *got);

    EXPECT_EQ(KanbanOps::claim(k, me, {myGroup})->title, "second high");
    EXPECT_EQ(KanbanOps::claim(k, me, {myGroup})->title, "low");
    got = KanbanOps::claim(k, me, {myGroup});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->title, "group");
    EXPECT_EQ(got->assignee, me) << "a card of the claimer's group becomes the claimer's";
    const Kanban before = k;
    EXPECT_EQ(KanbanOps::claim(k, me, {myGroup}), std::nullopt) << "another console's card is never taken";
    EXPECT_EQ(k, before);

    Kanban noProgress = board({"Backlog", "To do"});
    noProgress.columns[1].cards = {card("x")};
    const Kanban unchanged = noProgress;
    EXPECT_EQ(KanbanOps::claim(noProgress, me, {}), std::nullopt);
    EXPECT_EQ(noProgress, unchanged);
    Kanban single = board({"Stuff"});
    EXPECT_EQ(KanbanOps::claim(single, me, {}), std::nullopt);
}

TEST(KanbanPalette, SixNamedColours)
{
    EXPECT_EQ(KanbanOps::colorNames()[2], "Sky");
    EXPECT_EQ(KanbanOps::palette()[0], (KanbanOps::Rgb{0.949, 0.663, 0.231}));
    EXPECT_EQ(KanbanOps::roleWords(Role::todo).front(), "to do");
}

} // namespace
} // namespace vesk

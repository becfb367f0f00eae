// The checklist card's rules: the row key map, undoing a clear, drag reordering and sending
// open objectives to agent consoles (real pseudo-terminals).
#include "orders/order_thread.h"
#include "planning/checklist_ops.h"
#include "planning/linked_agents.h"
#include "planning_fixture.h"
#include "records/checklist.h"
#include "support/recording_consoles.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using ChecklistOps::Focus;
using ChecklistOps::Key;
using ChecklistOps::NewField;
using test::texts;

TEST(ChecklistKeys, TheKeyMapMovesFocusAndRows)
{
    struct Case {
        const char* name;
        int row;
        Key key;
        bool command, option;
        bool handled;
        QStringList after;
        std::optional<Focus> focus;  // by index into `after`, or the new field
        int focusRow = -1;
    };
    // Rows: "a", "" (empty), "multi\nline", "d".
    const Case cases[] = {
        {"cmd-return ticks", 0, Key::enter, true, false, true, {"a", "", "multi\nline", "d"}},
        {"backspace on empty removes, focus before", 1, Key::backspace, false, false, true, {"a", "multi\nline", "d"}, Focus{QUuid()}, 0},
        {"backspace on text is the field's", 0, Key::backspace, false, false, false, {"a", "", "multi\nline", "d"}},
        {"opt-up swaps with the one before", 3, Key::up, false, true, true, {"a", "", "d", "multi\nline"}},
        {"opt-up on the first is handled, no change", 0, Key::up, false, true, true, {"a", "", "multi\nline", "d"}},
        {"opt-down on the last is handled", 3, Key::down, false, true, true, {"a", "", "multi\nline", "d"}},
        {"up on the first is the field's", 0, Key::up, false, false, false, {"a", "", "multi\nline", "d"}},
        {"up in a multi-line text is the field's", 2, Key::up, false, false, false, {"a", "", "multi\nline", "d"}},
        {"down in a multi-line text is the field's", 2, Key::down, false, false, false, {"a", "", "multi\nline", "d"}},
        {"opt-down in a multi-line text still moves", 2, Key::down, false, true, true, {"a", "", "d", "multi\nline"}},
        {"up moves focus up", 1, Key::up, false, false, true, {"a", "", "multi\nline", "d"}, Focus{QUuid()}, 0},
        {"down on the last goes to the new field", 3, Key::down, false, false, true, {"a", "", "multi\nline", "d"}, Focus{NewField{}}},
        {"plain return is the field's", 0, Key::enter, false, false, false, {"a", "", "multi\nline", "d"}},
    };
    for (const Case& c : cases) {
        Checklist list = test::checklistOf({"a", "", "multi\nline", "d"});
        const QUuid id = list.items[c.row].id;
        const auto r = ChecklistOps::key(list, id, c.key, c.command, c.option);
        EXPECT_EQ(r.handled, c.handled) << c.name;
        EXPECT_EQ(texts(list), c.after) << c.name;
        if (c.focusRow >= 0)
            EXPECT_EQ(r.focus, Focus{list.items[c.focusRow].id}) << c.name;
        else if (c.focus)
            EXPECT_EQ(r.focus, c.focus) << c.name;
        else
            EXPECT_FALSE(r.focus) << c.name;
    }
    // The ticking case really ticked, and backspace on the only empty item leaves an empty list
    // with the new field focused.
    Checklist one = test::checklistOf({""});
    EXPECT_EQ(ChecklistOps::key(one, one.items[0].id, Key::backspace, false, false).focus, Focus{NewField{}});
    EXPECT_TRUE(one.items.empty());
    Checklist tick = test::checklistOf({"a"});
    ChecklistOps::key(tick, tick.items[0].id, Key::enter, true, false);
    EXPECT_TRUE(tick.items[0].done);
    // A row whose item is gone is ignored.
    EXPECT_FALSE(ChecklistOps::key(tick, QUuid::createUuid(), Key::up, false, false).handled);
}

TEST(ChecklistEdits, DraftsTextAndUndoOfAClearRestoresTheListAsItWas)
{
    Checklist list;
    EXPECT_FALSE(ChecklistOps::addDraft(list, QStringLiteral("  \t ")));
    EXPECT_TRUE(ChecklistOps::addDraft(list, QStringLiteral("  Ship it\t")));
    EXPECT_EQ(texts(list), QStringList{"Ship it"});

    list = test::checklistOf({"a", "b", "c", "d"});
    list.items[1].byAgent = true;
    ChecklistOps::setText(list, list.items[1].id, QStringLiteral("b2"));
    EXPECT_FALSE(list.items[1].byAgent);

    list.items[0].done = list.items[2].done = true;
    const auto snapshot = ChecklistOps::clearDone(list);
    EXPECT_EQ(texts(list), (QStringList{"b2", "d"}));
    // Later changes: an item added, one ticked, one edited.
    ChecklistOps::addDraft(list, QStringLiteral("e"));
    list.items[1].done = true;
    ChecklistOps::setText(list, list.items[0].id, QStringLiteral("b3"));
    ChecklistOps::restore(list, snapshot);
    EXPECT_EQ(list.items, snapshot);
    EXPECT_EQ(texts(list), (QStringList{"a", "b2", "c", "d"}));
    EXPECT_FALSE(list.items[3].done);
    // Restoring again changes nothing.
    ChecklistOps::restore(list, snapshot);
    EXPECT_EQ(list.items, snapshot);
}

TEST(ChecklistDrag, DropTargetMoveAndAutoscroll)
{
    Checklist list = test::checklistOf({"a", "b", "c", "d"});
    Frames<QUuid> frames;
    for (int i = 0; i < 4; ++i)
        frames.rects.insert(list.items[i].id, QRectF(0, i * 30, 200, 26));
    const QUuid a = list.items[0].id, b = list.items[1].id, c = list.items[2].id;
    // Just below b's middle: before c, so a lands after b.
    EXPECT_EQ(ChecklistOps::dropTarget(list, a, frames, 44), (std::variant<QUuid, ChecklistOps::AtEnd>{c}));
    EXPECT_EQ(ChecklistOps::dropTarget(list, a, frames, 500), (std::variant<QUuid, ChecklistOps::AtEnd>{ChecklistOps::AtEnd{}}));
    // The dragged row itself is never a target: a dropped on its own place stays.
    EXPECT_EQ(ChecklistOps::dropTarget(list, a, frames, 2), (std::variant<QUuid, ChecklistOps::AtEnd>{b}));
    ChecklistOps::move(list, a, b);
    EXPECT_EQ(texts(list), (QStringList{"a", "b", "c", "d"}));
    ChecklistOps::move(list, a, c);
    EXPECT_EQ(texts(list), (QStringList{"b", "a", "c", "d"}));
    ChecklistOps::move(list, b, std::nullopt);
    EXPECT_EQ(texts(list), (QStringList{"a", "c", "d", "b"}));

    // A viewport of 60 shows two rows: near the bottom the first hidden row is asked for, near
    // the top nothing is hidden above; with everything visible nothing scrolls.
    const QRectF view(0, 0, 200, 60);
    const auto down = ChecklistOps::autoscroll(list, frames, view, 50);
    ASSERT_TRUE(down);
    EXPECT_TRUE(down->bottom);
    EXPECT_EQ(frames.value(down->item).top(), 60);
    EXPECT_FALSE(ChecklistOps::autoscroll(list, frames, view, 5));
    EXPECT_FALSE(ChecklistOps::autoscroll(list, frames, QRectF(0, 0, 200, 500), 490));
    EXPECT_FALSE(ChecklistOps::autoscroll(list, frames, std::nullopt, 50));
}

TEST(ChecklistSend, OpenObjectivesGoToAgentConsolesOnly)
{
    BoardDocument doc;
    test::RecordingConsoles consoles;
    const QUuid claude = consoles.add(doc, "claude", "Claude1");
    const QUuid shell = consoles.add(doc, "custom", "Custom1");
    Tile card;
    card.kind = "checklist";
    card.title = "Release";
    Checklist list = test::checklistOf({"Write notes", "  ", "Tag"});
    list.items[2].done = true;
    card.checklist = list;
    doc.edit([&](BoardDocument::Edit& e) { e.insert(card); });

    const auto open = ChecklistOps::openObjectives(list);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(ChecklistOps::order("Release", open), "Objectives from checklist \u00ABRelease\u00BB:\n- [ ] Write notes");
    ChecklistOps::send(consoles.orders(), doc.board(), card.id, open, *doc.tile(claude));
    EXPECT_TRUE(consoles.receives(claude, "- [ ] Write notes"));
    EXPECT_EQ(consoles.threadTexts().first(), "\u2192 Claude1: checklist \u00ABRelease\u00BB (1)");

    // A custom console would run the text as a command: it gets nothing, and the thread says so.
    ChecklistOps::send(consoles.orders(), doc.board(), card.id, open, *doc.tile(shell));
    EXPECT_TRUE(consoles.threadTexts().last().startsWith("Custom1 is not an agent console"));
    EXPECT_FALSE(consoles.receives(shell, "Write notes", 500));
    EXPECT_TRUE(LinkedAgents::runningAgents(consoles.orders().terminals(), doc.board()).size() == 1);
}

} // namespace
} // namespace vesk

// The built-in teams: their layout on the grid, their groups and wiring, and every first
// prompt, checked against the texts as they are written out here.
#include "orchestration/presets.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Looks a built-in team up by its exact name and returns a reference into the list that
// Preset::library() hands out. Callers keep that reference across several checks, so the list has
// to outlive the call.
const Preset& named(const QString& name)
{
    for (const Preset& p : Preset::library())
        if (p.name == name)
            return p;
    // A mistyped team name throws, and gtest reports that as a failure of the calling test instead
    // of going on with the wrong team.
    throw std::runtime_error("no preset " + name.toStdString());
}

// Pairs each title with its offset in node order, so one comparison checks names, places and order
// together. Order matters because groups, links and leads refer to nodes by index.
std::vector<std::pair<QString, QPointF>> layout(const Preset& p)
{
    std::vector<std::pair<QString, QPointF>> out;
    for (const Preset::Node& n : p.nodes)
        out.emplace_back(n.title, n.offset);
    return out;
}

// The closing sentence has no leading space, while the two optional sentences below carry their
// own. They can then be left out without leaving a double space, and the checks add the one before
// this sentence by hand.
const QString kConfirm = "For now just confirm your role in one sentence and wait for a task.";
const QString kKanban = " Tasks are on the linked Kanban board: take the next one with kanban_claim, move finished ones "
                        "to Done with a short summary.";
const QString kOrch = " Orders also come from the orchestrator.";

} // namespace

TEST(PresetLibrary, HoldsTheNineteenTeamsInOrder)
{
    // The agent count is smaller than the node count where a team has cards. Dev HQ has 15 nodes:
    // 12 consoles plus the Kanban, the Preview and the orchestrator.
    const struct {
        const char* name;
        int agents;
        std::size_t nodes;
        bool orchestrator, kanban, preview;
    } expected[] = {
        {"Autopilot", 9, 15, true, true, true},       {"Dev HQ", 12, 15, true, true, true},
        {"Sprint Room", 4, 6, true, true, false},     {"Web Studio", 5, 7, true, false, true},
        {"Ship It", 8, 10, true, true, false},        {"Bug Hunt", 5, 6, false, true, false},
        {"Pair", 2, 2, false, false, false},          {"Trio", 3, 3, false, false, false},
        {"Squad of Four", 4, 4, false, false, false}, {"Two Squads", 8, 8, false, false, false},
        {"Three Squads", 12, 12, false, false, false}, {"Four Squads", 16, 16, false, false, false},
        {"Squad and Board", 4, 5, false, true, false}, {"Squad and Preview", 4, 5, false, false, true},
        {"Briefed Squad", 4, 5, true, false, false},  {"Feature Squad", 4, 4, false, false, false},
        {"Review Panel", 3, 3, false, false, false},  {"Security Sweep", 4, 4, false, false, false},
        {"Docs Sprint", 3, 3, false, false, false},
    };
    const auto& library = Preset::library();
    // Has to stop the test on a mismatch, because the loop runs to the library's size and would
    // read past the end of the table if the library were longer.
    ASSERT_EQ(library.size(), std::size(expected));
    for (std::size_t i = 0; i < library.size(); ++i) {
        const Preset& p = library[i];
        const auto& e = expected[i];
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ(p.agentCount(), e.agents);
        EXPECT_EQ(p.nodes.size(), e.nodes);
        // Cards are looked up by kind, not by title, so the preview column stands for a node of
        // kind "web".
        const auto has = [&](const char* kind) {
            return std::any_of(p.nodes.begin(), p.nodes.end(), [&](const Preset::Node& n) { return n.kind == kind; });
        };
        EXPECT_EQ(has("orchestrator"), e.orchestrator);
        EXPECT_EQ(has("kanban"), e.kanban);
        EXPECT_EQ(has("web"), e.preview);
        // Every group names its own consoles, coloured by its row.
        for (std::size_t g = 0; g < p.groups.size(); ++g) {
            // The colour is the group's own index, so a team's first group has 0, the next 1 and
            // so on.
            EXPECT_EQ(p.groups[g].color, std::int64_t(g));
            // Members are indices into the team's nodes. The space after the group name makes the
            // whole word match: "Backend" accepts "Backend 1" but would not accept "Backends 1".
            for (int m : p.groups[g].members)
                EXPECT_TRUE(p.nodes[std::size_t(m)].title.startsWith(p.groups[g].name + " "));
        }
    }
    EXPECT_NE(library[0].id, Preset::autopilot().id) << "every build gets new ids";
}

TEST(PresetLibrary, LaysOutDevHQOnTheGrid)
{
    const Preset& p = named("Dev HQ");
    // A console is 640 wide and columns within a group are 680 apart. The next block starts 120
    // after a group (1120 + 640 + 120 = 1880) and 80 after the cards (1880 + 760 + 80 = 2720). The
    // orchestrator comes last in the list although it stands leftmost.
    const std::vector<std::pair<QString, QPointF>> expected{
        {"Frontend 1", {440, 40}},   {"Frontend 2", {1120, 40}},  {"Frontend 3", {440, 500}},
        {"Frontend 4", {1120, 500}}, {"Kanban", {1880, 40}},      {"Preview", {1880, 600}},
        {"Backend 1", {2720, 40}},   {"Backend 2", {3400, 40}},   {"Backend 3", {2720, 500}},
        {"Backend 4", {3400, 500}},  {"Reviewers 1", {4160, 40}}, {"Reviewers 2", {4840, 40}},
        {"Reviewers 3", {4160, 500}}, {"Reviewers 4", {4840, 500}}, {"Orchestrator", {0, 40}},
    };
    EXPECT_EQ(layout(p), expected);
    // The right edge is the last Reviewers column, 4840 + 640 = 5480. The bottom edge is the
    // Preview, 600 + 520 = 1120, which reaches lower than the second console row.
    EXPECT_EQ(p.bounds(), QSizeF(5480, 1120));
    ASSERT_EQ(p.groups.size(), 3u);
    // Backend begins at index 6 because the Kanban and the Preview take 4 and 5 in the node list.
    // The last value is the colour.
    EXPECT_EQ(p.groups[1], (Preset::Group{"Backend", {6, 7, 8, 9}, 1}));
    // "g" and a number names a group by its index. The Kanban (node 4) and the orchestrator (node
    // 14) are both wired to all three groups.
    const std::vector<QString> all{"g0", "g1", "g2"};
    EXPECT_EQ(p.nodes[4].links, all);
    EXPECT_EQ(p.nodes[14].links, all);
    EXPECT_EQ(p.nodes[14].size, QSizeF(360, 440));
    EXPECT_EQ(p.nodes[4].size, QSizeF(760, 520));
    EXPECT_EQ(p.nodes[5].size, QSizeF(720, 520));
    EXPECT_TRUE(p.nodes[5].url->startsWith("http://localhost:3000"));
    // Without a lead console in the team, the orchestrator's lead stays unset.
    EXPECT_FALSE(p.nodes[14].lead);

    // With no orchestrator the consoles start at x 0 instead of 440; the second follows at 640 +
    // 40 = 680.
    EXPECT_EQ(layout(named("Pair")), (std::vector<std::pair<QString, QPointF>>{{"Pair 1", {0, 40}}, {"Pair 2", {680, 40}}}));
    EXPECT_FALSE(named("Pair").nodes[0].prompt);
    // The card after two console columns stands at 440 + 680 + 640 + 120 = 1880 when an
    // orchestrator takes the left side, and at 680 + 640 + 120 = 1440 when none does.
    EXPECT_EQ(named("Sprint Room").nodes[4].offset, QPointF(1880, 40));
    EXPECT_EQ(named("Squad and Preview").nodes[4].offset, QPointF(1440, 40));
    // A role row of one console takes one column.
    const Preset single = Preset::make("One", {{"Writers", 1}, {"Testers", 1}}, false, false, false);
    // The second row's group starts at 640 + 120 = 760. Had the single console reserved two
    // columns, it would start at 1440.
    EXPECT_EQ(single.nodes[1].offset, QPointF(760, 40));
}

TEST(PresetLibrary, BuildsTheAutopilotTeam)
{
    const Preset p = Preset::autopilot();
    // The left side holds more cards here, so consoles begin at 720 rather than 440. The gaps
    // after them follow the same rule as in Dev HQ, for example 720 + 640 + 120 = 1480.
    const std::vector<std::pair<QString, QPointF>> expected{
        {"UI/UX 1", {720, 40}},     {"Frontend 1", {1480, 40}}, {"Frontend 2", {2160, 40}},
        {"Backend 1", {2920, 40}},  {"Backend 2", {3600, 40}},  {"Kanban", {4360, 40}},
        {"Preview", {4360, 600}},   {"Testers 1", {5200, 40}},  {"Security 1", {5960, 40}},
        {"Reviewers 1", {6720, 40}}, {"Orchestrator", {0, 40}}, {"Lead", {0, 520}},
        {"Questions", {380, 40}},   {"Memory", {0, 980}},       {"Branches", {0, 1320}},
    };
    EXPECT_EQ(layout(p), expected);
    EXPECT_EQ(p.agentCount(), 9);
    EXPECT_EQ(p.bounds(), QSizeF(7360, 1740));
    // "n11" names a node by its index, here the Lead console. Inserting a node before it would
    // shift this reference and those below.
    EXPECT_EQ(p.nodes[10].lead, "n11");
    EXPECT_EQ(p.nodes[10].autopilot, true);
    EXPECT_EQ(p.nodes[12].links, std::vector<QString>{"n11"});
    // The lead belongs to no group, so cards that serve the whole team have to name it separately
    // beside the six groups.
    const std::vector<QString> leadAndGroups{"n11", "g0", "g1", "g2", "g3", "g4", "g5"};
    EXPECT_EQ(p.nodes[13].links, leadAndGroups);
    EXPECT_EQ(p.nodes[5].links, leadAndGroups);
    EXPECT_FALSE(p.nodes[14].links);
    // An unset flag counts as false. Eight consoles are isolated; the lead at index 11 is the one
    // claude console that is not.
    for (std::size_t i = 0; i < p.nodes.size(); ++i)
        EXPECT_EQ(p.nodes[i].isolated.value_or(false), p.nodes[i].kind == "claude" && i != 11) << i;

    // A teammate's prompt here names the lead as the source of tasks, and it carries neither the
    // Kanban nor the orchestrator sentence that brief() can add.
    EXPECT_EQ(*p.nodes[1].prompt,
              "You're the team's frontend developer: UI, client logic, styles. Don't touch the backend unless needed. "
              "Tasks come from the lead. Do only the task you were given; when it's done, reply with a short summary: "
              "what changed and in which files. If something blocks you, say so in the reply instead of guessing. For "
              "now just confirm your role in one sentence and wait.");
    // The teammates are listed in the order of the groups g0 to g5, so reordering the rows changes
    // this text as well.
    EXPECT_EQ(*p.nodes[11].prompt,
              "You're the 👑 lead of an autopilot team: UI/UX, Frontend, Backend, Testers, Security, Reviewers. Turn "
              "my goal into small, clear cards on the linked Kanban (kanban_add), then run the pipeline yourself: hand "
              "each card to the right teammate with team_order (one self-contained task, say which files), when they "
              "finish read team_status, send the change to Reviewers and Security, send their fixes back to whoever "
              "did it, and move a card to Done only when it's reviewed. Don't write the code yourself. Keep teammates "
              "on different files so they don't clash. If you need a decision from me, ask with ask_user and wait. "
              "When every card is Done, report the result to me in a few lines and end with AUTOPILOT DONE. For now "
              "just confirm in one sentence and wait for my goal.");
}

TEST(PresetLibrary, WritesEveryRoleBriefWordForWord)
{
    // The checks at the end pick entries by position (0, 3, 6 and 8), so new roles belong at the
    // end of this table.
    const std::pair<const char*, QString> bases[] = {
        {"Frontend", "You're the team's frontend developer: UI, client logic, styles. Don't touch the backend unless needed."},
        {"Backend", "You're the team's backend developer: APIs, data, server logic. Don't touch the UI unless needed."},
        {"Builders", "You're a developer on the team: implement tasks fully, with tests, in small clear changes."},
        {"Designers", "You're the UI designer: layouts, styles, spacing, accessibility; coordinate with frontend."},
        {"Reviewers", "You're a reviewer: check the team's changes (git diff), look for bugs, risks and side effects, "
                      "write review notes. Don't change code yourself unless asked."},
        {"UI/UX", "You're the UI/UX designer: layouts, styles, spacing, usability and accessibility; check your work "
                  "in the Preview and coordinate with frontend."},
        {"Testers", "You're a tester: reproduce bugs, write and run tests, report briefly: what's broken and how to "
                    "reproduce."},
        {"Security", "You're a security specialist: look for vulnerabilities (injections, secrets in code, access "
                     "control, risky dependencies) and say how to fix them."},
        {"Writers", "You're a technical writer: README, docs, comments on tricky code; write briefly and precisely."},
    };
    for (const auto& [role, base] : bases) {
        EXPECT_EQ(Preset::brief(role, false, false), base + " " + kConfirm) << role;
        // The first flag adds the Kanban sentence and the second the orchestrator's, in that order
        // and before the closing sentence.
        EXPECT_EQ(Preset::brief(role, true, true), base + kKanban + kOrch + " " + kConfirm) << role;
        // A number after the role is ignored, so "Frontend 2" gets the same brief as "Frontend".
        EXPECT_EQ(Preset::brief(QString(role) + " 2", false, true), base + kOrch + " " + kConfirm) << role;
    }
    // Names that are no role give no brief even with both flags on. The match is case-sensitive:
    // "frontend" finds nothing.
    for (const char* none : {"Squad", "Squad A", "General", "frontend", "", "   ", "Pair"})
        EXPECT_FALSE(Preset::brief(none, true, true)) << none;

    // The first prompts of the library's consoles, for the teams whose flags differ.
    EXPECT_EQ(named("Dev HQ").nodes[0].prompt, bases[0].second + kKanban + kOrch + " " + kConfirm);
    // Web Studio has an orchestrator but no Kanban and Bug Hunt the reverse, so each optional
    // sentence is also seen alone in a built team.
    EXPECT_EQ(named("Web Studio").nodes[0].prompt, bases[3].second + kOrch + " " + kConfirm);
    EXPECT_EQ(named("Bug Hunt").nodes[0].prompt, bases[6].second + kKanban + " " + kConfirm);
    EXPECT_EQ(named("Docs Sprint").nodes[2].prompt, bases[8].second + " " + kConfirm);
    // Briefed Squad has an orchestrator and still no prompts: the role name decides whether a
    // console is briefed, not the cards around it.
    for (const char* unbriefed : {"Pair", "Trio", "Squad of Four", "Four Squads", "Briefed Squad"})
        for (const Preset::Node& n : named(unbriefed).nodes)
            EXPECT_FALSE(n.prompt) << unbriefed;
}

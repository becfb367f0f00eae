// The built-in agent teams, their grid and the role briefs. Every text an agent reads as its
// first prompt is in this file.
#include "orchestration/presets.h"

#include "board/card_kind.h"

#include <QStringList>

#include <algorithm>

namespace vesk {

namespace {

// The grid of the built-in layouts, in board points.
constexpr double kTop = 40;
constexpr QSizeF kConsole{640, 420};
// Column and row steps are the console size plus 40, so consoles in a block stand 40 apart both
// ways. Change kConsole and these together.
constexpr double kAcross = 680;
constexpr double kDown = 460;
constexpr QSizeF kKanban{760, 520};
constexpr QSizeF kPreview{720, 520};
constexpr QSizeF kOrchestrator{360, 440};

const QString kPreviewUrl = QStringLiteral("http://localhost:3000");

// One role's brief. The texts are constant UTF-16 literals, turned into a QString only when a role
// matches.
struct Brief {
    const char16_t* word;
    const char16_t* text;
};

// Looked up by the first word of a role, exactly.
constexpr Brief kBriefs[] = {
    {u"Frontend", u"You're the team's frontend developer: UI, client logic, styles. Don't touch the backend unless needed."},
    {u"Backend", u"You're the team's backend developer: APIs, data, server logic. Don't touch the UI unless needed."},
    {u"Builders", u"You're a developer on the team: implement tasks fully, with tests, in small clear changes."},
    {u"Designers", u"You're the UI designer: layouts, styles, spacing, accessibility; coordinate with frontend."},
    {u"Reviewers", u"You're a reviewer: check the team's changes (git diff), look for bugs, risks and side effects, write "
                   u"review notes. Don't change code yourself unless asked."},
    {u"UI/UX", u"You're the UI/UX designer: layouts, styles, spacing, usability and accessibility; check your work in "
               u"the Preview and coordinate with frontend."},
    {u"Testers", u"You're a tester: reproduce bugs, write and run tests, report briefly: what's broken and how to "
                 u"reproduce."},
    {u"Security", u"You're a security specialist: look for vulnerabilities (injections, secrets in code, access control, "
                  u"risky dependencies) and say how to fix them."},
    {u"Writers", u"You're a technical writer: README, docs, comments on tricky code; write briefly and precisely."},
};

// Begins with a space because it is appended straight after a sentence; the same goes for the
// orchestrator sentence.
const char16_t kKanbanSentence[] =
    u" Tasks are on the linked Kanban board: take the next one with kanban_claim, move finished ones to Done with a "
    u"short summary.";
const char16_t kOrchestratorSentence[] = u" Orders also come from the orchestrator.";
const char16_t kConfirmRole[] = u"For now just confirm your role in one sentence and wait for a task.";

// Must equal a space plus kConfirmRole, character for character. autopilot cuts this text out of
// what brief returns; if the two differ, nothing is removed and the prompt asks for confirmation
// twice.
const char16_t kTeammateConfirm[] = u" For now just confirm your role in one sentence and wait for a task.";
const char16_t kTeammateTasks[] =
    u" Tasks come from the lead. Do only the task you were given; when it's done, reply with a short summary: what "
    u"changed and in which files.";
// Carries its own request to confirm and wait, so it has to come last in a teammate's prompt.
const char16_t kTeammateBlocked[] =
    u" If something blocks you, say so in the reply instead of guessing. For now just confirm your role in one "
    u"sentence and wait.";

// Names an entry by its position: ref(u'g', 2) is "g2", the third group, and ref(u'n', 11) is
// "n11", the twelfth node. Reordering nodes or groups afterwards would make such references point
// elsewhere.
QString ref(QChar letter, std::size_t index) { return QString(letter) + QString::number(index); }

// A node of `kind` titled `title` at `offset`, of `size`; the rest left to the caller.
Preset::Node node(const QString& kind, const QString& title, QPointF offset, QSizeF size)
{
    Preset::Node n;
    n.kind = kind;
    n.title = title;
    n.offset = offset;
    n.size = size;
    return n;
}

// Places the Kanban and Preview cards at column `x`. With `advance`, `x` moves past them for the
// rows that follow.
void extras(Preset& p, double& x, bool kanban, bool preview, bool advance)
{
    if (kanban)
        p.nodes.push_back(node(CardKinds::kanban, QStringLiteral("Kanban"), {x, kTop}, kKanban));
    if (preview) {
        // Below a Kanban card the preview starts at 600: top 40, height 520 and a gap of 40.
        // Without one it takes the top place.
        Preset::Node web = node(CardKinds::web, QStringLiteral("Preview"), {x, kanban ? 600.0 : kTop}, kPreview);
        web.url = kPreviewUrl;
        p.nodes.push_back(std::move(web));
    }
    if (advance)
        x += kanban ? 840 : preview ? 800 : 0;
}

} // namespace

// Builds the prompt for a role from its first word, matched with case. "Squad A" is looked up as
// "Squad", which has no entry, so it gives nullopt and the console keeps no brief.
std::optional<QString> Preset::brief(const QString& role, bool kanban, bool orchestrator)
{
    const QStringList words = role.split(u' ', Qt::SkipEmptyParts);
    const QString word = words.isEmpty() ? role : words.first();
    for (const Brief& b : kBriefs) {
        if (word != QStringView(b.word))
            continue;
        QString out = QString::fromUtf16(b.text);
        if (kanban)
            out += QString::fromUtf16(kKanbanSentence);
        if (orchestrator)
            out += QString::fromUtf16(kOrchestratorSentence);
        return out + u' ' + QString::fromUtf16(kConfirmRole);
    }
    return std::nullopt;
}

// Lays the rows out from left to right as blocks of at most two columns, one group per row, with
// the extra cards in the middle. Node and group positions are used as references, so everything is
// only ever appended.
Preset Preset::make(const QString& name, const std::vector<std::pair<QString, int>>& rows, bool orchestrator,
                    bool kanban, bool preview)
{
    Preset p;
    p.name = name;
    // Leaves room for the orchestrator at x 0: its width of 360 plus a gap of 80.
    double x = orchestrator ? 440 : 0;
    const std::size_t n = rows.size();
    // The row before which the extras go: three rows give 1, six give 3. With one row or none it
    // equals `n`, so the loop does not reach it and the call after the loop places them at the
    // end.
    const std::size_t m = n >= 2 ? n / 2 : n;
    for (std::size_t w = 0; w < n; ++w) {
        if (w == m)
            extras(p, x, kanban, preview, true);
        const auto& [role, count] = rows[w];
        const int cols = std::min(count, 2);
        Group group{role, {}, std::int64_t(w)};
        // Fills row by row: four consoles stand at y 40, 40, 500 and 500. A count of zero or less
        // skips the body, so `cols` is never a zero divisor.
        for (int j = 0; j < count; ++j) {
            Node console = node(QStringLiteral("claude"), role + u' ' + QString::number(j + 1),
                                QPointF(x + (j % cols) * kAcross, kTop + (j / cols) * kDown), kConsole);
            console.prompt = brief(role, kanban, orchestrator);
            // Taken before the push, when the size is still the index this console is about to
            // get.
            group.members.push_back(int(p.nodes.size()));
            p.nodes.push_back(std::move(console));
        }
        p.groups.push_back(std::move(group));
        // A block of two columns moves `x` by 1440, a block of one by 760. The max keeps a
        // negative count from moving it backwards.
        x += std::max(cols, 0) * kAcross + 80;
    }
    if (m == n)
        extras(p, x, kanban, preview, false);

    std::vector<QString> groupRefs;
    for (std::size_t w = 0; w < n; ++w)
        groupRefs.push_back(ref(u'g', w));
    const auto board = std::find_if(p.nodes.begin(), p.nodes.end(), [](const Node& nd) { return nd.kind == CardKinds::kanban; });
    // The iterator is used before the orchestrator is pushed, since that push may reallocate the
    // nodes.
    if (board != p.nodes.end())
        board->links = groupRefs;
    if (orchestrator) {
        Node o = node(CardKinds::orchestrator, QStringLiteral("Orchestrator"), QPointF(0, kTop), kOrchestrator);
        o.links = groupRefs;
        p.nodes.push_back(std::move(o));
    }
    return p;
}

// `roles` is inserted as it is, as a comma-separated list from autopilot. The prompt names the
// Kanban, Reviewers and Security, so the team built there has to include them.
QString Preset::autopilotLeadPrompt(const QString& roles)
{
    return QStringLiteral("You're the 👑 lead of an autopilot team: ") + roles
        + QStringLiteral(". Turn my goal into small, clear cards on the linked Kanban (kanban_add), ")
        + QStringLiteral("then run the pipeline yourself: hand each card to the right teammate with team_order (one "
                         "self-contained task, say which files), ")
        + QStringLiteral("when they finish read team_status, send the change to Reviewers and Security, send their "
                         "fixes back to whoever did it, ")
        + QStringLiteral("and move a card to Done only when it's reviewed. Don't write the code yourself. Keep "
                         "teammates on different files so they don't clash. ")
        + QStringLiteral("If you need a decision from me, ask with ask_user and wait. When every card is Done, report "
                         "the result to me in a few lines ")
        + QStringLiteral("and end with ") + QStringLiteral("AUTOPILOT DONE")
        + QStringLiteral(". For now just confirm in one sentence and wait for my goal.");
}

// Starts from an ordinary preset and turns it into a team run by a lead: new teammate prompts
// first, then the lead and its cards, then the links that need the lead's reference.
Preset Preset::autopilot()
{
    const std::vector<std::pair<QString, int>> rows{
        {QStringLiteral("UI/UX"), 1},   {QStringLiteral("Frontend"), 2}, {QStringLiteral("Backend"), 2},
        {QStringLiteral("Testers"), 1}, {QStringLiteral("Security"), 1}, {QStringLiteral("Reviewers"), 1},
    };
    Preset p = make(QStringLiteral("Autopilot"), rows, true, true, true);
    // Shifts the team from x 440 to 720, clear of the 640 wide left column that the lead, memory
    // and branches cards fill. Those are added later with final offsets, so they must not pass
    // through this loop.
    for (Node& n : p.nodes)
        if (n.kind != CardKinds::orchestrator)
            n.offset.rx() += 280;
    QStringList roles;
    for (const auto& r : rows)
        roles << r.first;

    // Runs before the lead is added: it is a "claude" node too and would get a teammate's prompt.
    // The index is needed because group members are node positions.
    for (std::size_t i = 0; i < p.nodes.size(); ++i) {
        Node& n = p.nodes[i];
        if (n.kind != u"claude")
            continue;
        const auto group = std::find_if(p.groups.begin(), p.groups.end(), [&](const Group& g) {
            return std::find(g.members.begin(), g.members.end(), int(i)) != g.members.end();
        });
        // Both flags are off because teammates get their tasks from the lead, not from the board
        // or the orchestrator.
        QString prompt = group == p.groups.end() ? QString() : brief(group->name, false, false).value_or(QString());
        prompt.remove(QString::fromUtf16(kTeammateConfirm));
        n.prompt = prompt + QString::fromUtf16(kTeammateTasks) + QString::fromUtf16(kTeammateBlocked);
        n.isolated = true;
    }

    // The size before the push is the lead's index. Eight consoles, the Kanban, the preview and
    // the orchestrator come first, so the reference is "n11".
    const std::size_t lead = p.nodes.size();
    const QString leadRef = ref(u'n', lead);
    std::vector<QString> leadAndGroups{leadRef};
    for (std::size_t w = 0; w < rows.size(); ++w)
        leadAndGroups.push_back(ref(u'g', w));

    // The left column is stacked with gaps of 40: the orchestrator ends at 480, the lead runs from
    // 520 to 940, memory from 980 to 1280, and branches start at 1320.
    Node leadNode = node(QStringLiteral("claude"), QStringLiteral("Lead"), QPointF(0, 520), kConsole);
    leadNode.prompt = autopilotLeadPrompt(roles.join(QStringLiteral(", ")));
    p.nodes.push_back(std::move(leadNode));

    Node inbox = node(CardKinds::inbox, QStringLiteral("Questions"), QPointF(380, 40), QSizeF(260, 440));
    inbox.links = std::vector<QString>{leadRef};
    p.nodes.push_back(std::move(inbox));

    Node memory = node(CardKinds::memory, QStringLiteral("Memory"), QPointF(0, 980), QSizeF(640, 300));
    memory.links = leadAndGroups;
    p.nodes.push_back(std::move(memory));

    p.nodes.push_back(node(CardKinds::branches, QStringLiteral("Branches"), QPointF(0, 1320), QSizeF(640, 420)));

    for (Node& n : p.nodes) {
        if (n.kind == CardKinds::orchestrator) {
            n.lead = leadRef;
            n.autopilot = true;
        } else if (n.kind == CardKinds::kanban) {
            // Replaces the links make set, which held the groups alone, so that the lead is linked
            // to the board as well. The orchestrator keeps its group links and gets the lead
            // separately.
            n.links = leadAndGroups;
        }
    }
    return p;
}

const std::vector<Preset>& Preset::library()
{
    // Built once, on the first call, and shared by reference afterwards. The order of the pushes
    // is the order callers see, with Autopilot at index 0.
    static const std::vector<Preset> presets = [] {
        using Rows = std::vector<std::pair<QString, int>>;
        const auto r = [](const char* role, int count) { return std::pair<QString, int>(QString::fromUtf8(role), count); };
        std::vector<Preset> out;
        out.push_back(autopilot());
        // With three rows the extras follow the first, so the Kanban and the preview stand between
        // Frontend and Backend.
        out.push_back(make(QStringLiteral("Dev HQ"), Rows{r("Frontend", 4), r("Backend", 4), r("Reviewers", 4)}, true,
                           true, true));
        out.push_back(make(QStringLiteral("Sprint Room"), Rows{r("Builders", 4)}, true, true, false));
        out.push_back(make(QStringLiteral("Web Studio"), Rows{r("Designers", 2), r("Frontend", 3)}, true, false, true));
        out.push_back(make(QStringLiteral("Ship It"),
                           Rows{r("Builders", 2), r("Testers", 2), r("Backend", 2), r("Reviewers", 2)}, true, true,
                           false));
        out.push_back(make(QStringLiteral("Bug Hunt"), Rows{r("Testers", 3), r("Reviewers", 2)}, false, true, false));
        // Pair, Trio and Squad have no entry in kBriefs, so brief returns nullopt and these
        // consoles get no prompt.
        out.push_back(make(QStringLiteral("Pair"), Rows{r("Pair", 2)}, false, false, false));
        out.push_back(make(QStringLiteral("Trio"), Rows{r("Trio", 3)}, false, false, false));
        out.push_back(make(QStringLiteral("Squad of Four"), Rows{r("Squad", 4)}, false, false, false));
        out.push_back(make(QStringLiteral("Two Squads"), Rows{r("Squad A", 4), r("Squad B", 4)}, false, false, false));
        // Without extras the middle call adds nothing to `x`, so the squads start evenly at 0,
        // 1440 and 2880.
        out.push_back(make(QStringLiteral("Three Squads"), Rows{r("Squad A", 4), r("Squad B", 4), r("Squad C", 4)},
                           false, false, false));
        out.push_back(make(QStringLiteral("Four Squads"),
                           Rows{r("Squad A", 4), r("Squad B", 4), r("Squad C", 4), r("Squad D", 4)}, false, false,
                           false));
        // A single row puts its card after the consoles, here at x 1440.
        out.push_back(make(QStringLiteral("Squad and Board"), Rows{r("Squad", 4)}, false, true, false));
        out.push_back(make(QStringLiteral("Squad and Preview"), Rows{r("Squad", 4)}, false, false, true));
        out.push_back(make(QStringLiteral("Briefed Squad"), Rows{r("Squad", 4)}, true, false, false));
        out.push_back(make(QStringLiteral("Feature Squad"), Rows{r("Frontend", 2), r("Backend", 2)}, false, false, false));
        out.push_back(make(QStringLiteral("Review Panel"), Rows{r("Reviewers", 3)}, false, false, false));
        out.push_back(make(QStringLiteral("Security Sweep"), Rows{r("Security", 2), r("Reviewers", 2)}, false, false,
                           false));
        out.push_back(make(QStringLiteral("Docs Sprint"), Rows{r("Writers", 3)}, false, false, false));
        return out;
    }();
    return presets;
}

} // namespace vesk

/*
 * Places a preset on a board as tiles, groups and links, optionally giving agents their own copies
 * of the repository. Copies are made first and then handed to apply(), either in one blocking call
 * through stamp() or by way of copiesAsync(), which leaves apply() to its callback. Node indices
 * tie the steps together: accounts and copies are keyed by them, so apply() must get a preset with
 * the same node order as the one the copies were made for. Inside apply(), tiles come first, then
 * groups, then the references between them.
 */
#include "orchestration/stamp.h"

#include "board/agent.h"
#include "board/board.h"
#include "board/board_document.h"
#include "board/board_ops.h"
#include "board/card_kind.h"
#include "orchestration/orchestration.h"
#include "orchestration/teams.h"

#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

namespace vesk::Stamp {

namespace {

// The key names are matched by: lower-cased, every white-space character removed.
QString nameKey(const QString& name)
{
    QString out;
    const QString lower = name.toLower();
    out.reserve(lower.size());
    for (const QChar c : lower)
        if (!c.isSpace())
            out += c;
    return out;
}

// Compares by nameKey, so "coder" on the board makes a new "Coder" become "Coder (2)", then "Coder
// (3)". The chosen key is added to `taken`, which keeps nodes of the same preset apart as well.
QString uniqueTitle(const QString& title, QSet<QString>& taken)
{
    QString candidate = title;
    for (int n = 2; taken.contains(nameKey(candidate)) && n < std::numeric_limits<int>::max(); ++n)
        candidate = title + QStringLiteral(" (") + QString::number(n) + u')';
    taken.insert(nameKey(candidate));
    return candidate;
}

QString commandFor(const Preset::Node& node)
{
    // A stored command only ever runs for a kind outside the catalogue: the agents and the
    // shell always run their own program, whatever a presets file says.
    const bool ownProgram = Teams::isAgentKind(node.kind) || node.kind == u"shell";
    if (node.command && !ownProgram)
        return *node.command;
    for (const Agent& a : Agent::catalog())
        if (a.id == node.kind)
            return a.command;
    if (node.kind == u"shell")
        return Agent::shell().command;
    return {};
}

QString withNote(const std::optional<QString>& prompt, const QString& note)
{
    return prompt ? *prompt + u' ' + note : note;
}

} // namespace

QString Copies::shortfall() const
{
    // Also covers a preset that asked for no copies: 0 made of 0 asked is no shortfall. With 1
    // made of 3 asked, the last message is used.
    if (int(made.size()) >= asked)
        return {};
    if (made.empty())
        return QStringLiteral("No repository copies could be made; the agents work in the repository folder.");
    return QStringLiteral("Made %1 of %2 repository copies; the others work in the repository folder.")
        .arg(made.size())
        .arg(asked);
}

// The first character is skipped unchecked; telling "n" from "g" is up to the caller. "n12" gives
// 12, "g-1" gives -1, while "n", "n 3" and a number beyond the int range give none.
std::optional<int> refNumber(const QString& ref)
{
    if (ref.size() < 2)
        return std::nullopt;
    const QStringView rest = QStringView(ref).mid(1);
    // A decimal integer, optionally signed; a negative one is read but never resolves.
    const qsizetype digits = (rest.startsWith(u'+') || rest.startsWith(u'-')) ? 1 : 0;
    if (rest.size() == digits
        || !std::all_of(rest.begin() + digits, rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int n = rest.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// An unset `isolated` counts as false. The key is the node's index, which later leads from a
// finished copy back to its tile.
std::map<int, QString> wanted(const Preset& preset)
{
    std::map<int, QString> out;
    for (std::size_t i = 0; i < preset.nodes.size(); ++i)
        if (preset.nodes[i].isolated.value_or(false))
            out.emplace(int(i), preset.nodes[i].title);
    return out;
}

Copies makeCopies(const QString& repo, const Preset& preset)
{
    Copies c;
    const auto names = wanted(preset);
    c.asked = int(names.size());
    if (names.empty())
        return c;
    c.made = Worktrees::create(repo, names);
    // The base is looked up only if at least one copy exists, since only the notes written for
    // copies use it. `made` may hold fewer entries than `asked`.
    if (!c.made.empty())
        if (const auto b = Worktrees::base(repo))
            c.base = *b;
    return c;
}

// Call it on the guard's thread, as the watcher becomes its child; `done` then runs on that
// thread. Destroying the guard suppresses the callback but does not stop the work, so copies may
// still be made.
void copiesAsync(const QString& repo, const Preset& preset, QObject* guard, std::function<void(Copies)> done)
{
    // The watcher lives with the guard: once the guard is gone nobody is told.
    auto* watcher = new QFutureWatcher<Copies>(guard);
    QObject::connect(watcher, &QFutureWatcher<Copies>::finished, watcher, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    // Repository and preset are captured by value because the caller's references may be gone
    // before the worker runs. The signal is connected before this line so that a quick finish is
    // not missed.
    watcher->setFuture(QtConcurrent::run([repo, preset] { return makeCopies(repo, preset); }));
}

// Isolates each agent that no node names as its lead. With agents 0, 1 and 2, where 1 and 2 have
// the lead "n0", only 1 and 2 are marked; 0 keeps whatever setting it had.
Preset withCopies(Preset preset)
{
    QSet<int> leads;
    for (const Preset::Node& n : preset.nodes)
        if (n.lead)
            if (const auto i = refNumber(*n.lead))
                leads.insert(*i);
    for (int lane : preset.lanes())
        if (!leads.contains(lane))
            preset.nodes[std::size_t(lane)].isolated = true;
    return preset;
}

int apply(BoardDocument::Edit& e, const Preset& preset, const std::map<int, QUuid>& accounts, const Copies& copies)
{
    const Board& board = e.board();
    if (!board.repo)
        return 0;
    const QString repo = BoardOps::repoPath(*board.repo);

    QSet<int> leads;
    for (const Preset::Node& n : preset.nodes)
        if (n.lead)
            if (const auto i = refNumber(*n.lead))
                leads.insert(*i);

    // Found once for the whole extent and before the first insert, so the nodes keep their layout
    // and the new tiles do not influence the choice.
    const QPointF origin = BoardOps::freeOrigin(board, e.placement().view, preset.bounds(), e.placement().drawings);
    QSet<QString> taken;
    for (const Tile& t : board.tiles)
        taken.insert(nameKey(t.title));

    // Tiles.
    std::vector<QUuid> ids;
    ids.reserve(preset.nodes.size());
    for (std::size_t i = 0; i < preset.nodes.size(); ++i) {
        const Preset::Node& n = preset.nodes[i];
        const bool claude = n.kind == u"claude";
        Tile t;
        t.kind = n.kind;
        t.title = uniqueTitle(n.title, taken);
        t.command = commandFor(n);
        t.cwd = repo;
        t.frame = QRectF(origin + n.offset, n.size);
        if (claude)
            t.sessionID = QUuid::createUuid();
        t.initialPrompt = n.prompt;
        if (claude) {
            const auto account = accounts.find(int(i));
            // An account chosen for this node index wins over the profile stored in the preset.
            // Tiles of other kinds get no profile from either source.
            t.profile = account != accounts.end() ? std::optional<QUuid>(account->second) : n.profile;
        }
        t.file = n.file;
        t.url = n.url;
        t.autopilot = n.autopilot;
        // Without a single copy nobody gets a note, not even a lead. Otherwise a node with a copy
        // works in that folder on its branch, and a node without one stays in the repository
        // folder.
        if (!copies.made.empty()) {
            if (const auto copy = copies.made.find(int(i)); copy != copies.made.end()) {
                t.cwd = copy->second.path;
                t.worktree = copy->second.branch;
                t.initialPrompt = withNote(n.prompt, Worktrees::teammateNote(copy->second.branch, copies.base));
            } else if (leads.contains(int(i))) {
                t.initialPrompt = withNote(n.prompt, Worktrees::leadNote(copies.base));
            }
        }
        if (const CardKind* card = CardKinds::find(n.kind); card && card->empty)
            card->empty(t);
        // Ids are added in node order, so ids[i] belongs to node i; the group members and
        // references below rely on that.
        ids.push_back(e.insert(std::move(t)).id);
    }

    // Groups: a node named by two groups ends up in the later one.
    std::vector<QUuid> groupIds;
    if (!preset.groups.empty()) {
        std::vector<Board::Group>& groups = e.groups();
        // Marks where this preset's groups begin. The stealing of members and the removal of empty
        // groups start here, so groups already on the board stay as they are.
        const std::size_t first = groups.size();
        for (const Preset::Group& pg : preset.groups) {
            Board::Group g;
            for (int m : pg.members)
                if (m >= 0 && std::size_t(m) < ids.size()
                    && std::find(g.members.begin(), g.members.end(), ids[std::size_t(m)]) == g.members.end())
                    g.members.push_back(ids[std::size_t(m)]);
            // Example: groups with members [0, 1] and [1, 2] end up as [0] and [1, 2].
            for (std::size_t k = first; k < groups.size(); ++k)
                std::erase_if(groups[k].members,
                              [&](const QUuid& id) { return std::find(g.members.begin(), g.members.end(), id) != g.members.end(); });
            g.name = BoardOps::groupName(e.board(), pg.name);
            g.color = pg.color;
            // Recorded even for a group that is removed below, so that "g1" still means the
            // preset's second group.
            groupIds.push_back(g.id);
            groups.push_back(std::move(g));
        }
        // Groups left without members go, once, here at the end.
        groups.erase(std::remove_if(groups.begin() + std::ptrdiff_t(first), groups.end(),
                                    [](const Board::Group& g) { return g.members.empty(); }),
                     groups.end());
    }

    // References, resolved once everything exists; anything that names nothing is dropped.
    QSet<QUuid> live(ids.begin(), ids.end());
    // Groups emptied and removed above are missing from this set, which is how a link to them is
    // recognised and dropped.
    if (e.board().groups)
        for (const Board::Group& g : *e.board().groups)
            live.insert(g.id);
    for (std::size_t i = 0; i < preset.nodes.size(); ++i) {
        const Preset::Node& n = preset.nodes[i];
        if (!n.lead && !n.links)
            continue;
        Tile* t = e.tile(ids[i], BoardDocument::Part::links);
        if (!t)
            continue;
        if (n.lead)
            if (const auto k = refNumber(*n.lead); k && *k >= 0 && std::size_t(*k) < ids.size())
                t->lead = ids[std::size_t(*k)];
        if (n.links) {
            std::vector<QUuid> links;
            for (const QString& ref : *n.links) {
                const auto k = refNumber(ref);
                if (!k || *k < 0)
                    continue;
                // Anything not starting with "g" is looked up among the tiles. An index past the
                // end of the chosen list is skipped.
                const std::vector<QUuid>& list = ref.startsWith(u'g') ? groupIds : ids;
                if (std::size_t(*k) < list.size() && live.contains(list[std::size_t(*k)]))
                    links.push_back(list[std::size_t(*k)]);
            }
            t->links = std::move(links);
        }
    }
    // Counts the agent nodes, not all tiles, so a preset of cards alone gives 0 although it was
    // placed.
    return preset.agentCount();
}

int stamp(BoardDocument::Edit& e, const Preset& preset, const std::map<int, QUuid>& accounts)
{
    // Checked before makeCopies so that no copies are created for a board on which apply() would
    // place nothing.
    if (!e.board().repo)
        return 0;
    const Copies copies = makeCopies(BoardOps::repoPath(*e.board().repo), preset);
    return apply(e, preset, accounts, copies);
}

} // namespace vesk::Stamp

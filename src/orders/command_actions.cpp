/*
 * Carries out one typed command line. submit trims and parses it, checks that the named tiles,
 * groups and agents exist, then acts through delivery, a board edit, the command channel or a
 * handoff, and reports in the order thread. Its result tells only whether there was anything to
 * run: a refused command also returns true. Board changes can invalidate pointers into the tile
 * list, so whatever is needed after one is copied first. Pausing and resuming share one record,
 * m_paused.
 */
#include "orders/command_actions.h"

#include "board/agent.h"
#include "board/board_document.h"
#include "common/text.h"
#include "orchestration/canvas_command.h"
#include "orchestration/command_channel.h"
#include "orchestration/teams.h"
#include "orders/handoff.h"
#include "orders/delivery.h"
#include "orders/command_bar_model.h"
#include "orders/order_language.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "consoles/terminals.h"

#include <algorithm>

namespace vesk {

using namespace OrderCommands;

namespace {

QString quoted(const QString& name) { return QStringLiteral("«") + name + QStringLiteral("»"); }

// A board without a group list counts as having no groups. The result is a copy, so it outlives
// later board changes.
std::vector<Board::Group> groupsOf(const Board& board) { return board.groups.value_or(std::vector<Board::Group>{}); }

// Only the title goes through nameKey, so the caller must pass a key already in that form. With
// duplicate titles the first tile in board order wins. The pointer leads into board.tiles and must
// not be used after the board changes.
const Tile* titled(const Board& board, const QString& key, bool withSession = false)
{
    auto it = std::find_if(board.tiles.begin(), board.tiles.end(), [&](const Tile& t) {
        return nameKey(t.title) == key && (!withSession || t.sessionID);
    });
    return it == board.tiles.end() ? nullptr : &*it;
}

// Searches the catalogue alone; the shell, which spawn adds to its own list, is not looked for
// here.
const Agent* catalogAgent(const QString& id)
{
    const auto& catalog = Agent::catalog();
    auto it = std::find_if(catalog.begin(), catalog.end(), [&](const Agent& a) { return a.id == id; });
    return it == catalog.end() ? nullptr : &*it;
}

} // namespace

// The autopilot may be empty; submit tests it before each call.
CommandActions::CommandActions(Orders& orders, BoardDocument& document, CommandChannel& commands, Autopilot autopilot)
    : m_orders(orders), m_document(&document), m_commands(commands), m_autopilot(std::move(autopilot))
{
}

void CommandActions::note(const QString& text) const { m_orders.thread().note(text); }

void CommandActions::orderLine(const QString& text) const
{
    m_orders.thread().append(OrderThread::Entry::Kind::order, text);
}

BoardDocument* CommandActions::document() const { return m_document; }

std::optional<Board::Group> CommandActions::findGroup(const QString& name) const
{
    const BoardDocument* doc = document();
    if (!doc)
        return std::nullopt;
    const auto groups = groupsOf(doc->board());
    const QStringList pieces = name.split(u' ', Qt::SkipEmptyParts);
    std::optional<QString> second;
    // A leading word for "group", in English or Ukrainian, may be typed before the name and is
    // dropped for a second try.
    static const QStringList groupWords{QStringLiteral("group"), QStringLiteral("групу"), QStringLiteral("групи"),
                                        QStringLiteral("група")};
    if (!pieces.isEmpty() && groupWords.contains(pieces.first().toLower()))
        second = pieces.mid(1).join(QString());
    // The full text is tried first, so a group whose name really begins with "group" is found
    // before a shorter one. "group red team" is looked up whole, then as "redteam", since the
    // remaining words are joined without spaces.
    QStringList keys{nameKey(name)};
    if (second)
        keys << nameKey(*second);
    for (const QString& key : std::as_const(keys)) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Board::Group& g) { return nameKey(g.name) == key; });
        if (it != groups.end())
            return *it;
    }
    return std::nullopt;
}

bool CommandActions::submit(const QString& input)
{
    // Only spaces and tabs are trimmed. A blank line returns false before the thread is opened.
    const QString line = trimIf(input, [](QChar c) { return c == u' ' || c == u'\t'; });
    if (line.isEmpty())
        return false;
    Orders& orders = m_orders;
    // Opened before parsing, so the note about a line that was not understood is visible too.
    orders.commandBar().setThreadOpen(true);
    const std::optional<Command> command = OrderLanguage::parse(line);
    if (!command) {
        note(QStringLiteral("Didn't understand ") + quoted(line)
             + QStringLiteral(". Format: @Claude1 text, spawn 2 claude, kill Claude1"));
        return true;
    }
    BoardDocument* doc = document();
    if (!doc) {
        note(QStringLiteral("Open a repository first"));
        return true;
    }

    if (const auto* order = std::get_if<Order>(&*command)) {
        const Board& board = doc->board();
        // The consoles are held as copies because the loop below goes on using them after a
        // delivery may have changed the board.
        const std::vector<Tile> consoles = OrderLanguage::resolve(order->targets, board.tiles, groupsOf(board));
        if (consoles.empty()) {
            QStringList names;
            for (const QString& t : order->targets)
                names << u'@' + t;
            note(QStringLiteral("No agents for ") + names.join(u' '));
            return true;
        }
        QStringList titles;
        for (const Tile& t : consoles)
            titles << t.title;
        // Written once for all the consoles and ahead of the deliveries, as in "→ Claude1, Codex1:
        // run the tests".
        orderLine(QStringLiteral("→ ") + titles.join(QStringLiteral(", ")) + QStringLiteral(": ") + order->text);
        for (const Tile& console : consoles) {
            orders.delivery().deliver(order->text, console.id, console.title);
            // Read afresh: delivery may have changed the board.
            if (m_autopilot && document())
                m_autopilot(console, document()->board());
        }
    } else if (const auto* spawn = std::get_if<Spawn>(&*command)) {
        // A copy of the catalogue with the shell added, so that it can be spawned by its id and
        // appears among the available ones in the note.
        std::vector<Agent> agents = Agent::catalog();
        agents.push_back(Agent::shell());
        auto agent = std::find_if(agents.begin(), agents.end(), [&](const Agent& a) { return a.id == spawn->agent; });
        if (agent == agents.end()) {
            QStringList ids;
            for (const Agent& a : agents)
                ids << a.id;
            note(QStringLiteral("Unknown agent ") + quoted(spawn->agent) + QStringLiteral(". Available: ")
                 + ids.join(QStringLiteral(", ")));
            return true;
        }
        if (!doc->board().repo) {
            note(QStringLiteral("Open a repository first"));
            return true;
        }
        // All the tiles are added within one edit rather than one edit per tile.
        doc->edit([&](BoardDocument::Edit& e) {
            for (int i = 0; i < spawn->count; ++i)
                e.add(*agent);
        });
        note(QStringLiteral("Added %1 × %2").arg(agent->name).arg(spawn->count));
    } else if (const auto* kill = std::get_if<Kill>(&*command)) {
        const Tile* tile = titled(doc->board(), kill->name);
        if (!tile) {
            note(QStringLiteral("No tile ") + quoted(kill->name));
            return true;
        }
        // Copied before the close is sent: closing can remove the tile, and the pointer into the
        // board would then dangle while the id and title are still needed.
        const QUuid id = tile->id;
        const QString title = tile->title;
        m_commands.send(Canvas::Command::close(id));
        // The close may have asked, and the user declined.
        if (BoardDocument* after = document(); after && after->tile(id))
            return true;
        note(title + QStringLiteral(" stopped"));
    } else if (const auto* handoff = std::get_if<OrderCommands::Handoff>(&*command)) {
        const Tile* source = titled(doc->board(), handoff->source, true);
        // A matching title is not enough: the tile needs a session, which titled checks, and a
        // running terminal. Both failures give the same note.
        if (!source || !orders.terminals().running(source->id)) {
            note(QStringLiteral("No live Claude tile ") + quoted(handoff->source));
            return true;
        }
        const Agent* agent = catalogAgent(handoff->target);
        if (!agent) {
            note(QStringLiteral("Unknown agent ") + quoted(handoff->target));
            return true;
        }
        Handoff::handoff(orders, *doc, *source, *agent);
    } else if (const auto* forward = std::get_if<Forward>(&*command)) {
        std::vector<Tile> sources;
        for (const QString& name : forward->sources)
            if (const Tile* t = titled(doc->board(), name, true))
                sources.push_back(*t);
        // Names that were not found were skipped above, so a shorter list reveals them. With two
        // of three found, 2 differs from 3 and nothing is forwarded, rather than forwarding a
        // part.
        if (sources.size() != size_t(forward->sources.size())) {
            note(QStringLiteral("Couldn't find all sources: ") + forward->sources.join(QStringLiteral(", ")));
            return true;
        }
        Handoff::forward(orders, *doc, sources, forward->target);
    } else if (const auto* add = std::get_if<AddOrchestrator>(&*command)) {
        std::optional<Board::Group> group;
        if (add->group) {
            // Looked up before the edit, so a mistyped group name leaves no unlinked orchestrator
            // behind.
            group = findGroup(*add->group);
            if (!group) {
                note(QStringLiteral("No group ") + quoted(*add->group));
                return true;
            }
        }
        // Creating and linking share one edit, so the orchestrator and its link reach the board
        // together. When none could be made, the link is skipped and the empty id leads to the
        // note below.
        const std::optional<QUuid> id = doc->edit([&](BoardDocument::Edit& e) {
            const std::optional<QUuid> made = Teams::addOrchestrator(e);
            if (made && group)
                Teams::toggleLink(e, *made, group->id);
            return made;
        });
        if (!id) {
            note(QStringLiteral("Open a repository first"));
            return true;
        }
        // The title is read back from the board because the tile was made inside the edit; the
        // plain word stands in if the tile cannot be found.
        const Tile* made = doc->tile(*id);
        const QString title = made ? made->title : QStringLiteral("Orchestrator");
        note(QStringLiteral("Added ") + title
             + (group ? QStringLiteral(" for group ") + quoted(group->name) : QString()));
    } else if (const auto* connect = std::get_if<Connect>(&*command)) {
        const Board& board = doc->board();
        std::vector<const Tile*> orchestrators;
        for (const Tile& t : board.tiles)
            if (t.kind == u"orchestrator")
                orchestrators.push_back(&t);
        const Tile* orchestrator = nullptr;
        if (connect->orchestrator) {
            const QString key = nameKey(*connect->orchestrator);
            // Accepts the full title or just what follows the word: "2" finds a tile whose title
            // has the key "orchestrator2".
            for (const Tile* t : orchestrators)
                if (nameKey(t->title) == key || nameKey(t->title) == QStringLiteral("orchestrator") + key) {
                    orchestrator = t;
                    break;
                }
        } else if (orchestrators.size() == 1) {
            orchestrator = orchestrators.front();
        }
        if (!orchestrator) {
            note(orchestrators.empty()
                     ? QStringLiteral("There's no orchestrator on the board — «add an orchestrator»")
                     : QStringLiteral("Which orchestrator? E.g. «connect ") + connect->target
                           + QStringLiteral(" to orchestrator 2»"));
            return true;
        }
        std::optional<QUuid> target;
        // Groups come first, so a group hides a console with the same name.
        if (auto group = findGroup(connect->target)) {
            target = group->id;
        } else {
            const QString key = nameKey(connect->target);
            auto it = std::find_if(board.tiles.begin(), board.tiles.end(), [&](const Tile& t) {
                // Limited to agent kinds, so a tile of another kind with this title is passed
                // over.
                return Teams::isAgentKind(t.kind) && nameKey(t.title) == key;
            });
            if (it != board.tiles.end())
                target = it->id;
        }
        if (!target) {
            note(QStringLiteral("No group or console ") + quoted(connect->target));
            return true;
        }
        const QString title = orchestrator->title;
        const std::vector<QUuid> links = orchestrator->links.value_or(std::vector<QUuid>{});
        // Needed because the edit below toggles: without this check, repeating the command would
        // remove the link instead of leaving it in place.
        if (std::find(links.begin(), links.end(), *target) != links.end()) {
            note(QStringLiteral("Already connected to ") + title);
            return true;
        }
        // Taken out before the edit, since orchestrator points into the tiles that the edit
        // changes.
        const QUuid owner = orchestrator->id;
        doc->edit([&](BoardDocument::Edit& e) { Teams::toggleLink(e, owner, *target); });
        note(quoted(connect->target) + QStringLiteral(" connected to ") + title);
    }
    return true;
}

// Hands over the same m_paused that resumeAll uses later, so the two must work on one
// CommandActions object. Without a document neither does anything and the record stays as it was.
void CommandActions::pauseAll()
{
    if (BoardDocument* doc = document())
        Handoff::pauseAll(m_orders, doc->board(), m_paused);
}

void CommandActions::resumeAll()
{
    if (BoardDocument* doc = document())
        Handoff::resumeAll(m_orders, doc->board(), m_paused);
}

} // namespace vesk

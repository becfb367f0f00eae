/*
 * Carries out canvas commands on an open board: those that need a question, the selection or git
 * are handled here, and the remaining tile and group edits go to CommandChannel. Answers and git
 * results arrive later, so ids and guarded pointers are kept across the wait and the tile or group
 * is looked up again before an edit. Moving a console to its own copy of the repo runs isolate,
 * startIsolate, a git pool task and finishIsolate in that order, with m_isolating marking the tile
 * while git works.
 */
#include "canvas/canvas_commands.h"

#include "board/agent.h"
#include "board/board_document.h"
#include "board/board_ops.h"
#include "board/selection.h"
#include "canvas/tile_closing.h"
#include "common/prompts.h"
#include "consoles/console_registry.h"
#include "git/worktrees.h"
#include "orchestration/canvas_command.h"
#include "orders/command_bar_model.h"
#include "orders/order_thread.h"
#include "orders/orders.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <map>

namespace vesk {

namespace {

// The pointer leads into the board's own list, so it must not be kept across an edit or a
// question; null when the board has no groups or none with this id.
const Board::Group* findGroup(const Board& board, const QUuid& id)
{
    if (board.groups)
        for (const auto& g : *board.groups)
            if (g.id == id)
                return &g;
    return nullptr;
}

// The agent a console tile runs, for a console kind.
std::optional<Agent> agentOf(const QString& kind)
{
    // The catalog is searched first; the shell and custom kinds are matched by name after it. An
    // empty result tells duplicate() that the tile is a card to be copied, not a program to be
    // started.
    for (const Agent& a : Agent::catalog())
        if (a.id == kind)
            return a;
    if (kind == QLatin1String("shell"))
        return Agent::shell();
    if (kind == QLatin1String("custom"))
        return Agent{QStringLiteral("custom"), QStringLiteral("Custom"), QString()};
    return std::nullopt;
}

const QString kNoCopy = QStringLiteral("Couldn't make a copy");
const QString kNoCopyInfo
    = QStringLiteral("The project must be a git repo, and its git config must not run commands (filters, hooks).");

} // namespace

CanvasCommands::CanvasCommands(ConsoleRegistry& consoles, ConnectMode& connectMode, Orders& orders, QObject* parent)
    : QObject(parent), m_orders(orders), m_closing{consoles, connectMode}
{
    // Guarded, because finishIsolate copies this callback into a timer that may fire after the
    // registry is gone.
    restart = [registry = QPointer<ConsoleRegistry>(&consoles)](const QUuid& tile) {
        if (registry)
            registry->restart(tile);
    };
}

void CanvasCommands::askText(const QString& message, const QString& informative, const QString& initial,
                             BoardDocument& document, std::function<void(BoardDocument&, const QString&)> done)
{
    // `prompts` is used unchecked here, so callers test it first. `done` gets the document as an
    // argument and is dropped if the board closed before the answer came.
    prompts->askText(message, informative, initial, this,
                     [doc = QPointer<BoardDocument>(&document), done = std::move(done)](const QString& text) {
                         if (doc)
                             done(*doc, text);
                     });
}

void CanvasCommands::inform(const QString& message, const QString& informative)
{
    if (prompts)
        prompts->inform(message, informative, this);
}

bool CanvasCommands::apply(BoardDocument& document, Selection& selection, const Canvas::Command& c)
{
    using Kind = Canvas::Command::Kind;
    switch (c.kind) {
    case Kind::rename:
        return rename(document, c.tile);
    case Kind::newGroup:
        return newGroup(document, selection, c.tile);
    case Kind::isolate:
        return isolate(document, c.tile);
    case Kind::renameGroup:
        return renameGroup(document, c.group);
    case Kind::orderGroup:
        return orderGroup(document, c.group);
    case Kind::closeGroup:
        return closeGroup(document, selection, c.group);
    case Kind::close:
        return closeTile(document, selection, c.tile);
    case Kind::moveToGroup:
    case Kind::leaveGroup:
    case Kind::ungroup:
    case Kind::toggleLink:
    case Kind::spawnLinked:
    case Kind::update:
        return CommandChannel::apply(document, c);
    }
    return false;
}

std::function<bool(const Canvas::Command&)> CanvasCommands::channel(BoardDocument& document, Selection& selection)
{
    // The returned function may outlive all three objects; once one of them is gone it answers
    // false and does nothing.
    return [self = QPointer<CanvasCommands>(this), doc = QPointer<BoardDocument>(&document),
            sel = QPointer<Selection>(&selection)](const Canvas::Command& c) {
        return self && doc && sel && self->apply(*doc, *sel, c);
    };
}

bool CanvasCommands::closeTile(BoardDocument& document, Selection& selection, const QUuid& tile)
{
    return TileClosing::closeTile(m_closing, document, &selection, tile, prompts, &m_orders.thread());
}

bool CanvasCommands::closeSelection(BoardDocument& document, Selection& selection)
{
    return TileClosing::closeSelection(m_closing, document, selection, prompts, &m_orders.thread());
}

bool CanvasCommands::closeGroup(BoardDocument& document, Selection& selection, const QUuid& group)
{
    return TileClosing::closeGroup(m_closing, document, &selection, group, prompts, &m_orders.thread());
}

std::optional<QUuid> CanvasCommands::duplicate(BoardDocument& document, const QUuid& tile)
{
    // Looking up the tile, finding a place and inserting happen in one edit, so they all work on
    // the same board.
    return document.edit([&](BoardDocument::Edit& e) -> std::optional<QUuid> {
        const Tile* t = e.board().tile(tile);
        if (!t)
            return std::nullopt;
        if (const std::optional<Agent> agent = agentOf(t->kind)) {
            // A new console of the same program: a new title and, for claude, a new session.
            const QPointF origin(t->frame.right() + 40, t->frame.top());
            // The position asked for is 40 to the right of the original and level with its top: a
            // right edge at 400 gives x 440.
            return e.add(*agent, t->command, origin, std::nullopt, t->profile);
        }
        // A card is copied whole, so its payload and its other fields carry over; only the id and
        // the position are replaced. The id has to be new, since tiles are looked up by it.
        Tile copy = *t;
        copy.id = QUuid::createUuid();
        copy.frame.moveTopLeft(BoardOps::freeOrigin(e.board(), e.placement().view, copy.frame.size(),
                                                    e.placement().drawings));
        return e.insert(std::move(copy)).id;
    });
}

bool CanvasCommands::rename(BoardDocument& document, const QUuid& tile)
{
    // `t` serves only to check the tile and prefill the question; the answer is applied by id.
    // True means that the question was asked, not that the name changed.
    const Tile* t = document.tile(tile);
    if (!t || !prompts)
        return false;
    askText(QStringLiteral("Rename tile"), QStringLiteral("The name is the address for orders: @Name"), t->title,
            document, [tile](BoardDocument& doc, const QString& name) {
                doc.edit([&](BoardDocument::Edit& e) { e.rename(tile, name); });
            });
    return true;
}

bool CanvasCommands::newGroup(BoardDocument& document, Selection& selection, const QUuid& tile)
{
    if (!document.tile(tile) || !prompts)
        return false;
    // Fixed when the question opens, so a later change of selection does not alter the group. With
    // A and B selected, the command on A groups both, while on C it groups C alone.
    const QSet<QUuid> chosen = selection.contains(tile) ? selection.ids() : QSet<QUuid>{tile};
    askText(QStringLiteral("New group"), QStringLiteral("Orders to a group: @Name text"), QStringLiteral("Team"),
            document, [chosen, sel = QPointer<Selection>(&selection)](BoardDocument& doc, const QString& name) {
                // In board order, as the board stands now.
                std::vector<QUuid> ids;
                for (const Tile& t : doc.board().tiles)
                    if (chosen.contains(t.id))
                        ids.push_back(t.id);
                if (ids.empty())
                    return; // every chosen tile left while the question was open
                doc.edit([&](BoardDocument::Edit& e) { e.group(ids, name); });
                if (sel)
                    sel->clear();
            });
    return true;
}

bool CanvasCommands::renameGroup(BoardDocument& document, const QUuid& group)
{
    const Board::Group* g = findGroup(document.board(), group);
    if (!g || !prompts)
        return false;
    askText(QStringLiteral("Rename group"), QStringLiteral("Orders to a group: @Name text"), g->name, document,
            [group](BoardDocument& doc, const QString& answer) {
                doc.edit([&](BoardDocument::Edit& e) {
                    // The group may have gone while the question was open; then the list is left
                    // alone.
                    if (!findGroup(e.board(), group))
                        return false;
                    const QString name = BoardOps::groupName(e.board(), answer, group);
                    for (auto& live : e.groups())
                        if (live.id == group)
                            live.name = name;
                    return true;
                });
            });
    return true;
}

bool CanvasCommands::orderGroup(BoardDocument& document, const QUuid& group)
{
    const Board::Group* g = findGroup(document.board(), group);
    if (!g)
        return false;
    // Spaces are taken out so that the address is a single word: the group "Blue Team" gives the
    // draft "@BlueTeam ", ready for the text of the order.
    QString address = g->name;
    address.removeIf([](QChar ch) { return ch.isSpace(); });
    CommandBarModel& bar = m_orders.commandBar();
    bar.setDraft(QStringLiteral("@") + address + u' ');
    bar.requestFocus();
    return true;
}

bool CanvasCommands::isolate(BoardDocument& document, const QUuid& tile)
{
    const Tile* t = document.tile(tile);
    // Refuses a tile whose copy is already being made. The mark is set only after the answer, so
    // two questions could be open for one tile; startIsolate therefore checks again.
    if (!t || m_isolating.contains(tile) || !prompts)
        return false;
    prompts->confirm(QStringLiteral("Move ") + t->title + QStringLiteral(" to its own copy of the repo?"),
                     QStringLiteral("It restarts in a new session on its own branch vesk/<name> in "
                                    ".vesk/worktrees. Merge its work from the Branches card."),
                     QStringLiteral("Move"), this, [this, doc = QPointer<BoardDocument>(&document), tile] {
                         if (doc)
                             startIsolate(*doc, tile);
                     });
    return true;
}

void CanvasCommands::startIsolate(BoardDocument& document, const QUuid& tile)
{
    // As the board stands after the question.
    const Tile* now = document.tile(tile);
    if (!now || m_isolating.contains(tile))
        return;
    // A board without a repository, a tile that already has a worktree and a tile that is not a
    // console all end in the same message, before git is started.
    const QString repo = document.board().repo ? BoardOps::repoPath(*document.board().repo) : QString();
    if (repo.isEmpty() || now->worktree || !now->isTerminal()) {
        inform(kNoCopy, kNoCopyInfo);
        return;
    }

    // Copied, because `now` points into the document and may be stale by the time git finishes.
    const QString title = now->title;
    // Set before the task starts, so a second request is refused from here on; finishIsolate
    // clears it.
    setIsolating(tile, true);
    m_orders.thread().note(QStringLiteral("Making a copy of the repo for «") + title + QStringLiteral("»…"), tile);
    QPointer<CanvasCommands> self(this);
    QPointer<BoardDocument> doc(&document);
    // Git runs off the main thread. The task only carries the guarded pointers along and tests
    // them after the hop back to the main thread.
    TileClosing::gitPool().start([self, doc, tile, repo, title] {
        // The request holds one entry under key 0, and the result is read under the same key; no
        // entry there means that no copy was made, and path and branch stay empty.
        const std::map<int, Worktrees::Copy> made = Worktrees::create(repo, {{0, title}});
        const QString base = Worktrees::base(repo).value_or(QStringLiteral("the main branch"));
        std::optional<QString> path;
        std::optional<QString> branch;
        if (const auto it = made.find(0); it != made.end()) {
            path = it->second.path;
            branch = it->second.branch;
        }
        // The application is the context rather than this object, so the call still arrives when
        // the commands are gone and an unused copy can be released.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, doc, tile, repo, path, branch, base] {
                if (self) {
                    self->finishIsolate(doc, tile, repo, path, branch, base);
                } else if (path) {
                    // No one is left to use the copy: give it back while it is still clean.
                    TileClosing::gitPool().start([repo, path] { Worktrees::release(repo, *path); });
                }
            },
            Qt::QueuedConnection);
    });
}

void CanvasCommands::finishIsolate(BoardDocument* document, const QUuid& tile, const QString& repo,
                                   const std::optional<QString>& path, const std::optional<QString>& branch,
                                   const QString& base)
{
    // Cleared first, whatever the outcome, so that the tile can be tried again after a failure.
    setIsolating(tile, false);
    bool applied = false;
    QString title;
    if (document && path && branch) {
        const QString note = Worktrees::teammateNote(*branch, base);
        // Only the tile as it is now, and only when it did not get a copy meanwhile.
        applied = document->edit([&](BoardDocument::Edit& e) {
            const Tile* live = e.board().tile(tile);
            if (!live || live->worktree)
                return false;
            // The parts name what is written below: launch covers the folder, worktree and prompt,
            // session the new id. Followers of the tile are told of these parts.
            Tile* t = e.tile(tile, BoardDocument::Part::launch | BoardDocument::Part::session);
            t->cwd = *path;
            t->worktree = *branch;
            // An existing prompt keeps its text and gets the note after a space; a tile without
            // one starts with the note alone.
            t->initialPrompt = t->initialPrompt ? *t->initialPrompt + u' ' + note : note;
            // A new conversation in the new folder.
            t->sessionID = QUuid::createUuid();
            // Read again here, since the tile may have been renamed while git ran.
            title = t->title;
            return true;
        });
    }
    if (!applied) {
        if (path) {
            // The tile left (or the board closed) while git ran: the fresh copy is not wanted.
            TileClosing::gitPool().start([repo, p = *path] { Worktrees::release(repo, p); });
        }
        // Only a failed copy is reported to the user. If the copy was made but the tile or board
        // had gone, it is released without a message.
        if (!path)
            inform(kNoCopy, kNoCopyInfo);
        return;
    }

    // Queued on the application so that nothing cancels them, as the steps of a command that
    // already applied.
    QObject* anchor = QCoreApplication::instance();
    // Copied into locals because the timers below do not depend on this object and may fire after
    // it is destroyed.
    const auto deliver = this->deliver;
    const auto restart = this->restart;
    const int noteDelay = noteDelayMs;
    const QString note = Worktrees::teammateNote(*branch, base);
    // The restart comes first and the note follows noteDelayMs later, so the note goes to the
    // restarted console. Without a restart callback the note is still delivered.
    QTimer::singleShot(restartDelayMs, anchor, [anchor, tile, title, note, noteDelay, deliver, restart] {
        if (restart)
            restart(tile);
        if (!deliver)
            return;
        QTimer::singleShot(noteDelay, anchor, [tile, title, note, deliver] { deliver(note, tile, title); });
    });
}

void CanvasCommands::setIsolating(const QUuid& tile, bool busy)
{
    // An unchanged state returns early, so isolatingChanged marks real transitions only.
    if (busy == m_isolating.contains(tile))
        return;
    if (busy)
        m_isolating.insert(tile);
    else
        m_isolating.remove(tile);
    Q_EMIT isolatingChanged(tile, busy);
}

} // namespace vesk

#include "moc_canvas_commands.cpp"

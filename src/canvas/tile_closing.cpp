/*
 * Takes tiles off a board together with what hangs on them: their consoles, their place in the
 * selection, connect mode and their worktrees. The close routines decide whether to ask; either
 * way the work ends in remove, called directly or from the closure given to ask. Such a closure
 * keeps ids and guarded pointers rather than tile pointers, because the board may change or the
 * document may go before the answer. Git work runs on gitPool, and a note about its result is
 * posted back to the application object's thread.
 */
#include "canvas/tile_closing.h"

#include "board/board_document.h"
#include "board/board_ops.h"
#include "board/selection.h"
#include "common/prompts.h"
#include "consoles/console_registry.h"
#include "git/worktrees.h"
#include "orchestration/connect_mode.h"
#include "orders/order_thread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace vesk::TileClosing {

namespace {

QString countText(const ConsoleRegistry& consoles, const QList<QUuid>& ids)
{
    const auto runs = std::count_if(ids.begin(), ids.end(), [&](const QUuid& id) { return running(consoles, id); });
    if (runs > 0)
        return QString::number(runs) + QStringLiteral(" process(es) will be stopped.");
    return QStringLiteral("Their content will be removed from the board.");
}

// Asks `message` with the buttons `yes` and "Cancel"; on `yes` runs `go` with the document and
// the selection as they are then (the selection null when there was none or it went).
bool ask(Prompts* prompts, BoardDocument& document, Selection* selection, const QString& message,
         const QString& informative, const QString& yes,
         std::function<void(BoardDocument&, Selection*)> go)
{
    if (!prompts)
        return false;
    prompts->confirm(message, informative, yes, &document,
                     [doc = QPointer<BoardDocument>(&document), sel = QPointer<Selection>(selection),
                      go = std::move(go)] {
                         if (doc)
                             go(*doc, sel.data());
                     });
    // True says that the question was put, not that it was accepted.
    return true;
}

// Removes the worktree off the main thread; a kept copy becomes a note in the orders thread.
void release(const QString& repo, const QString& path, OrderThread* notes)
{
    // The notes pointer travels through the worker but is dereferenced only in the queued call, on
    // the application object's thread, where it is tested because its target may have gone
    // meanwhile.
    gitPool().start([repo, path, notes = QPointer<OrderThread>(notes)] {
        const std::optional<QString> kept = Worktrees::release(repo, path);
        if (!kept)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [notes, text = *kept] {
                if (notes)
                    notes->note(text);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

bool running(const ConsoleRegistry& consoles, const QUuid& tile)
{
    const Console* console = consoles.console(tile);
    // A missing console, one without a process id and one with a recorded exit each count as not
    // running.
    return console && console->pid() > 0 && !console->exit();
}

QThreadPool& gitPool()
{
    // The pool is a child of the application object and is deleted with it; the QPointer then
    // turns null, so a later call does not get a dangling pool.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
    }
    return *pool;
}

QList<QUuid> remove(const Owners& owners, BoardDocument& document, Selection* selection, const QList<QUuid>& ids,
                    OrderThread* notes)
{
    struct Copy {
        QString repo;
        QString path;
    };
    std::vector<Copy> copies;
    QList<QUuid> removed;
    document.edit([&](BoardDocument::Edit& e) {
        const std::optional<QUrl> repo = e.board().repo;
        for (const QUuid& id : ids) {
            const Tile* t = e.board().tile(id);
            // An id listed twice is found only the first time, so it enters `removed` once.
            if (!t)
                continue;
            // Only a tile marked as a worktree hands over its cwd; the directory of a plain tile
            // is left alone. The path is copied before e.remove, after which t must not be used.
            if (t->worktree && repo && !t->cwd.isEmpty())
                copies.push_back({BoardOps::repoPath(*repo), t->cwd});
            e.remove(id);
            removed.push_back(id);
        }
    });
    if (removed.isEmpty())
        return removed;

    // The registry stops consoles of the open board by itself; a console of a tile removed from
    // any other document is stopped here (closing twice does nothing).
    for (const QUuid& id : removed)
        owners.consoles.close(id);
    if (selection)
        selection->remove(QSet<QUuid>(removed.begin(), removed.end()));
    ConnectMode& mode = owners.connectMode;
    if (mode.connecting() && removed.contains(*mode.connecting()))
        mode.setConnecting(std::nullopt);
    // Releases are queued only after the consoles have been closed, so that git does not start on
    // a directory whose console has not yet been told to stop.
    for (const Copy& c : copies)
        if (!c.repo.isEmpty())
            release(c.repo, c.path, notes);
    return removed;
}

bool closeTile(const Owners& owners, BoardDocument& document, Selection* selection, const QUuid& tile,
               Prompts* prompts, OrderThread* notes)
{
    const Tile* t = document.tile(tile);
    if (!t)
        return false;
    if (!running(owners.consoles, tile))
        return !remove(owners, document, selection, {tile}, notes).isEmpty();
    // The closure copies owners, but its members are references, so the registry and connect mode
    // must outlive the open question.
    return ask(prompts, document, selection, QStringLiteral("Close ") + t->title + u'?',
               QStringLiteral("The process will be stopped."), QStringLiteral("Close"),
               [owners, tile, notes = QPointer<OrderThread>(notes)](BoardDocument& doc, Selection* sel) {
                   remove(owners, doc, sel, {tile}, notes);
               });
}

bool closeSelection(const Owners& owners, BoardDocument& document, Selection& selection, Prompts* prompts,
                    OrderThread* notes)
{
    QList<QUuid> ids;
    // Walking the board rather than the selection gives the ids in board order and leaves out
    // selected ids that are no longer on it.
    for (const Tile& t : document.board().tiles)
        if (selection.contains(t.id))
            ids.push_back(t.id);
    if (ids.isEmpty())
        return false;
    if (ids.size() == 1)
        return closeTile(owners, document, &selection, ids.first(), prompts, notes);

    return ask(prompts, document, &selection,
               QStringLiteral("Close selected tiles (") + QString::number(ids.size()) + QStringLiteral(")?"),
               countText(owners.consoles, ids), QStringLiteral("Close all"),
               [owners, ids, notes = QPointer<OrderThread>(notes)](BoardDocument& doc, Selection* sel) {
                   // The tiles asked about that are still on the board.
                   remove(owners, doc, sel, ids, notes);
                   // The closed tiles have already left the selection; clearing also deselects
                   // tiles picked while the question was open, which stay on the board.
                   if (sel)
                       sel->clear();
               });
}

namespace {

// Gives a copy, so the name and members stay usable after the document is edited.
std::optional<Board::Group> groupOf(const BoardDocument& document, const QUuid& group)
{
    if (const auto& groups = document.board().groups)
        for (const auto& g : *groups)
            if (g.id == group)
                return g;
    return std::nullopt;
}

} // namespace

bool closeGroup(const Owners& owners, BoardDocument& document, Selection* selection, const QUuid& group,
                Prompts* prompts, OrderThread* notes)
{
    const std::optional<Board::Group> g = groupOf(document, group);
    if (!g)
        return false;
    // The group as it is when the tiles go: a member added or removed while the question was
    // open counts.
    const auto closeAll = [owners, group, notes = QPointer<OrderThread>(notes)](BoardDocument& doc, Selection* sel) {
        const std::optional<Board::Group> now = groupOf(doc, group);
        if (!now)
            return false;
        return !remove(owners, doc, sel, QList<QUuid>(now->members.begin(), now->members.end()), notes).isEmpty();
    };
    const QList<QUuid> members(g->members.begin(), g->members.end());
    const bool anyRuns
        = std::any_of(members.begin(), members.end(), [&](const QUuid& id) { return running(owners.consoles, id); });
    // One idle member goes at once, while two idle ones or a single running one lead to the
    // question. An empty group also takes this path, where closeAll removes nothing and answers
    // false.
    if (!anyRuns && members.size() < 2)
        return closeAll(document, selection);
    return ask(prompts, document, selection,
               QStringLiteral("Close all tiles of group «") + g->name + QStringLiteral("»?"),
               countText(owners.consoles, members), QStringLiteral("Close all"),
               [closeAll](BoardDocument& doc, Selection* sel) { closeAll(doc, sel); });
}

} // namespace vesk::TileClosing

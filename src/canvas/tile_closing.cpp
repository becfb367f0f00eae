#include "canvas/tile_closing.h"

#include "board/board_document.h"
#include "board/board_ops.h"
#include "board/selection.h"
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

bool confirmed(const CanvasAsk& ask, const CanvasQuestion& question)
{
    return ask && question.accepts(ask(question));
}

// Removes the worktree off the main thread; a kept copy becomes a note in the orders thread.
void release(const QString& repo, const QString& path, OrderThread* notes)
{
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
    return console && console->pid() > 0 && !console->exit();
}

QThreadPool& gitPool()
{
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
            if (!t)
                continue;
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
    for (const Copy& c : copies)
        if (!c.repo.isEmpty())
            release(c.repo, c.path, notes);
    return removed;
}

bool closeTile(const Owners& owners, BoardDocument& document, Selection* selection, const QUuid& tile,
               const CanvasAsk& ask, OrderThread* notes)
{
    const Tile* t = document.tile(tile);
    if (!t)
        return false;
    if (running(owners.consoles, tile)) {
        const CanvasQuestion q{CanvasQuestion::Kind::confirm, QStringLiteral("Close ") + t->title + u'?',
                               QStringLiteral("The process will be stopped."), {},
                               {QStringLiteral("Close"), QStringLiteral("Cancel")}};
        if (!confirmed(ask, q))
            return false;
    }
    return !remove(owners, document, selection, {tile}, notes).isEmpty();
}

bool closeSelection(const Owners& owners, BoardDocument& document, Selection& selection, const CanvasAsk& ask,
                    OrderThread* notes)
{
    QList<QUuid> ids;
    for (const Tile& t : document.board().tiles)
        if (selection.contains(t.id))
            ids.push_back(t.id);
    if (ids.isEmpty())
        return false;
    if (ids.size() == 1)
        return closeTile(owners, document, &selection, ids.first(), ask, notes);

    const CanvasQuestion q{CanvasQuestion::Kind::confirm,
                           QStringLiteral("Close selected tiles (") + QString::number(ids.size()) + QStringLiteral(")?"),
                           countText(owners.consoles, ids), {}, {QStringLiteral("Close all"), QStringLiteral("Cancel")}};
    if (!confirmed(ask, q))
        return false;
    const QList<QUuid> removed = remove(owners, document, &selection, ids, notes);
    selection.clear();
    return !removed.isEmpty();
}

namespace {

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
                const CanvasAsk& ask, OrderThread* notes)
{
    const std::optional<Board::Group> g = groupOf(document, group);
    if (!g)
        return false;
    const QList<QUuid> members(g->members.begin(), g->members.end());
    const bool anyRuns
        = std::any_of(members.begin(), members.end(), [&](const QUuid& id) { return running(owners.consoles, id); });
    if (anyRuns || members.size() >= 2) {
        const CanvasQuestion q{CanvasQuestion::Kind::confirm,
                               QStringLiteral("Close all tiles of group «") + g->name + QStringLiteral("»?"),
                               countText(owners.consoles, members), {},
                               {QStringLiteral("Close all"), QStringLiteral("Cancel")}};
        if (!confirmed(ask, q))
            return false;
    }
    // The group as it is now: a member added or removed while the question was open counts.
    const std::optional<Board::Group> now = groupOf(document, group);
    if (!now)
        return false;
    return !remove(owners, document, selection, QList<QUuid>(now->members.begin(), now->members.end()), notes).isEmpty();
}

} // namespace vesk::TileClosing

#include "tools/board_snapshot.h"

#include "board/board_document.h"

#include <QHash>

#include <algorithm>

namespace vesk {

namespace {

// The board's fields other than its tiles.
std::shared_ptr<const Board> frameOf(const Board& board)
{
    auto frame = std::make_shared<Board>();
    frame->version = board.version;
    frame->id = board.id;
    frame->name = board.name;
    frame->archived = board.archived;
    frame->repo = board.repo;
    frame->viewport = board.viewport;
    frame->groups = board.groups;
    return frame;
}

} // namespace

BoardSnapshot::State::~State() = default;

const Board& BoardSnapshot::State::board() const
{
    std::call_once(m_built, [this] {
        Board board = *m_frame;
        board.tiles.reserve(m_tiles.size());
        for (const auto& t : m_tiles)
            board.tiles.push_back(*t);
        m_board = std::make_unique<const Board>(std::move(board));
    });
    return *m_board;
}

BoardSnapshot::BoardSnapshot(OpenBoard* open, QObject* parent) : QObject(parent)
{
    follow(open);
}

void BoardSnapshot::follow(OpenBoard* open)
{
    QObject::disconnect(m_opened);
    m_open = open;
    if (open)
        m_opened = connect(open, &OpenBoard::documentChanged, this, [this](BoardDocument* document) {
            watch(document);
        });
    watch(open ? open->document() : nullptr);
}

void BoardSnapshot::watch(BoardDocument* document)
{
    for (const auto& c : m_watching)
        QObject::disconnect(c);
    m_watching.clear();
    m_document = document;
    forget();
    takeAll();
    if (!document)
        return;
    // The precise signals say what a transaction touched; `changed` comes once after them, when
    // the board is whole again.
    m_watching.push_back(connect(document, &BoardDocument::tilesRemoved, this, [this] { m_reordered = true; }));
    m_watching.push_back(
        connect(document, &BoardDocument::tilesInserted, this, [this](const QList<QUuid>& ids, const QList<QUuid>&) {
            m_reordered = true;
            m_touched.insert(m_touched.end(), ids.begin(), ids.end());
        }));
    m_watching.push_back(connect(document, &BoardDocument::tileChanged, this,
                                 [this](const QUuid& id, BoardDocument::Parts) { m_touched.push_back(id); }));
    m_watching.push_back(connect(document, &BoardDocument::groupsChanged, this, [this] { m_frameTouched = true; }));
    m_watching.push_back(connect(document, &BoardDocument::viewportChanged, this, [this] { m_frameTouched = true; }));
    m_watching.push_back(connect(document, &BoardDocument::replaced, this, [this] { m_replaced = true; }));
    m_watching.push_back(connect(document, &BoardDocument::changed, this, [this](qint64 revision) { take(revision); }));
    // A document that goes away without another being registered leaves no board open.
    m_watching.push_back(connect(document, &QObject::destroyed, this, [this] { watch(nullptr); }));
}

void BoardSnapshot::forget()
{
    m_touched.clear();
    m_reordered = m_frameTouched = m_replaced = false;
}

void BoardSnapshot::takeAll()
{
    const Board empty;
    const Board& board = m_document ? m_document->board() : empty;
    std::vector<std::shared_ptr<const Tile>> tiles;
    tiles.reserve(board.tiles.size());
    for (const Tile& t : board.tiles)
        tiles.push_back(std::make_shared<const Tile>(t));
    m_revision = m_document ? m_document->revision() : 0;
    publish(frameOf(board), std::move(tiles));
}

void BoardSnapshot::take(std::int64_t revision)
{
    if (!m_document)
        return;
    // A transaction started by a handler of another one's signals finishes inside it, before
    // the first one's `changed` (and perhaps before the rest of its precise signals) arrives
    // here. Only the next revision in order can be brought up to date from what was touched;
    // any other is taken whole, and the late `changed` of a revision already taken whole has
    // nothing left to add.
    if (revision <= m_revision) {
        forget();
        return;
    }
    const Board& board = m_document->board();
    if (m_replaced || revision != m_revision + 1 || !m_current
        || (!m_reordered && board.tiles.size() != m_current->tiles().size())) {
        forget();
        takeAll();
        return;
    }
    std::sort(m_touched.begin(), m_touched.end());
    m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
    std::vector<std::shared_ptr<const Tile>> tiles = carried(board, m_touched, m_reordered);
    std::shared_ptr<const Board> frame = m_frameTouched ? frameOf(board) : m_current->m_frame;
    m_revision = revision;
    forget();
    publish(std::move(frame), std::move(tiles));
}

void BoardSnapshot::publishNow(const BoardDocument::Edit& running)
{
    if (!m_document || &running.document() != m_document.data() || !running.touched())
        return;
    const Board& board = m_document->board();
    // While no other transaction is pending (finished and not yet reported here, or being
    // reported), the board is the published state with what `running` recorded so far; else
    // (a transaction started from another one's signals) it is taken whole. Either way the
    // record of the pending transactions is kept: their reports bring the state up to date.
    const bool settled = m_document->revision() == m_revision && m_touched.empty() && !m_reordered
        && !m_frameTouched && !m_replaced && m_current;
    if (!settled || running.boardReplaced()) {
        takeAll();
        return;
    }
    std::vector<QUuid> touched(running.changedTiles().begin(), running.changedTiles().end());
    touched.insert(touched.end(), running.insertedTiles().begin(), running.insertedTiles().end());
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    const bool reordered = !running.insertedTiles().isEmpty() || !running.removedTiles().isEmpty();
    if (!reordered && board.tiles.size() != m_current->tiles().size()) {
        takeAll();
        return;
    }
    std::vector<std::shared_ptr<const Tile>> tiles = carried(board, touched, reordered);
    std::shared_ptr<const Board> frame =
        running.groupsTouched() || running.viewportTouched() ? frameOf(board) : m_current->m_frame;
    publish(std::move(frame), std::move(tiles));
}

std::vector<std::shared_ptr<const Tile>> BoardSnapshot::carried(const Board& board, const std::vector<QUuid>& touched,
                                                                bool reordered) const
{
    auto isTouched = [&touched](const QUuid& id) { return std::binary_search(touched.begin(), touched.end(), id); };
    const std::vector<std::shared_ptr<const Tile>>& before = m_current->tiles();
    std::vector<std::shared_ptr<const Tile>> tiles;
    tiles.reserve(board.tiles.size());
    if (!reordered) {
        // The same tiles in the same places: every one not touched is kept as it was.
        for (std::size_t i = 0; i < board.tiles.size(); ++i)
            tiles.push_back(isTouched(board.tiles[i].id) ? std::make_shared<const Tile>(board.tiles[i]) : before[i]);
    } else {
        // Tiles came or went: the untouched ones are found by id (the first of several sharing
        // one id stands for it; the others are copied).
        QHash<QUuid, std::shared_ptr<const Tile>> kept;
        kept.reserve(qsizetype(before.size()));
        for (auto it = before.rbegin(); it != before.rend(); ++it)
            kept.insert((*it)->id, *it);
        for (const Tile& t : board.tiles) {
            const auto found = isTouched(t.id) ? kept.end() : kept.find(t.id);
            if (found != kept.end()) {
                tiles.push_back(std::move(found.value()));
                kept.erase(found);
            } else {
                tiles.push_back(std::make_shared<const Tile>(t));
            }
        }
    }
    return tiles;
}

void BoardSnapshot::publish(std::shared_ptr<const Board> frame, std::vector<std::shared_ptr<const Tile>> tiles)
{
    auto state = std::make_shared<State>();
    state->m_frame = std::move(frame);
    state->m_tiles = std::move(tiles);
    m_current = state;
    // The old state is released outside the lock (a reader may still hold it).
    std::shared_ptr<const State> old = std::move(state);
    const std::lock_guard lock(m_mutex);
    m_latest.swap(old);
}

std::shared_ptr<const BoardSnapshot::State> BoardSnapshot::state() const
{
    const std::lock_guard lock(m_mutex);
    return m_latest;
}

std::shared_ptr<const Board> BoardSnapshot::latest() const
{
    std::shared_ptr<const State> s = state();
    const Board& board = s->board();
    return std::shared_ptr<const Board>(std::move(s), &board);
}

} // namespace vesk

#include "moc_board_snapshot.cpp"

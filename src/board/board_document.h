#pragma once
// The open board: one BoardDocument per board on screen, owned by the application, holding
// the live Board value. Every edit (a view, a canvas command, a tool, a timer) goes through
// `edit`, which hands the edit function an Edit that records what it touches; when the
// outermost edit returns, the document raises its revision and emits precise signals:
//
//   board replaced, or: tiles removed, tiles inserted, one tileChanged per touched tile
//   (with the parts touched), groups changed, viewport changed; then one `changed`.
//
// Views bring inserted tiles into sight, except those inserted quietly.
//
// Nothing is compared to find out what changed: an edit that touches a tile says so, and
// the signals name exactly that. An edit that touches nothing emits nothing and keeps the
// revision. The viewport has its own signal so that scrolling does not make views or
// mirrors rebuild.
//
// The document also keeps the placement inputs that are not part of the board (the visible
// view size and the drawings' rectangles); they are never saved.
//
// Main thread only. A handler of these signals may start another edit; it becomes a
// transaction of its own with its own signals. An edit started inside an edit function
// joins the running one.
#include "board/board.h"
#include "board/placement.h"
#include "board/tile_parts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace vesk {

class BoardDocument : public QObject {
    Q_OBJECT
public:
    // The parts of a tile an edit touched (board/tile_parts.h).
    using Part = TilePart;
    using Parts = TileParts;
    // The record of one transaction (BoardEdit, below).
    using Edit = BoardEdit;

    explicit BoardDocument(Board board = {}, QObject* parent = nullptr);

    const Board& board() const { return m_board; }
    // The first tile with that id, or null; found through an index by id, which follows the
    // board's tiles as they come and go rather than being made again after every edit.
    const Tile* tile(const QUuid& id) const;
    // Rises by one with every transaction that touched something.
    std::int64_t revision() const { return m_revision; }

    // Runs `fn(Edit&)` as one transaction and returns what it returns.
    template <class Fn> auto edit(Fn&& fn) -> std::invoke_result_t<Fn, Edit&>;

    // Looks the tile up by id now and edits `parts` of it in one step; false (no change, no
    // signal) when the board has no such tile. Code that waited (a question, a nested event
    // loop) edits through this, never through a copy taken before it waited.
    bool editTile(const QUuid& id, Parts parts, const std::function<void(Tile&)>& fn);

    // Replaces the whole board (another board opened, a snapshot restored).
    void replace(Board board);

    // --- Placement inputs (not saved) ------------------------------------------------------
    const BoardOps::Placement& placement() const { return m_placement; }
    void setViewSize(const QSizeF& size) { m_placement.view = size; }
    void setDrawings(std::vector<QRectF> rects) { m_placement.drawings = std::move(rects); }

Q_SIGNALS:
    // `quiet`: those of `ids` inserted quietly.
    void tilesInserted(const QList<QUuid>& ids, const QList<QUuid>& quiet);
    void tilesRemoved(const QList<QUuid>& ids);
    void tileChanged(const QUuid& id, vesk::BoardDocument::Parts parts);
    void groupsChanged();
    void viewportChanged();
    void replaced();
    // Once per transaction that touched something, after the precise signals.
    void changed(qint64 revision);

private:
    void finish();
    Tile* find(const QUuid& id);
    // Makes the index again from the board's tiles.
    void reindex() const;
    // Adds the tile just appended to the board to the index (a repeated id keeps its first place).
    void indexAppended();

    Board m_board;
    // Tile id -> the place of the first tile with that id in the board's tiles. Made at the first
    // lookup, kept up to date by appending tiles and by edits of single tiles, made again at the
    // first lookup after tiles were removed or the board replaced.
    mutable QHash<QUuid, qsizetype> m_index;
    mutable bool m_indexed = false;
    BoardOps::Placement m_placement;
    std::int64_t m_revision = 0;
    Edit* m_edit = nullptr;
    friend class BoardEdit;
};

// The record of one transaction, handed to the edit function. Reads go to the live board;
// every write goes through a function that names what it touches.
class BoardEdit {
public:
    using Part = TilePart;
    using Parts = TileParts;

    const Board& board() const { return m_doc.m_board; }
    const BoardOps::Placement& placement() const { return m_doc.m_placement; }

    // The tile with that id for writing `parts` of it; null (and nothing recorded) when the
    // board has no such tile. Valid until the next insert or remove.
    Tile* tile(const QUuid& id, Parts parts);
    // Whether the views bring an inserted tile into sight, or leave the view as it is.
    enum class Arrival { inSight, quiet };
    // Appends a tile; returns it.
    Tile& insert(Tile tile, Arrival arrival = Arrival::inSight);
    // Removes the tile with that id, its group memberships and every link and lead naming
    // it. False when there is no such tile.
    bool remove(const QUuid& id);
    // The group list for writing (made present when absent). Prefer the group operations
    // below: they also drop the links that named a group they removed.
    std::vector<Board::Group>& groups();
    Board::Viewport& viewport();
    // Board-level fields (name, archived, repo): reported as a replaced board.
    Board& whole();

    // The board operations, each recording what it changes.
    std::optional<QUuid> add(const Agent& agent, const std::optional<QString>& command = std::nullopt,
                             const std::optional<QPointF>& origin = std::nullopt,
                             const std::optional<QString>& initialPrompt = std::nullopt,
                             const std::optional<QUuid>& profile = std::nullopt);
    void addNote(const QString& file, const QString& title);
    void arrange();
    void group(const std::vector<QUuid>& ids, const QString& name, std::optional<std::int64_t> color = std::nullopt);
    void move(const QUuid& tile, const QUuid& group);
    void leaveGroup(const QUuid& tile);
    void ungroup(const QSet<QUuid>& tiles);
    void rename(const QUuid& tile, const QString& title);

    bool touched() const;

    // What the transaction has recorded so far, as its signals will report it.
    const BoardDocument& document() const { return m_doc; }
    const QList<QUuid>& insertedTiles() const { return m_inserted; }
    const QList<QUuid>& removedTiles() const { return m_removed; }
    const QList<QUuid>& changedTiles() const { return m_changedOrder; }
    bool groupsTouched() const { return m_groups; }
    bool viewportTouched() const { return m_viewport; }
    bool boardReplaced() const { return m_replaced; }

private:
    friend class BoardDocument;
    explicit BoardEdit(BoardDocument& doc) : m_doc(doc) {}
    void touch(const QUuid& id, Parts parts);
    // Runs an operation that may prune links: the tiles whose links or lead it changed are
    // recorded, and the groups marked when `groups`.
    template <class Fn> void groupOp(Fn&& fn, bool groups = true);

    BoardDocument& m_doc;
    QList<QUuid> m_inserted;
    QList<QUuid> m_quiet;
    QList<QUuid> m_removed;
    QList<QUuid> m_changedOrder;
    QHash<QUuid, Parts> m_changed;
    bool m_groups = false;
    bool m_viewport = false;
    bool m_replaced = false;
};

template <class Fn> auto BoardDocument::edit(Fn&& fn) -> std::invoke_result_t<Fn, Edit&>
{
    if (m_edit)
        return fn(*m_edit);
    Edit e(*this);
    m_edit = &e;
    struct Finish {
        BoardDocument* doc;
        ~Finish() { doc->finish(); }
    } finish{this};
    return fn(e);
}

} // namespace vesk

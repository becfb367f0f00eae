#pragma once
// The open board as the tool socket reads it off the main thread: an unchanging state of the
// board, published by the main thread after every transaction that changed it (and when another
// board, or none, opens). A reader on any thread takes the latest state and keeps it as long as
// it reads, so it never sees an edit half applied, and never waits for the main thread.
//
// A transaction costs the main thread only the tiles it touched: each tile of a state is its
// own unchanging copy, shared with the states before and after it that hold the same tile, and
// the rest of the board (groups, viewport, name) is shared in the same way. Which tiles changed
// comes from the document's precise signals. The whole Board value that the read tools take is
// put together from those pieces by the first reader that asks for it, on that reader's thread,
// and kept with the state for the readers after it; a board edited again and again, and not
// read meanwhile, is never copied whole.
//
// A transaction may also be published while it runs (publishNow), before the document reports
// it: the tool socket does so before it answers the edits of a batch, so that every read that
// arrives after an answer sees the edit, however long the views take to follow it.
#include "board/board_fwd.h"
#include "orchestration/open_board.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk {

class BoardSnapshot : public QObject {
    Q_OBJECT
public:
    // One published state of the board. Immutable once published; any thread.
    class State {
    public:
        // The board without its tiles: groups, viewport, name and the other board fields.
        const Board& frame() const { return *m_frame; }
        // The tiles in board order, each shared with the other states that hold it unchanged.
        const std::vector<std::shared_ptr<const Tile>>& tiles() const { return m_tiles; }
        // The whole board, put together at the first call (which other callers wait for).
        const Board& board() const;

        ~State();

    private:
        friend class BoardSnapshot;
        std::shared_ptr<const Board> m_frame;
        std::vector<std::shared_ptr<const Tile>> m_tiles;
        mutable std::once_flag m_built;
        mutable std::unique_ptr<const Board> m_board;
    };

    // Lives on the main thread. Follows the board open in `open` (none: an empty board).
    explicit BoardSnapshot(OpenBoard* open = nullptr, QObject* parent = nullptr);

    // Follows another registry from now on. Main thread.
    void follow(OpenBoard* open);

    // Publishes the board as it stands in the middle of `running`, a transaction of the followed
    // document, before the document reports it (nothing for a transaction of another document,
    // or one that touched nothing). The transaction's report later brings the state up to date
    // with what it did after this. Main thread.
    void publishNow(const BoardEdit& running);

    // The state as of the board's last finished (or last published running) transaction. Any
    // thread.
    std::shared_ptr<const State> state() const;
    // The board as of its last finished transaction (that state's whole board). Any thread.
    std::shared_ptr<const Board> latest() const;

private:
    void watch(BoardDocument* document);
    // Publishes the whole board anew, sharing nothing with the states before.
    void takeAll();
    // After the transaction `revision`: publishes the board, copying only what it touched.
    void take(std::int64_t revision);
    // The tiles of the board now, from the last published state: those in `touched` (sorted,
    // no repeats) copied, the others kept; `reordered` when tiles came or went since.
    std::vector<std::shared_ptr<const Tile>> carried(const Board& board, const std::vector<QUuid>& touched,
                                                     bool reordered) const;
    void publish(std::shared_ptr<const Board> frame, std::vector<std::shared_ptr<const Tile>> tiles);
    void forget();

    QPointer<OpenBoard> m_open;
    QPointer<BoardDocument> m_document;
    QMetaObject::Connection m_opened;
    std::vector<QMetaObject::Connection> m_watching;

    // Main thread: what the transactions since the last publication touched.
    std::vector<QUuid> m_touched;   // tiles changed or inserted (repeats allowed)
    bool m_reordered = false;       // tiles inserted or removed
    bool m_frameTouched = false;    // groups or viewport
    bool m_replaced = false;
    std::int64_t m_revision = 0;    // the document's revision the published state shows
    std::shared_ptr<const State> m_current;  // the last published; main thread's own reference

    mutable std::mutex m_mutex;
    std::shared_ptr<const State> m_latest;  // guarded by m_mutex
};

} // namespace vesk

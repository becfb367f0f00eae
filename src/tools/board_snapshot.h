#pragma once
// The open board as the tool socket reads it off the main thread: an unchanging copy of the
// board, taken by the main thread after every transaction that changed it (and when another
// board, or none, opens). A reader on any thread takes the latest copy and keeps it as long as
// it reads, so it never sees an edit half applied, and never waits for the main thread.
#include "board/board.h"
#include "orchestration/open_board.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>

namespace vesk {

class BoardSnapshot : public QObject {
    Q_OBJECT
public:
    // Lives on the main thread. Follows the board open in `open` (none: an empty board).
    explicit BoardSnapshot(OpenBoard* open = nullptr, QObject* parent = nullptr);

    // Follows another registry from now on. Main thread.
    void follow(OpenBoard* open);

    // The board as of its last finished transaction. Any thread.
    std::shared_ptr<const Board> latest() const;

private:
    void take();
    void watch(BoardDocument* document);

    QPointer<OpenBoard> m_open;
    QMetaObject::Connection m_opened;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_gone;
    mutable std::mutex m_mutex;
    std::shared_ptr<const Board> m_latest;  // guarded by m_mutex
};

} // namespace vesk

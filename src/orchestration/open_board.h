#pragma once
// The registry of the open board: which board's document the window shows (none while no board
// is open). The owner of that document registers it; everything that works on "the open board"
// reads it here, from the live document, and follows `documentChanged` to the next one. Nothing
// keeps a copy of the board. Main thread only.
#include "board/board_fwd.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace vesk {

class OpenBoard : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("board/board_document.h")
public:
    explicit OpenBoard(QObject* parent = nullptr);

    // The open board's document, registered by its owner (null when no board is open). The
    // registration ends by itself when the document is destroyed.
    void setDocument(BoardDocument* document);
    BoardDocument* document() const;

    // The open board where it lives (an empty board while none is open). A reader looks up
    // again after anything that may have edited it; it never keeps a copy.
    const Board& board() const;
    // The open board's repository folder; empty while no board is open or it has none.
    QString repositoryFolder() const;

Q_SIGNALS:
    // Another board's document was registered (or none).
    void documentChanged(vesk::BoardDocument* document);

private:
    QPointer<BoardDocument> m_document;
};

// The groups of `board`, none when it has none.
const std::vector<BoardGroup>& groupsIn(const Board& board);

// Calls `slot` while `context` lives whenever the board open in `board` had its tiles or groups
// edited or was replaced, and when another board (or none) opened; never for scrolling or
// zooming. It follows the document's own signals, so the board read in `slot` is already the
// edited one.
void followBoardEdits(OpenBoard& board, QObject* context, std::function<void()> slot);

} // namespace vesk

/*
 * Keeps the tile whose links are being edited and drops it once the open board no longer has it.
 * The constructor and documentChanged both call follow, which ties the two document connections to
 * the current document. Changes go through setConnecting, which signals only real ones.
 */
#include "orchestration/connect_mode.h"

#include "board/board_document.h"
#include "orchestration/open_board.h"

namespace vesk {

ConnectMode::ConnectMode(OpenBoard& board, QObject* parent) : QObject(parent), m_board(board)
{
    follow(board.document());
    connect(&board, &OpenBoard::documentChanged, this, [this](BoardDocument* document) {
        follow(document);
        // Connect mode belongs to the board that was open.
        setConnecting(std::nullopt);
    });
}

void ConnectMode::follow(BoardDocument* document)
{
    // Dropped before the null check, so closing the board also cuts the old document's signals.
    disconnect(m_removed);
    disconnect(m_replaced);
    if (!document)
        return;
    m_removed = connect(document, &BoardDocument::tilesRemoved, this, [this](const QList<QUuid>& ids) {
        if (m_connecting && ids.contains(*m_connecting))
            setConnecting(std::nullopt);
    });
    m_replaced = connect(document, &BoardDocument::replaced, this, [this] {
        BoardDocument* document = m_board.document();
        if (m_connecting && document && !document->tile(*m_connecting))
            setConnecting(std::nullopt);
    });
}

void ConnectMode::setConnecting(const std::optional<QUuid>& tile)
{
    if (m_connecting == tile)
        return;
    // Stored before the signal, so a slot that calls connecting() reads the new value.
    m_connecting = tile;
    Q_EMIT connectingChanged();
}

} // namespace vesk

#include "moc_connect_mode.cpp"

#include "orchestration/open_board.h"

#include "board/board_document.h"
#include "board/board_ops.h"

#include <memory>

namespace vesk {

OpenBoard::OpenBoard(QObject* parent) : QObject(parent) {}

BoardDocument* OpenBoard::document() const { return m_document; }

void OpenBoard::setDocument(BoardDocument* document)
{
    if (m_document == document)
        return;
    m_document = document;
    Q_EMIT documentChanged(document);
}

const Board& OpenBoard::board() const
{
    // Static, so the returned reference stays valid after the call.
    static const Board none;
    return m_document ? m_document->board() : none;
}

QString OpenBoard::repositoryFolder() const
{
    if (!m_document || !m_document->board().repo)
        return {};
    return BoardOps::repoPath(*m_document->board().repo);
}

const std::vector<Board::Group>& groupsIn(const Board& board)
{
    static const std::vector<Board::Group> none;
    return board.groups ? *board.groups : none;
}

void followBoardEdits(OpenBoard& board, QObject* context, std::function<void()> slot)
{
    // Shared because the lambda is copied into the documentChanged connection: both copies must
    // see the same list, or the first document's connections would never be cut.
    auto followed = std::make_shared<QList<QMetaObject::Connection>>();
    const auto follow = [context, slot, followed](BoardDocument* document) {
        for (const auto& c : std::as_const(*followed))
            QObject::disconnect(c);
        followed->clear();
        if (!document)
            return;
        *followed << QObject::connect(document, &BoardDocument::tilesInserted, context, slot)
                  << QObject::connect(document, &BoardDocument::tilesRemoved, context, slot)
                  << QObject::connect(document, &BoardDocument::tileChanged, context, slot)
                  << QObject::connect(document, &BoardDocument::groupsChanged, context, slot)
                  << QObject::connect(document, &BoardDocument::replaced, context, slot);
    };
    follow(board.document());
    QObject::connect(&board, &OpenBoard::documentChanged, context, [follow, slot](BoardDocument* document) {
        // Connections move to the new document before the slot runs, so edits made from the slot
        // are followed too.
        follow(document);
        slot();
    });
}

} // namespace vesk

#include "moc_open_board.cpp"

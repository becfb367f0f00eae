#include "orchestration/open_board.h"

#include "orchestration/orchestration.h"

namespace vesk {

OpenBoard::OpenBoard(Board board, QObject* parent)
    : QObject(parent), m_document(std::move(board)), m_saver(&m_document)
{
    Orchestration::shared().setDocument(&m_document);
}

OpenBoard::~OpenBoard()
{
    m_saver.flush();
    if (Orchestration::shared().document() == &m_document)
        Orchestration::shared().setDocument(nullptr);
}

} // namespace vesk

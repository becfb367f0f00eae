/*
 * Publishes its own document as the open one and withdraws it at the end, unless another document
 * has been registered since then.
 */
#include "orchestration/board_hold.h"

#include "orchestration/open_board.h"

namespace vesk {

BoardHold::BoardHold(OpenBoard& registry, Board board, QObject* parent)
    : QObject(parent), m_registry(registry), m_document(std::move(board)), m_saver(&m_document)
{
    m_registry.setDocument(&m_document);
}

BoardHold::~BoardHold()
{
    m_saver.flush();
    if (m_registry.document() == &m_document)
        m_registry.setDocument(nullptr);
}

} // namespace vesk

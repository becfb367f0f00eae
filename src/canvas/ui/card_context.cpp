/*
 * Reaches the open board's document through the orchestration; without an orchestration both
 * lookups give null instead of dereferencing it.
 */
#include "canvas/ui/card_context.h"

#include "orchestration/orchestration.h"

namespace vesk {

OpenBoard* CardContext::openBoard() const { return orchestration ? &orchestration->openBoard() : nullptr; }

BoardDocument* CardContext::document() const
{
    const OpenBoard* board = openBoard();
    return board ? board->document() : nullptr;
}

} // namespace vesk

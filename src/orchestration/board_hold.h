#pragma once
// The application's hold on the board it shows: the board's document, its debounced saver,
// and the registration as the open board for as long as it lives. Going away writes a pending
// save before the document goes, then ends the registration. Main thread only.
#include "board/board_document.h"
#include "board/board_saver.h"

#include <QObject>

namespace vesk {

class OpenBoard;

class BoardHold : public QObject {
public:
    // Registers the document with `registry` (which outlives the hold).
    BoardHold(OpenBoard& registry, Board board, QObject* parent = nullptr);
    ~BoardHold() override;

    BoardDocument& document() { return m_document; }
    BoardSaver& saver() { return m_saver; }

private:
    OpenBoard& m_registry;
    // In this order: the saver goes (and writes) while the document is still there.
    BoardDocument m_document;
    BoardSaver m_saver;
};

} // namespace vesk

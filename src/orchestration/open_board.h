#pragma once
// The application's hold on the board it shows: the board's document, its debounced saver,
// and the registration as the open board (Orchestration::document) for as long as it lives.
// Going away writes a pending save before the document goes, then ends the registration.
// Main thread only.
#include "board/board_document.h"
#include "board/board_saver.h"

#include <QObject>

namespace vesk {

class OpenBoard : public QObject {
public:
    explicit OpenBoard(Board board, QObject* parent = nullptr);
    ~OpenBoard() override;

    BoardDocument& document() { return m_document; }
    BoardSaver& saver() { return m_saver; }

private:
    // In this order: the saver goes (and writes) while the document is still there.
    BoardDocument m_document;
    BoardSaver m_saver;
};

} // namespace vesk

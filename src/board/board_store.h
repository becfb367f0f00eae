#pragma once
// The board files: one file per workspace, "<UPPER-CASE-ID>.json" in the "boards" folder
// of the data root. Synchronous; any thread (the open board's saver writes on its own thread),
// one write at a time.
#include "board/board.h"

#include <QString>

#include <string>

#include <vector>

namespace vesk::BoardStore {

// The data root (see Paths::dataRoot) and the boards folder inside it; fixed at first use.
QString root();
QString dir();

// Writes the board atomically as "<UPPER-CASE-ID>.json". A board without a repository is
// skipped silently (and answers true); any other failure is logged ("could not save the
// board: ...") and the previous file stays: false, with the reason in `error` when given.
// Another file holding the same board (a copy under another name) is removed after the write,
// so the board has one live file.
bool save(const Board& board, std::string* error = nullptr);

// Every readable board file, newest modification first; unreadable files are skipped and
// tiles of kind "diagram" are dropped; of two files holding the same board id only the newer
// counts. Never fails.
std::vector<Board> all();

} // namespace vesk::BoardStore

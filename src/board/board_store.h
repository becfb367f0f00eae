#pragma once
// The board files: one file per workspace, "<UPPER-CASE-ID>.json" in the "boards" folder
// of the data root. Synchronous; callers use it on the main thread.
#include "board/board.h"

#include <QString>

#include <vector>

namespace vesk::BoardStore {

// The data root (see Paths::dataRoot) and the boards folder inside it; fixed at first use.
QString root();
QString dir();

// Writes the board atomically. A board without a repository is skipped silently; any other
// failure is logged ("could not save the board: ...") and the previous file stays.
void save(const Board& board);

// Every readable board file, newest modification first; unreadable files are skipped and
// tiles of kind "diagram" are dropped. Never fails.
std::vector<Board> all();

} // namespace vesk::BoardStore

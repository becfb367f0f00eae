#pragma once
// The board files: one file per workspace, "<UPPER-CASE-ID>.json" in the "boards" folder
// of the data root. Synchronous; any thread (the open board's saver writes on its own thread),
// one write at a time.
#include "board/board_fwd.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
struct BoardCuts;
}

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
// counts. Boards are cut to their limits as they are read (see keepCutNote). Never fails.
std::vector<Board> all();

// The notes about stored boards that reading cut to a board's limits, kept until the board is
// on screen: whoever reads a board file keeps the note of what it cut (nothing when `cuts`
// holds nothing), and whoever shows the board takes it, once. Any thread.
void keepCutNote(const Board& board, const BoardCuts& cuts);
std::optional<QString> takeCutNote(const QUuid& id);

// A board file that another program changed after this process last wrote it is not replaced
// silently: save() moves that version aside ("<file>.changed-<UTC time>", which is no board file)
// and keeps a note saying so, which whoever shows the board takes, once. Any thread.
std::optional<QString> takeChangedNote(const QUuid& id);

} // namespace vesk::BoardStore

#pragma once
// Hourly copies of a board: "snapshots/<BOARD-ID>/<yyyy-MM-ddTHH>.json" in the boards folder,
// one compact JSON file per UTC hour, the newest 48 kept per board. Every file-system failure
// is silent: a snapshot that cannot be written is simply missing. Main thread.
#include "board/board_fwd.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <vector>

namespace vesk::Snapshots {

// One stored snapshot: its file's modification time and its location (a file URL).
struct Entry {
    QDateTime date;
    QUrl url;
};

// The snapshots folder inside the boards folder; fixed at first use.
QString dir();

// Writes the board as the snapshot of the UTC hour of `at` (replacing an earlier one of that
// hour), then deletes all but the newest 48. Boards without a repository or without tiles
// are skipped.
void take(const Board& board, const QDateTime& at);

// The board's snapshots, newest first; a file whose modification time cannot be read counts
// as the most distant past. Empty when the board has no readable snapshot folder.
std::vector<Entry> list(const QUuid& board);

} // namespace vesk::Snapshots

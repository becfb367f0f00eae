#pragma once
// The workspaces of one repository folder, in the order the home screen and the workspace
// tabs show them. Reads nothing from disk.
#include "board/board_fwd.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk::BoardOps {

// The name a board is shown under: its name, else "Workspace 1".
QString displayName(const Board& board);

// The boards of `repo` (same URL text; two absent folders are equal) that are not archived
// and are named, hold tiles or are the `current` board, sorted by display name the way a
// file browser sorts (case ignored, numbers by value, the user's locale). Stable: equal
// names keep their order from `boards`.
std::vector<Board> workspaces(const std::optional<QUrl>& repo, const std::vector<Board>& boards,
                              const std::optional<QUuid>& current);

} // namespace vesk::BoardOps

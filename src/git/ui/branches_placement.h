#pragma once
// Where a new branches card goes on the board.
#include <QPointF>
#include <QUuid>

#include <optional>

namespace vesk {

class BoardDocument;

namespace BranchesPlacement {

// Appends a 440 x 420 branches tile working in the board's repository: at `at` when that
// frame keeps 20 clear of every tile, else at a free place. Nothing without a repository.
// Inserted quietly: nothing is selected, and the view does not scroll to it.
std::optional<QUuid> addBranches(BoardDocument& document, std::optional<QPointF> at);

inline constexpr double kCardWidth = 440;
inline constexpr double kCardHeight = 420;

} // namespace BranchesPlacement

} // namespace vesk

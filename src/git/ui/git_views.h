#pragma once
// The git views' place in the window and on the board: the git panel in the window's git
// panel layer (following the open board's repository), the branches card as the content of
// tiles of kind "branches", and the canvas menu's "Branches" entry. Main thread only.
#include <QPointF>
#include <QUuid>

#include <optional>

namespace vesk {

class BoardCanvas;
class BoardDocument;
class ContentLayers;

namespace GitViews {

// Call once at start-up, before the board is shown.
void install(ContentLayers* layers, BoardCanvas* canvas);

// Appends a 440 x 420 branches tile working in the board's repository: at `at` when that
// frame keeps 20 clear of every tile, else at a free place. Nothing without a repository.
std::optional<QUuid> addBranches(BoardDocument& document, std::optional<QPointF> at);

inline constexpr double kCardWidth = 440;
inline constexpr double kCardHeight = 420;

} // namespace GitViews

} // namespace vesk

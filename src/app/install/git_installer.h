#pragma once
// The git views' place in the window and on the board: the git panel in the window's git
// panel layer (following the open board's repository), the branches card as the content of
// tiles of kind "branches", and the canvas menu's "Branches" entry, all on the board open in
// `board` (outliving the window); the panel's close button clears the git flag of the window's
// `overlays`. Main thread only.
namespace vesk {

class BoardCanvas;
class ContentLayers;
class OpenBoard;
class Overlays;

namespace GitInstaller {

// The branches card as the content of "branches" tiles; before the canvas shows a board.
void installCards();

// Call once at start-up, before the board is shown (installs the cards too).
void install(ContentLayers* layers, BoardCanvas* canvas, OpenBoard& board, Overlays& overlays);

} // namespace GitInstaller

} // namespace vesk

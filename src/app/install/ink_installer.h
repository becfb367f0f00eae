#pragma once
// The drawing layer's place in the window: the board surface in the board area (the canvas
// under the drawing layer, with the board keys), the left rail's drawing tools following the
// editor's tool, "Diagram by agent", dropped, imported and pasted images going into the
// drawing, the chip of an awaited diagram and the image markup chip over the board, and the
// last strokes written when the board changes or the application quits.
#include <QString>

#include <optional>

namespace vesk {

class BoardCanvas;
class BoardLifecycle;
class BoardSurface;
class Ink;
class MainWindow;
class Orders;
class RadialMenu;

namespace InkInstaller {
// Wraps `bridge`'s canvas in a board surface and makes it the window's board area; its board
// keys act on the window's state and on `radial`. Its views share `ink`; diagrams and
// attachments go to the consoles of `orders` (`radial`, `ink` and `orders` outlive the window);
// the editor page is served from `pageFolder`.
BoardSurface* install(MainWindow& window, BoardLifecycle& lifecycle, BoardCanvas& bridge, RadialMenu& radial, Ink& ink,
                      Orders& orders, const std::optional<QString>& pageFolder);
} // namespace InkInstaller

} // namespace vesk

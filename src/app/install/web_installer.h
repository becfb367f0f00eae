#pragma once
// Installs the web card: the canvas shows every tile of kind "web" with WebTileView. Called
// once by main() before the board shows. And composes the window on the GPU when its board
// shows web pages (ui_kit/web_composition.h).
class QWidget;

namespace vesk {
class BoardDocument;
}

namespace vesk::WebInstaller {

void install();

// Composes `window` on the GPU once the board of `document` holds a card that shows a web page
// (TileContent::showsWebPage): at once when it holds one now, called before the window is
// first shown so that its first frame is composed; else when a board put in its place or an
// added tile brings the first, before that card makes its view. A window without such cards
// stays drawn without the GPU. `document` outlives `window`.
void composeWindow(QWidget& window, BoardDocument& document);

} // namespace vesk::WebInstaller

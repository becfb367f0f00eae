#pragma once
// Installs the web card: the canvas shows every tile of kind "web" with WebTileView. Called
// once by main() before the board shows.
namespace vesk::WebViews {

void install();

} // namespace vesk::WebViews

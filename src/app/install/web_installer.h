#pragma once
// Installs the web card: the canvas shows every tile of kind "web" with WebTileView. Called
// once by main() before the board shows.
namespace vesk::WebInstaller {

void install();

} // namespace vesk::WebInstaller

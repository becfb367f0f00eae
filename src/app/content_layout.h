#pragma once
// Which of the window's layers over the board shows, decided from the state they read. The
// window stacks the layers in `Layer` order (the first drawn lowest) and shows each one only
// while layerShown() says so.
#include <QString>

namespace vesk {

struct LayerState {
    bool hasRepo = false;         // the open board has a repository folder
    bool hasTiles = false;        // the open board has at least one tile
    bool storedBoards = false;    // at least one board is saved (asked only without a repository)
    bool homeOpen = false;        // the home screen's own flag
    bool anyOpen = false;         // a studio covers the board (the git panel does not count)
    bool studioOpen = false;      // one of notes, Mission Map, memory, documents, code is open
    bool gitPanelOpen = false;
    bool composing = false;
    bool showingLoops = false;
    bool armedCard = false;       // the spawner holds a tile with its own place action
    bool welcomeOpen = false;
    bool feedbackOpen = false;
};

enum class Layer {
    canvas,
    centreCard,
    bottomStack,
    studios,      // notes, Mission Map, memory, documents, code: each also needs a repository
    home,
    topBar,
    radialMenu,
    topChips,
    toasts,
    gitBadge,
    gitPanel,
    mapAndZoom,
    leftRail,
    rightRail,
    welcome,
    feedback,
};

// What the centre card shows.
enum class CentreCard { none, openRepository, emptyBoard };
CentreCard centreCard(const LayerState& state);

// The home screen also stands in for a board without a repository once boards are saved.
bool homeShown(const LayerState& state);

bool layerShown(Layer layer, const LayerState& state);

} // namespace vesk

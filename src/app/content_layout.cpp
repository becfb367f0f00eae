/*
 * Answers from the given LayerState alone; layerShown() holds a rule per layer and asks
 * centreCard() and homeShown() for theirs.
 */
#include "app/content_layout.h"

namespace vesk {

CentreCard centreCard(const LayerState& s)
{
    // Tested first, so a board without a repository gets this card even when it has tiles or a
    // studio is open.
    if (!s.hasRepo)
        return CentreCard::openRepository;
    if (s.hasTiles || s.composing || s.showingLoops || s.anyOpen || s.armedCard)
        return CentreCard::none;
    return CentreCard::emptyBoard;
}

bool homeShown(const LayerState& s) { return s.homeOpen || (!s.hasRepo && s.storedBoards); }

bool layerShown(Layer layer, const LayerState& s)
{
    switch (layer) {
    case Layer::canvas:
    case Layer::bottomStack:
    case Layer::topBar:
    case Layer::radialMenu:
    case Layer::topChips:
        return true;
    case Layer::centreCard:
        return centreCard(s) != CentreCard::none;
    case Layer::studios:
        return s.studioOpen && s.hasRepo;
    case Layer::home:
        return homeShown(s);
    // The toasts sit in the top-right corner, where a studio has its own controls; over the
    // home screen they stay.
    case Layer::toasts:
        return !s.studioOpen;
    case Layer::gitBadge:
    case Layer::mapAndZoom:
        return !s.anyOpen;
    case Layer::gitPanel:
        return s.gitPanelOpen && s.hasRepo;
    case Layer::leftRail:
    case Layer::rightRail:
        return !s.homeOpen;
    case Layer::welcome:
        return s.welcomeOpen;
    case Layer::feedback:
        return s.feedbackOpen;
    }
    // The switch names every layer and has no default, so compilers can warn about a newly added
    // one; until it gets a case it stays hidden.
    return false;
}

} // namespace vesk

#pragma once
// The pointer over a card on the canvas (a widget shown in a QGraphicsProxyWidget) learns which
// of the card's widgets it is over only when it moves: the proxy hands the card enter, leave and
// tooltip events for the widget it last saw under a moving pointer. When the card changes under
// a pointer at rest (a button appears where another was, a list scrolls, the board zooms), the
// card calls this to have the proxy look again where the pointer is now, as a move would.
// Main thread only.
class QWidget;

namespace vesk::CardHover {

// Sends `card`'s proxy a hover move at the pointer's place when the pointer is over the card on
// its canvas (and the card is not covered there); nothing otherwise. Off a canvas nothing is
// needed: the window finds the widget under the pointer itself.
void refresh(QWidget* card);

} // namespace vesk::CardHover

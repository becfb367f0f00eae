#pragma once
// The pointer over a card on the canvas (a widget shown in a QGraphicsProxyWidget) learns which
// of the card's widgets it is over only when it moves: the proxy hands the card enter, leave and
// tooltip events for the widget it last saw under a moving pointer. When the card changes under
// a pointer at rest (a button appears where another was, a list scrolls, the board zooms), the
// card calls this to have the proxy look again where the pointer is now, as a move would.
// Main thread only.
class QWidget;

namespace vesk::CardHover {

// Sends the canvas a move of the pointer to where it rests, when it rests over `card` on its
// canvas (not over another tile there) with no button held, and asks for the tooltip of what is
// now under it once the pointer has rested there as long as the application waits for one;
// nothing otherwise. Off a canvas nothing is needed: the window finds the widget under the
// pointer itself.
void refresh(QWidget* card);

} // namespace vesk::CardHover

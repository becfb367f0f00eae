#pragma once
// What a card tile shows below its title bar: a widget made by the factory registered for the
// tile's kind, handed the window's owners the card works with (CardContext). Card views
// register their factory here once (at start-up, before the board is shown); a kind without
// one, or a factory that makes nothing, shows a plain placeholder naming the kind; a kind
// without one also says so in the log. Consoles are not cards: the tile view paints their
// terminal itself. Main thread only.
#include "board/board_fwd.h"
#include "canvas/ui/card_context.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

class QWidget;

namespace vesk::TileContent {

// Makes the content widget of a tile (no parent: the tile view takes it); null when the
// context lacks what the card needs.
using Factory = std::function<QWidget*(const Tile& tile, const CardContext& context)>;

// What a kind's cards draw with: widgets only, or a live web page (a web view) among them, for
// which the window is composed on the GPU before the first is made (ui_kit/web_composition.h).
enum class Drawing { widgets, webPage };

// Registers (or replaces, or with an empty factory removes) the factory of `kind`.
void registerFactory(const QString& kind, Factory factory, Drawing drawing = Drawing::widgets);
bool hasFactory(const QString& kind);
// Whether cards of `kind` show a live web page.
bool showsWebPage(const QString& kind);
// Whether any tile of `board` is a card that shows a live web page.
bool showsWebPage(const Board& board);
// Every kind with a registered factory, sorted.
QStringList kinds();

// The content widget of `tile`: the registered factory's, or the placeholder.
QWidget* make(const Tile& tile, const CardContext& context = {});

// The text of the placeholder shown for a kind without a factory.
QString placeholderText(const QString& kind);

} // namespace vesk::TileContent

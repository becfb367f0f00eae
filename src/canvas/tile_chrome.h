#pragma once
// The rules of a tile's chrome that need no display: the kind's symbol, the identity colour,
// the link tips, the title width, the status pill's word, when a restart asks first, and the
// geometry of moving and resizing a tile through its title bar, grip and edges. The tile view
// paints and dispatches with these; tests reach them without a display.
#include "common/agent_status.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace vesk::TileChrome {

// Heights and sizes of the chrome, in board points.
inline constexpr double titleHeight = 34;
inline constexpr double gripSize = 16;
inline constexpr QSizeF minSize{240, 140};

// The symbol name of a tile kind: a card kind's own (board/card_kind.h), a console's, else
// "sparkle".
QString symbol(const QString& kind);

// Index (0..7) into the identity colours: the sum of the id's 16 bytes modulo 8.
int identityIndex(const QUuid& id);
// The identity colours as 8-bit sRGB channels.
struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};
const std::array<Rgb, 8>& identityColors();

// The tip of the Link button of a card of `kind`; empty when the kind has none.
QString linkTip(const QString& kind);

// The width of the title label of a tile of `kind` that is `width` wide (never negative).
double titleWidth(const QString& kind, bool terminal, double width);

// "WORKING", "NEEDS YOU", ...: the pill shows "●  " followed by it.
QString pillText(AgentStatus status);

// Restarting asks first only while the agent works.
bool restartAsks(std::optional<AgentStatus> status);
// "Restart <title>?" ("agent" when the console has no title).
QString restartQuestion(const std::optional<QString>& title);

// Resize edges, as a bit mask.
enum Edge : int { none = 0, left = 1, right = 2, top = 4, bottom = 8 };

// The edges whose band holds `p` (tile coordinates) on a tile of `size`, at on-screen `scale`:
// the band is 6 screen points wide and a corner zone reaches 15 along each side.
int edgesAt(QPointF p, QSizeF size, double scale);
// Band width and corner length in board points at `scale` (clamped below at 0.05).
double bandWidth(double scale);
double cornerLength(double scale);

// The frame a resize of `edges` proposes: `start` is the frame at the press and `delta` the
// pointer movement since then; the opposite edges stay and the size never drops below `min`
// nor grows past kMaxTileSide.
QRectF resized(int edges, const QRectF& start, QPointF delta, QSizeF min = minSize);

// The frame after a grip drag step: the size grows by `delta`, never below `min` nor past
// kMaxTileSide; the position stays.
QRectF gripResized(const QRectF& frame, QPointF delta, QSizeF min = minSize);

} // namespace vesk::TileChrome

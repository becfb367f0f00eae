/*
 * Works out a tile's symbol, colour, title room, status texts and resize frames from plain values.
 * For an edge drag, edgesAt turns a point into a mask of edges, and resized takes such a mask with
 * the frame at the press and the whole movement since. gripResized instead adds its delta to the
 * frame it is given, so its steps build on one another.
 */
#include "canvas/tile_chrome.h"

#include "board/board.h"
#include "board/card_kind.h"

#include <algorithm>

namespace vesk::TileChrome {

QString symbol(const QString& kind)
{
    if (const CardKind* card = CardKinds::find(kind))
        return card->symbol;
    // Consoles: the agents and the shell.
    static const QHash<QString, QString> consoles{
        {"claude", "asterisk"},
        {"shell", "terminal"},
        {"custom", "chevron.left.forwardslash.chevron.right"},
    };
    return consoles.value(kind, QStringLiteral("sparkle"));
}

int identityIndex(const QUuid& id)
{
    const QByteArray bytes = id.toRfc4122();
    unsigned sum = 0;
    for (char b : bytes)
        sum += static_cast<unsigned char>(b);
    // The 8 must match the length of identityColors, as the result indexes that array; a null id
    // sums to 0 and takes the first colour.
    return int(sum % 8);
}

const std::array<Rgb, 8>& identityColors()
{
    static const std::array<Rgb, 8> colors{{
        {143, 185, 150},
        {127, 167, 201},
        {211, 143, 160},
        {212, 180, 131},
        {169, 150, 204},
        {111, 179, 174},
        {201, 139, 107},
        {179, 179, 110},
    }};
    return colors;
}

QString linkTip(const QString& kind)
{
    const CardKind* card = CardKinds::find(kind);
    return card ? card->linkTip : QString();
}

double titleWidth(const QString& kind, bool terminal, double width)
{
    // The terminal case is tested first, so a link tip makes no difference there; a terminal tile
    // 300 wide leaves 70 for its title and one 200 wide leaves 0.
    const double reserved = terminal ? 230 : !linkTip(kind).isEmpty() ? 134 : 110;
    return std::max(0.0, width - reserved);
}

QString pillText(AgentStatus status)
{
    return QStringLiteral("\u25CF  ") + status.rawValue();
}

bool restartAsks(std::optional<AgentStatus> status)
{
    return status && *status == AgentStatus::working;
}

QString restartQuestion(const std::optional<QString>& title)
{
    return QStringLiteral("Restart ") + title.value_or(QStringLiteral("agent")) + QStringLiteral("?");
}

double bandWidth(double scale)
{
    // Dividing by the scale keeps the band equally wide on screen: 12 board points at scale 0.5,
    // and 120 from scale 0.05 down.
    return 6.0 / std::max(0.05, scale);
}

double cornerLength(double scale)
{
    return 2.5 * bandWidth(scale);
}

int edgesAt(QPointF p, QSizeF size, double scale)
{
    const double b = bandWidth(scale);
    const double c = cornerLength(scale);
    const double w = size.width(), h = size.height();
    const double x = p.x(), y = p.y();
    int e = none;
    // At scale 1 the band is 6 and the corner 15, so the point (10, 3) misses the left band but
    // lies in the corner zone along the top, and gives left | top, which is 5.
    if (x < b || (x < c && (y < b || y > h - b)))
        e |= left;
    if (x > w - b || (x > w - c && (y < b || y > h - b)))
        e |= right;
    if (y < b || (y < c && (x < b || x > w - b)))
        e |= top;
    if (y > h - b || (y > h - c && (x < b || x > w - b)))
        e |= bottom;
    return e;
}

QRectF resized(int edges, const QRectF& start, QPointF delta, QSizeF min)
{
    double minX = start.left(), maxX = start.right(), minY = start.top(), maxY = start.bottom();
    // The bounds are measured from the opposite edge: a tile from 100 to 500 with a minimum width
    // of 240, its left edge dragged by 300, stops at 260 rather than 400.
    if (edges & left)
        minX = std::clamp(start.left() + delta.x(), maxX - kMaxTileSide, maxX - min.width());
    if (edges & right)
        maxX = std::clamp(start.right() + delta.x(), minX + min.width(), minX + kMaxTileSide);
    if (edges & top)
        minY = std::clamp(start.top() + delta.y(), maxY - kMaxTileSide, maxY - min.height());
    if (edges & bottom)
        maxY = std::clamp(start.bottom() + delta.y(), minY + min.height(), minY + kMaxTileSide);
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

QRectF gripResized(const QRectF& frame, QPointF delta, QSizeF min)
{
    return QRectF(frame.topLeft(), QSizeF(std::clamp(frame.width() + delta.x(), min.width(), kMaxTileSide),
                                          std::clamp(frame.height() + delta.y(), min.height(), kMaxTileSide)));
}

} // namespace vesk::TileChrome

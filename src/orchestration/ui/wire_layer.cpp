/*
 * Draws the wires between tiles and group halos, and the packets that run along them. Changes from
 * the board document, setBoard() and the live frames of moving tiles all end in rebuild(), which
 * derives the wires, their routes and their bounds; paint() then strokes them into a cached
 * picture. Pulses from the event bus become packets in animate(), and a ticker repaints these
 * through a separate child item until the last has run out. m_wires, m_routes, m_routeBounds and,
 * once painted, m_flat correspond by index, so they have to be refilled together.
 */
#include "orchestration/ui/wire_layer.h"

#include "ui_kit/theme.h"
#include "board/board_document.h"
#include "common/event_bus.h"
#include "common/events.h"

#include <QEasingCurve>
#include <QPainter>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The reverse path swaps the control points as well as the ends, so a packet going back follows
// exactly the drawn curve.
QPainterPath pathOf(const Wires::Route& r, bool reverse = false)
{
    QPainterPath path(reverse ? r.end : r.start);
    if (reverse)
        path.cubicTo(r.c2, r.c1, r.start);
    else
        path.cubicTo(r.c1, r.c2, r.end);
    return path;
}

// Linear interpolation between key frames (`times` rising from 0 to 1).
double keyFrames(double t, std::initializer_list<double> values, std::initializer_list<double> times)
{
    // Both lists must have the same length, and the times must rise strictly, since their
    // differences are divided by. With values 0, 0.55, 0.35, 0 at times 0, 0.15, 0.7, 1, a t of
    // 0.425 lies halfway through the second stretch and gives 0.45. Outside the times the first or
    // last value holds.
    const double* v = values.begin();
    const double* k = times.begin();
    const int n = int(values.size());
    if (t <= k[0])
        return v[0];
    for (int i = 1; i < n; ++i) {
        if (t <= k[i])
            return v[i - 1] + (v[i] - v[i - 1]) * (t - k[i - 1]) / (k[i] - k[i - 1]);
    }
    return v[n - 1];
}

QColor withAlpha(QColor c, double a)
{
    // Multiplies the colour's own alpha instead of replacing it, so a translucent colour stays in
    // proportion.
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0) * c.alphaF()));
    return c;
}

// How long a packet's layers stay after its travel time.
constexpr double lingerSeconds = 0.5;

// The curve of a route as a polyline in board points, in pieces of about four device pixels at
// `scale`: smooth at that zoom.
QPolygonF flatten(const Wires::Route& r, double scale)
{
    const QPointF a = r.start, b = r.c1, c = r.c2, d = r.end;
    // The length of the control polygon, which the curve never exceeds, so the pieces come out no
    // longer than meant on average. A span of 800 pixels gives 200 pieces; a very short wire still
    // gets 8, and a huge one stops at 4096.
    const double span = (QLineF(a, b).length() + QLineF(b, c).length() + QLineF(c, d).length()) * scale;
    const int pieces = std::clamp(int(span / 4), 8, 4096);
    QPolygonF out;
    out.reserve(pieces + 1);
    out << a;
    for (int i = 1; i <= pieces; ++i) {
        const double t = double(i) / pieces, u = 1 - t;
        out << u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
    }
    return out;
}

// Strokes the runs of `line` that cross `area` (board points): a long wire across the board
// costs what its redrawn stretch costs, not its whole length.
void strokeVisible(QPainter* painter, const QPolygonF& line, const QRectF& area)
{
    // Collects consecutive segments that touch the area into one polyline, so that joins within a
    // run are drawn as joins and not as separate ends.
    QPolygonF run;
    auto flush = [&] {
        if (run.size() >= 2)
            painter->drawPolyline(run);
        run.clear();
    };
    for (int i = 1; i < line.size(); ++i) {
        const QPointF& prev = line[i - 1];
        const QPointF& p = line[i];
        // Compares the segment's bounding box with the area: it may keep a segment that just
        // misses a corner, but drops none that crosses.
        const bool crosses = std::max(prev.x(), p.x()) >= area.left() && std::min(prev.x(), p.x()) <= area.right()
                             && std::max(prev.y(), p.y()) >= area.top() && std::min(prev.y(), p.y()) <= area.bottom();
        if (crosses) {
            // A new run starts with the segment's first point, which may lie outside the area;
            // without it the stroke would begin too late.
            if (run.isEmpty())
                run << prev;
            run << p;
        } else {
            flush();
        }
    }
    // A run that reaches the end of the line has no outside segment after it to flush it.
    flush();
}

// The largest flash kept as a picture, in device pixels; a longer one (a long wire zoomed far
// in) is stroked each frame instead.
constexpr double maxFlashPixels = 2048.0 * 2048.0;

} // namespace

// The packets, above the wires and below everything the wire layer is below: painted uncached,
// so a packet's frame repaints the packets alone over the wires' kept picture.
class WireLayer::PacketItem : public QGraphicsItem {
public:
    explicit PacketItem(WireLayer* layer) : QGraphicsItem(layer), m_layer(layer)
    {
        // Without this flag exposedRect would be the whole bounding rect, and each frame would
        // paint packets that need no repaint.
        setFlag(ItemUsesExtendedStyleOption);
        // This item covers the whole scene, so it must leave clicks to what lies beneath.
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
    }
    QRectF boundingRect() const override { return m_layer->boundingRect(); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override
    {
        m_layer->paintPackets(painter, option->exposedRect);
    }

private:
    // The parent item, which owns this one.
    WireLayer* m_layer;
};

WireLayer::WireLayer(QGraphicsItem* parent) : QGraphicsObject(parent), m_packetItem(new PacketItem(this))
{
    setZValue(zValue);
    // Makes exposedRect the part that really needs painting; paint() skips wires by it.
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    // Like a tile's chrome: a screen-sized picture, copied while no wire changes.
    setCacheMode(DeviceCoordinateCache);
    // The time base of the packets: startMs and the painting times are both readings of this
    // clock.
    m_clock.start();
    // Roughly sixty frames a second. The ticker only asks for repaints; positions come from the
    // clock, so a late tick makes a packet skip ahead, not slow down.
    m_ticker.setInterval(16);
    connect(&m_ticker, &QTimer::timeout, this, &WireLayer::tick);
    EventBus::shared().observe<Events::WirePulse>(
        this, [this](const Events::WirePulse::Payload& p) { pulse(p.from, p.to); });
}

WireLayer::~WireLayer() = default;

void WireLayer::setDocument(BoardDocument* document)
{
    // Cuts the old document's connections first, or its changes would go on reloading this layer.
    if (m_document)
        m_document->disconnect(this);
    m_document = document;
    m_live.clear();
    dropPackets();
    if (!document) {
        // The vector types are spelled out to choose between the two setBoard() overloads.
        setBoard(std::vector<Tile>{}, std::vector<Board::Group>{});
        return;
    }
    // Copies the tiles and groups before rebuilding, so later work here does not reach into the
    // document.
    auto reload = [this] {
        const Board& b = m_document->board();
        m_tiles = b.tiles;
        m_groups = b.groups.value_or(std::vector<Board::Group>{});
        rebuild();
    };
    connect(document, &BoardDocument::tilesInserted, this, reload);
    connect(document, &BoardDocument::tilesRemoved, this, reload);
    // m_live holds halo frames under group ids too, and these no longer fit once the groups
    // change.
    connect(document, &BoardDocument::groupsChanged, this, [this, reload] {
        m_live.clear();
        reload();
    });
    connect(document, &BoardDocument::replaced, this, [this, reload] {
        // Another board: what played along the old one's wires does not go on over it.
        m_live.clear();
        dropPackets();
        reload();
    });
    connect(document, &BoardDocument::tileChanged, this,
            [this, reload](const QUuid& id, BoardDocument::Parts parts) {
                // Other parts of a tile have no bearing on where a wire runs, so they cost no
                // rebuild.
                if (!(parts & (BoardDocument::Part::frame | BoardDocument::Part::links)))
                    return;
                // A change of links alone keeps the live frames, so a tile on the move does not
                // jump back to its stored place.
                if (parts & BoardDocument::Part::frame) {
                    // The board caught up with the view at this end (and with its group's halo).
                    m_live.remove(id);
                    for (const Board::Group& g : m_groups) {
                        if (std::find(g.members.begin(), g.members.end(), id) != g.members.end())
                            m_live.remove(g.id);
                    }
                }
                reload();
            });
    // The signals tell of later changes, so the present contents are loaded here.
    reload();
}

void WireLayer::setBoard(const QList<Tile>& tiles, const QList<Board::Group>& groups)
{
    setBoard(std::vector<Tile>(tiles.begin(), tiles.end()),
             std::vector<Board::Group>(groups.begin(), groups.end()));
}

void WireLayer::setBoard(const std::vector<Tile>& tiles, const std::vector<Board::Group>& groups)
{
    m_tiles = tiles;
    m_groups = groups;
    m_live.clear();
    rebuild();
}

// A live frame stands in for the stored one while set. Clearing one that was not set returns
// early, without a rebuild.
void WireLayer::setLiveFrame(const QUuid& id, const std::optional<QRectF>& frame)
{
    if (frame)
        m_live.insert(id, *frame);
    else if (!m_live.remove(id))
        return;
    rebuild();
}

// Takes in many frames with a single rebuild, as when several tiles move together. Ids missing
// from `frames` keep the live frame they have.
void WireLayer::setLiveFrames(const QHash<QUuid, QRectF>& frames)
{
    for (auto it = frames.begin(); it != frames.end(); ++it)
        m_live.insert(it.key(), it.value());
    rebuild();
}

// Tile frames come first, as the halos are formed from them, and the wires last, as they need
// both.
void WireLayer::rebuild()
{
    m_tileFrames.clear();
    m_haloFrames.clear();
    for (const Tile& t : m_tiles)
        m_tileFrames.insert(t.id, t.frame);
    for (const Board::Group& g : m_groups) {
        // Members that are not on the board are skipped. A group with none left gets no halo, so
        // the lookup below has no frame for it. The union uses stored frames; a halo on the move
        // comes from m_live under the group's id.
        QRectF u;
        bool any = false;
        for (const QUuid& m : g.members) {
            const auto it = m_tileFrames.constFind(m);
            if (it == m_tileFrames.constEnd())
                continue;
            u = any ? u.united(*it) : *it;
            any = true;
        }
        if (any)
            m_haloFrames.insert(g.id, Wires::haloFrame(u));
    }
    // A live frame counts only for an id that is still on the board: one left behind by a removed
    // tile yields nothing.
    auto lookup = [this](const QHash<QUuid, QRectF>& frames) {
        return [this, &frames](const QUuid& id) -> std::optional<QRectF> {
            const auto it = frames.constFind(id);
            if (it == frames.constEnd())
                return std::nullopt;
            return m_live.value(id, *it);
        };
    };
    m_wires = Wires::build(m_tiles, m_groups, lookup(m_tileFrames), lookup(m_haloFrames));
    m_routes.clear();
    m_routeBounds.clear();
    // The polylines depend on the zoom, which is known only while painting, so they are emptied
    // here and made in paint().
    m_flat.clear();
    m_flatScale = 0;
    for (const Wires::Wire& w : m_wires) {
        ++m_geometryBuilds;
        m_routes.push_back(Wires::route(w.from, w.to));
        // The margin of 8 covers the end dots, which reach 4 points out, and the half-width of the
        // pen.
        m_routeBounds.push_back(m_routes.back().bounds().adjusted(-8, -8, 8, 8));
    }
    // Without this the cached picture would go on showing the former wires.
    update();
    Q_EMIT wiresChanged();
}

QColor WireLayer::color(Wires::Colour c)
{
    switch (c) {
    case Wires::Colour::accent: return Theme::accent();
    case Wires::Colour::teal: return Pastel::teal();
    case Wires::Colour::lilac: return Pastel::lilac();
    case Wires::Colour::sage: return Pastel::sage();
    case Wires::Colour::sky: return Pastel::sky();
    case Wires::Colour::peach: return Pastel::peach();
    case Wires::Colour::butter: return Pastel::butter();
    case Wires::Colour::periwinkle: return Pastel::periwinkle();
    case Wires::Colour::rose: return Pastel::rose();
    }
    // Reached by a value outside the enumerators.
    return Theme::accent();
}

void WireLayer::flow(const QUuid& from, const std::optional<QUuid>& to)
{
    Wires::flow(from, to);
}

void WireLayer::pulse(const QUuid& from, const std::optional<QUuid>& to)
{
    if (from.isNull())
        return;
    // A null id is treated as no target at all, so both forms pick the same wires.
    const std::optional<QUuid> target = to && !to->isNull() ? to : std::nullopt;
    // p.wire is an index into the m_wires passed in, so the wires must not be rebuilt during this
    // loop.
    for (const Wires::Pulse& p : Wires::pulses(m_wires, m_groups, from, target))
        animate(m_wires[p.wire], p.reverse);
}

void WireLayer::animate(const Wires::Wire& wire, bool reverse)
{
    if (Wires::reduceMotion() || !scene())
        return;
    Packet p;
    // The packet keeps its own route, so a rebuild while it travels neither bends nor moves it.
    p.route = Wires::route(wire.from, wire.to);
    p.reverse = reverse;
    // A pulse out of sight is dropped, not put off: scrolling there afterwards does not show it.
    if (!onScreen(packetRect(p)))
        return;
    const qint64 now = m_clock.elapsed();
    // With a travel time of 0.8 s, a second pulse after 500 ms joins the first, while one after
    // 900 ms gets its own packet although the first is still fading.
    for (const Packet& q : m_packets) {
        // Still travelling the same way along the same curve: the pulse joins it.
        if (q.reverse == reverse && q.route.start == p.route.start && q.route.end == p.route.end
            && q.route.c1 == p.route.c1 && q.route.c2 == p.route.c2 && now - q.startMs < qint64(q.seconds * 1000))
            return;
    }
    p.travel = pathOf(p.route, reverse);
    p.color = color(wire.colour);
    p.seconds = Wires::packetSeconds(p.route);
    p.startMs = now;
    m_packets.push_back(std::move(p));
    // Painted from the next frame on.
    if (!m_ticker.isActive())
        m_ticker.start();
}

void WireLayer::tick()
{
    const qint64 now = m_clock.elapsed();
    ++m_packetFrames;
    for (auto it = m_packets.begin(); it != m_packets.end();) {
        // The area is marked for repaint before the packet may be erased, so the last repaint
        // wipes what it left.
        const QRectF r = packetRect(*it);
        if (onScreen(r))
            m_packetItem->update(r);
        // The half second on top outlasts the flash, which ends 0.3 s after the travel, and the
        // ping, which ends less than 0.45 s after it.
        if (now - it->startMs >= qint64((it->seconds + lingerSeconds) * 1000))
            it = m_packets.erase(it);
        else
            ++it;
    }
    if (m_packets.empty())
        m_ticker.stop();
}

void WireLayer::dropPackets()
{
    // The areas are known only from the packets, so they are marked before the list is cleared.
    for (const Packet& p : m_packets)
        m_packetItem->update(packetRect(p));
    m_packets.clear();
    m_ticker.stop();
}

bool WireLayer::onScreen(const QRectF& rect) const
{
    if (!scene() || !isVisible())
        return false;
    const QList<QGraphicsView*> views = scene()->views();
    // A scene without views counts as seen, so packets run there too.
    if (views.isEmpty())
        return true;
    for (QGraphicsView* view : views) {
        // `rect` is in this item's coordinates and is compared with scene ones, so the layer has
        // to stay at the scene's origin, unscaled.
        if (view->isVisible() && view->mapToScene(view->viewport()->rect()).boundingRect().intersects(rect))
            return true;
    }
    return false;
}

// Used for the visibility test, the repaint and the skipping alike, so whatever a packet draws
// must fit inside. The widest part is the ping: radius 6 × 2.6 = 15.6 plus half its pen, 2.6,
// makes 18.2, within the 24.
QRectF WireLayer::packetRect(const Packet& p) const
{
    // The curve, the packet's glow and the ping grown to 2.6 times its 12 points.
    return p.route.bounds().adjusted(-24, -24, 24, 24);
}

// Independent of the wires, so rebuild() has no change of geometry to announce.
QRectF WireLayer::boundingRect() const
{
    return QRectF(0, 0, sceneSize, sceneSize);
}

void WireLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF dirty = option->exposedRect;
    painter->setRenderHint(QPainter::Antialiasing);
    // The zoom as a length factor, also under rotation: at twice the size the determinant is 4 and
    // the scale 2.
    const double scale = std::sqrt(std::abs(painter->worldTransform().determinant()));
    // The polylines are kept until the zoom changes or rebuild() empties them, so repainting at
    // the same zoom computes no curve again.
    if (scale != m_flatScale || m_flat.size() != m_routes.size()) {
        m_flat.clear();
        m_flatScale = scale;
        for (const Wires::Route& r : m_routes) {
            ++m_geometryBuilds;
            m_flat.push_back(flatten(r, scale));
        }
    }
    // The strokes' reach beyond their points: half the pen and a pixel of smoothing.
    const double reach = 1 + 1 / std::max(scale, 0.01);
    // At a scale of 2 this widens the area by 1.5 points, so a segment just outside whose stroke
    // reaches in is still drawn. The floor of 0.01 keeps the division finite.
    const QRectF keep = dirty.adjusted(-reach, -reach, reach, reach);
    for (size_t i = 0; i < m_wires.size(); ++i) {
        if (!m_routeBounds[i].intersects(dirty))
            continue;
        const Wires::Route& r = m_routes[i];
        const QColor c = color(m_wires[i].colour);
        // The curve, two points wide on the board.
        painter->setPen(QPen(withAlpha(c, 0.75), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        strokeVisible(painter, m_flat[i], keep);
        painter->setPen(Qt::NoPen);
        painter->setBrush(c);
        // Each dot is tested by itself, as a repaint of the wire's middle needs neither.
        for (const QPointF& end : {r.start, r.end})
            if (QRectF(end - QPointF(4, 4), QSizeF(8, 8)).intersects(dirty))
                painter->drawEllipse(end, 4, 4);
    }
}

void WireLayer::paintPackets(QPainter* painter, const QRectF& dirty)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // Read once, so the packets of one frame are drawn for the same moment.
    const double now = m_clock.elapsed() / 1000.0;
    for (Packet& p : m_packets) {
        if (packetRect(p).intersects(dirty)) {
            ++m_packetPaints;
            paintPacket(painter, p, now);
        }
    }
}

void WireLayer::paintFlash(QPainter* painter, Packet& p, double alpha)
{
    // A wide faint stroke under a narrow strong one makes the glow. It is used both for direct
    // painting and for the kept picture.
    auto stroke = [&p](QPainter* on, double a) {
        on->setBrush(Qt::NoBrush);
        on->setPen(QPen(withAlpha(p.color, a * 0.3), 9, Qt::SolidLine, Qt::RoundCap));
        on->drawPath(p.travel);
        on->setPen(QPen(withAlpha(p.color, a), 3, Qt::SolidLine, Qt::RoundCap));
        on->drawPath(p.travel);
    };
    const QTransform world = painter->worldTransform();
    const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Device pixels per board point: the zoom times the screen's pixel ratio.
    const double scale = world.m11() * dpr;
    // The wide pen's reach and a pixel of smoothing around the curve.
    const QRectF area = p.travel.controlPointRect().adjusted(-6, -6, 6, 6);
    const QSizeF pixels = area.size() * scale;
    // The picture can be copied only under plain shifting and positive scaling, so a rotated,
    // sheared or mirrored view strokes directly. So does a large area: 1500 by 800 points is kept
    // at scale 1, but at scale 2 it makes 3000 × 1600 = 4.8 million pixels, over the limit of
    // about 4.2 million.
    if (world.type() > QTransform::TxScale || world.m11() <= 0 || pixels.width() * pixels.height() > maxFlashPixels) {
        stroke(painter, alpha);
        return;
    }
    // Made once per zoom and reused while the view pans. It is drawn at full strength, and the
    // fading comes from the opacity at copying, so no frame of the fade strokes the curve again.
    if (p.flashScale != scale) {
        QImage image(QSize(int(std::ceil(pixels.width())), int(std::ceil(pixels.height()))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter on(&image);
        on.setRenderHint(QPainter::Antialiasing);
        on.scale(scale, scale);
        // Puts the area's top left corner at the picture's origin; flashOrigin remembers where
        // that corner belongs.
        on.translate(-area.topLeft());
        stroke(&on, 1);
        on.end();
        p.flash = QPixmap::fromImage(std::move(image));
        p.flash.setDevicePixelRatio(dpr);
        p.flashScale = scale;
        p.flashOrigin = area.topLeft();
    }
    // Drawn at whole device pixels, so the picture is copied, never resampled.
    const QPointF at = world.map(p.flashOrigin) * dpr;
    // With the transform reset, the position is given in the device's own units. At a pixel ratio
    // of 2, a corner mapped to 100.3 becomes 200.6 device pixels, rounds to 201 and is drawn at
    // 100.5.
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * alpha);
    painter->drawPixmap(QPointF(std::round(at.x()), std::round(at.y())) / dpr, p.flash);
    painter->restore();
}

// Draws three overlapping phases from the packet's age. With a travel time of 0.8 s the flash
// lasts from 0 to 1.1 s, the packet from 0 to 0.8 s, and the ping from 0.72 to 1.17 s, so it
// starts just before the packet arrives.
void WireLayer::paintPacket(QPainter* painter, Packet& p, double nowSeconds)
{
    const double t = nowSeconds - p.startMs / 1000.0;
    const double d = p.seconds;
    const QPainterPath& travel = p.travel;
    const QPointF arrival = p.reverse ? p.route.start : p.route.end;
    painter->save();

    // Flash of the wire.
    const double flashLength = 0.3 + d;
    if (t >= 0 && t <= flashLength) {
        const double a = keyFrames(t / flashLength, {0, 0.55, 0.35, 0}, {0, 0.15, 0.7, 1});
        if (a > 0)
            paintFlash(painter, p, a);
    }

    // The packet, paced along the curve with easing at both ends.
    if (t >= 0 && t <= d) {
        const double k = t / d;
        const double a = keyFrames(k, {0, 1, 1, 0}, {0, 0.1, 0.9, 1});
        static const QEasingCurve ease(QEasingCurve::InOutCubic);
        // Clamped because pointAtPercent() accepts only 0 to 1.
        const QPointF at = travel.pointAtPercent(std::clamp(ease.valueForProgress(k), 0.0, 1.0));
        painter->setOpacity(a);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(p.color, 0.35));
        painter->drawEllipse(at, 10, 10);
        painter->setBrush(Qt::white);
        painter->setPen(QPen(p.color, 2.5));
        // The radius leaves out half the pen, so the outer edge lies at 6 points, the size the
        // ping starts from.
        painter->drawEllipse(at, 6 - 1.25, 6 - 1.25);
        // Back to full, as the ping fades through the alpha of its colour and would otherwise be
        // dimmed twice.
        painter->setOpacity(1);
    }

    // The ping where it arrives.
    const double pingStart = 0.9 * d;
    const double pingLength = 0.45;
    if (t >= pingStart && t <= pingStart + pingLength) {
        const double k = (t - pingStart) / pingLength;
        static const QEasingCurve out(QEasingCurve::OutCubic);
        const double e = out.valueForProgress(k);
        // Radius and pen grow together from 0.6 to 2.6. At e = 0.5 the scale is 1.6, giving a
        // radius of 9.6, a pen of 3.2 and an alpha of 0.625.
        const double scale = 0.6 + (2.6 - 0.6) * e;
        const double a = keyFrames(e, {0, 1, 0}, {0, 0.2, 1});
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(withAlpha(p.color, a), 2 * scale));
        painter->drawEllipse(arrival, 6 * scale, 6 * scale);
    }
    painter->restore();
}

} // namespace vesk

#include "moc_wire_layer.cpp"

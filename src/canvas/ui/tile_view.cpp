/*
 * Draws one board tile and handles its pointer input: a rounded frame with title bar, buttons,
 * status pill and resize grip around a body that is either a console item or a card widget in a
 * proxy. The tile item paints the chrome under the body, and a child item above the body paints
 * the border and grip and takes presses on the resize band. Both feed the same three gesture
 * functions, which change the frame first and then signal the new one. Painting and hit testing
 * share buttonRect(), and cursors, tool tips and clicks share regionAt(), so a layout change there
 * reaches them together. When showsPicture() holds, the body is hidden and an image rendered from
 * it is painted in its place.
 */
#include "canvas/ui/tile_view.h"

#include "board/board.h"
#include "ui_kit/claude_icon.h"
#include "ui_kit/icons.h"
#include "ui_kit/orb.h"
#include "ui_kit/status_color.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_alert.h"
#include "canvas/ui/terminal_item.h"
#include "canvas/ui/tile_proxy.h"
#include "canvas/ui/tile_content.h"
#include "common/event_bus.h"
#include "common/prompts.h"
#include "consoles/profiles.h"
#include "orchestration/ui/connect_overlay.h"
#include "consoles/console_status.h"
#include "orders/orders.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QTextLayout>

#include <cmath>
#include <vector>

namespace vesk {

namespace {

using namespace TileChrome;

constexpr double kRadius = TileView::cornerRadius;
// The console leaves its corners to this tile's fill, so the two radii have to match or the
// console's edge would not follow the frame.
static_assert(ConsoleItem::cornerRadius == kRadius);

// Replaces the colour's alpha rather than scaling it: a colour that is already translucent ends at
// exactly the given value.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// paint() both measures and draws the pill's text with this font. The extra unit of spacing after
// each letter counts in the measured width, so measuring with another font would size the pill
// wrongly.
QFont pillFont()
{
    QFont f = Theme::systemFont(9.5, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return f;
}

QString symbolOf(TileView::Region r)
{
    switch (r) {
    case TileView::Region::close: return QStringLiteral("xmark");
    case TileView::Region::duplicate: return QStringLiteral("plus.square.on.square");
    case TileView::Region::restart: return QStringLiteral("arrow.clockwise");
    case TileView::Region::link: return QStringLiteral("link");
    default: return {};
    }
}

// `edges` is a set of bits, and a corner is two of them. Opposite corners share a diagonal, so
// they share a cursor. Zero and combinations that are no corner, such as left with right, give the
// arrow.
Qt::CursorShape edgeCursor(int edges)
{
    switch (edges) {
    case left:
    case right: return Qt::SizeHorCursor;
    case top:
    case bottom: return Qt::SizeVerCursor;
    case left | top:
    case right | bottom: return Qt::SizeFDiagCursor;
    case right | top:
    case left | bottom: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

// Symbol pixmaps by name, tint and size: rendering an SVG on every paint of every tile is
// what a full board cannot afford.
QPixmap symbolPixmap(const QString& name, const QColor& tint, int px)
{
    // Entries stay for the life of the process. The key takes the tint with its alpha, so the
    // dimmed link symbol has an entry apart from the full one, and the size in pixels, so a new
    // zoom level can add entries.
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('|') + QString::number(tint.rgba(), 16) + QLatin1Char('|') + QString::number(px);
    auto it = cache.constFind(key);
    if (it == cache.cend())
        it = cache.insert(key, Icons::icon(name, tint).pixmap(px, px));
    return *it;
}

const QString kNoAgentsTip = QStringLiteral("No agents to connect to \u2014 add Claude first");

} // namespace

void TileView::strokeBorder(QPainter& p, const QRectF& frame, const QPen& pen, double radius)
{
    const double w = pen.widthF();
    // A pen paints half its width on each side of the line. Moving the line in by that half, 0.75
    // for a pen of 1.5, puts the stroke's outer edge on the frame, so nothing falls outside the
    // item's bounds.
    const QRectF outline = frame.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    const QTransform toDevice = p.worldTransform();
    QPaintDevice* device = p.device();
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    // Clipping to the device can only move a band further into the tile. With the tile's top 5
    // pixels above the device, the top band starts at 0 and reaches 5 pixels deeper than the
    // corner needs, so the visible part of the border is still covered.
    const QRect pixels = device ? toDevice.mapRect(frame).toAlignedRect() & QRect(0, 0, device->width(), device->height()) : QRect();
    // The bands are upright rectangles of device pixels, so they fit only a raster painter that
    // moves and scales. The transform types are ordered, and anything past TxScale rotates, shears
    // or projects. A missing device ends here too, through the empty rectangle.
    if (!raster || toDevice.type() > QTransform::TxScale || pixels.isEmpty()) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(outline, radius, radius);
        return;
    }
    // Only bands along the sides hold any of it: the corners within the radius of the top and
    // bottom, the straight sides within the pen's width (and a pixel of smoothing). Each band is
    // stroked onto a clear picture of its own, placed on whole pixels so that the stroke falls on
    // the same fractions of them as it would on the painter, and written as it comes (Source),
    // which the engine does inline: the same stroke blended onto the painter in a translucent
    // colour has its spans handed to helper threads, and a frame of many tiles waited on those
    // threads for every border. A picture of the whole tile cost more to clear than the stroke.
    const double scale = std::max(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
    // With a pen of 1.5, a radius of 10 and a scale of 2, `side` is 3 + 2 = 5 pixels and `corner`
    // is 23 + 2 = 25.
    const int side = int(std::ceil(w * scale)) + 2;
    const int corner = int(std::ceil((radius + w) * scale)) + 2;
    std::vector<QRect> bands;
    // Bands that overlapped would blend a translucent border twice where they meet. Equality
    // counts as too small because the side bands would then have no height, and an image of no
    // size cannot be painted on.
    if (pixels.height() <= 2 * corner || pixels.width() <= 2 * side) {
        bands.push_back(pixels); // too small to have an empty middle
    } else {
        // QRect::bottom() and right() name the last pixel inside, hence the + 1. For a top of 0, a
        // height of 100 and a corner of 25, the bands cover rows 0 to 24 and 75 to 99, and the
        // side bands rows 25 to 74, with no row covered twice.
        bands = {
            QRect(pixels.left(), pixels.top(), pixels.width(), corner),
            QRect(pixels.left(), pixels.bottom() - corner + 1, pixels.width(), corner),
            QRect(pixels.left(), pixels.top() + corner, side, pixels.height() - 2 * corner),
            QRect(pixels.right() - side + 1, pixels.top() + corner, side, pixels.height() - 2 * corner),
        };
    }
    // The bands are already in device pixels. With the tile's transform still set they would be
    // moved and scaled a second time.
    p.save();
    p.resetTransform();
    for (const QRect& band : bands) {
        QImage picture(band.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            // The scope ends this painter before the picture is drawn below; an image should not
            // be read while a painter is still active on it.
            QPainter q(&picture);
            q.setRenderHints(p.renderHints());
            q.setCompositionMode(QPainter::CompositionMode_Source);
            // The painter's own transform followed by a shift that puts the band's top left pixel
            // at 0, 0. The shift is a whole number of pixels, so the smoothing at the edges comes
            // out as it would on the target.
            q.setTransform(toDevice * QTransform::fromTranslate(-band.left(), -band.top()));
            q.setPen(pen);
            q.setBrush(Qt::NoBrush);
            q.drawRoundedRect(outline, radius, radius);
        }
        p.drawImage(band.topLeft(), picture);
    }
    p.restore();
}

// The resize band along the border and the grip, above the body, with the border drawn on top
// of everything. Its shape is only the band and the grip, so presses elsewhere reach the body.
class TileEdges : public QGraphicsObject {
public:
    explicit TileEdges(TileView* tile) : QGraphicsObject(tile), m_tile(tile)
    {
        setAcceptHoverEvents(true);
        setAcceptedMouseButtons(Qt::LeftButton);
        // Gives paint() the exact exposed rectangle. Without the flag Qt passes the whole bounding
        // rectangle, and the early return there would never be taken.
        setFlag(ItemUsesExtendedStyleOption);
        // Above the body, which keeps the default of 0, and below the connect cover at 20, so the
        // cover takes presses on the part of the band it lies over.
        setZValue(10);
    }

    void resize() { prepareGeometryChange(); }

    QRectF boundingRect() const override { return QRectF(QPointF(), m_tile->m_size); }

    QPainterPath shape() const override
    {
        const QRectF r = boundingRect();
        // Half the tile is the limit, so opposite bands meet but do not cross: a band of 8 on a
        // tile 10 wide becomes 5.
        const double b = std::min({bandWidth(m_tile->screenScale()), r.width() / 2, r.height() / 2});
        QPainterPath path;
        path.addRect(QRectF(r.left(), r.top(), b, r.height()));
        path.addRect(QRectF(r.right() - b, r.top(), b, r.height()));
        path.addRect(QRectF(r.left(), r.top(), r.width(), b));
        path.addRect(QRectF(r.left(), r.bottom() - b, r.width(), b));
        path.addRect(QRectF(r.right() - gripSize, r.bottom() - gripSize, gripSize, gripSize));
        return path;
    }
    // A child of a clipping tile would be hit anywhere in the clip; only the band counts.
    bool contains(const QPointF& p) const override { return shape().contains(p); }

    void paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget*) override
    {
        const QRectF r = boundingRect();
        // A repaint inside the body (a terminal row, a card's field) touches neither the border
        // nor the grip.
        const double inset = kRadius + 2;
        if (option && r.adjusted(inset, inset, -gripSize - 2, -gripSize - 2).contains(option->exposedRect))
            return;
        p->setRenderHint(QPainter::Antialiasing);
        // The grip's two strokes.
        const double x0 = r.right() - 6, y0 = r.bottom() - 6;
        QPen grip(Theme::textTertiary(), 1.4);
        grip.setCapStyle(Qt::RoundCap);
        p->setPen(grip);
        p->drawLine(QPointF(x0, y0 - 3.5), QPointF(x0 - 3.5, y0));
        p->drawLine(QPointF(x0, y0 - 7.5), QPointF(x0 - 7.5, y0));
        // The border, inside the frame.
        const double w = m_tile->borderWidth();
        TileView::strokeBorder(*p, r, QPen(m_tile->borderColor(), w), kRadius);
    }

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override
    {
        if (m_tile->isInteracting())
            return;
        const Qt::CursorShape shape = m_tile->cursorAt(e->pos());
        // An item without a cursor of its own also reports an arrow, so the shape alone cannot
        // tell whether one was set; hasCursor() settles that first. Setting the cursor only on a
        // change spares the work on every move.
        if (!hasCursor() || cursor().shape() != shape)
            setCursor(shape);
        setToolTip(m_tile->toolTipAt(e->pos()));
    }

    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        // This item is never moved from the tile's origin, so its positions are also the tile's
        // and can go to regionAt() unmapped. Giving it a position would break that here, in the
        // hover handler and on release.
        const TileView::Region r = m_tile->regionAt(e->pos());
        if (e->button() != Qt::LeftButton || (r != TileView::Region::edge && r != TileView::Region::grip)) {
            e->ignore();
            return;
        }
        Q_EMIT m_tile->pressed(m_tile->id(), e->modifiers());
        if (r == TileView::Region::grip)
            m_tile->beginGesture(TileView::Gesture::grip, e->scenePos());
        else
            m_tile->beginGesture(TileView::Gesture::edges, e->scenePos(), m_tile->edgesAt(e->pos()));
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override { m_tile->stepGesture(e->scenePos()); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override
    {
        m_tile->endGesture();
        setCursor(m_tile->cursorAt(mapFromScene(e->scenePos())));
    }

private:
    TileView* m_tile;
};

TileView::TileView(const Tile& tile, const CardContext& cards, QGraphicsItem* parent)
    : TileView(tile, cards, Content::now, parent)
{
}

TileView::TileView(const Tile& tile, const CardContext& cards, Content content, QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , m_id(tile.id)
    , m_kind(tile.kind)
    , m_terminal(tile.isTerminal())
    , m_size(tile.frame.size())
    , m_cards(cards)
{
    setPos(tile.frame.topLeft());
    // No clip of the children to the rounded frame: a clip path on every child made every
    // frame blend line by line (and hand the lines to helper threads). The children keep inside
    // the corners themselves: the console leaves them to this fill, a card's proxy clips only a
    // paint that reaches them (once per cached picture), the connect overlay clips itself.
    setFlag(ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
    // Routes the children's events through sceneEventFilter(), which is how a press that the body
    // takes still selects the tile.
    setFiltersChildEvents(true);
    setZValue(1);
    setTitle(tile.title, Profiles::shared().name(tile.profile), tile.worktree);

    if (m_terminal) {
        m_console = new ConsoleItem(tile, cards.consoles, this);
        m_body = m_console;
        connect(m_console, &ConsoleItem::sessionStarted, this,
                [this](QUuid session) { Q_EMIT sessionChangeRequested(m_id, session); });
        connect(m_console, &ConsoleItem::focusedIn, this, [this] { Q_EMIT focused(m_id); });
        // The timer is started only when it is idle and is not restarted by later changes. A
        // console that writes without pause therefore gets a new picture about every 500 ms, where
        // restarting the timer would put the picture off until the output stopped.
        connect(m_console, &ConsoleItem::contentChanged, this, [this] {
            if (showsPicture() && !m_pictureTimer.isActive())
                m_pictureTimer.start();
        });
    } else {
        // A copy, since the caller's tile need not outlive this constructor. While m_later is set,
        // the card has not been made; makeContent() takes it.
        m_later = std::make_unique<Tile>(tile);
    }
    m_pictureTimer.setSingleShot(true);
    m_pictureTimer.setInterval(500);
    connect(&m_pictureTimer, &QTimer::timeout, this, [this] { updatePicture(); });
    // Has to exist before layoutChildren() runs, directly or through makeContent(), because that
    // function uses it without a check. Its bounds read m_size, which the initialiser list has
    // already set.
    m_edgesItem = new TileEdges(this);
    // The chrome (frame, title bar, border and grip) is kept as a pixmap at screen size, made
    // again when the tile changes what it shows or the zoom changes: a frame copies it instead
    // of painting rounded shapes, icons and text for every tile on screen.
    setCacheMode(DeviceCoordinateCache);
    m_edgesItem->setCacheMode(DeviceCoordinateCache);
    // makeContent() lays the children out itself, so one of the two branches is enough. A console
    // always takes the second, as it has no m_later.
    if (content == Content::now && m_later)
        makeContent();
    else
        layoutChildren();

    // A console that already has a status shows it at once.
    if (cards.orders) {
        const auto& statuses = cards.orders->consoles().status();
        if (const auto it = statuses.constFind(m_id); it != statuses.cend())
            showStatus(*it);
    }
    EventBus::shared().observe<Events::TileStatusChanged>(this, [this](const Events::TileStatusChanged::Payload& p) {
        if (p.tile == m_id)
            showStatus(p.status);
    });
}

TileView::~TileView()
{
    // The children go while the tile is still whole: their last signals reach a live view.
    m_pictureTimer.stop();
    // A copy of the list, because each child takes itself out of the tile's own list as it is
    // deleted. The pointers are cleared before the first deletion, so a late call to
    // updatePicture() finds no body to draw. A cover still waiting on deleteLater() is a child as
    // well and goes here; Qt drops its pending deletion.
    const QList<QGraphicsItem*> children = childItems();
    m_body = nullptr;
    m_proxy = nullptr;
    m_console = nullptr;
    m_edgesItem = nullptr;
    m_cover = nullptr;
    qDeleteAll(children);
}

void TileView::makeContent()
{
    if (!m_later)
        return;
    // Moving the tile out empties m_later before the card is built, so a second call, even one
    // made while the card is being built, returns at the check above and no second proxy appears.
    const std::unique_ptr<Tile> tile = std::move(m_later);
    auto* proxy = new TileProxy(this, this);
    // A card repaints its widget only when the widget changes; scrolling the board copies it.
    proxy->setCacheMode(DeviceCoordinateCache);
    proxy->setCard(TileContent::make(*tile, m_cards));
    m_proxy = proxy;
    m_body = m_proxy;
    // Gives the new proxy its place below the title bar and, if the tile is showing a picture,
    // draws the card into it at once.
    layoutChildren();
}

void TileView::setTile(const Tile& tile)
{
    if (tile.id != m_id)
        return;
    // A card made later must start from the newest tile, not from the one given to the
    // constructor. A card that already exists gets only the frame and title from this function.
    if (m_later)
        *m_later = tile;
    setFrame(tile.frame);
    setTitle(tile.title, Profiles::shared().name(tile.profile), tile.worktree);
    if (m_console)
        m_console->setTile(tile);
}

void TileView::setTitle(const QString& title, const std::optional<QString>& account,
                        const std::optional<QString>& branch)
{
    const QString key = title + account.value_or(QString()) + branch.value_or(QString());
    if (key == m_shownTitle)
        return;
    m_shownTitle = key;
    m_title = title;
    m_account = account;
    m_branch = branch;
    // Forces a new layout. paint() compares this with the title's width only when that width is
    // positive, so -1 can never match.
    m_titleLaidOut = -1;
    update(QRectF(0, 0, m_size.width(), titleHeight));
}

void TileView::setFrame(const QRectF& frame)
{
    // During a gesture the pointer decides the frame. A frame set from outside, for instance in
    // answer to frameChangeRequested, would otherwise pull the tile back in mid-drag. The gesture
    // itself goes through applyFrame(), which has no such check.
    if (isInteracting() || frame == this->frame())
        return;
    applyFrame(frame);
}

void TileView::applyFrame(const QRectF& frame)
{
    if (frame.size() != m_size) {
        // Must come before m_size changes: boundingRect() reads m_size, and the scene has to learn
        // of the change while the old bounds still hold.
        prepareGeometryChange();
        m_size = frame.size();
        layoutChildren();
    }
    // Dragging the left or top edge changes size and position together. contentRectChanged then
    // goes out twice, first from layoutChildren() with the new size at the old position, then from
    // itemChange() with both in place.
    if (frame.topLeft() != pos())
        setPos(frame.topLeft()); // itemChange reports the content rectangle
}

void TileView::layoutChildren()
{
    // A tile shorter than its title bar gets a body of height 0 instead of a negative one.
    const QRectF body(0, titleHeight, m_size.width(), std::max(0.0, m_size.height() - titleHeight));
    if (m_console) {
        m_console->setPos(body.topLeft());
        m_console->setSize(body.size());
    }
    if (m_proxy)
        m_proxy->setGeometry(body);
    static_cast<TileEdges*>(m_edgesItem)->resize();
    if (m_cover) {
        m_cover->setRect(body);
        // shape() is built from m_size, so the new size must be stored before this function is
        // called.
        m_cover->setClip(shape());
    }
    if (showsPicture())
        updatePicture();
    Q_EMIT contentRectChanged();
}

QVariant TileView::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionHasChanged)
        Q_EMIT contentRectChanged();
    // The console counts as shown only while it is in a scene and the tile is visible, so both
    // changes lead to the same test.
    if (change == ItemSceneHasChanged || change == ItemVisibleHasChanged) {
        if (m_console)
            m_console->setShown(scene() != nullptr && isVisible());
    }
    return QGraphicsObject::itemChange(change, value);
}

void TileView::setSelectedLook(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The selection shows only in the border, which the edges item paints. The tile's own cached
    // chrome stays as it is.
    m_edgesItem->update();
}

void TileView::setLinking(bool linking)
{
    m_linking = linking;
    // For a kind of tile without a link button the rectangle is null, which update() takes to mean
    // the whole item.
    update(buttonRect(Region::link));
}

void TileView::setCanLink(bool canLink)
{
    if (canLink == m_canLink)
        return;
    m_canLink = canLink;
    update(buttonRect(Region::link));
}

void TileView::setConnect(std::optional<bool> linked)
{
    m_connect = linked;
    if (!linked) {
        // The cover may be taking the very click that ends connect mode: it goes once that
        // event is over.
        if (m_cover) {
            // Hidden at once, so it takes no further clicks while it waits to be deleted. The
            // pointer is cleared as well, so connect mode starting again before then makes a new
            // cover instead of reviving this one.
            m_cover->setVisible(false);
            m_cover->deleteLater();
            m_cover = nullptr;
        }
        return;
    }
    if (!m_cover) {
        m_cover = new ConnectOverlay(this);
        m_cover->setZValue(20); // above the body and the resize band
        m_cover->setClip(shape());
        m_cover->setRect(QRectF(0, titleHeight, m_size.width(), std::max(0.0, m_size.height() - titleHeight)));
        m_cover->onClick = [this] { Q_EMIT connectClicked(m_id); };
    }
    m_cover->show(*linked);
}

void TileView::showStatus(std::optional<AgentStatus> status)
{
    m_status = status;
    // The status shows in two separately cached items, the pill in the title bar and the border in
    // the edges item, so both need an update.
    update(QRectF(0, 0, m_size.width(), titleHeight));
    m_edgesItem->update();
    Q_EMIT statusChanged(m_id);
}

// Selection comes first: a selected tile that needs the user has the accent border, not the amber
// one, and only its pill still tells. borderWidth() follows the same order.
QColor TileView::borderColor() const
{
    if (m_selected)
        return Theme::accent();
    if (m_status) {
        switch (*m_status) {
        case AgentStatus::working: return withAlpha(Theme::accent(), 0.45);
        case AgentStatus::ready: return withAlpha(Theme::accent(), 0.3);
        case AgentStatus::needsYou: return Theme::amber();
        default: break;
        }
    }
    return Theme::border();
}

double TileView::borderWidth() const
{
    if (m_selected)
        return widestBorder;
    if (m_status && *m_status == AgentStatus::needsYou)
        return 1.5;
    return 1;
}

// --- Zoom and the picture ------------------------------------------------------------------

void TileView::setZoom(double zoom)
{
    // Read before and after the zoom is stored, so the body is swapped for its picture, or back,
    // only when the answer changes. Between two zooms that both show the picture, the old one is
    // just stretched by paint() until refreshZoom(), a resize or new console output makes another.
    const bool before = showsPicture();
    m_zoom = zoom;
    if (m_console)
        m_console->setZoom(zoom);
    m_edgesItem->update();
    if (before == showsPicture())
        return;
    updatePicture();
}

void TileView::refreshZoom()
{
    m_edgesItem->update();
    if (showsPicture())
        updatePicture();
}

void TileView::updatePicture()
{
    // No body means a card that has not been made yet, so there is nothing to draw. Leaving
    // picture mode frees the image and shows the body again.
    if (!showsPicture() || !m_body) {
        m_picture = QImage();
        if (m_body)
            m_body->setVisible(true);
        update();
        return;
    }
    const QSizeF body(m_size.width(), std::max(0.0, m_size.height() - titleHeight));
    // At a zoom of 0.25 the scale is 0.5, so a body of 600 by 400 becomes a picture of 300 by 200
    // pixels. The floor of 0.05 keeps the scale at 0.1 or more, and the sizes below never fall
    // under one pixel.
    const double scale = std::max(0.05, m_zoom) * 2; // sharp on high-density screens too
    const QSize pixels(std::max(1, int(std::ceil(body.width() * scale))),
                       std::max(1, int(std::ceil(body.height() * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::surface1());
    {
        QPainter p(&image);
        p.scale(scale, scale);
        if (m_console)
            m_console->render(p);
        else if (m_proxy && m_proxy->widget()) {
            // A named object, because it has to live until render() has returned; a temporary
            // would be gone before the card was drawn.
            const TileProxy::DrawnAsChild drawn(m_proxy->widget());
            // Leaving out DrawWindowBackground keeps the widget's window background from being
            // forced in, so the surface colour filled above stands behind the card.
            m_proxy->widget()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        }
    }
    m_picture = image;
    // A hidden item gets no pointer events, so presses on the picture reach the tile itself and
    // end in the default branch of mousePressEvent().
    m_body->setVisible(false);
    update();
}

void TileView::layoutTitle(double titleW) const
{
    m_titleRuns.clear();
    m_titleLaidOut = titleW;
    // `x` runs on from piece to piece, and each may use only what is left up to 48 + titleW. With
    // titleW at 200 and a title 150 wide, the account starts at 198 and has 50 left; the branch
    // gets what remains after that.
    double x = 48;
    auto piece = [&](const QString& text, const QFont& font, const QColor& color) {
        const QFontMetricsF fm(font);
        const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0.0, 48 + titleW - x));
        if (shown.isEmpty())
            return;
        QStaticText laid(shown);
        laid.setTextFormat(Qt::PlainText);
        laid.prepare(QTransform(), font);
        // Centred in the band from 9 to 26, as a line of that font.
        m_titleRuns.push_back({laid, font, color, QPointF(x, 9 + (17 - fm.height()) / 2)});
        x += fm.horizontalAdvance(shown);
    };
    piece(m_title, Theme::systemFont(12.5, QFont::DemiBold), Theme::text());
    if (m_account)
        piece(QStringLiteral("  ") + *m_account, Theme::systemFont(11.5), Theme::textTertiary());
    if (m_branch) {
        QFont mono = Theme::terminalFont();
        mono.setPixelSize(11);
        piece(QStringLiteral("  \u2442 ") + *m_branch, mono, Theme::textTertiary());
    }
}

double TileView::screenScale() const
{
    // Takes the horizontal scale of the scene's first view only. A tile with no scene or no view
    // falls back to the zoom it was last given.
    if (scene() && !scene()->views().isEmpty())
        return scene()->views().constFirst()->transform().m11();
    return m_zoom;
}

// --- Regions -------------------------------------------------------------------------------

QRectF TileView::buttonRect(Region button) const
{
    int i = -1;
    switch (button) {
    case Region::close: i = 0; break;
    case Region::duplicate: i = 1; break;
    case Region::restart: i = m_terminal ? 2 : -1; break;
    case Region::link:
        if (!linkTip(m_kind).isEmpty())
            i = m_terminal ? 3 : 2;
        break;
    default: break;
    }
    if (i < 0)
        return {};
    // Slots count from the right, 20 wide with a gap of 4. On a tile 400 wide, close spans 370 to
    // 390, duplicate 346 to 366 and restart 322 to 342. A card has no restart, so its link button
    // moves into that slot. A button the tile lacks gets an empty rectangle, which contains no
    // point and is skipped in paint().
    return QRectF(m_size.width() - 30 - 24 * i, 8, 20, 20);
}

int TileView::edgesAt(QPointF p) const { return TileChrome::edgesAt(p, m_size, screenScale()); }

// The order of the tests decides overlaps. The resize band wins over the grip and the buttons, so
// the outermost strip of the grip resizes by edges. Parts of the bar that are no button, the icon
// and pill included, count as title and can be dragged. A link button that cannot link is still
// reported, so its tool tip can say why.
TileView::Region TileView::regionAt(QPointF p) const
{
    if (!QRectF(QPointF(), m_size).contains(p))
        return Region::none;
    if (edgesAt(p) != TileChrome::none)
        return Region::edge;
    if (QRectF(m_size.width() - gripSize, m_size.height() - gripSize, gripSize, gripSize).contains(p))
        return Region::grip;
    if (p.y() < titleHeight) {
        for (Region b : {Region::close, Region::duplicate, Region::restart, Region::link})
            if (buttonRect(b).contains(p))
                return b;
        return Region::title;
    }
    return Region::content;
}

QString TileView::toolTipAt(QPointF p) const
{
    switch (regionAt(p)) {
    case Region::close: return QStringLiteral("Close");
    case Region::duplicate: return QStringLiteral("Duplicate");
    case Region::restart: return QStringLiteral("Restart");
    case Region::link: return m_canLink ? linkTip(m_kind) : kNoAgentsTip;
    case Region::grip: return QStringLiteral("Drag to resize");
    case Region::title: return QStringLiteral("Double-click \u2014 fit to screen \u00b7 Right-click \u2014 menu, rename");
    default: return {};
    }
}

Qt::CursorShape TileView::cursorAt(QPointF p) const
{
    switch (regionAt(p)) {
    case Region::title: return Qt::OpenHandCursor;
    case Region::grip: return Qt::SizeFDiagCursor;
    case Region::edge: return edgeCursor(edgesAt(p));
    default: return Qt::ArrowCursor;
    }
}

QRectF TileView::contentRect() const
{
    return mapRectToScene(QRectF(0, titleHeight, m_size.width(), std::max(0.0, m_size.height() - titleHeight)));
}

QWidget* TileView::contentWidget()
{
    // Asking for the widget builds a card that was put off. For a console this does nothing, and
    // the result is null.
    makeContent();
    return m_proxy ? m_proxy->widget() : nullptr;
}

TerminalItem* TileView::terminalItem() const { return m_console ? m_console->terminal() : nullptr; }

// --- Painting ------------------------------------------------------------------------------

QRectF TileView::boundingRect() const { return QRectF(QPointF(), m_size); }

// Serves more than hit testing: the connect cover is clipped to this outline, and the card's proxy
// keeps its widget inside it.
QPainterPath TileView::shape() const
{
    QPainterPath path;
    path.addRoundedRect(boundingRect(), kRadius, kRadius);
    return path;
}

void TileView::paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF r = boundingRect();
    const double w = r.width();
    const double lod = option ? option->levelOfDetailFromTransform(p->worldTransform()) : 1;
    // The icons are drawn from pixmaps of twice their size, and the picture is scaled: both
    // filtered. The canvas's own painter copies pixmaps unfiltered, and it keeps whatever an item
    // leaves set (it saves no state around items): the hint is put back at the end.
    const bool smooth = p->testRenderHint(QPainter::SmoothPixmapTransform);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(Theme::surface1());
    p->drawRoundedRect(r, kRadius, kRadius);

    const QRectF body(0, titleHeight, w, std::max(0.0, r.height() - titleHeight));
    if (!m_picture.isNull())
        p->drawImage(body, m_picture);
    // Half a unit up, so that at a scale of 1 the line of width 1 fills exactly the last pixel row
    // of the title bar and none of the body.
    p->setPen(QPen(Theme::border(), 1));
    p->drawLine(QPointF(0, titleHeight - 0.5), QPointF(w, titleHeight - 0.5));

    // Kind icon.
    const QRectF icon(12, 10, 15, 15);
    // Twice the size on screen, and never less than for a scale of 1: a scale of 1 gives 30
    // pixels, 2 gives 60, and 0.5 still gives 30, so zooming out adds no smaller pixmaps to the
    // cache.
    const int px = std::max(1, int(std::ceil(15 * std::max(1.0, lod) * 2)));
    if (m_kind == u"claude")
        p->drawPixmap(icon, ClaudeLogo::pixmap(px), QRectF(0, 0, px, px));
    else if (m_kind == u"orchestrator")
        p->drawImage(icon, Orb::image(15));
    else
        p->drawPixmap(icon, symbolPixmap(symbol(m_kind), Theme::textSecondary(), px), QRectF(0, 0, px, px));

    // Identity dot.
    p->setPen(Qt::NoPen);
    p->setBrush(identityColor(m_id));
    p->drawEllipse(QRectF(34, 13, 7, 7));

    // Title line: the title, then the account and the branch, cut at the tail.
    const double titleW = titleWidth(m_kind, m_terminal, w);
    if (titleW > 0) {
        // The runs are kept between paints and laid out again only when the width or, through
        // setTitle(), the text has changed.
        if (titleW != m_titleLaidOut)
            layoutTitle(titleW);
        for (const TitleRun& run : m_titleRuns) {
            p->setFont(run.font);
            p->setPen(run.color);
            p->drawStaticText(run.at, run.text);
        }
    }

    // Buttons.
    for (Region b : {Region::close, Region::duplicate, Region::restart, Region::link}) {
        const QRectF rect = buttonRect(b);
        if (rect.isEmpty())
            continue;
        const double side = b == Region::duplicate ? 10 : 11;
        QColor tint = b == Region::link && m_linking ? Theme::accent() : Theme::textTertiary();
        if (b == Region::link && !m_canLink)
            tint = withAlpha(tint, 0.4);
        const int ipx = std::max(1, int(std::ceil(side * std::max(1.0, lod) * 2)));
        const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        p->drawPixmap(target, symbolPixmap(symbolOf(b), tint, ipx), QRectF(0, 0, ipx, ipx));
    }

    // Status pill.
    if (pillVisible()) {
        // Reading the status without a check relies on pillVisible() being true only when there is
        // one.
        const QColor c = statusColor(*m_status);
        const QString text = pillText(*m_status);
        const QFontMetricsF fm(pillFont());
        const double tw = std::ceil(fm.horizontalAdvance(text)) + 18;
        // The right end stays 86 from the tile's edge, and longer text grows to the left. A text
        // 41.3 wide gives 42 + 18 = 60, so on a tile 400 wide the pill runs from 254 to 314.
        const QRectF pill(w - 86 - tw, 9, tw, 18);
        p->setPen(QPen(withAlpha(c, 0.55), 1));
        p->setBrush(withAlpha(c, 0.08));
        p->drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        p->setFont(pillFont());
        p->setPen(c);
        p->drawText(pill, Qt::AlignCenter, text);
    }
    p->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// --- Pointer -------------------------------------------------------------------------------

void TileView::updateCursor(QPointF p)
{
    const Qt::CursorShape shape = cursorAt(p);
    if (!hasCursor() || cursor().shape() != shape)
        setCursor(shape);
}

void TileView::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (!isInteracting())
        updateCursor(event->pos());
    setToolTip(toolTipAt(event->pos()));
}

void TileView::beginGesture(Gesture gesture, QPointF scenePos, int edges)
{
    // Both kinds of reference are stored: m_last for gestures that add up steps, m_from and
    // m_start for those measured from the press.
    m_gesture = gesture;
    m_last = scenePos;
    m_from = scenePos;
    m_start = frame();
    m_edges = edges;
    if (gesture == Gesture::move)
        setCursor(Qt::ClosedHandCursor);
    Q_EMIT focused(m_id);
}

// Positions are in the scene, since the tile moves under the pointer and its own coordinates would
// shift with it. Move and grip add the latest step to the current frame. Edges start again from
// the frame at the press with the whole travel: steps of 10 and then 20 are passed on as 10 and
// then 30.
void TileView::stepGesture(QPointF scenePos)
{
    QRectF next;
    switch (m_gesture) {
    case Gesture::none: return;
    case Gesture::move: next = frame().translated(scenePos - m_last); break;
    case Gesture::grip: next = gripResized(frame(), scenePos - m_last); break;
    case Gesture::edges: next = resized(m_edges, m_start, scenePos - m_from); break;
    }
    // Moves on even when the frame stays the same, so a step that had no effect is not added to
    // the next one.
    m_last = scenePos;
    if (next == frame())
        return;
    // The tile changes before the signal goes out, so a listener that asks for its frame gets the
    // new one.
    applyFrame(next);
    Q_EMIT frameChangeRequested(m_id, next);
}

void TileView::endGesture()
{
    // The edges item calls this on each release it gets, so without a gesture it must do nothing
    // and send no signal.
    if (m_gesture == Gesture::none)
        return;
    // Cleared before the signal, so a listener finds the gesture already over.
    m_gesture = Gesture::none;
    m_edges = 0;
    Q_EMIT gestureEnded(m_id);
}

void TileView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Region r = regionAt(event->pos());
    Q_EMIT pressed(m_id, event->modifiers());
    switch (r) {
    case Region::title:
        // Shift only toggles the selection. No gesture begins, so the release that follows finds
        // nothing to end.
        if (event->modifiers() & Qt::ShiftModifier) {
            Q_EMIT toggleSelectRequested(m_id);
            return;
        }
        beginGesture(Gesture::move, event->scenePos());
        return;
    case Region::close:
    case Region::duplicate:
    case Region::restart:
    case Region::link:
        // Only remembered here; the action waits for the release.
        m_pressedButton = r;
        Q_EMIT focused(m_id);
        return;
    case Region::grip: beginGesture(Gesture::grip, event->scenePos()); return;
    case Region::edge: beginGesture(Gesture::edges, event->scenePos(), edgesAt(event->pos())); return;
    default: Q_EMIT focused(m_id); return;
    }
}

void TileView::mouseMoveEvent(QGraphicsSceneMouseEvent* event) { stepGesture(event->scenePos()); }

void TileView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // The event's own item position dates from before the tile moved.
    const QPointF p = mapFromScene(event->scenePos());
    if (m_gesture != Gesture::none) {
        endGesture();
        updateCursor(p);
        return;
    }
    // Read and cleared in one step, so a release without a new press does nothing. Pressing close,
    // sliding onto duplicate and letting go triggers neither, because the region under the release
    // must be the one pressed.
    const Region pressedButton = std::exchange(m_pressedButton, Region::none);
    if (pressedButton == Region::none || regionAt(p) != pressedButton)
        return;
    switch (pressedButton) {
    case Region::close: Q_EMIT closeRequested(m_id); break;
    case Region::duplicate: Q_EMIT duplicateRequested(m_id); break;
    case Region::restart: Q_EMIT restartRequested(m_id); break;
    case Region::link:
        // The canvas toggles connect mode for this tile (moving it here from another tile).
        if (m_canLink)
            Q_EMIT linkRequested(m_id);
        break;
    default: break;
    }
}

void TileView::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && regionAt(event->pos()) == Region::title) {
        // Starts no gesture and remembers no button, so the release that ends the double-click has
        // no effect.
        Q_EMIT frameRequested(m_id);
        return;
    }
    // Anywhere else a double-click is one more press.
    mousePressEvent(event);
}

void TileView::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    const Region r = regionAt(event->pos());
    if (r == Region::title) {
        Q_EMIT contextMenuRequested(m_id, event->screenPos());
        return;
    }
    // Passes the event on, so that only the title bar opens the tile's menu.
    event->ignore();
}

// The edges item is left out because it sends `pressed` itself and would report twice; the cover
// has its own click signal. Qt sends a double-click in place of the second press, so both types
// count. Returning false lets the body still receive the event.
bool TileView::sceneEventFilter(QGraphicsItem* watched, QEvent* event)
{
    // A press on the body (terminal, card) also selects and raises the tile.
    if (watched != m_edgesItem && watched != m_cover
        && (event->type() == QEvent::GraphicsSceneMousePress || event->type() == QEvent::GraphicsSceneMouseDoubleClick)) {
        auto* e = static_cast<QGraphicsSceneMouseEvent*>(event);
        Q_EMIT pressed(m_id, e->modifiers());
        Q_EMIT focused(m_id);
    }
    return false;
}

// --- Statics -------------------------------------------------------------------------------

QColor TileView::identityColor(const QUuid& id)
{
    const Rgb c = identityColors()[size_t(identityIndex(id))];
    return QColor(c.red, c.green, c.blue);
}

void TileView::requestRestart(const ConsoleStatus& consoles, const QUuid& tile, Prompts* prompts, QObject* context,
                              std::function<void()> restart)
{
    const auto& statuses = consoles.status();
    const auto it = statuses.constFind(tile);
    // A tile the console list does not know has no status, which is passed to restartAsks() as
    // such and not as some default state.
    const std::optional<AgentStatus> status = it != statuses.cend() ? std::optional(*it) : std::nullopt;
    if (!restartAsks(status)) {
        restart();
        return;
    }
    // When a question is needed and there is no way to ask it, nothing is restarted. `restart`
    // runs at once only on the branch above; here it is handed to the prompt.
    if (!prompts)
        return;
    const QString title = consoles.title(tile);
    const QString message = TileChrome::restartQuestion(title.isEmpty() ? std::nullopt : std::optional(title));
    prompts->confirm(message, QStringLiteral("The agent is working \u2014 the current turn will be interrupted."),
                     QStringLiteral("Restart"), context, std::move(restart));
}

} // namespace vesk

#include "moc_tile_view.cpp"

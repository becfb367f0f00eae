#include "canvas/ui/canvas_sync.h"

#include "board/board.h"
#include "canvas/canvas_geometry.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_view.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"

#include <QGuiApplication>


namespace vesk {


CanvasSync::CanvasSync(CanvasView& view, QObject* parent)
    : QObject(parent)
    , m_view(view)
{
}

CanvasSync::~CanvasSync()
{
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
}

void CanvasSync::setDocument(BoardDocument* document)
{
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_document = document;
    if (document) {
        m_connections << connect(document, &BoardDocument::tilesInserted, this,
                                 [this](const QList<QUuid>& ids) { insert(ids, true); });
        m_connections << connect(document, &BoardDocument::tilesRemoved, this, &CanvasSync::remove);
        m_connections << connect(document, &BoardDocument::tileChanged, this, &CanvasSync::update);
        m_connections << connect(document, &BoardDocument::replaced, this, [this] { rebuild(false); });
        m_connections << connect(document, &QObject::destroyed, this, [this] { setDocument(nullptr); });
    }
    rebuild(false);
}

void CanvasSync::rebuild(bool reveal)
{
    remove(m_views.keys());
    if (!m_document)
        return;
    QList<QUuid> ids;
    for (const Tile& t : m_document->board().tiles)
        ids.push_back(t.id);
    insert(ids, reveal);
}

void CanvasSync::insert(const QList<QUuid>& ids, bool reveal)
{
    if (!m_document)
        return;
    // Board order: a freshly loaded board stacks its tiles as the board lists them.
    QRectF added;
    bool any = false;
    for (const Tile& t : m_document->board().tiles) {
        if (!ids.contains(t.id) || m_views.contains(t.id))
            continue;
        makeView(t);
        added = any ? added.united(t.frame) : t.frame;
        any = true;
    }
    markSelection();
    markConnect();
    if (reveal && any) {
        if (const auto origin = CanvasGeometry::revealOrigin(m_view.visibleRect(), added))
            m_view.animateScrollTo(*origin, 300);
    }
}

void CanvasSync::makeView(const Tile& tile)
{
    auto* view = new TileView(tile);
    m_views.insert(tile.id, view);
    m_view.addTile(tile.id, view);
    view->setZoom(m_view.hostZoom());

    connect(view, &TileView::frameChangeRequested, this, [this](QUuid id, QRectF frame) {
        // The view follows the pointer itself; the board gets the frame when the gesture ends.
        m_moving.insert(id, frame);
        Q_EMIT liveMove(id, frame);
    });
    connect(view, &TileView::gestureEnded, this, [this](QUuid id) {
        const auto it = m_moving.constFind(id);
        if (it == m_moving.cend())
            return;
        const QRectF frame = it.value();
        m_moving.erase(it);
        Q_EMIT frameChangeRequested(id, frame);
    });
    connect(view, &TileView::toggleSelectRequested, this, &CanvasSync::toggleSelectRequested);
    connect(view, &TileView::closeRequested, this, &CanvasSync::closeRequested);
    connect(view, &TileView::duplicateRequested, this, &CanvasSync::duplicateRequested);
    connect(view, &TileView::sessionChangeRequested, this, &CanvasSync::sessionChangeRequested);
    connect(view, &TileView::contextMenuRequested, this, &CanvasSync::contextMenuRequested);
    connect(view, &TileView::commandRequested, this, &CanvasSync::commandRequested);
    connect(view, &TileView::focused, this, [this](QUuid id) { m_view.bringToFront(id); });
    connect(view, &TileView::linkRequested, this, [](QUuid id) {
        // The link button toggles connect mode for its tile.
        auto& o = Orchestration::shared();
        o.setConnecting(o.connecting() == id ? std::nullopt : std::optional<QUuid>(id));
    });
    connect(view, &TileView::connectClicked, this, [this](QUuid id) {
        if (!m_connecting)
            return;
        const QUuid owner = *m_connecting;
        Q_EMIT commandRequested(Canvas::Command::toggleLink(owner, id));
        // With Shift held the user goes on linking further tiles.
        if (!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
            Orchestration::shared().setConnecting(std::nullopt);
    });
}

void CanvasSync::remove(const QList<QUuid>& ids)
{
    for (const QUuid& id : ids) {
        QGraphicsObject* view = m_views.take(id);
        if (!view)
            continue;
        m_view.removeTile(id);
        m_selection.remove(id);
        m_moving.remove(id);
        delete view;
    }
}

void CanvasSync::update(const QUuid& id, BoardDocument::Parts parts)
{
    TileView* view = m_views.value(id);
    const Tile* tile = m_document ? m_document->tile(id) : nullptr;
    if (!view || !tile)
        return;
    view->setTile(*tile);
    if (parts & BoardDocument::Part::title) {
        // The orders registry goes on addressing a console by its current title; a console
        // that never registered gets no entry here.
        const auto& titles = Orders::shared().titles();
        if (const auto it = titles.constFind(id); it != titles.cend() && *it != tile->title)
            Orders::shared().editTitles([&](Orders::Titles& t) { t[id] = tile->title; });
    }
    if (parts & (BoardDocument::Part::links | BoardDocument::Part::other))
        markConnect();
}

void CanvasSync::setZoom(double zoom)
{
    for (TileView* view : std::as_const(m_views)) {
        view->setZoom(zoom);
        view->refreshZoom();
    }
}

void CanvasSync::setSelection(const QSet<QUuid>& ids)
{
    m_selection = ids;
    m_view.setSelectedIds(ids);
    markSelection();
}

void CanvasSync::markSelection()
{
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it)
        it.value()->setSelectedLook(m_selection.contains(it.key()));
}

void CanvasSync::setConnecting(std::optional<QUuid> tile)
{
    m_connecting = tile;
    markConnect();
}

void CanvasSync::markConnect()
{
    if (!m_document)
        return;
    const Board& board = m_document->board();
    std::vector<QUuid> linked;
    bool canLink = false;
    for (const Tile& t : board.tiles) {
        canLink = canLink || Teams::isAgentKind(t.kind);
        if (m_connecting && t.id == *m_connecting && t.links)
            linked = *t.links;
    }
    // A board without agents cannot be in connect mode.
    if (m_connecting && !canLink) {
        QMetaObject::invokeMethod(
            this, [] { Orchestration::shared().setConnecting(std::nullopt); }, Qt::QueuedConnection);
    }
    for (const Tile& t : board.tiles) {
        TileView* view = m_views.value(t.id);
        if (!view)
            continue;
        view->setCanLink(canLink);
        const bool target = m_connecting && t.id != *m_connecting && Teams::isAgentKind(t.kind);
        if (target)
            view->setConnect(std::find(linked.begin(), linked.end(), t.id) != linked.end());
        else
            view->setConnect(std::nullopt);
        view->setLinking(m_connecting && t.id == *m_connecting);
    }
}

} // namespace vesk

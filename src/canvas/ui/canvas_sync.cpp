#include "canvas/ui/canvas_sync.h"

#include "app/ui/theme.h"
#include "board/board.h"
#include "canvas/canvas_geometry.h"
#include "canvas/ui/canvas_view.h"

#include <QGraphicsObject>
#include <QPainter>

namespace vesk {

namespace {

// The plain tile: a bordered rectangle with its title, standing in where no richer view exists.
class PlainTile : public QGraphicsObject {
public:
    explicit PlainTile(const Tile& tile)
    {
        setTile(tile);
    }
    void setTile(const Tile& tile)
    {
        if (tile.frame.size() != m_size) {
            prepareGeometryChange();
            m_size = tile.frame.size();
        }
        setPos(tile.frame.topLeft());
        if (m_title != tile.title) {
            m_title = tile.title;
            update();
        }
    }
    void setSelectedLook(bool on)
    {
        if (on == m_selected)
            return;
        m_selected = on;
        update();
    }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        p->setBrush(Theme::surface1());
        p->setPen(QPen(m_selected ? Theme::accent() : Theme::border(), m_selected ? 2 : 1));
        p->drawRoundedRect(boundingRect().adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p->setPen(Theme::text());
        p->drawText(QRectF(12, 0, m_size.width() - 24, 34), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    }

private:
    QSizeF m_size;
    QString m_title;
    bool m_selected = false;
};

PlainTile* plain(QGraphicsObject* item) { return static_cast<PlainTile*>(item); }

} // namespace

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
    if (reveal && any) {
        if (const auto origin = CanvasGeometry::revealOrigin(m_view.visibleRect(), added))
            m_view.animateScrollTo(*origin, 300);
    }
}

void CanvasSync::makeView(const Tile& tile)
{
    auto* view = new PlainTile(tile);
    m_views.insert(tile.id, view);
    m_view.addTile(tile.id, view);
}

void CanvasSync::remove(const QList<QUuid>& ids)
{
    for (const QUuid& id : ids) {
        QGraphicsObject* view = m_views.take(id);
        if (!view)
            continue;
        m_view.removeTile(id);
        m_selection.remove(id);
        delete view;
    }
}

void CanvasSync::update(const QUuid& id, BoardDocument::Parts)
{
    QGraphicsObject* view = m_views.value(id);
    const Tile* tile = m_document ? m_document->tile(id) : nullptr;
    if (!view || !tile)
        return;
    plain(view)->setTile(*tile);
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
        plain(it.value())->setSelectedLook(m_selection.contains(it.key()));
}

void CanvasSync::setConnecting(std::optional<QUuid> tile)
{
    m_connecting = tile;
}

} // namespace vesk

#include "canvas/ui/board_canvas.h"

#include "board/agent.h"
#include "board/board_ops.h"
#include "canvas/canvas_geometry.h"
#include "canvas/local_server.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "common/event_bus.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>

namespace vesk {

namespace G = CanvasGeometry;

namespace {

// The bridge that installed the command channel last; only it takes the channel down again.
BoardCanvas* g_commandOwner = nullptr;

constexpr QSizeF kWebSize(720, 520);

bool isConsoleKind(const QString& kind)
{
    if (kind == QLatin1String("shell") || kind == QLatin1String("custom"))
        return true;
    const auto& catalog = Agent::catalog();
    return std::any_of(catalog.begin(), catalog.end(), [&](const Agent& a) { return a.id == kind; });
}

std::optional<Agent> consoleAgent(const QString& kind)
{
    if (kind == QLatin1String("shell"))
        return Agent::shell();
    if (kind == QLatin1String("custom"))
        return Agent{QStringLiteral("custom"), QStringLiteral("Custom"), QString()};
    for (const Agent& a : Agent::catalog())
        if (a.id == kind)
            return a;
    return std::nullopt;
}

// `wanted` when no taken rectangle of the board, grown by 20, meets it; else a free spot.
QPointF placeNear(const Board& board, const BoardOps::Placement& placement, QPointF wanted, QSizeF size)
{
    const QRectF r(wanted, size);
    const auto taken = BoardOps::occupied(board);
    const bool free = std::none_of(taken.begin(), taken.end(), [&](const QRectF& t) {
        return t.adjusted(-20, -20, 20, 20).intersects(r);
    });
    if (free && G::boardRect().contains(r))
        return wanted;
    return BoardOps::freeOrigin(board, placement.view, size, placement.drawings);
}

} // namespace

BoardCanvas::BoardCanvas(CanvasView* view, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_sync(new CanvasSync(*view, this))
{
    // The view's intents.
    view->placeHook = [this](QPointF p) {
        return m_document && placeHook ? placeHook(*m_document, p) : false;
    };
    connect(view, &CanvasView::viewportChanged, this, &BoardCanvas::writeViewport);
    connect(view, &CanvasView::viewSizeChanged, this, [this](QSizeF size) {
        if (m_document)
            m_document->setViewSize(size);
    });
    connect(view, &CanvasView::selectRequested, this, [this](const QSet<QUuid>& ids) { setSelection(ids); });
    connect(view, &CanvasView::deleteRequested, this, &BoardCanvas::deleteRequested);
    connect(view, &CanvasView::escapePressed, this, [this] {
        if (escapeHook)
            escapeHook();
    });
    connect(view, &CanvasView::dropRequested, this, &BoardCanvas::drop);
    connect(view, &CanvasView::pasteRequested, this, [this](std::optional<QPointF> at) {
        paste(QGuiApplication::clipboard()->mimeData(), at);
    });

    // The tile items' intents.
    connect(m_sync, &CanvasSync::frameChangeRequested, this, &BoardCanvas::setTileFrame);
    connect(m_sync, &CanvasSync::sessionChangeRequested, this, &BoardCanvas::setTileSession);
    connect(m_sync, &CanvasSync::duplicateRequested, this, &BoardCanvas::duplicateTile);
    connect(m_sync, &CanvasSync::closeRequested, this, &BoardCanvas::closeTile);
    connect(m_sync, &CanvasSync::toggleSelectRequested, this, [this](const QUuid& id) {
        QSet<QUuid> next = m_selection;
        if (!next.remove(id))
            next.insert(id);
        setSelection(next);
    });

    EventBus::shared().observe<Events::LocalServer>(this, [this](const Events::LocalServer::Payload& p) { localServer(p); });
    installCommandChannel();
}

BoardCanvas::~BoardCanvas()
{
    if (g_commandOwner == this) {
        Orchestration::shared().command = nullptr;
        g_commandOwner = nullptr;
    }
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
}

void BoardCanvas::installCommandChannel()
{
    g_commandOwner = this;
    QPointer<BoardCanvas> self(this);
    Orchestration::shared().command = [self](const Canvas::Command& c) {
        return self ? self->carryOut(c) : false;
    };
}

bool BoardCanvas::carryOut(const Canvas::Command& c)
{
    if (!m_document)
        return false;
    if (c.kind == Canvas::Command::Kind::close) {
        if (!m_document->tile(c.tile))
            return false;
        closeTile(c.tile);
        return !m_document->tile(c.tile);
    }
    return Orchestration::apply(*m_document, c);
}

void BoardCanvas::followOpenBoard()
{
    if (m_following)
        return;
    m_following = true;
    connect(&Orchestration::shared(), &Orchestration::documentChanged, this,
            [this](BoardDocument* d) { setDocument(d); });
    setDocument(Orchestration::shared().document());
}

void BoardCanvas::setDocument(BoardDocument* document)
{
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_document = document;
    m_selection.clear();
    m_sync->setDocument(document);
    m_sync->setSelection({});
    Q_EMIT selectionChanged(m_selection);
    if (!document)
        return;
    attach();
    if (m_view)
        document->setViewSize(QSizeF(m_view->viewport()->size()));
    restoreViewport();
}

void BoardCanvas::attach()
{
    BoardDocument* d = m_document;
    m_connections << connect(d, &BoardDocument::replaced, this, [this] {
        // Another board in the same document: a fresh canvas at its saved viewport.
        setSelection({});
        restoreViewport();
    });
    m_connections << connect(d, &BoardDocument::tilesRemoved, this, [this](const QList<QUuid>& ids) {
        QSet<QUuid> next = m_selection;
        for (const QUuid& id : ids)
            next.remove(id);
        if (next != m_selection)
            setSelection(next);
    });
    m_connections << connect(d, &QObject::destroyed, this, [this] { setDocument(nullptr); });
}

void BoardCanvas::setSelection(QSet<QUuid> ids)
{
    // Only tiles on the board can be selected.
    if (m_document)
        erase_if(ids, [this](const QUuid& id) { return !m_document->tile(id); });
    else
        ids.clear();
    const bool same = ids == m_selection;
    m_selection = ids;
    m_sync->setSelection(m_selection);
    if (!same)
        Q_EMIT selectionChanged(m_selection);
}

// --- Viewport -----------------------------------------------------------------------------

void BoardCanvas::restoreViewport()
{
    if (!m_view || !m_document)
        return;
    const Board::Viewport v = m_document->board().viewport;
    m_view->restoreViewport(v.origin, v.zoom);
}

void BoardCanvas::writeViewport(QPointF origin, double zoom)
{
    if (!m_document)
        return;
    const Board::Viewport next{origin, zoom};
    if (m_document->board().viewport == next)
        return;
    m_document->edit([&](BoardDocument::Edit& e) { e.viewport() = next; });
}

// --- Tiles --------------------------------------------------------------------------------

void BoardCanvas::setTileFrame(const QUuid& tile, const QRectF& frame)
{
    if (!m_document)
        return;
    const QRectF clamped = G::clampFrame(frame);
    if (clamped.isEmpty())
        return;
    m_document->editTile(tile, BoardDocument::Part::frame, [&](Tile& t) { t.frame = clamped; });
}

void BoardCanvas::setTileSession(const QUuid& tile, const QUuid& session)
{
    if (m_document)
        m_document->editTile(tile, BoardDocument::Part::session, [&](Tile& t) { t.sessionID = session; });
}

void BoardCanvas::duplicateTile(const QUuid& id)
{
    if (!m_document)
        return;
    const Tile* found = m_document->tile(id);
    if (!found)
        return;
    const Tile tile = *found;
    m_document->edit([&](BoardDocument::Edit& e) {
        if (isConsoleKind(tile.kind)) {
            // A new console of the same program: a new title and, for claude, a new session.
            const auto agent = consoleAgent(tile.kind);
            e.add(*agent, tile.command, QPointF(tile.frame.right() + 40, tile.frame.top()), std::nullopt, tile.profile);
            return;
        }
        Tile copy = tile;
        copy.id = QUuid::createUuid();
        const QPointF at = BoardOps::freeOrigin(e.board(), e.placement().view, tile.frame.size(), e.placement().drawings);
        copy.frame = G::clampFrame(QRectF(at, tile.frame.size()));
        e.insert(std::move(copy));
    });
}

void BoardCanvas::closeTile(const QUuid& tile)
{
    if (!m_document)
        return;
    Orchestration::apply(*m_document, Canvas::Command::close(tile));
}

void BoardCanvas::deleteRequested(std::optional<QUuid> group)
{
    if (!m_document || group)
        return;
    std::vector<QUuid> ids;
    for (const Tile& t : m_document->board().tiles)
        if (m_selection.contains(t.id))
            ids.push_back(t.id);
    if (ids.size() == 1) {
        closeTile(ids.front());
        return;
    }
    for (const QUuid& id : ids)
        closeTile(id);
}

// --- Drops, paste, local servers ------------------------------------------------------------

void BoardCanvas::drop(const QList<QUrl>& urls, QPointF point)
{
    if (!m_document || !m_document->board().repo)
        return;
    int i = 0;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QPointF at(point.x() + 40 * i, point.y() + 40 * i);
        ++i;
        if (addFileHook)
            addFileHook(*m_document, url, at);
    }
}

void BoardCanvas::paste(const QMimeData* mime, std::optional<QPointF> point)
{
    if (!mime)
        return;
    const QPointF at = point ? *point : (m_view ? m_view->visibleRect().center() : QPointF());
    QList<QUrl> files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files.push_back(url);
    if (!files.isEmpty()) {
        drop(files, at);
        return;
    }
    if (mime->hasImage() && insertImageHook) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull())
            insertImageHook(image, at);
    }
}

void BoardCanvas::localServer(const Events::LocalServer::Payload& p)
{
    if (!m_document || p.tile.isNull())
        return;
    const auto url = LocalServer::address(p.url);
    if (!url)
        return;
    const Tile* console = m_document->tile(p.tile);
    if (!console)
        return;
    for (const Tile& t : m_document->board().tiles) {
        if (t.kind == QLatin1String("web") && t.links
            && std::find(t.links->begin(), t.links->end(), p.tile) != t.links->end())
            return;
    }
    const QRectF near = console->frame;
    m_document->edit([&](BoardDocument::Edit& e) {
        Tile web;
        web.kind = QStringLiteral("web");
        web.title = QStringLiteral("Web");
        web.url = url->toString();
        web.links = std::vector<QUuid>{p.tile};
        const QPointF at = placeNear(e.board(), e.placement(), QPointF(near.right() + 40, near.top()), kWebSize);
        web.frame = G::clampFrame(QRectF(at, kWebSize));
        e.insert(std::move(web));
    });
}

} // namespace vesk

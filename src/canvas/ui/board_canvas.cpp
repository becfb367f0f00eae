/*
 * Keeps one open board and its view in step: signals of the view, the tile items and the menus
 * arrive here and become edits of the document, changes of the selection or calls into
 * CanvasCommands. The canvas may be empty, so the handlers that need a document check for one
 * first. setDocument is where the shown document changes: it cuts the old connections, empties the
 * selection, rebuilds the menus and then attaches the new document. Dropped files and pasted
 * images go through hooks, so without addFileHook and insertImageHook they are ignored.
 */
#include "canvas/ui/board_canvas.h"

#include "board/agent.h"
#include "board/board_document.h"
#include "board/board_ops.h"
#include "canvas/canvas_commands.h"
#include "canvas/canvas_geometry.h"
#include "canvas/local_server.h"
#include "board/selection.h"
#include "canvas/ui/canvas_menus.h"
#include "canvas/ui/radial_menu.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_view.h"
#include "common/prompts.h"
#include "orchestration/canvas_command.h"
#include "ui_kit/alert_prompts.h"
#include "ui_kit/floating.h"
#include "common/event_bus.h"
#include "orders/orders.h"
#include "web/web_tile_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace vesk {

namespace G = CanvasGeometry;

namespace {

// Pops a canvas menu up and returns at once; the menu deletes itself when it closes.
void popupMenu(QMenu* menu, QPoint at)
{
    // The menu builders return null when there is no document or the tile or group is no longer on
    // the board.
    if (!menu)
        return;
    // A menu that is never shown never closes, so WA_DeleteOnClose would not free an empty one; it
    // is deleted by hand.
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Floating::popup(menu, at);
}

} // namespace


// Passing a null selection makes the main constructor create one as its own child.
BoardCanvas::BoardCanvas(Orchestration& orchestration, ConsoleRegistry& consoles, Orders& orders, CanvasView* view,
                         QObject* parent)
    : BoardCanvas(orchestration, consoles, orders, view, nullptr, parent)
{
}

// The menus start without a document, so their builders return null until setDocument replaces
// them. CanvasMenus gets no parent here, unlike the synchronisation and the commands, which is why
// the destructor deletes it.
BoardCanvas::BoardCanvas(Orchestration& orchestration, ConsoleRegistry& consoles, Orders& orders, CanvasView* view,
                         Selection* selection, QObject* parent)
    : QObject(parent)
    , m_orchestration(orchestration)
    , m_consoles(consoles)
    , m_view(view)
    , m_cards{.orchestration = &orchestration, .canvas = this, .consoles = &consoles, .orders = &orders}
    , m_sync(new CanvasSync(*view, orchestration.connectMode(), m_cards, this))
    , m_selection(selection ? selection : new Selection(this))
    , m_commands(new CanvasCommands(consoles, orchestration.connectMode(), orders, this))
    , m_menus(new CanvasMenus(nullptr, m_selection, m_commands, orchestration.connectMode()))
{
    m_commands->prompts = &alertPrompts();
    // Whoever changes the selection, the tile items are updated first and listeners of
    // selectionChanged hear of it afterwards.
    connect(m_selection, &Selection::changed, this, [this] {
        m_sync->setSelection(m_selection->ids());
        Q_EMIT selectionChanged(m_selection->ids());
    });
    // The view's intents.
    view->placeHook = [this](QPointF p) {
        // The inner placeHook is the canvas's own member, read at each click, so the application
        // may install it after construction. False tells the view that the click was not used.
        return m_document && placeHook ? placeHook(*m_document, p) : false;
    };
    connect(view, &CanvasView::viewportChanged, this, &BoardCanvas::writeViewport);
    connect(view, &CanvasView::viewSizeChanged, this, [this](QSizeF size) {
        if (m_document)
            m_document->setViewSize(size);
    });
    connect(view, &CanvasView::selectRequested, this, [this](const QSet<QUuid>& ids) { setSelection(ids); });
    connect(view, &CanvasView::dropRequested, this, &BoardCanvas::drop);
    connect(view, &CanvasView::pasteRequested, this, [this](std::optional<QPointF> at) {
        paste(QGuiApplication::clipboard()->mimeData(), at);
    });

    // The tile items' intents.
    connect(m_sync, &CanvasSync::frameChangeRequested, this, &BoardCanvas::setTileFrame);
    connect(m_sync, &CanvasSync::sessionChangeRequested, this, &BoardCanvas::setTileSession);
    connect(m_sync, &CanvasSync::duplicateRequested, this, &BoardCanvas::duplicateTile);
    connect(m_sync, &CanvasSync::closeRequested, this, &BoardCanvas::closeTile);
    connect(m_sync, &CanvasSync::restartRequested, this, &BoardCanvas::restartTile);
    // The same rule as in setSelection: an id without a tile on the board never enters the
    // selection.
    connect(m_sync, &CanvasSync::toggleSelectRequested, this, [this](const QUuid& id) {
        if (m_document && m_document->tile(id))
            m_selection->toggle(id);
    });
    connect(m_sync, &CanvasSync::commandRequested, this, &BoardCanvas::carryOut);
    connect(m_sync, &CanvasSync::contextMenuRequested, this, &BoardCanvas::openTileMenu);
    // m_menus is read when the signal arrives, not captured, because setDocument deletes the
    // object and makes a new one.
    connect(m_sync, &CanvasSync::groupMenuRequested, this, [this](const QUuid& group, QPoint at) {
        popupMenu(m_menus->groupMenu(group, m_view), at);
    });
    connect(m_sync, &CanvasSync::groupFramesChangeRequested, this, [this](const QHash<QUuid, QRectF>& frames) {
        if (!m_document || frames.isEmpty())
            return;
        // The members of a moved or resized group land in one edit.
        m_document->edit([&](BoardDocument::Edit& e) {
            for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
                // A frame that is empty after clamping is skipped and that tile keeps its old
                // frame, while the rest of the group still moves.
                const QRectF f = G::clampFrame(it.value());
                if (f.isEmpty())
                    continue;
                // The lookup gives null for a tile that has left the board since the gesture
                // began; naming the frame part tells the edit what is about to change.
                if (Tile* t = e.tile(it.key(), BoardDocument::Part::frame))
                    t->frame = f;
            }
        });
    });
    connect(view, &CanvasView::backgroundMenuRequested, this, &BoardCanvas::openBackgroundMenu);
    connect(view, &CanvasView::ungroupRequested, this,
            [this](const QUuid& group) { carryOut(Canvas::Command::ungroup(group)); });
    connect(view, &CanvasView::zoomRefreshed, m_sync, &CanvasSync::setZoom);

    // What the menus' items ask of the canvas.
    CanvasMenus::Hooks& menus = m_menus->hooks;
    // The hooks are copied into menu items that can outlive the canvas and the view, so each holds
    // a guarded pointer and does nothing once its target is gone.
    menus.zoom = [view = m_view](const QString& how) {
        if (view)
            view->applyZoom(how);
    };
    menus.frameTile = [view = m_view](const QUuid& tile) {
        if (view)
            view->frameTiles({tile});
    };
    menus.paste = [self = QPointer<BoardCanvas>(this)](QPointF at) {
        if (self)
            self->paste(QGuiApplication::clipboard()->mimeData(), at);
    };
    menus.dropFiles = [self = QPointer<BoardCanvas>(this)](const QList<QUrl>& urls, QPointF at) {
        if (self)
            self->drop(urls, at);
    };
    menus.restart = [self = QPointer<BoardCanvas>(this)](const QUuid& tile) {
        if (self)
            self->restartTile(tile);
    };

    // Connect mode is the registry's: the tiles show it.
    connect(&m_orchestration.connectMode(), &ConnectMode::connectingChanged, this,
            [this] { m_sync->setConnecting(m_orchestration.connectMode().connecting()); });
    // The signal reports changes only, so a connect mode that is already on has to be taken over
    // here.
    m_sync->setConnecting(m_orchestration.connectMode().connecting());

    EventBus::shared().observe<Events::LocalServer>(this, [this](const Events::LocalServer::Payload& p) { localServer(p); });
    installCommandChannel();
}

CanvasView* BoardCanvas::view() const { return m_view; }

BoardCanvas::~BoardCanvas()
{
    delete m_menus;
    // Only the canvas that installed the channel last takes it down again.
    m_orchestration.commands().uninstall(this);
    // The document can outlive the canvas. Cutting its signals here keeps them from reaching the
    // lambdas after the members are gone, as QObject's own destructor would disconnect only later.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
}

void BoardCanvas::installCommandChannel()
{
    // A command that arrives after the canvas has been destroyed finds a null pointer and is
    // answered with false, as one without a document is.
    QPointer<BoardCanvas> self(this);
    m_orchestration.commands().install(this, [self](const Canvas::Command& c) {
        return self ? self->carryOut(c) : false;
    });
}

bool BoardCanvas::carryOut(const Canvas::Command& c)
{
    if (!m_document)
        return false;
    return m_commands->apply(*m_document, *m_selection, c);
}

void BoardCanvas::followOpenBoard()
{
    // A second connection would run setDocument twice for each change of the open board.
    if (m_following)
        return;
    m_following = true;
    connect(&m_orchestration.openBoard(), &OpenBoard::documentChanged, this,
            [this](BoardDocument* d) { setDocument(d); });
    // The signal covers later changes only; the board that is already open is taken now.
    setDocument(m_orchestration.openBoard().document());
}

BoardDocument* BoardCanvas::document() const
{
    return m_document;
}

void BoardCanvas::setDocument(BoardDocument* document)
{
    // The old document may live on. Left connected, its tilesRemoved or replaced would change the
    // selection and viewport of the board shown next.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_document = document;
    m_selection->clear();
    m_sync->setDocument(document);
    m_sync->setConnecting(m_orchestration.connectMode().connecting());
    {
        // A CanvasMenus is bound to the document it was built with, so a new one is made and the
        // installed hooks are carried over. A reference obtained from menus() is therefore no
        // longer valid after this call.
        CanvasMenus::Hooks hooks = m_menus->hooks;
        delete m_menus;
        m_menus = new CanvasMenus(document, m_selection, m_commands, m_orchestration.connectMode());
        m_menus->hooks = hooks;
    }
    if (!document)
        return;
    attach();
    // viewSizeChanged reports later changes only, so a newly shown document is told the current
    // size here.
    if (m_view)
        document->setViewSize(QSizeF(m_view->viewport()->size()));
    restoreViewport();
}

void BoardCanvas::attach()
{
    BoardDocument* d = m_document;
    // Each connection to the document is kept in m_connections, so that setDocument and the
    // destructor can cut exactly these.
    m_connections << connect(d, &BoardDocument::replaced, this, [this] {
        // Another board in the same document: a fresh canvas at its saved viewport and no
        // connect mode.
        m_selection->clear();
        m_orchestration.connectMode().setConnecting(std::nullopt);
        restoreViewport();
    });
    m_connections << connect(d, &BoardDocument::tilesRemoved, this, [this](const QList<QUuid>& ids) {
        m_selection->remove(QSet<QUuid>(ids.begin(), ids.end()));
    });
    // By the time destroyed is emitted the guarded m_document is already null; this call clears
    // what the selection, the synchronisation and the menus still show.
    m_connections << connect(d, &QObject::destroyed, this, [this] { setDocument(nullptr); });
}

const QSet<QUuid>& BoardCanvas::selection() const
{
    return m_selection->ids();
}

// The set is taken by value because ids without a tile are erased from it; without a document
// nothing remains.
void BoardCanvas::setSelection(QSet<QUuid> ids)
{
    // Only tiles on the board can be selected.
    if (m_document)
        erase_if(ids, [this](const QUuid& id) { return !m_document->tile(id); });
    else
        ids.clear();
    m_selection->set(ids);
    // The view keeps the set it asked for when the selection did not change.
    m_sync->setSelection(m_selection->ids());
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
    // An unchanged viewport makes no edit, so if the view reports back the values restoreViewport
    // has just given it, the document is left alone.
    if (m_document->board().viewport == next)
        return;
    m_document->edit([&](BoardDocument::Edit& e) { e.viewport() = next; });
}

// --- Tiles --------------------------------------------------------------------------------

void BoardCanvas::setTileFrame(const QUuid& tile, const QRectF& frame)
{
    if (!m_document)
        return;
    // Clamping comes before the edit, so a frame that ends up empty causes no edit at all.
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
    if (m_document)
        m_commands->duplicate(*m_document, id);
}

void BoardCanvas::closeTile(const QUuid& tile)
{
    if (m_document)
        m_commands->closeTile(*m_document, *m_selection, tile);
}

// Null falls back to the alert prompts, so the commands always have someone to ask. m_prompts
// itself stays null in that case, which is what restartTile goes by.
void BoardCanvas::setCommandPrompts(Prompts* prompts) { m_commands->prompts = prompts ? prompts : &alertPrompts(); }

void BoardCanvas::restartTile(const QUuid& tile)
{
    // Without prompts a working agent is not restarted.
    TileView::requestRestart(m_cards.orders->consoles(), tile, m_prompts, this, [this, tile] {
        // The restart function is looked up when the callback runs, which may be after a question,
        // and without one nothing happens.
        if (m_commands->restart)
            m_commands->restart(tile);
    });
}

void BoardCanvas::deleteRequested(std::optional<QUuid> group)
{
    if (!m_document)
        return;
    // A named group wins: the selection is closed only when no group is given.
    if (group)
        m_commands->closeGroup(*m_document, *m_selection, *group);
    else
        m_commands->closeSelection(*m_document, *m_selection);
}

void BoardCanvas::openTileMenu(const QUuid& tile, QPoint screenPos)
{
    popupMenu(m_menus->tileMenu(tile, m_view), screenPos);
}

void BoardCanvas::openBackgroundMenu(QPointF boardPoint, QPoint screenPos)
{
    // The radial menu, drawn by the window; a board without a repository folder takes none.
    if (!m_radial || !m_view || !m_document || !m_document->board().repo)
        return;
    // Two coordinate systems meet here: the window position says where the menu is drawn, the
    // board point where the chosen item will be added.
    m_radial->show(m_view->window()->mapFromGlobal(screenPos), boardPoint);
}

// --- Drops, paste, local servers ------------------------------------------------------------

void BoardCanvas::drop(const QList<QUrl>& urls, QPointF point)
{
    if (!m_document || !m_document->board().repo)
        return;
    // Only local files are kept; web addresses in the same drop are left out.
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files.push_back(url);
    // This step runs at once or after the answer of resolveFilesHook, so it takes the document
    // from the member at that moment instead of capturing it.
    const auto add = [this, point](const QList<QUrl>& chosen) {
        // After a question the board may be another one by now.
        if (!m_document || !m_document->board().repo)
            return;
        // The index counts the chosen files, so refused ones leave no gap. Three files dropped at
        // (100, 200) land at (100, 200), (140, 240) and (180, 280); close to the right or bottom
        // edge the clamp holds that coordinate at kBoardSize.
        int i = 0;
        for (const QUrl& url : chosen) {
            // On the board, whatever the point the drop named.
            const QPointF at(std::clamp(point.x() + 40 * i, 0.0, G::kBoardSize),
                             std::clamp(point.y() + 40 * i, 0.0, G::kBoardSize));
            ++i;
            if (addFileHook)
                addFileHook(*m_document, url, at);
        }
    };
    // With no local file there is nothing to ask about, so the hook is skipped and the loop in add
    // runs zero times.
    if (resolveFilesHook && !files.isEmpty()) {
        resolveFilesHook(files, BoardOps::repoPath(*m_document->board().repo), this, add);
        return;
    }
    add(files);
}

void BoardCanvas::paste(const QMimeData* mime, std::optional<QPointF> point)
{
    if (!mime)
        return;
    // Without a point the middle of the visible part is used, and the board's origin if the view
    // is gone.
    const QPointF at = point ? *point : (m_view ? m_view->visibleRect().center() : QPointF());
    QList<QUrl> files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files.push_back(url);
    // Files win over an image: a clipboard that holds both is treated as a drop, even if the drop
    // then adds nothing.
    if (!files.isEmpty()) {
        drop(files, at);
        return;
    }
    if (mime->hasImage() && insertImageHook) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        // Image data that cannot be converted comes out of the cast as a null image and is not
        // inserted.
        if (!image.isNull())
            insertImageHook(image, at);
    }
}

void BoardCanvas::localServer(const Events::LocalServer::Payload& p)
{
    if (!m_document || p.tile.isNull())
        return;
    // An address that LocalServer does not accept gives no value, and the event is ignored.
    const auto url = LocalServer::address(p.url);
    if (!url)
        return;
    const Tile* console = m_document->tile(p.tile);
    if (!console)
        return;
    // A web tile whose links name this console means it already has one. The console's next
    // address then changes nothing, neither adding a tile nor altering the existing one.
    for (const Tile& t : m_document->board().tiles) {
        if (t.kind == QLatin1String("web") && t.links
            && std::find(t.links->begin(), t.links->end(), p.tile) != t.links->end())
            return;
    }
    WebTiles::addWeb(*m_document, url->toString(), p.tile, std::nullopt);
}

} // namespace vesk

#include "moc_board_canvas.cpp"

/*
 * Mirrors a board document into graphics items. The document's signals make, refresh and drop tile
 * views, and the passes that mark links and lay out halos run again after changes that touch them.
 * Gestures go the other way: their steps move views, halos and the wires' live frames, and the
 * board is asked to change when the gesture ends, through a signal carrying the final frames.
 * Views without content wait in m_waiting; visible ones are served first, while near ones and the
 * deletion of a replaced board's items follow in background steps after a painted frame or a short
 * timeout.
 */
#include "canvas/ui/canvas_sync.h"

#include "board/board.h"
#include "board/board_document.h"
#include "canvas/canvas_geometry.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/group_halo.h"
#include "canvas/ui/terminal_item.h"
#include "canvas/ui/tile_view.h"
#include "common/event_bus.h"
#include "orchestration/canvas_command.h"
#include "orchestration/teams.h"
#include "orchestration/ui/wire_layer.h"
#include "orchestration/orchestration.h"
#include "consoles/console_status.h"
#include "orders/orders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>


namespace vesk {


CanvasSync::CanvasSync(CanvasView& view, ConnectMode& connectMode, const CardContext& cards, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_connectMode(connectMode)
    , m_cards(cards)
    , m_wires(new WireLayer)
{
    m_wires->setZValue(WireLayer::zValue);
    m_view.scene()->addItem(m_wires);
    m_view.addBackgroundItem(m_wires);
    // The three hooks capture this object, so the destructor has to unset them: the view is held
    // by reference and may live longer.
    m_view.selectedGroupHook = [this] { return selectedGroup(); };
    m_view.unselectHalosHook = [this] { unselectHalos(); };
    m_view.focusContentHook = [this](const QUuid& id) {
        // A console's terminal takes the keyboard; a card keeps the focus where it is.
        TileView* v = m_views.value(id);
        if (!v || !v->terminalItem())
            return false;
        m_view.setFocus(Qt::OtherFocusReason);
        v->terminalItem()->setFocus(Qt::OtherFocusReason);
        return true;
    };
    // Cards coming into view get their content in time for the next frame; those near it follow.
    connect(&m_view, &CanvasView::viewportChanged, this, &CanvasSync::makeVisibleContent);
    connect(&m_view, &CanvasView::viewSizeChanged, this, &CanvasSync::makeVisibleContent);
    // Background work waits for whichever comes first, a painted frame or 100 ms without one. The
    // frame handler stops the timer before it queues the step, so one wait leads to one step;
    // frames painted while nothing waits find the timer inactive and do nothing.
    m_noFrame = new QTimer(this);
    m_noFrame->setSingleShot(true);
    m_noFrame->setInterval(100);
    connect(m_noFrame, &QTimer::timeout, this, &CanvasSync::queueBackgroundStep);
    connect(&m_view, &CanvasView::framePainted, this, [this] {
        if (m_noFrame->isActive()) {
            m_noFrame->stop();
            queueBackgroundStep();
        }
    });
    // The halos' running counts follow the agents' status.
    EventBus::shared().observe<Events::TileStatusChanged>(this, [this](const Events::TileStatusChanged::Payload&) {
        syncHalos();
    });
}

CanvasSync::~CanvasSync()
{
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_view.selectedGroupHook = nullptr;
    m_view.unselectHalosHook = nullptr;
    m_view.focusContentHook = nullptr;
    // These items have been taken out of the scene, which therefore no longer deletes them. The
    // pointers guard against items that have gone in the meantime.
    for (const QPointer<QGraphicsObject>& view : std::as_const(m_leaving))
        delete view.data();
}

BoardDocument* CanvasSync::document() const
{
    return m_document;
}

void CanvasSync::setDocument(BoardDocument* document)
{
    // The old document is cut off before the new one is stored, so a late signal from it cannot
    // change the new board's views. With a null document the rebuild below still runs and empties
    // the canvas.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_document = document;
    m_wires->setDocument(document);
    if (document) {
        m_connections << connect(document, &BoardDocument::tilesInserted, this,
                                 [this](const QList<QUuid>& ids, const QList<QUuid>& quiet) { insert(ids, true, quiet); });
        m_connections << connect(document, &BoardDocument::tilesRemoved, this,
                                 [this](const QList<QUuid>& ids) { remove(ids, Removal::afterEvent); });
        m_connections << connect(document, &BoardDocument::tileChanged, this, &CanvasSync::update);
        m_connections << connect(document, &BoardDocument::replaced, this, [this] {
            rebuild(Removal::afterFrame);
            showReplacementNext();
        });
        m_connections << connect(document, &BoardDocument::groupsChanged, this, &CanvasSync::syncHalos);
        m_connections << connect(document, &QObject::destroyed, this, [this] { setDocument(nullptr); });
    }
    rebuild(Removal::now);
}

void CanvasSync::rebuild(Removal old)
{
    // keys() is a copy, which lets remove take entries out of m_views while it walks the ids. The
    // gesture state below is dropped as well, since it names groups and frames of the board that
    // was shown before.
    remove(m_views.keys(), old);
    m_draggingGroup.reset();
    m_resizeStart.reset();
    if (!m_document) {
        // remove skips the halo pass when there were no tile views, so halos are cleared here for
        // that case too.
        syncHalos();
        return;
    }
    QList<QUuid> ids;
    for (const Tile& t : m_document->board().tiles)
        ids.push_back(t.id);
    insert(ids, false);
}

void CanvasSync::showReplacementNext()
{
    QWidget* window = m_view.window();
    // Several replacements before one repaint share a single filter. If the view has moved to
    // another window since, the filter moves along with it.
    if (!window || m_replacementWindow == window)
        return;
    if (m_replacementWindow)
        m_replacementWindow->removeEventFilter(this);
    m_replacementWindow = window;
    // Installed last, it sees the repaint before any other filter of the window (the pace).
    window->installEventFilter(this);
}

bool CanvasSync::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_replacementWindow.data() || event->type() != QEvent::UpdateRequest)
        return QObject::eventFilter(watched, event);
    // The filter serves one repaint: it goes before the work below, so later update requests of
    // the window pass untouched. Returning false at the end lets the repaint itself proceed.
    m_replacementWindow->removeEventFilter(this);
    m_replacementWindow = nullptr;
    // The layouts the switch changed (the tabs named anew) settle first, as they would only on
    // the next turn, after this repaint.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Makes the first batch of visible cards ahead of the queued call. That call still arrives on
    // a later turn and carries on with whatever is left.
    if (m_contentScheduled)
        makeVisibleContent();
    // The scene's own queued passes (polish, dirty items, updates) run now, in their order: the
    // view takes what changed into this repaint.
    QCoreApplication::sendPostedEvents(m_view.scene(), QEvent::MetaCall);
    return false;
}

void CanvasSync::insert(const QList<QUuid>& ids, bool reveal, const QList<QUuid>& quiet)
{
    if (!m_document)
        return;
    // Board order: a freshly loaded board stacks its tiles as the board lists them.
    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    // Quiet tiles get their views like the others but do not count towards the area to scroll to.
    const QSet<QUuid> still(quiet.cbegin(), quiet.cend());
    QRectF added;
    bool any = false;
    for (const Tile& t : m_document->board().tiles) {
        if (!wanted.contains(t.id) || m_views.contains(t.id))
            continue;
        makeView(t);
        if (still.contains(t.id))
            continue;
        added = any ? added.united(t.frame) : t.frame;
        any = true;
    }
    // New views come without marks, so selection, link state and halos are applied again once all
    // of them exist.
    markSelection();
    markConnect();
    syncHalos();
    if (reveal && any) {
        // The target is the united rectangle of the new tiles, not the last of them. Without an
        // origin from revealOrigin the view stays where it is.
        if (const auto origin = CanvasGeometry::revealOrigin(m_view.visibleRect(), added))
            m_view.animateScrollTo(*origin, 300);
    }
    scheduleContent();
}

void CanvasSync::scheduleContent()
{
    // The flag folds many requests within a turn into one queued call; inserting a whole board
    // asks once.
    if (m_contentScheduled || m_waiting.isEmpty())
        return;
    m_contentScheduled = true;
    QMetaObject::invokeMethod(this, &CanvasSync::makeVisibleContent, Qt::QueuedConnection);
}

void CanvasSync::makeVisibleContent()
{
    // Cleared before the work, or the scheduleContent below would take the finished call for a
    // pending one and the remaining cards would not be queued. Near cards are left to the
    // background until no visible card is due.
    m_contentScheduled = false;
    if (makeContent(Reach::visible))
        scheduleContent();
    else if (!m_waiting.isEmpty())
        scheduleBackground();
}

void CanvasSync::scheduleBackground()
{
    // Starting a running timer again would put off its 100 ms with every call, and steady calls
    // could hold the background work back for good. A step already queued needs no timer either.
    if (!m_stepQueued && !m_noFrame->isActive())
        m_noFrame->start();
}

void CanvasSync::queueBackgroundStep()
{
    m_stepQueued = true;
    QMetaObject::invokeMethod(this, &CanvasSync::backgroundStep, Qt::QueuedConnection);
}

void CanvasSync::backgroundStep()
{
    // A card's item costs about as much to delete as to make: a few milliseconds' worth per turn.
    constexpr qint64 kDeletionNs = 6'000'000;
    // Cleared first, so that a request made during this step can arm the timer again.
    m_stepQueued = false;
    QElapsedTimer spent;
    spent.start();
    // The time is checked before each deletion, so the last one may run past the limit. Entries
    // whose item is already gone are null and cost nothing to delete.
    while (!m_leaving.empty() && spent.nsecsElapsed() < kDeletionNs) {
        delete m_leaving.back().data();
        m_leaving.pop_back();
    }
    // One batch of near cards is made in the same turn, even while deletions remain. Further steps
    // follow turn by turn without waiting for another frame; cards beyond the near area stay in
    // m_waiting until the view or the card moves.
    const bool more = makeContent(Reach::near);
    if (!m_leaving.empty() || more)
        queueBackgroundStep();
}

bool CanvasSync::makeContent(Reach reach)
{
    // About a screenful of cards at ordinary zoom in one turn of the event loop.
    constexpr int kBatch = 24;
    const QRectF visible = m_view.visibleRect();
    // A view without an area has no centre to work from. The cards keep waiting, and a change of
    // the view's size asks again.
    if (visible.isEmpty())
        return false;
    // The near area adds half the view's size on each side: a view of 1000 by 600 at (0, 0)
    // reaches from (-500, -300) to (1500, 900).
    const QRectF within = reach == Reach::visible
        ? visible
        : visible.adjusted(-visible.width() / 2, -visible.height() / 2, visible.width() / 2, visible.height() / 2);
    const QPointF centre = visible.center();
    std::vector<std::pair<double, TileView*>> due;
    QList<QUuid> made; // elsewhere, by a caller that asked for the card's widget
    // Finished ids are collected and removed after the loop, because the set must not change while
    // it is being walked. Ids without a view are dropped the same way.
    for (const QUuid& id : std::as_const(m_waiting)) {
        TileView* view = m_views.value(id);
        if (!view || view->hasContent())
            made.push_back(id);
        else if (view->frame().intersects(within)) {
            const QPointF d = view->frame().center() - centre;
            // The squared distance orders the cards as the true one would and saves the root.
            due.emplace_back(d.x() * d.x() + d.y() * d.y(), view);
        }
    }
    for (const QUuid& id : std::as_const(made))
        m_waiting.remove(id);
    if (due.empty())
        return false;
    const std::size_t n = std::min<std::size_t>(due.size(), kBatch);
    // Just the n nearest need to be in order. With 40 cards due, this call makes the nearest 24
    // and returns true; the next makes the other 16 and returns false.
    std::partial_sort(due.begin(), due.begin() + std::ptrdiff_t(n), due.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < n; ++i) {
        m_waiting.remove(due[i].second->id());
        due[i].second->makeContent();
    }
    return due.size() > n;
}

void CanvasSync::makeView(const Tile& tile)
{
    // Content on demand leaves the body empty for kinds that allow it. A view that already has its
    // content here is not put into m_waiting.
    auto* view = new TileView(tile, m_cards, TileView::Content::onDemand);
    if (!view->hasContent())
        m_waiting.insert(tile.id);
    m_views.insert(tile.id, view);
    m_view.addTile(tile.id, view);
    view->setZoom(m_view.hostZoom());

    connect(view, &TileView::frameChangeRequested, this, [this](QUuid id, QRectF frame) {
        // The view follows the pointer itself; the board gets the frame when the gesture ends.
        // Where the tile was at the previous step: the board still has it where the gesture began.
        QRectF before = frame;
        if (const auto it = m_moving.constFind(id); it != m_moving.cend())
            before = it.value();
        else if (const Tile* t = m_document ? m_document->tile(id) : nullptr)
            before = t->frame;
        m_moving.insert(id, frame);
        m_wires->setLiveFrame(id, frame);
        Q_EMIT liveMove(id, frame);
        // A selected tile moved by its title bar takes the rest of the selection along.
        if (frame.size() == before.size() && m_selection.contains(id) && m_selection.size() > 1)
            moveAlong(id, frame.topLeft() - before.topLeft());
    });
    connect(view, &TileView::gestureEnded, this, [this](QUuid id) {
        // A press and release without a step leaves no entry for the tile, so no edit is
        // requested.
        if (!m_moving.contains(id))
            return;
        // Emptied before the signals go out, so the next gesture starts from the board's frames
        // and not from these. The live frames are cleared too, or the wires would go on following
        // the gesture's last step.
        const QHash<QUuid, QRectF> moved = std::exchange(m_moving, {});
        for (auto it = moved.cbegin(); it != moved.cend(); ++it)
            m_wires->setLiveFrame(it.key(), std::nullopt);
        if (moved.size() == 1)
            Q_EMIT frameChangeRequested(id, moved.value(id));
        else
            // The tiles moved together land in one edit.
            Q_EMIT groupFramesChangeRequested(moved);
    });
    connect(view, &TileView::toggleSelectRequested, this, &CanvasSync::toggleSelectRequested);
    connect(view, &TileView::closeRequested, this, &CanvasSync::closeRequested);
    connect(view, &TileView::duplicateRequested, this, &CanvasSync::duplicateRequested);
    connect(view, &TileView::restartRequested, this, &CanvasSync::restartRequested);
    connect(view, &TileView::frameRequested, this, [this](QUuid id) { m_view.frameTiles({id}); });
    connect(view, &TileView::sessionChangeRequested, this, &CanvasSync::sessionChangeRequested);
    connect(view, &TileView::contextMenuRequested, this, &CanvasSync::contextMenuRequested);
    connect(view, &TileView::commandRequested, this, &CanvasSync::commandRequested);
    connect(view, &TileView::focused, this, [this](QUuid id) { m_view.bringToFront(id); });
    connect(view, &TileView::linkRequested, this, [this](QUuid id) {
        // The link button toggles connect mode for its tile.
        ConnectMode& mode = m_connectMode;
        // Pressing the button on the connecting tile ends the mode; pressing it on another tile
        // hands the mode over to that one.
        mode.setConnecting(mode.connecting() == id ? std::nullopt : std::optional<QUuid>(id));
    });
    connect(view, &TileView::connectClicked, this, [this](QUuid id) {
        if (!m_connecting)
            return;
        // Copied first, since what the signal sets off may change m_connecting.
        const QUuid owner = *m_connecting;
        Q_EMIT commandRequested(Canvas::Command::toggleLink(owner, id));
        // With Shift held the user goes on linking further tiles.
        if (!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
            m_connectMode.setConnecting(std::nullopt);
    });
}

void CanvasSync::remove(const QList<QUuid>& ids, Removal when)
{
    for (const QUuid& id : ids) {
        // Taken out of the map first: from here on lookups by id no longer find the view, even
        // though its deletion may come later. Unknown ids are skipped.
        QGraphicsObject* view = m_views.take(id);
        if (!view)
            continue;
        m_waiting.remove(id);
        m_view.removeTile(id);
        m_selection.remove(id);
        m_moving.remove(id);
        if (when == Removal::now) {
            delete view;
            continue;
        }
        // The tile may be closing from its own Close button, still handling that click: it
        // leaves the board now and is deleted once the event is over.
        disconnect(view, nullptr, this, nullptr);
        view->hide();
        if (view->scene())
            view->scene()->removeItem(view);
        // A replaced board may have many items, so they are kept for the timed background steps;
        // single closed tiles go with the event loop's deferred deletion.
        if (when == Removal::afterFrame)
            m_leaving.emplace_back(view);
        else
            view->deleteLater();
    }
    if (!m_leaving.empty())
        scheduleBackground();
    // The groups' bounds and counts are worked out from the tiles that remain.
    if (!ids.isEmpty())
        syncHalos();
}

void CanvasSync::update(const QUuid& id, BoardDocument::Parts parts)
{
    TileView* view = m_views.value(id);
    const Tile* tile = m_document ? m_document->tile(id) : nullptr;
    if (!view || !tile)
        return;
    view->setTile(*tile);
    // A change of links or of other parts can alter who may link to whom, so both passes run. A
    // changed frame alone moves just the bounds of the halos, and the remaining parts are covered
    // by setTile.
    if (parts & (BoardDocument::Part::links | BoardDocument::Part::other)) {
        markConnect();
        syncHalos();
    } else if (parts & BoardDocument::Part::frame) {
        syncHalos();
    }
    // A card moved near the view shows its content.
    if ((parts & BoardDocument::Part::frame) && m_waiting.contains(id))
        scheduleContent();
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
    // The link handlers of the views change m_connectMode; m_connecting is set here alone, so
    // whoever follows the mode has to pass its changes on to this method.
    m_connecting = tile;
    markConnect();
    syncHalos();
}

// --- Group halos --------------------------------------------------------------------------------

void CanvasSync::syncHalos()
{
    const std::vector<Board::Group> groups =
        m_document && m_document->board().groups ? *m_document->board().groups : std::vector<Board::Group>{};
    // Halos of groups that have left the board are deleted before the rest are updated. Without a
    // document or without groups the set is empty and every halo goes.
    QSet<QUuid> keep;
    for (const Board::Group& g : groups)
        keep.insert(g.id);
    for (auto it = m_halos.begin(); it != m_halos.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_halos.erase(it);
    }
    if (!m_document)
        return;
    const Tile* connecting = m_connecting ? m_document->tile(*m_connecting) : nullptr;
    // Needs a name of its own, because the reference below is bound to it when there are no orders
    // to ask.
    const ConsoleStatus::Statuses none;
    const ConsoleStatus::Statuses& statuses = m_cards.orders ? m_cards.orders->consoles().status() : none;
    int index = 0;
    for (const Board::Group& g : groups) {
        // Counted before a group can be skipped, so the index is the group's place in the board's
        // list: if the second of three groups has no tiles, the third still gets index 2.
        const int i = index++;
        QRectF members;
        bool any = false;
        int running = 0;
        for (const QUuid& id : g.members) {
            const Tile* t = m_document->tile(id);
            if (t) {
                members = any ? members.united(t->frame) : t->frame;
                any = true;
            }
            // A member without a known status counts as idle.
            if (statuses.value(id, AgentStatus::idle) == AgentStatus::working)
                ++running;
        }
        // With no member tile on the board there is no rectangle to put a halo around.
        if (!any)
            continue;
        GroupHalo* halo = m_halos.value(g.id);
        if (!halo)
            halo = makeHalo(g, i);
        // During a drag the board still holds the frames from before it, so the rectangle computed
        // here is out of date. The halo's own frame is put back after setGroup; without that, a
        // status change in mid-drag would make it jump to its old place.
        if (m_draggingGroup == g.id) {
            const QRectF frame = halo->frame();
            halo->setGroup(g, members, i, running);
            halo->setFrame(frame);
        } else {
            halo->setGroup(g, members, i, running);
        }
        // No value means that connect mode is off. While it is on, the value says whether the
        // connecting tile's links contain this group's id.
        if (!m_connecting)
            halo->setConnect(std::nullopt);
        else
            halo->setConnect(connecting && connecting->links
                             && std::find(connecting->links->begin(), connecting->links->end(), g.id)
                                    != connecting->links->end());
    }
}

GroupHalo* CanvasSync::makeHalo(const Board::Group& group, int index)
{
    auto* halo = new GroupHalo(group, index, m_cards.orchestration);
    halo->setZValue(GroupHalo::zValue);
    m_view.scene()->addItem(halo);
    m_halos.insert(group.id, halo);
    connect(halo, &GroupHalo::moveRequested, this, &CanvasSync::moveGroup);
    connect(halo, &GroupHalo::resizeRequested, this, &CanvasSync::resizeGroup);
    connect(halo, &GroupHalo::gestureEnded, this, &CanvasSync::endGroupGesture);
    connect(halo, &GroupHalo::contextMenuRequested, this, &CanvasSync::groupMenuRequested);
    connect(halo, &GroupHalo::selectRequested, this, [this](const QUuid& id) {
        GroupHalo* h = m_halos.value(id);
        if (!h)
            return;
        // A click on a selected halo unselects it; on another selects that one alone.
        const bool was = h->selectedLook();
        // This clears the clicked halo as well, which is why its look is read beforehand.
        unselectHalos();
        h->setSelectedLook(!was);
    });
    return halo;
}

std::optional<QUuid> CanvasSync::selectedGroup() const
{
    if (!m_document || !m_document->board().groups)
        return std::nullopt;
    // Walks the board's groups rather than the map of halos, so the answer follows the board's
    // order and names a group that still exists.
    for (const Board::Group& g : *m_document->board().groups)
        if (GroupHalo* h = m_halos.value(g.id); h && h->selectedLook())
            return g.id;
    return std::nullopt;
}

void CanvasSync::unselectHalos()
{
    for (GroupHalo* h : std::as_const(m_halos))
        h->setSelectedLook(false);
}

std::vector<QUuid> CanvasSync::membersWithViews(const QUuid& group) const
{
    // Leaves out members without a view, so callers may use m_views.value(id) on the result
    // without a null check. An unknown group gives an empty list.
    std::vector<QUuid> out;
    if (!m_document)
        return out;
    for (const Board::Group& g : m_document->board().groups.value_or(std::vector<Board::Group>{}))
        if (g.id == group)
            for (const QUuid& id : g.members)
                if (m_views.contains(id))
                    out.push_back(id);
    return out;
}

void CanvasSync::moveAlong(const QUuid& dragged, QPointF delta)
{
    if (delta.isNull())
        return;
    for (const QUuid& id : std::as_const(m_selection)) {
        TileView* v = m_views.value(id);
        if (id == dragged || !v)
            continue;
        // The first step starts from the view's frame and later ones from the frame recorded at
        // the step before. Recording it in m_moving also makes gestureEnded send this tile along
        // in the common edit.
        const QRectF f = m_moving.value(id, v->frame()).translated(delta);
        v->setFrame(f);
        m_moving.insert(id, f);
        m_wires->setLiveFrame(id, f);
    }
}

void CanvasSync::moveGroup(const QUuid& group, QPointF delta)
{
    GroupHalo* halo = m_halos.value(group);
    if (!halo)
        return;
    // Marks the halo as dragged, so that syncHalos leaves its frame alone until endGroupGesture.
    m_draggingGroup = group;
    QHash<QUuid, QRectF> live;
    for (const QUuid& id : membersWithViews(group)) {
        TileView* v = m_views.value(id);
        // delta is the movement since the last step, so it is added to the frame shown now.
        const QRectF f = v->frame().translated(delta);
        v->setFrame(f);
        live.insert(id, f);
    }
    halo->setFrame(halo->frame().translated(delta));
    // The halo's rectangle goes in under the group's own id, so the wire layer gets group and
    // tiles in one update.
    live.insert(group, halo->frame());
    m_wires->setLiveFrames(live);
}

void CanvasSync::resizeGroup(const QUuid& group, const QRectF& r)
{
    GroupHalo* halo = m_halos.value(group);
    if (!halo)
        return;
    m_draggingGroup = group;
    // The frames are recorded at the first step, and every later step scales from them. Scaling
    // from the previous step instead would add up rounding and keep tiles enlarged once they had
    // met the minimum size.
    if (!m_resizeStart) {
        QHash<QUuid, QRectF> frames;
        for (const QUuid& id : membersWithViews(group))
            frames.insert(id, m_views.value(id)->frame());
        m_resizeStart = std::make_pair(halo->frame(), frames);
    }
    // Content rectangles: the halo without its band and header.
    const auto content = [](const QRectF& f) { return f.adjusted(14, 34, -14, -14); };
    const QRectF a = content(m_resizeStart->first);
    const QRectF b = content(r);
    // Divisors below 1 are raised to 1, so a very small starting halo cannot lead to a division by
    // zero. Example: a halo at (0, 0) widened from 428 to 828 has its content widened from 400 to
    // 800, so sx is 2.
    const double sx = b.width() / std::max(1.0, a.width());
    const double sy = b.height() / std::max(1.0, a.height());
    QHash<QUuid, QRectF> live;
    for (auto it = m_resizeStart->second.cbegin(); it != m_resizeStart->second.cend(); ++it) {
        // A tile recorded at the start may have left the board during the gesture.
        TileView* v = m_views.value(it.key());
        if (!v)
            continue;
        const QRectF f = it.value();
        // Positions scale by their distance from the content's corner. With sx 2 and the content's
        // left edge at 14, a tile at x 114 moves to 14 + 2 * 100 = 214. Sizes stop at 240 by 140:
        // a width of 300 at sx 0.5 would be 150 and becomes 240.
        const QRectF next(b.left() + sx * (f.left() - a.left()), b.top() + sy * (f.top() - a.top()),
                          std::max(240.0, f.width() * sx), std::max(140.0, f.height() * sy));
        v->setFrame(next);
        live.insert(it.key(), next);
    }
    // The halo follows the pointer even where tiles have stopped at their minimum size; the pass
    // at the end of the gesture fits it to them.
    halo->setFrame(r);
    live.insert(group, r);
    m_wires->setLiveFrames(live);
}

void CanvasSync::endGroupGesture(const QUuid& group)
{
    // The final frames are read from the views, which hold the last step; the board still has the
    // old ones.
    QHash<QUuid, QRectF> frames;
    for (const QUuid& id : membersWithViews(group))
        frames.insert(id, m_views.value(id)->frame());
    // Both resets must come before the syncHalos at the end. With the group still marked as
    // dragged, the halo would keep its gesture frame, and a leftover start would distort the next
    // resize.
    m_draggingGroup.reset();
    m_resizeStart.reset();
    for (auto it = frames.cbegin(); it != frames.cend(); ++it)
        m_wires->setLiveFrame(it.key(), std::nullopt);
    m_wires->setLiveFrame(group, std::nullopt);
    Q_EMIT groupFramesChangeRequested(frames);
    // The halo goes back around its tiles as the board has them now.
    syncHalos();
}

void CanvasSync::markConnect()
{
    if (!m_document)
        return;
    const Board& board = m_document->board();
    std::vector<QUuid> linked;
    bool canLink = false;
    for (const Tile& t : board.tiles) {
        // One agent tile is enough to offer linking on the whole board, so the first loop has to
        // finish before any view is marked.
        canLink = canLink || Teams::isAgentKind(t.kind);
        if (m_connecting && t.id == *m_connecting && t.links)
            linked = *t.links;
    }
    // A board without agents cannot be in connect mode.
    if (m_connecting && !canLink) {
        // Left to a later turn, so the mode does not change while this pass is still marking views
        // by it.
        QMetaObject::invokeMethod(
            this, [this] { m_connectMode.setConnecting(std::nullopt); }, Qt::QueuedConnection);
    }
    for (const Tile& t : board.tiles) {
        TileView* view = m_views.value(t.id);
        if (!view)
            continue;
        view->setCanLink(canLink);
        // Agent tiles other than the connecting one are targets. If tile A connects and links to
        // B, then B gets true, another agent C gets false, and A itself gets no value, nor do
        // tiles of other kinds.
        const bool target = m_connecting && t.id != *m_connecting && Teams::isAgentKind(t.kind);
        if (target)
            view->setConnect(std::find(linked.begin(), linked.end(), t.id) != linked.end());
        else
            view->setConnect(std::nullopt);
        view->setLinking(m_connecting && t.id == *m_connecting);
    }
}

} // namespace vesk

#include "moc_canvas_sync.cpp"

#include "app/ui/content_layers.h"
#include "board/agent.h"
#include "board/board_document.h"
#include "ui_kit/layer_fade.h"

#include "app/board_lifecycle.h"
#include "app/feedback.h"
#include "shell/window_state.h"
#include "app/ui/empty_board.h"
#include "app/ui/git_badge.h"
#include "app/ui/hints.h"
#include "app/ui/left_rail.h"
#include "app/ui/menus.h"
#include "app/ui/resume_toast.h"
#include "app/ui/right_rail.h"
#include "ui_kit/sheet_overlay.h"
#include "shell/spawn_chip.h"
#include "app/ui/top_bar.h"
#include "app/ui/zoom_control.h"
#include "app/welcome.h"
#include "board/board_index.h"
#include "common/event_bus.h"
#include "common/events.h"
#include "common/settings.h"
#include "orchestration/wires.h"
#include "consoles/console_status.h"
#include "orders/orders.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace vesk {

namespace {

// The least room between the git badge and the bottom stack.
constexpr int kCornerGap = 8;

const Board& noBoard()
{
    static const Board b;
    return b;
}

} // namespace

ContentLayers::ContentLayers(WindowState& windowState, Welcome& welcome, Feedback& feedback, QWidget* host,
                             QWidget* studios, BoardLifecycle* lifecycle, Orders& orders, ConnectMode* connectMode,
                             WorkspaceTabs* tabs, Actions actions)
    : QObject(host), m_state(windowState), m_welcome(welcome), m_feedback(feedback), m_host(host), m_studios(studios),
      m_lifecycle(lifecycle), m_actions(std::move(actions))
{
    const auto board = [this]() -> const Board& { return m_lifecycle ? m_lifecycle->board() : noBoard(); };

    // 2: the centre card.
    m_openRepo = new OpenRepoCard(host);
    connect(m_openRepo, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openRepo)
            m_actions.openRepo();
    });
    add(Layer::centreCard, m_openRepo, Qt::AlignCenter, {}, false,
        [this] { return centreCard(state()) == CentreCard::openRepository; });
    m_empty = new EmptyBoard(
        lifecycle,
        {[this] {
             if (!m_lifecycle)
                 return;
             if (m_state.spawner.armed())
                 m_state.spawner.placeAnywhere();
             else
                 m_lifecycle->document().edit([](BoardDocument::Edit& e) { e.add(Agent::catalog().front()); });
         },
         [this] {
             if (m_actions.compose)
                 m_actions.compose();
         },
         [this] {
             if (m_lifecycle)
                 m_lifecycle->document().edit([](BoardDocument::Edit& e) { e.add(Agent::shell()); });
         },
         // The right rail's preset panel (the rail is made below).
         [this](QWidget* parent, std::function<void()> done) { return m_right->presetMenu(parent, std::move(done)); }},
        host);
    add(Layer::centreCard, m_empty, Qt::AlignCenter, {}, false,
        [this] { return centreCard(state()) == CentreCard::emptyBoard; });
    // Return starts the empty board's console: a Return that nothing inside the window took
    // reaches the window, where eventFilter() catches it (no shortcut, which would take Return
    // from every field before the field sees it).

    // 3: the bottom stack.
    m_bottom = new QWidget(host);
    auto* bottom = new QVBoxLayout(m_bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(12);
    m_hints = new HintChip(board, m_bottom);
    bottom->addWidget(m_hints, 0, Qt::AlignHCenter);
    add(Layer::bottomStack, m_bottom, Qt::AlignBottom | Qt::AlignHCenter, {0, 64, 0, 16}, false,
        [this] {
            // A later view may take the hint chip into itself; anything else in the stack shows.
            const int own = m_hints->parentWidget() == m_bottom ? 1 : 0;
            return m_hints->wanted() || m_bottom->layout()->count() > own;
        });

    // 4-9: the studios and the home screen live in the overlay host.
    add(Layer::studios, studios, {}, {});
    m_layers.find(Layer::studios)->second.fill = true;

    // 10: the top bar.
    m_topBar = new TopBar(m_state.overlays, lifecycle, orders, {m_actions.openRepo, m_actions.compose, m_actions.loops, m_actions.liveStatus, m_actions.arrange},
                          tabs, host);
    add(Layer::topBar, m_topBar, Qt::AlignTop, {}, true);

    // 12: the top chips.
    m_spawnChip = new SpawnChip(m_state.spawner, host);
    add(Layer::topChips, m_spawnChip, Qt::AlignTop | Qt::AlignHCenter, {0, 62, 0, 0}, false,
        [this] { return m_state.spawner.armed().has_value(); });

    // 13: the top-right toasts.
    m_toast = new ResumeAllToast(orders.consoles(), host);
    add(Layer::toasts, m_toast, Qt::AlignTop | Qt::AlignRight, {0, 60, 14, 0}, false, [this] { return m_toast->wanted(); });

    // 14: the git badge.
    m_badge = new GitBadge(m_state.overlays, host);
    // Agents change the folder while nobody touches the window: a console whose status moves
    // (a turn starts or ends) wakes a badge that paused its reading.
    connect(&orders.consoles(), &ConsoleStatus::statusChanged, &m_badge->model(), &GitBadgeModel::wake);
    add(Layer::gitBadge, m_badge, Qt::AlignBottom | Qt::AlignLeft, {16, 16, 16, 16}, false,
        [this] { return m_badge->hasBranch(); });

    // 16: the mini map (later) above the zoom control.
    m_mapAndZoom = new QWidget(host);
    m_mapStack = new QVBoxLayout(m_mapAndZoom);
    m_mapStack->setContentsMargins(0, 0, 0, 0);
    m_mapStack->setSpacing(8);
    m_zoom = new ZoomControl(m_mapAndZoom);
    m_mapStack->addWidget(m_zoom, 0, Qt::AlignRight);
    add(Layer::mapAndZoom, m_mapAndZoom, Qt::AlignBottom | Qt::AlignRight, {16, 16, 16, 16});

    // 17, 18: the rails.
    m_left = new LeftRail(m_state, lifecycle, orders, {m_actions.newAccount, m_actions.customCommand}, host);
    add(Layer::leftRail, m_left, Qt::AlignLeft | Qt::AlignVCenter, {14, 0, 0, 0});
    m_right = new RightRail(m_state, lifecycle, connectMode, m_actions.compose, m_actions.loops, host);
    add(Layer::rightRail, m_right, Qt::AlignRight | Qt::AlignVCenter, {0, 0, 14, 0});

    // Everything the conditions read. The overlay host raises itself when a studio opens:
    // these connections come after its own, so the stacking is put right after it.
    const auto follow = [this] { refresh(); };
    connect(&m_state.overlays, &Overlays::openChanged, this, follow);
    connect(&m_state.spawner, &Spawner::armedChanged, this, follow);
    connect(&m_welcome, &Welcome::openChanged, this, follow);
    connect(&m_feedback, &Feedback::openChanged, this, follow);
    connect(m_toast, &ResumeAllToast::wantedChanged, this, follow);
    connect(m_hints, &HintChip::wantedChanged, this, follow);
    connect(m_badge, &GitBadge::wantsShowChanged, this, follow);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("miniMap"))
            refresh();
    });
    if (m_lifecycle) {
        BoardDocument& doc = m_lifecycle->document();
        // Another board: an empty board card shown for it is a new appearance.
        connect(&doc, &BoardDocument::replaced, this, [this] { m_emptyWasShown = false; });
        connect(&doc, &BoardDocument::tilesInserted, this, follow);
        connect(&doc, &BoardDocument::tilesRemoved, this, follow);
        connect(&doc, &BoardDocument::replaced, this, follow);
        connect(&doc, &BoardDocument::viewportChanged, this, [this] {
            m_zoom->setZoom(m_lifecycle->board().viewport.zoom);
        });
        connect(&doc, &BoardDocument::replaced, this, [this] {
            m_zoom->setZoom(m_lifecycle->board().viewport.zoom);
            m_badge->setRepo(m_lifecycle->board().repo);
            m_hints->follow();
        });
        connect(&doc, &BoardDocument::changed, m_hints, &HintChip::follow);
        m_zoom->setZoom(m_lifecycle->board().viewport.zoom);
        m_badge->setRepo(m_lifecycle->board().repo);
    }
    host->installEventFilter(this);
    refresh();
}

void ContentLayers::add(Layer layer, QWidget* widget, Qt::Alignment align, QMargins padding, bool fillWidth,
                        std::function<bool()> wants)
{
    m_layers.emplace(layer, Placed{widget, align, padding, fillWidth, false, std::move(wants)});
    if (widget != m_studios)
        widget->installEventFilter(this);
}

void ContentLayers::setLayer(Layer layer, QWidget* widget, std::function<bool()> wants)
{
    if (!widget)
        return;
    switch (layer) {
    case Layer::mapAndZoom:
        // The mini map goes above the zoom control.
        if (m_miniMap)
            m_miniMap->deleteLater();
        m_miniMap = widget;
        widget->setParent(m_mapAndZoom);
        widget->hide();
        m_mapStack->insertWidget(0, widget, 0, Qt::AlignRight);
        break;
    case Layer::bottomStack:
        widget->setParent(m_bottom);
        static_cast<QVBoxLayout*>(m_bottom->layout())->addWidget(widget, 0, Qt::AlignHCenter);
        break;
    case Layer::topChips:
        // Below the spawn chip, shown while it wants.
        widget->setParent(m_host);
        add(layer, widget, Qt::AlignTop | Qt::AlignHCenter, {0, 100, 0, 0}, false, std::move(wants));
        break;
    case Layer::radialMenu:
    case Layer::gitPanel:
    case Layer::canvas: {
        for (auto it = m_layers.find(layer); it != m_layers.end() && it->first == layer;) {
            if (it->second.widget)
                it->second.widget->deleteLater();
            it = m_layers.erase(it);
        }
        widget->setParent(m_host);
        const Qt::Alignment align = layer == Layer::gitPanel ? Qt::AlignBottom | Qt::AlignLeft : Qt::Alignment();
        add(layer, widget, align, layer == Layer::gitPanel ? QMargins(84, 0, 0, 60) : QMargins(), false,
            std::move(wants));
        m_layers.find(layer)->second.fill = layer != Layer::gitPanel;
        if (layer == Layer::gitPanel)
            widget->setProperty("vesk.layerHidden", true);
        break;
    }
    default:
        return;
    }
    refresh();
}

QWidget* ContentLayers::layer(Layer layer) const
{
    const auto it = m_layers.find(layer);
    return it == m_layers.end() ? nullptr : it->second.widget.data();
}

LayerState ContentLayers::state() const
{
    LayerState s;
    const Board& b = m_lifecycle ? m_lifecycle->board() : noBoard();
    const Overlays& o = m_state.overlays;
    s.hasRepo = b.repo.has_value();
    s.hasTiles = !b.tiles.empty();
    // Only a board without a repository asks whether boards are saved (the home screen shows
    // then): the answer reads the boards' folder, and this runs on every change of the board.
    s.storedBoards = !s.hasRepo && !BoardIndex::shared().entries().empty();
    s.homeOpen = o.isOpen(Overlays::Studio::home);
    s.anyOpen = o.anyOpen();
    for (const Overlays::Studio st : {Overlays::Studio::code, Overlays::Studio::notes, Overlays::Studio::missionMap,
                                      Overlays::Studio::memory, Overlays::Studio::document})
        s.studioOpen = s.studioOpen || o.isOpen(st);
    s.gitPanelOpen = o.isOpen(Overlays::Studio::git);
    s.composing = m_actions.composing && m_actions.composing();
    s.showingLoops = m_actions.showingLoops && m_actions.showingLoops();
    s.armedCard = m_state.spawner.armed() && bool(m_state.spawner.armed()->place);
    s.welcomeOpen = m_welcome.isOpen();
    s.feedbackOpen = m_feedback.isOpen();
    return s;
}

bool ContentLayers::visible(Layer layer) const
{
    for (auto it = m_layers.find(layer); it != m_layers.end() && it->first == layer; ++it)
        if (it->second.widget && !it->second.widget->isHidden())
            return true;
    return false;
}

void ContentLayers::refresh()
{
    if (m_detached)
        return;
    const LayerState s = state();
    for (auto& [layer, placed] : m_layers) {
        if (!placed.widget || placed.widget == m_studios)
            continue;  // the overlay host follows the studios' flags itself
        const bool shown = layerShown(layer, s) && (!placed.wants || placed.wants());
        // The git panel comes and goes growing from 0.98 about its lower leading corner.
        if (layer == Layer::gitPanel && shown == placed.widget->property("vesk.layerHidden").toBool()) {
            placed.widget->setProperty("vesk.layerHidden", !shown);
            LayerFade::run(placed.widget, shown, 0.98, Qt::AlignBottom | Qt::AlignLeft, 200);
        }
        placed.widget->setVisible(shown);
    }
    // The mini map: while the setting is on and the board has tiles.
    if (m_miniMap) {
        const bool shown = ZoomControl::miniMapShown() && s.hasTiles;
        if (m_miniMap->metaObject()->indexOfMethod("setShown(bool)") >= 0)
            QMetaObject::invokeMethod(m_miniMap.data(), "setShown", Q_ARG(bool, shown));
        else
            m_miniMap->setVisible(shown);
    }
    // The badge reads git only while its layer is on screen.
    m_badge->model().setActive(layerShown(Layer::gitBadge, s));
    const bool emptyShown = !m_empty->isHidden();
    if (emptyShown && !m_emptyWasShown)
        m_empty->appeared();
    m_emptyWasShown = emptyShown;
    if (QWidget* window = m_host->window(); window != m_host && window != m_keyWindow) {
        if (m_keyWindow)
            m_keyWindow->removeEventFilter(this);
        m_keyWindow = window;
        window->installEventFilter(this);
    }

    // Stacking, bottom to top; the sheets stay above everything while they show.
    for (auto& [layer, placed] : m_layers)
        if (placed.widget && !placed.widget->isHidden())
            placed.widget->raise();
    for (const QPointer<QWidget>& w : m_onTop)
        if (w && !w->isHidden())
            w->raise();
    for (SheetOverlay* sheet : m_host->findChildren<SheetOverlay*>(Qt::FindDirectChildrenOnly))
        if (!sheet->isHidden())
            sheet->raise();
    // Known before placing, told after: whoever follows both then sees the final state at once.
    const bool coveredBefore = m_covered;
    m_covered = covers(s);
    place();
    if (m_covered != coveredBefore)
        Q_EMIT coveredChanged(m_covered);
}

void ContentLayers::updateCovered(const LayerState& s)
{
    const bool covered = covers(s);
    if (covered == m_covered)
        return;
    m_covered = covered;
    Q_EMIT coveredChanged(covered);
}

bool ContentLayers::covers(const LayerState& s) const
{
    bool covered = homeShown(s) || s.anyOpen || s.welcomeOpen || s.feedbackOpen
        || (m_studios && !m_studios->isHidden()) || visible(Layer::gitPanel) || visible(Layer::radialMenu);
    for (SheetOverlay* sheet : m_host->findChildren<SheetOverlay*>(Qt::FindDirectChildrenOnly))
        covered = covered || !sheet->isHidden();
    return covered;
}

QRect ContentLayers::boardArea() const
{
    QRect area = m_host->rect();
    int top = area.top(), left = area.left(), right = area.right(), bottom = area.bottom();
    for (const auto& [layer, placed] : m_layers) {
        const QWidget* w = placed.widget;
        if (!w || w->isHidden())
            continue;
        const QRect g = w->geometry();
        switch (layer) {
        case Layer::topBar:
        case Layer::topChips:
        case Layer::toasts:
            top = std::max(top, g.bottom() + 1);
            break;
        case Layer::leftRail:
            left = std::max(left, g.right() + 1);
            break;
        case Layer::rightRail:
            right = std::min(right, g.left() - 1);
            break;
        case Layer::bottomStack:
        case Layer::gitBadge:
        case Layer::mapAndZoom:
            bottom = std::min(bottom, g.top() - 1);
            break;
        default:
            break;
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void ContentLayers::schedulePlace()
{
    if (m_placeQueued)
        return;
    m_placeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_placeQueued = false;
        place();
    });
}

void ContentLayers::place()
{
    if (m_placing)
        return;
    m_placing = true;
    const QRect area = m_host->rect();
    // The hint chip and the command bar lie at the mini map's height in the centred bottom
    // stack: in a narrow window they keep clear of the map, the hint ending its text in "…".
    // A sheet over the command bar keeps its width.
    const int clearOfMap = widthClearOfMap(area);
    if (m_hints->maximumWidth() != clearOfMap)
        m_hints->setMaximumWidth(clearOfMap);
    const LayerState now = state();
    const bool sheetOpen = now.composing || now.showingLoops;
    for (auto& [layer, placed] : m_layers) {
        QWidget* w = placed.widget;
        if (!w || w == m_studios || w->isHidden())
            continue;
        if (placed.fill) {
            w->setGeometry(area);
            continue;
        }
        QRect room = area.marginsRemoved(placed.padding);
        // The git badge keeps clear of the bottom stack (placed before it) in a narrow window:
        // it cuts its branch name short rather than cover the command bar.
        if (layer == Layer::gitBadge && !m_bottom->isHidden()) {
            const int height = w->sizeHint().height();
            const int left = bottomStackLeft(room.bottom() + 1 - height, room.bottom());
            room.setRight(std::min(room.right(), left - 1 - kCornerGap));
        }
        if (layer == Layer::bottomStack && !sheetOpen && clearOfMap < room.width())
            room = QRect(area.left() + (area.width() - clearOfMap) / 2, room.top(), clearOfMap, room.height());
        QSize size = w->sizeHint().expandedTo(w->minimumSizeHint()).boundedTo(room.size());
        if (placed.fillWidth)
            size.setWidth(area.width());
        size = size.expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
        int x = room.left() + (room.width() - size.width()) / 2;
        int y = room.top() + (room.height() - size.height()) / 2;
        if (placed.fillWidth)
            x = 0;
        else if (placed.align & Qt::AlignLeft)
            x = room.left();
        else if (placed.align & Qt::AlignRight)
            x = room.right() + 1 - size.width();
        if (placed.align & Qt::AlignTop)
            y = room.top();
        else if (placed.align & Qt::AlignBottom)
            y = room.bottom() + 1 - size.height();
        w->setGeometry(QRect(QPoint(x, y), size));
    }
    m_placing = false;
    Q_EMIT placed();
}

int ContentLayers::widthClearOfMap(const QRect& area) const
{
    const auto map = m_layers.find(Layer::mapAndZoom);
    if (!m_miniMap || m_miniMap->isHidden() || map == m_layers.end() || !map->second.widget
        || map->second.widget->isHidden())
        return QWIDGETSIZE_MAX;
    const int mapLeft = area.right() + 1 - map->second.padding.right() - map->second.widget->sizeHint().width();
    return std::max(0, 2 * (mapLeft - kCornerGap - (area.left() + area.width() / 2)));
}

int ContentLayers::bottomStackLeft(int top, int bottom) const
{
    // Only what lies at the same height counts: a sheet above the command bar may be wider.
    int left = std::numeric_limits<int>::max();
    for (const QWidget* part : m_bottom->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(m_bottom))
            continue;
        const QRect r(part->mapTo(m_host, QPoint(0, 0)), part->size());
        if (r.bottom() >= top && r.top() <= bottom)
            left = std::min(left, r.left());
    }
    return left;
}

bool ContentLayers::returnStartsConsole(const QKeyEvent& key) const
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    if (key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (!m_empty->isVisible())
        return false;
    // A field, console or page passes Return on after it acted on it: that one is not for the
    // board. A field in a graphics scene has the keyboard through its view.
    const QWidget* focus = QApplication::focusWidget();
    if (const auto* view = qobject_cast<const QGraphicsView*>(focus); view && view->scene()) {
        const auto* proxy = qgraphicsitem_cast<const QGraphicsProxyWidget*>(view->scene()->focusItem());
        if (proxy && proxy->widget())
            focus = proxy->widget()->focusWidget() ? proxy->widget()->focusWidget() : proxy->widget();
    }
    return !ShortcutGate::takesControlKeys(focus);
}

bool ContentLayers::eventFilter(QObject* watched, QEvent* event)
{
    if (m_detached)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_host)
            place();
        break;
    case QEvent::LayoutRequest:
        schedulePlace();
        break;
    case QEvent::ChildPolished:
        // Sheets come and go on their own (fading, deleted later): followed as they do.
        if (watched == m_host) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (qobject_cast<SheetOverlay*>(child))
                child->installEventFilter(this);
        }
        break;
    case QEvent::ChildRemoved:
        if (watched == m_host)
            updateCovered(state());
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (qobject_cast<SheetOverlay*>(watched))
            updateCovered(state());
        break;
    case QEvent::KeyPress:
        if (watched == m_keyWindow && returnStartsConsole(*static_cast<QKeyEvent*>(event))) {
            m_empty->pressReturn();
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vesk

#include "moc_content_layers.cpp"

#pragma once
// The layers the window stacks over the board, each tied to an edge, corner or the centre of
// the window and shown under its own condition (layerShown): the centre card, the bottom
// stack, the studios and the home screen (the overlay host), the top bar, the chips and
// toasts, the git badge, the zoom control and the two rails. Layers that come with later work
// (the radial menu, the git panel, the mini map, the command bar) get their slot through
// setLayer(). The layers are children of the window's content and are placed by hand: a layer
// takes only its own rectangle, so the board keeps the clicks everywhere else.
#include "app/content_layout.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>

class QKeyEvent;
class QVBoxLayout;

namespace vesk {

class BoardLifecycle;
class ConnectMode;
class EmptyBoard;
class Feedback;
class GitBadge;
class HintChip;
class LeftRail;
class OpenRepoCard;
class Orders;
class ResumeAllToast;
class RightRail;
class SpawnChip;
class TopBar;
class Welcome;
class WorkspaceTabs;
class ZoomControl;
struct WindowState;

class ContentLayers : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openRepo;
        std::function<void()> compose;   // guarded: only with a repository
        std::function<void()> loops;     // guarded the same way
        std::function<void(bool)> liveStatus;
        std::function<void()> newAccount;
        std::function<void()> customCommand;
        std::function<bool()> composing;
        std::function<bool()> showingLoops;
        std::function<void()> arrange;
    };

    // `host` is the window's content; `studios` the overlay host already in it. The layers
    // follow and act on the window's `windowState`, `welcome` and `feedback`; the chrome shows the
    // consoles of `orders` (all outliving them). The right rail's memory card goes into
    // `connectMode` (none: it is only added).
    ContentLayers(WindowState& windowState, Welcome& welcome, Feedback& feedback, QWidget* host, QWidget* studios,
                  BoardLifecycle* lifecycle, Orders& orders, ConnectMode* connectMode, WorkspaceTabs* tabs,
                  Actions actions);

    LayerState state() const;
    // Shows, hides, stacks and places every layer from the current state.
    void refresh();
    // The window is going away: from now on nothing is placed or worked out again (the actions
    // would reach a window half destroyed).
    void detach() { m_detached = true; }

    // Puts a later layer's widget in its slot (replacing what was there). `wants` is the
    // widget's own say on top of the layer's condition (call refresh() when its answer changes).
    // In the map slot the widget shows only while the "miniMap" setting is on and the board has
    // tiles; a widget with an invokable setShown(bool) is shown and hidden through it. A widget
    // added to the top chips goes below the spawn chip.
    void setLayer(Layer layer, QWidget* widget, std::function<bool()> wants = {});
    QWidget* layer(Layer layer) const;

    TopBar* topBar() const { return m_topBar; }
    LeftRail* leftRail() const { return m_left; }
    RightRail* rightRail() const { return m_right; }
    ZoomControl* zoomControl() const { return m_zoom; }
    GitBadge* gitBadge() const { return m_badge; }
    EmptyBoard* emptyBoard() const { return m_empty; }
    OpenRepoCard* openRepoCard() const { return m_openRepo; }
    ResumeAllToast* resumeToast() const { return m_toast; }
    HintChip* hintChip() const { return m_hints; }
    SpawnChip* spawnChip() const { return m_spawnChip; }
    // The bottom stack: the hint chip now, the composer, loops and command bar when they come.
    QWidget* bottomStack() const { return m_bottom; }

    // A widget of the window kept above the layers (below the sheets): the save note.
    void keepOnTop(QWidget* widget) { m_onTop.push_back(widget); }

    // Whether the widget of a layer is on screen now (tests and the window).
    bool visible(Layer layer) const;

    // Whether something lies over the board as a whole: a studio or the home screen, the git
    // panel, the radial menu, a sheet. Views that composite above the window's widgets (the
    // drawing layer) give way while it does.
    bool covered() const { return m_covered; }
    // The part of the window's content the chrome on screen leaves to the board: below the top
    // bar, the top chips and the toasts, between the rails, above the bottom row.
    QRect boardArea() const;

Q_SIGNALS:
    void coveredChanged(bool covered);
    // The layers were placed again; boardArea() may have changed.
    void placed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_detached = false;
    struct Placed {
        QPointer<QWidget> widget;
        Qt::Alignment align;
        QMargins padding;
        bool fillWidth = false;
        bool fill = false;
        std::function<bool()> wants;  // the widget's own say on top of the layer's condition
    };

    void add(Layer layer, QWidget* widget, Qt::Alignment align, QMargins padding, bool fillWidth = false,
             std::function<bool()> wants = {});
    void schedulePlace();
    void place();
    // The left edge of what the bottom stack shows between `top` and `bottom` (host
    // coordinates); INT_MAX when nothing.
    int bottomStackLeft(int top, int bottom) const;
    // The width a centred row may take in `area` and stay clear of the mini map; no bound while
    // the map is hidden.
    int widthClearOfMap(const QRect& area) const;
    // Whether `key`, which nothing in the window took, starts the empty board's console.
    bool returnStartsConsole(const QKeyEvent& key) const;
    void updateCovered(const LayerState& state);
    bool covers(const LayerState& state) const;

    WindowState& m_state;
    Welcome& m_welcome;
    Feedback& m_feedback;
    QWidget* m_host;
    QWidget* m_studios;
    BoardLifecycle* m_lifecycle;
    Actions m_actions;
    std::multimap<Layer, Placed> m_layers;
    std::vector<QPointer<QWidget>> m_onTop;
    bool m_placing = false;
    bool m_placeQueued = false;
    bool m_emptyWasShown = false;
    QPointer<QWidget> m_keyWindow;  // the window whose unclaimed Return the empty board takes
    bool m_covered = false;

    TopBar* m_topBar = nullptr;
    LeftRail* m_left = nullptr;
    RightRail* m_right = nullptr;
    ZoomControl* m_zoom = nullptr;
    GitBadge* m_badge = nullptr;
    EmptyBoard* m_empty = nullptr;
    OpenRepoCard* m_openRepo = nullptr;
    ResumeAllToast* m_toast = nullptr;
    HintChip* m_hints = nullptr;
    SpawnChip* m_spawnChip = nullptr;
    QWidget* m_bottom = nullptr;
    QWidget* m_mapAndZoom = nullptr;
    QVBoxLayout* m_mapStack = nullptr;
    QPointer<QWidget> m_miniMap;
};

} // namespace vesk

#pragma once
// The 52 px strip across the top of the window, over the board and the home screen. Left: back
// to home, the project menu (other repositories, "Open repository…") with the workspace tabs,
// and Close. Right: the consoles waiting for the user (a click goes to the next one), the live
// count, the usage chip and the settings menu. Its empty parts drag the window.
#include "board/board.h"

#include <QWidget>
#include <utility>
#include <QRegion>

#include <functional>
#include <vector>

class QHBoxLayout;
class QMenu;

namespace vesk {

class BoardLifecycle;
class ChromeChip;
class Orders;
class Overlays;
class WorkspaceTabs;

class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 52;

    struct Actions {
        std::function<void()> openRepo;
        std::function<void()> compose;          // guarded: only on a board with a repository
        std::function<void()> loops;            // guarded the same way
        std::function<void(bool)> liveStatus;   // after the "liveStatus" setting is stored
        std::function<void()> arrange;          // the open board's "Arrange tiles"
    };

    // Follows and switches the studios' flags in `overlays`; counts the waiting and live consoles
    // of `orders` (both outlive the bar).
    TopBar(Overlays& overlays, BoardLifecycle* lifecycle, Orders& orders, Actions actions, WorkspaceTabs* tabs,
           QWidget* parent = nullptr);

    // The place of the usage chip: a plain "Tokens" chip until the usage view puts its own.
    void setUsageChip(QWidget* chip);
    QWidget* usageChip() const { return m_usage; }

    ChromeChip* homeChip() const { return m_home; }
    ChromeChip* projectButton() const { return m_project; }
    ChromeChip* closeChip() const { return m_close; }
    ChromeChip* attentionChip() const { return m_attention; }
    ChromeChip* liveChip() const { return m_live; }
    ChromeChip* settingsChip() const { return m_settings; }
    // The bar's panels that hide the board under them (see CanvasView::addCover): each with the
    // part of it, in its own coordinates, that nothing under it shows through.
    std::vector<std::pair<QWidget*, std::function<QRegion()>>> covers() const;
    WorkspaceTabs* tabs() const { return m_tabs; }

    // The menus as they would open now (built afresh; the caller owns them).
    QMenu* projectMenu();
    QMenu* settingsMenu();

    // The waiting tiles as the attention button shows them.
    const std::vector<QUuid>& waiting() const { return m_waiting; }
    int attentionIndex() const { return m_attentionIndex; }

    // The actions behind the buttons.
    void cycleAttention();
    void closeBoard();

Q_SIGNALS:
    // What the bar asks of the board: bring a waiting tile into view, a zoom step
    // (CanvasView::applyZoom), export the board's drawing as a PNG image.
    void focusRequested(const QUuid& tile);
    void zoomRequested(const QString& how);
    void exportDrawingRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void loadBoards();
    // Short of room, "Back to home" and "Close" keep only their symbols (the workspace tabs
    // narrow after that, down to the open one).
    void fit();

    Overlays& m_overlays;
    BoardLifecycle* m_lifecycle;
    Orders& m_orders;
    Actions m_actions;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_drag = nullptr;
    ChromeChip* m_home = nullptr;
    QWidget* m_group = nullptr;
    ChromeChip* m_project = nullptr;
    QWidget* m_divider = nullptr;
    WorkspaceTabs* m_tabs = nullptr;
    ChromeChip* m_close = nullptr;
    ChromeChip* m_attention = nullptr;
    ChromeChip* m_live = nullptr;
    QWidget* m_usage = nullptr;
    ChromeChip* m_settings = nullptr;
    std::vector<QUuid> m_waiting;
    int m_attentionIndex = -1;
    std::vector<Board> m_boards;
    QUuid m_boardsFor;
};

} // namespace vesk

#pragma once
// The canvas's context menus, built anew each time one is asked for from the live board: the
// tile menu (a tile view's right click), the group menu (a halo's) and the items of the radial
// menu (a right click on bare board). Their items carry out canvas commands and routines on the
// window's document and selection; items for what the canvas does (zoom, paste, files, fitting a
// tile, restarting its console) and for things that are made elsewhere (web tiles, memory cards,
// the branches card, the team composer, the mission map) call the hooks of `Hooks` and do
// nothing while their hook is unset.
#include "canvas/canvas_commands.h"
#include "board/selection.h"
#include "canvas/ui/radial_menu.h"
#include "board/board_fwd.h"

#include <QPointF>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace vesk::Chrome {
class DrawingTool;
}

namespace vesk {

class CanvasMenus {
public:
    struct Hooks {
        std::function<void(QPointF boardPoint)> addWeb;
        // Lets the user choose image files and hands them to `chosen` (now or later; not at all
        // when the user cancels). Unset: an open-file dialog.
        std::function<void(std::function<void(const QList<QUrl>&)> chosen)> chooseImages;
        // The new memory card's id, if one was added.
        std::function<std::optional<QUuid>(QPointF boardPoint)> addMemory;
        std::function<void(QPointF boardPoint)> addBranches;
        std::function<void()> compose;
        std::function<void()> missionMap;
        // The drawing layer's tool, which "Shapes" sets to the rectangle (none: "Shapes" does
        // nothing).
        Chrome::DrawingTool* drawingTool = nullptr;

        // What the canvas carries out, set by the bridge to its view and itself: a zoom step
        // (CanvasView::applyZoom), a paste and dropped files at a board point, fitting the view
        // to a tile, and a console's restart (which asks first while its agent works).
        std::function<void(const QString& how)> zoom;
        std::function<void(QPointF boardPoint)> paste;
        std::function<void(const QList<QUrl>& urls, QPointF boardPoint)> dropFiles;
        std::function<void(const QUuid& tile)> frameTile;
        std::function<void(const QUuid& tile)> restart;
    };

    // The memory and orchestrator items put their new card into `connectMode` (which outlives
    // the menus).
    CanvasMenus(BoardDocument* document, Selection* selection, CanvasCommands* commands, ConnectMode& connectMode);

    Hooks hooks;

    // Null when the tile, the group is not on the board. The caller owns the menu (and pops it
    // up with Floating::popup).
    QMenu* tileMenu(const QUuid& tile, QWidget* parent = nullptr) const;
    QMenu* groupMenu(const QUuid& group, QWidget* parent = nullptr) const;
    // The radial menu's main ring (8 items) or, with `more`, its second ring (10 items), each
    // acting at `boardPoint`. "more" itself has no action: the menu swaps rings.
    std::vector<RadialItem> backgroundItems(QPointF boardPoint, bool more) const;

private:
    std::function<void()> sending(Canvas::Command command) const;

    QPointer<BoardDocument> m_document;
    QPointer<Selection> m_selection;
    QPointer<CanvasCommands> m_commands;
    ConnectMode* m_connectMode;
};

} // namespace vesk

#pragma once
// The canvas's context menus, built anew each time one is asked for from the live board: the
// tile menu (a tile view's right click), the group menu (a halo's) and the background menu (a
// right click on bare board). Their items carry out canvas commands and routines on the
// window's document and selection; entries for things that are made elsewhere (web tiles,
// images, memory cards, the branches card, the team composer, the mission map) call the hooks
// of `Hooks` and are left out while their hook is unset.
#include "canvas/canvas_commands.h"
#include "canvas/selection.h"
#include "board/board_document.h"

#include <QPointF>
#include <QPointer>
#include <QUuid>

#include <functional>

class QMenu;
class QWidget;

namespace vesk {

class CanvasMenus {
public:
    struct Hooks {
        std::function<void(QPointF boardPoint)> addWeb;
        std::function<void(QPointF boardPoint)> insertImage;
        std::function<void(QPointF boardPoint)> addMemory;
        std::function<void(QPointF boardPoint)> addBranches;
        std::function<void()> compose;
        std::function<void()> missionMap;
    };

    CanvasMenus(BoardDocument* document, Selection* selection, CanvasCommands* commands);

    Hooks hooks;

    // Null when the tile, the group is not on the board; the background menu is null when it
    // would hold no entry. The caller owns the menu (and usually runs it with exec()).
    QMenu* tileMenu(const QUuid& tile, QWidget* parent = nullptr) const;
    QMenu* groupMenu(const QUuid& group, QWidget* parent = nullptr) const;
    QMenu* backgroundMenu(QPointF boardPoint, QWidget* parent = nullptr) const;

private:
    std::function<void()> sending(Canvas::Command command) const;

    QPointer<BoardDocument> m_document;
    QPointer<Selection> m_selection;
    QPointer<CanvasCommands> m_commands;
};

} // namespace vesk

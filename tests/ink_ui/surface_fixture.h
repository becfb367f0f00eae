#pragma once
// A board surface over a board of three card tiles, shown offscreen at 1000 x 800, with its
// drawing layer on the board's drawing file, made at once (as when the editor is needed). The
// layer serves an empty page folder, so no editor runs: the tests post the editor's messages
// through the layer's message handler.
#include "shell/window_state.h"
#include "board/board_document.h"
#include "canvas/canvas_commands.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/radial_menu.h"
#include "ink/ink_state.h"
#include "ink/ui/board_surface.h"
#include "ink/ui/ink_layer.h"
#include "orchestration/orchestration.h"
#include "support/board_owners.h"
#include "support/card_board.h"
#include "support/scripted_prompts.h"
#include "support/orders_set.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace vesk::test {

inline QJsonArray rectJson(const QRectF& r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; }

class SurfaceFixture : public testing::Test {
protected:
    void SetUp() override
    {
        Board board = cardBoard(repo.path());
        a = board.tiles[0].id;
        b = board.tiles[1].id;
        c = board.tiles[2].id;
        boardId = board.id;
        doc = std::make_unique<BoardDocument>(board);
        view = new CanvasView;
        bridge = std::make_unique<BoardCanvas>(owners.orchestration, owners.consoles, orders.orders, view);
        bridge->commands().prompts = &prompts;
        bridge->setDocument(doc.get());
        surface = std::make_unique<BoardSurface>(state, radial, orders.orders, bridge.get(), inkState,
                                                 QString::fromStdString(noPage.path()));
        surface->resize(1000, 800);
        surface->show();
        surface->showBoard(boardId, true);
        surface->wake();
        QApplication::setActiveWindow(surface.get());
        view->setFocus();
    }
    void TearDown() override
    {
        surface->teardown();
        bridge.reset();
        surface.reset();
    }

    InkLayer* ink() const { return surface->ink(); }
    void post(const QJsonObject& message) { ink()->handleMessage(message); }
    // A board point of the view on screen.
    QPoint at(QPointF board) const { return ((board - view->origin()) * view->zoom()).toPoint(); }

    BoardOwners owners;
    // The window's state and radial menu the surface and its board keys act on.
    WindowState state;
    RadialMenu radial;
    // The drawing state the surface's views share.
    Ink inkState;
    test::TempDir noPage;
    test::TempDir repo;
    // The orders owners the surface and its canvas work with.
    test::OrdersSet orders;
    std::unique_ptr<BoardDocument> doc;
    CanvasView* view = nullptr;  // the surface's
    std::unique_ptr<BoardCanvas> bridge;
    std::unique_ptr<BoardSurface> surface;
    QUuid a, b, c, boardId;
    // The canvas commands' questions, answered by name (none: refused).
    NamedPrompts prompts;
};

} // namespace vesk::test

#pragma once
// A canvas over a board of a few tiles, shown offscreen at 1000 x 800, with helpers that send
// the view real mouse, wheel and key events.
#include "board/board_document.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/canvas_commands.h"
#include "consoles/console_registry.h"
#include "orders/orders.h"
#include "consoles/terminals.h"
#include "support/board_owners.h"
#include "support/card_board.h"
#include "support/scripted_prompts.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace vesk::test {

class CanvasFixture : public testing::Test {
protected:
    void SetUp() override
    {
        Board board = cardBoard(repo.path());
        a = board.tiles[0].id;
        b = board.tiles[1].id;
        c = board.tiles[2].id;
        doc = std::make_unique<BoardDocument>(board);
        view = std::make_unique<CanvasView>();
        view->resize(1000, 800);
        view->show();
        bridge = std::make_unique<BoardCanvas>(owners.orchestration, owners.consoles, orders, view.get());
        // Questions are answered by the test; unanswered ones are refused.
        bridge->commands().prompts = &prompts;
        bridge->setDocument(doc.get());
        QApplication::setActiveWindow(view.get());
        view->setFocus();
    }
    void TearDown() override
    {
        // Consoles that tiles started end with the test.
        for (const QUuid& id : owners.consoles.tiles())
            owners.consoles.close(id);
        bridge.reset();
        view.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // A board point as a point of the view.
    QPoint at(QPointF board) const { return view->mapFromScene(board); }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* vp = view->viewport();
        QMouseEvent e(type, QPointF(pos), QPointF(vp->mapToGlobal(pos)), button, buttons, mods);
        QApplication::sendEvent(vp, &e);
    }
    void press(QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, pos, b, b, m);
    }
    void drag(QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, pos, Qt::NoButton, b, m);
    }
    void release(QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, pos, b, Qt::NoButton, m);
    }
    void click(QPoint pos, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        press(pos, Qt::LeftButton, m);
        release(pos, Qt::LeftButton, m);
    }
    void key(QEvent::Type type, int k, bool repeat = false)
    {
        QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(view.get(), &e);
    }
    void wheel(QPoint pos, QPoint angle, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget* vp = view->viewport();
        QWheelEvent e(QPointF(pos), QPointF(vp->mapToGlobal(pos)), QPoint(), angle, Qt::NoButton, m,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    }

    TempDir repo;
    BoardOwners owners;
    QUuid a, b, c;
    // The canvas commands' questions, answered by name (none: refused).
    NamedPrompts prompts;
    // The orders owners the canvas shows, over consoles the test lists itself.
    TerminalTable terminals;
    Orders orders{terminals};
    std::unique_ptr<BoardDocument> doc;
    std::unique_ptr<CanvasView> view;
    std::unique_ptr<BoardCanvas> bridge;
};

} // namespace vesk::test

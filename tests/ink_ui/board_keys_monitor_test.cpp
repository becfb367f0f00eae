#include "board/agent.h"
#include "canvas/ui/group_halo.h"
#include "common/event_bus.h"
#include "ink/ui/board_keys_monitor.h"
#include "surface_fixture.h"
#include "ui_kit/sheet_overlay.h"

#include "support/wait.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>

namespace vesk::test {
namespace {

class BoardKeysTest : public SurfaceFixture {
protected:
    // A key as the window delivers it: to the focus widget.
    // `scan` is the X11 key code, as a real keyboard gives it.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, QEvent::Type type = QEvent::KeyPress, bool repeat = false,
             quint32 scan = 0)
    {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : surface.get();
        QKeyEvent e(type, k, m, scan, 0, 0, QString(), repeat);
        QApplication::sendEvent(to, &e);
    }
    void click(int k, Qt::KeyboardModifiers m = Qt::NoModifier, quint32 scan = 0)
    {
        key(k, m, QEvent::KeyPress, false, scan);
        key(k, m, QEvent::KeyRelease, false, scan);
    }
    // A text field inside the scene, as a card's field: it has the keys.
    QLineEdit* fieldInScene()
    {
        auto* field = new QLineEdit(QStringLiteral("text"));
        QGraphicsProxyWidget* proxy = view->scene()->addWidget(field);
        proxy->setPos(3000, 3000);
        view->setFocus();
        proxy->setFocus();
        field->setFocus();
        return field;
    }
};

TEST_F(BoardKeysTest, LettersChooseDrawingToolsOnlyWhenNobodyTypes)
{
    ASSERT_EQ(BoardKeysMonitor::focusOf(QApplication::focusWidget()), BoardKeys::Focus::board);
    click(Qt::Key_R);
    EXPECT_EQ(inkState.tool(), QStringLiteral("rectangle"));
    EXPECT_EQ(ink()->tool, QStringLiteral("rectangle"));
    // A drawing tool gives the editor the keyboard: the next letters are the editor's.
    EXPECT_EQ(BoardKeysMonitor::focusOf(QApplication::focusWidget()), BoardKeys::Focus::web);
    click(Qt::Key_O);
    EXPECT_EQ(inkState.tool(), QStringLiteral("rectangle"));

    // Back on the board: Shift+letter chooses, Ctrl+letter is passed on.
    view->setFocus();
    click(Qt::Key_E, Qt::ShiftModifier);
    EXPECT_EQ(inkState.tool(), QStringLiteral("eraser"));
    view->setFocus();
    click(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(inkState.tool(), QStringLiteral("eraser"));

    // A card's text field keeps its letters.
    QLineEdit* field = fieldInScene();
    field->clear();
    ASSERT_EQ(BoardKeysMonitor::focusOf(QApplication::focusWidget()), BoardKeys::Focus::text);
    QKeyEvent v(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier, QStringLiteral("v"));
    QApplication::sendEvent(QApplication::focusWidget(), &v);
    EXPECT_EQ(inkState.tool(), QStringLiteral("eraser"));
    EXPECT_EQ(field->text(), QStringLiteral("v"));

    // A Russian layout's key in the place of R, on the board.
    view->scene()->clearFocus();
    view->setFocus();
    click(0x041A, Qt::NoModifier, 27);  // К, where a US keyboard has R
    EXPECT_EQ(inkState.tool(), QStringLiteral("rectangle"));
}

TEST_F(BoardKeysTest, DeleteClosesTheSelectionOnlyWhileTheCanvasHasTheKeyboard)
{
    bridge->setSelection({a});
    fieldInScene();
    ASSERT_FALSE(view->hasCanvasFocus());
    click(Qt::Key_Delete);
    click(Qt::Key_Backspace);
    EXPECT_NE(doc->tile(a), nullptr);

    // The canvas has the keys: two tiles, one question, both closed.
    view->scene()->clearFocus();
    view->setFocus();
    ASSERT_TRUE(view->hasCanvasFocus());
    bridge->setSelection({a, b});
    prompts.answer = QStringLiteral("Close all");
    click(Qt::Key_Backspace);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, QStringLiteral("Close selected tiles (2)?"));
    ASSERT_TRUE(test::waitFor([&] { return doc->tile(a) == nullptr; }, 20000)) << "the selected tiles were never closed";
    EXPECT_EQ(doc->tile(b), nullptr);
    EXPECT_NE(doc->tile(c), nullptr);

    // Nothing selected: nothing asked, nothing closed.
    click(Qt::Key_Delete);
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_NE(doc->tile(c), nullptr);
}

TEST_F(BoardKeysTest, SpaceHeldPansUnderOneOpenHand)
{
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    key(Qt::Key_Space);
    key(Qt::Key_Space, Qt::NoModifier, QEvent::KeyPress, true);
    key(Qt::Key_Space, Qt::NoModifier, QEvent::KeyPress, true);
    EXPECT_TRUE(view->spaceHeld());
    EXPECT_EQ(view->pushedCursors(), 1);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::OpenHandCursor);

    // Held, a drag on the board pans it.
    const QPointF before = view->origin();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(500, 500), QPointF(500, 500), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(450, 480), QPointF(450, 480), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(450, 480), QPointF(450, 480), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    EXPECT_EQ(view->origin(), before + QPointF(50, 20));

    key(Qt::Key_Space, Qt::NoModifier, QEvent::KeyRelease);
    EXPECT_FALSE(view->spaceHeld());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Typing: the space is the field's.
    QLineEdit* field = fieldInScene();
    field->clear();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(QApplication::focusWidget(), &space);
    EXPECT_FALSE(view->spaceHeld());
    EXPECT_EQ(field->text(), QStringLiteral(" "));
}

TEST_F(BoardKeysTest, EscapeBacksOutOneStepAtATime)
{
    // The radial menu first.
    radial.show(QPointF(300, 300), QPointF(500, 500));
    ASSERT_TRUE(radial.location());
    bridge->setSelection({a});
    owners.orchestration.connectMode().setConnecting(c);
    click(Qt::Key_Escape);
    EXPECT_FALSE(radial.location());
    EXPECT_EQ(bridge->selection(), QSet<QUuid>{a});

    // Then a studio over the board.
    state.overlays.setOpen(Overlays::Studio::missionMap, true);
    click(Qt::Key_Escape);
    EXPECT_FALSE(state.overlays.isOpen(Overlays::Studio::missionMap));
    EXPECT_EQ(bridge->selection(), QSet<QUuid>{a});

    // Then the selections and connect mode.
    click(Qt::Key_Escape);
    EXPECT_TRUE(bridge->selection().isEmpty());
    EXPECT_FALSE(owners.orchestration.connectMode().connecting());

    // An armed tile is let go, also from a text field (which keeps its Esc).
    Spawner::Armed armed;
    armed.agent = Agent::shell();
    armed.title = QStringLiteral("Shell");
    armed.size = QSizeF(640, 420);
    state.spawner.setArmed(armed);
    fieldInScene();
    click(Qt::Key_Escape);
    EXPECT_FALSE(state.spawner.armed());
}

TEST_F(BoardKeysTest, PanelsSelectAllFitAndReturnDropsTheArmedTile)
{
    auto& overlays = state.overlays;
    click(Qt::Key_X);
    EXPECT_TRUE(overlays.isOpen(Overlays::Studio::missionMap));
    // Held down over the open map: the repeats are passed on.
    key(Qt::Key_X, Qt::NoModifier, QEvent::KeyPress, true);
    EXPECT_TRUE(overlays.isOpen(Overlays::Studio::missionMap));
    key(Qt::Key_X, Qt::NoModifier, QEvent::KeyRelease);  // let go
    click(Qt::Key_X);
    EXPECT_FALSE(overlays.isOpen(Overlays::Studio::missionMap));

    // With the notes studio open, "g" opens nothing.
    overlays.setOpen(Overlays::Studio::notes, true);
    click(Qt::Key_G);
    EXPECT_FALSE(overlays.isOpen(Overlays::Studio::git));
    overlays.setOpen(Overlays::Studio::notes, false);
    click(Qt::Key_G);
    EXPECT_TRUE(overlays.isOpen(Overlays::Studio::git));
    click(Qt::Key_G);
    EXPECT_FALSE(overlays.isOpen(Overlays::Studio::git));

    // Ctrl+A selects every tile and leaves the drawing tool alone; Ctrl+Shift+A does nothing.
    view->setFocus();
    click(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(bridge->selection().isEmpty());
    click(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(bridge->selection(), (QSet<QUuid>{a, b, c}));
    EXPECT_EQ(inkState.tool(), QStringLiteral("selection"));

    // "1" alone is passed on; Shift+1 fits every tile.
    view->setViewport(QPointF(9000, 9000), 1);
    click(Qt::Key_1);
    EXPECT_EQ(view->origin(), QPointF(9000, 9000));
    click(Qt::Key_Exclam, Qt::ShiftModifier, 10);
    EXPECT_TRUE(view->visibleRect().contains(QRectF(100, 100, 700, 600)));

    // Return drops the armed tile anywhere, not while a studio covers the board.
    int placed = 0;
    state.spawner.setPlaceAnywhere([&] {
        ++placed;
        state.spawner.setArmed(std::nullopt);
    });
    Spawner::Armed armed;
    armed.agent = Agent::shell();
    armed.size = QSizeF(640, 420);
    state.spawner.setArmed(armed);
    overlays.setOpen(Overlays::Studio::memory, true);
    click(Qt::Key_Return);
    EXPECT_EQ(placed, 0);
    overlays.setOpen(Overlays::Studio::memory, false);
    click(Qt::Key_Return);
    EXPECT_EQ(placed, 1);
}

// A sheet over the window (the feedback form) holds the keyboard in every state: with nothing
// to type in (its fields disabled), on one of its buttons, or on a field. No key typed then
// acts on the board under it.
TEST_F(BoardKeysTest, ASheetOverTheWindowKeepsEveryKeyFromTheBoard)
{
    bridge->setSelection({a});
    SheetOverlay sheet(surface.get(), 480, 22, 12, 16);
    auto* field = new QLineEdit(sheet.card());
    auto* button = new QPushButton(QStringLiteral("Close"), sheet.card());
    sheet.cardLayout()->addWidget(field);
    sheet.cardLayout()->addWidget(button);
    sheet.show();
    QWindow* window = surface->windowHandle();
    ASSERT_TRUE(window);
    const std::vector<std::pair<const char*, QWidget*>> holders{
        {"the sheet itself, its field disabled", nullptr}, {"its button", button}, {"its field", field}};
    for (const auto& [name, holder] : holders) {
        SCOPED_TRACE(name);
        field->setEnabled(holder != nullptr);
        if (holder)
            holder->setFocus();
        ASSERT_TRUE(sheet.isAncestorOf(QApplication::focusWidget()) || sheet.hasFocus());
        for (const Qt::Key k : {Qt::Key_P, Qt::Key_E, Qt::Key_X, Qt::Key_G, Qt::Key_Delete})
            QTest::keyClick(window, k);
        QTest::keyPress(window, Qt::Key_Space);
        EXPECT_FALSE(view->spaceHeld());
        QTest::keyRelease(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_EQ(inkState.tool(), QStringLiteral("selection"));
        EXPECT_FALSE(state.overlays.isOpen(Overlays::Studio::missionMap));
        EXPECT_FALSE(state.overlays.isOpen(Overlays::Studio::git));
        EXPECT_EQ(bridge->selection(), QSet<QUuid>{a});
        EXPECT_TRUE(prompts.asked.empty()) << "Delete asked to close the selected tile";
    }
    EXPECT_EQ(field->text(), QStringLiteral("pexg ")) << "the field has its letters";

    // Gone, the sheet leaves the keys to the board again.
    sheet.hide();
    view->setFocus();
    QTest::keyClick(window, Qt::Key_P);
    EXPECT_EQ(inkState.tool(), QStringLiteral("freedraw"));
}

TEST_F(BoardKeysTest, AfterTeardownTheBoardTakesNoKeys)
{
    surface->teardown();
    EXPECT_EQ(surface->keys(), nullptr);
    EXPECT_EQ(surface->ink(), nullptr);
    click(Qt::Key_R);
    click(Qt::Key_X);
    EXPECT_EQ(inkState.tool(), QStringLiteral("selection"));
    EXPECT_FALSE(state.overlays.isOpen(Overlays::Studio::missionMap));
}

} // namespace
} // namespace vesk::test

#include "canvas/ui/tile_view.h"

#include "canvas/ui/canvas_view.h"
#include "canvas/ui/terminal_item.h"
#include "canvas/ui/tile_content.h"
#include "common/event_bus.h"
#include "consoles/console_registry.h"
#include "consoles/hook_installer.h"
#include "consoles/status_server.h"
#include "orchestration/orchestration.h"
#include "consoles/console_status.h"
#include "orders/orders.h"
#include "support/captured_stderr.h"
#include "support/agent_home.h"
#include "support/board_owners.h"
#include "support/scripted_prompts.h"
#include "support/orders_set.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

const QString kFake = test::kFakeClaude;

Tile card(const QString& kind, QRectF frame = {1000, 1000, 400, 300})
{
    Tile t;
    t.kind = kind;
    t.title = "Board";
    t.frame = frame;
    return t;
}

// A board scene in a view, as the canvas has it: scene coordinates are board points.
class TileViewBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.setSceneRect(0, 0, 24000, 24000);
        view.setScene(&scene);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setTransformationAnchor(QGraphicsView::NoAnchor);
        view.setResizeAnchor(QGraphicsView::NoAnchor);
        view.resize(1200, 900);
        view.show();
    }

    // Made on its own, with the test's consoles only.
    TileView* add(const Tile& tile)
    {
        CardContext cards;
        cards.consoles = &owners.consoles;
        return add(tile, cards);
    }
    TileView* add(const Tile& tile, const CardContext& cards)
    {
        auto* t = new TileView(tile, cards);
        scene.addItem(t);
        return t;
    }

    void zoomTo(double zoom, TileView* tile)
    {
        view.setTransform(QTransform::fromScale(zoom, zoom));
        view.centerOn(tile->frame().center());
        tile->setZoom(zoom);
    }

    // The view point of a point of the tile.
    QPoint at(const TileView* tile, QPointF local) const { return view.mapFromScene(tile->mapToScene(local)); }

    void press(QPoint p, Qt::KeyboardModifiers mods = {}) { QTest::mousePress(view.viewport(), Qt::LeftButton, mods, p); }
    void move(QPoint p) { QTest::mouseMove(view.viewport(), p); }
    void release(QPoint p) { QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, p); }
    void click(QPoint p, Qt::KeyboardModifiers mods = {}) { QTest::mouseClick(view.viewport(), Qt::LeftButton, mods, p); }

    test::BoardOwners owners;
    QGraphicsScene scene;
    QGraphicsView view;
};

} // namespace

// Each part of the chrome turns a click into its own intent, and only that one.
TEST_F(TileViewBoard, RegionsDispatchTheirIntent)
{
    CardContext owned;
    owned.orchestration = &owners.orchestration;
    owned.consoles = &owners.consoles;
    TileView* tile = add(card("kanban"), owned);
    QSignalSpy close(tile, &TileView::closeRequested), duplicate(tile, &TileView::duplicateRequested),
        link(tile, &TileView::linkRequested), toggle(tile, &TileView::toggleSelectRequested),
        menu(tile, &TileView::contextMenuRequested), frames(tile, &TileView::frameChangeRequested),
        pressed(tile, &TileView::pressed);
    QSignalSpy framed(tile, &TileView::frameRequested);
    auto counts = [&] {
        return std::vector<qsizetype>{close.size(), duplicate.size(), link.size(), toggle.size(), menu.size(),
                                      frames.size(), qsizetype(framed.size())};
    };

    // Kanban: Close, Duplicate, Link from the right; no Restart.
    EXPECT_TRUE(tile->buttonRect(TileView::Region::restart).isEmpty());
    click(at(tile, tile->buttonRect(TileView::Region::close).center()));
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 0, 0, 0, 0, 0, 0}));
    click(at(tile, tile->buttonRect(TileView::Region::duplicate).center()));
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 0, 0, 0, 0, 0}));
    click(at(tile, tile->buttonRect(TileView::Region::link).center()));
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 1, 0, 0, 0, 0}));
    // The canvas, not the tile, toggles connect mode (one toggle per click).
    EXPECT_EQ(owners.orchestration.connectMode().connecting(), std::nullopt);
    // A button pressed and released elsewhere does nothing.
    press(at(tile, tile->buttonRect(TileView::Region::close).center()));
    release(at(tile, {150, 17}));
    EXPECT_EQ(close.size(), 1);

    // Without agents the Link button gives nothing but its tip.
    tile->setCanLink(false);
    click(at(tile, tile->buttonRect(TileView::Region::link).center()));
    EXPECT_EQ(link.size(), 1);
    EXPECT_EQ(tile->toolTipAt(tile->buttonRect(TileView::Region::link).center()),
              QString::fromUtf8("No agents to connect to \u2014 add Claude first"));

    // Shift-click on the title toggles the selection and does not move the tile.
    const QRectF before = tile->frame();
    click(at(tile, {150, 17}), Qt::ShiftModifier);
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(tile->frame(), before);

    // A double-click on the title frames exactly this tile.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at(tile, {150, 17}));
    ASSERT_EQ(framed.size(), 1);
    EXPECT_EQ(framed[0][0].toUuid(), tile->id());

    // Right-click on the title asks for the tile menu at the pointer.
    const QPoint p = at(tile, {150, 17});
    QContextMenuEvent event(QContextMenuEvent::Mouse, p, view.viewport()->mapToGlobal(p));
    QApplication::sendEvent(view.viewport(), &event);
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu[0][1].toPoint(), view.viewport()->mapToGlobal(p));

    // A press on the body reaches the card and still reports the press (selection, front).
    const qsizetype presses = pressed.size();
    click(at(tile, {200, 150}));
    EXPECT_EQ(pressed.size(), presses + 1);
    EXPECT_EQ(tile->frame(), before);
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 1, 1, 1, 0, 1}));

    // While connect mode offers the tile, a click on its body is a connect click, nothing else.
    QSignalSpy connects(tile, &TileView::connectClicked);
    tile->setConnect(false);
    click(at(tile, {200, 150}));
    EXPECT_EQ(connects.size(), 1);
    EXPECT_EQ(pressed.size(), presses + 1);
    tile->setConnect(std::nullopt);
    click(at(tile, {200, 150}));
    EXPECT_EQ(connects.size(), 1);
}

// Moving by the title bar and resizing by the grip and the edges report frames in board points
// at any zoom, end with one gestureEnded, and leave the cursor as it was before the press.
TEST_F(TileViewBoard, GesturesReportBoardFramesAtAnyZoom)
{
    struct Case {
        const char* name;
        QPointF grab;       // tile point pressed (board points from the tile's corner)
        QPointF drag;       // pointer movement in screen points
        double zoom;
        QRectF expected;    // from the frame (1000, 1000, 400, 300)
    };
    const std::vector<Case> cases = {
        {"move", {150, 17}, {60, 40}, 1, {1060, 1040, 400, 300}},
        {"move at half size", {150, 17}, {60, 40}, 0.5, {1120, 1080, 400, 300}},
        {"grip", {392, 292}, {30, 20}, 1, {1000, 1000, 430, 320}},
        {"grip at half size", {394, 294}, {30, 20}, 0.5, {1000, 1000, 460, 340}},
        {"grip stops at the minimum", {392, 292}, {-600, -600}, 1, {1000, 1000, 240, 140}},
        {"left edge", {2, 150}, {-40, 0}, 1, {960, 1000, 440, 300}},
        {"left edge past the minimum", {2, 150}, {400, 0}, 1, {1160, 1000, 240, 300}},
        {"right edge at half size", {394, 150}, {40, 0}, 0.5, {1000, 1000, 480, 300}},
        {"top edge", {200, 2}, {0, 30}, 1, {1000, 1030, 400, 270}},
        {"bottom edge", {200, 298}, {0, 30}, 1, {1000, 1000, 400, 330}},
        {"top-left corner", {3, 3}, {-10, -10}, 1, {990, 990, 410, 310}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileView* tile = add(card("note"));
        zoomTo(c.zoom, tile);
        QSignalSpy frames(tile, &TileView::frameChangeRequested), ended(tile, &TileView::gestureEnded);
        const QPoint start = at(tile, c.grab);
        const Qt::CursorShape hover = tile->cursorAt(c.grab);
        press(start);
        EXPECT_TRUE(tile->isInteracting());
        if (QString(c.name).startsWith("move"))
            EXPECT_EQ(tile->cursor().shape(), Qt::ClosedHandCursor);
        // Two steps: each is measured in board points, whatever the zoom.
        move(start + (c.drag / 2).toPoint());
        move(start + c.drag.toPoint());
        release(start + c.drag.toPoint());
        EXPECT_FALSE(tile->isInteracting());
        EXPECT_EQ(tile->frame(), c.expected);
        ASSERT_GE(frames.size(), 1);
        EXPECT_EQ(frames.last()[0].toUuid(), tile->id());
        EXPECT_EQ(frames.last()[1].toRectF(), c.expected);
        EXPECT_EQ(ended.size(), 1);
        // Nothing stays pushed; after a move the open hand of the title bar is back.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (QString(c.name).startsWith("move")) {
            auto* it = scene.itemAt(view.mapToScene(start + c.drag.toPoint()), view.transform());
            EXPECT_EQ(it, tile);
            EXPECT_EQ(tile->cursor().shape(), hover);
        }
        scene.removeItem(tile);
        delete tile;
    }
}

// A card kind without a factory shows what it is and says so in the log; a registered
// factory's widget is shown; the content rectangle is the body in scene coordinates and follows
// the frame.
TEST_F(TileViewBoard, ContentByKindAndItsRectangle)
{
    TileView* plain = nullptr;
    const std::string logged = test::capturedStderr([&] { plain = add(card("calendar")); });
    EXPECT_NE(logged.find("No view for cards of kind \"calendar\""), std::string::npos) << logged;
    ASSERT_NE(plain->contentWidget(), nullptr);
    const auto* text = plain->contentWidget()->findChild<QLabel*>("placeholderText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "A calendar tile");
    EXPECT_EQ(plain->contentRect(), QRectF(1000, 1034, 400, 266));

    // The factory gets the context the tile view was made with; one that makes nothing leaves
    // the placeholder.
    const Prompts* handed = nullptr;
    TileContent::registerFactory("memory", [&](const Tile& t, const CardContext& cards) -> QWidget* {
        handed = cards.prompts;
        if (!cards.prompts)
            return nullptr;
        auto* w = new QLabel("memory of " + t.title);
        w->setObjectName("memoryCard");
        return w;
    });
    test::ScriptedPrompts prompts;
    TileView* memory = add(card("memory"), CardContext{nullptr, &prompts, nullptr});
    EXPECT_EQ(handed, &prompts);
    TileView* bare = nullptr;
    EXPECT_EQ(test::capturedStderr([&] { bare = add(card("memory")); }).find("No view"), std::string::npos)
        << "a known kind whose card lacks what it needs is no unknown kind";
    TileContent::registerFactory("memory", {});
    ASSERT_NE(memory->contentWidget(), nullptr);
    EXPECT_EQ(memory->contentWidget()->objectName(), "memoryCard");
    EXPECT_EQ(handed, nullptr);
    ASSERT_NE(bare->contentWidget(), nullptr);
    EXPECT_EQ(bare->contentWidget()->objectName(), "tilePlaceholder");

    QSignalSpy changed(memory, &TileView::contentRectChanged);
    Tile moved = card("memory", {500, 600, 300, 200});
    moved.id = memory->id();
    memory->setTile(moved);
    EXPECT_GE(changed.size(), 1);
    EXPECT_EQ(memory->contentRect(), QRectF(500, 634, 300, 166));

    // Below the picture zoom the body is painted from a picture and hidden as an item.
    zoomTo(0.25, memory);
    EXPECT_TRUE(memory->showsPicture());
    EXPECT_FALSE(memory->contentWidget()->isVisible() && memory->childItems().first()->isVisible());
    zoomTo(1, memory);
    EXPECT_FALSE(memory->showsPicture());
}

// Keys typed on the board reach the field a card puts them in itself or that a click lands on,
// whichever card it is in; Tab and Shift+Tab go round the fields of that card only.
TEST_F(TileViewBoard, KeysReachTheCardsFieldAndTabStaysInItsCard)
{
    TileContent::registerFactory("fields", [](const Tile&, const CardContext&) -> QWidget* {
        auto* w = new QWidget;
        auto* column = new QVBoxLayout(w);
        for (const char* name : {"first", "second"}) {
            auto* field = new QLineEdit(w);
            field->setObjectName(name);
            column->addWidget(field);
        }
        return w;
    });
    TileView* a = add(card("fields", {1000, 1000, 400, 300}));
    TileView* b = add(card("fields", {1450, 1000, 400, 300}));
    TileContent::registerFactory("fields", {});
    view.centerOn(QPointF(1425, 1150));
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    const auto field = [](TileView* t, const char* name) {
        return t->contentWidget() ? t->contentWidget()->findChild<QLineEdit*>(name) : nullptr;
    };
    for (TileView* t : {a, b})
        for (const char* name : {"first", "second"})
            ASSERT_TRUE(field(t, name) && field(t, name)->isVisible()) << name;
    // As the window system sends them: to the window that has the keyboard.
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(view.windowHandle(), k, mods);
        QCoreApplication::processEvents();
    };

    // A card puts the keys into a field by itself (as it does to rename something), then the
    // other card does.
    field(b, "second")->setFocus();
    key(Qt::Key_A);
    field(a, "first")->setFocus();
    key(Qt::Key_B);
    EXPECT_EQ(field(b, "second")->text(), "a");
    EXPECT_EQ(field(a, "first")->text(), "b");

    // A click on a field puts the keys there.
    const QPoint onB = view.viewport()->mapFromGlobal(field(b, "first")->mapToGlobal(field(b, "first")->rect().center()));
    click(onB);
    key(Qt::Key_C);
    EXPECT_EQ(field(b, "first")->text(), "c");
    EXPECT_EQ(field(a, "first")->text(), "b");

    const struct {
        Qt::Key key;
        const char* to;
    } steps[] = {{Qt::Key_Tab, "second"}, {Qt::Key_Tab, "first"}, {Qt::Key_Backtab, "second"}, {Qt::Key_Backtab, "first"}};
    const auto typedInto = [&] {
        QStringList out;
        for (TileView* t : {a, b})
            for (const char* name : {"first", "second"})
                if (!field(t, name)->text().isEmpty())
                    out << QString::fromLatin1(t == a ? "a " : "b ") + name + " " + field(t, name)->text();
        return out.join(", ").toStdString();
    };
    for (TileView* in : {a, b}) {
        const std::string card = in == a ? "a " : "b ";
        field(in, "first")->setFocus();
        for (const auto& step : steps) {
            for (TileView* t : {a, b})
                for (const char* name : {"first", "second"})
                    field(t, name)->clear();
            key(step.key, step.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            key(Qt::Key_X);
            EXPECT_EQ(typedInto(), card + step.to + " x") << (step.key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        }
    }
}

// A key that a widget laid over the board leaves (a web page hands back what its engine did not
// use, at times well after it was typed) never reaches a card, even one clicked since: it goes on
// to the widget that holds the canvas, as keys a widget leaves do.
TEST(CanvasKeys, AKeyAWidgetOverTheBoardLeftReachesNoCard)
{
    TileContent::registerFactory("field", [](const Tile&, const CardContext&) -> QWidget* {
        auto* w = new QWidget;
        (new QVBoxLayout(w))->addWidget(new QLineEdit(w));
        return w;
    });
    struct Holder : QWidget {
        QString typed;
        void keyPressEvent(QKeyEvent* e) override { typed += e->text(); }
    } window;
    window.resize(1000, 800);
    auto* view = new CanvasView(&window);
    view->resize(1000, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setViewport(QPointF(0, 0), 1);
    test::BoardOwners owners;
    CardContext cards;
    cards.consoles = &owners.consoles;
    Tile t = card("field", {100, 100, 400, 200});
    t.id = QUuid::createUuid();
    auto* tile = new TileView(t, cards);
    view->scene()->addItem(tile);
    view->addTile(t.id, tile);
    TileContent::registerFactory("field", {});
    auto* field = tile->contentWidget() ? tile->contentWidget()->findChild<QLineEdit*>() : nullptr;
    ASSERT_TRUE(field);
    // Stands for a page: a child of the viewport that takes the keys and uses none of them.
    auto* page = new QWidget(view->viewport());
    page->setFocusPolicy(Qt::StrongFocus);
    page->setGeometry(600, 100, 300, 300);
    page->show();

    const auto clickField = [&] {
        QWidget* in = tile->contentWidget();
        const QPoint at = view->mapFromScene(in->graphicsProxyWidget()->mapToScene(field->mapTo(in, field->rect().center())));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        return test::waitFor([&] { return field->hasFocus(); });
    };
    const auto type = [&](Qt::Key k) {
        QTest::keyClick(window.windowHandle(), k);
        QCoreApplication::processEvents();
    };
    ASSERT_TRUE(clickField());
    type(Qt::Key_X);
    EXPECT_EQ(field->text(), "x");

    // Typed while the page has the keys.
    page->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == page; }));
    type(Qt::Key_A);
    EXPECT_EQ(field->text(), "x");
    EXPECT_EQ(window.typed, "a");

    // Handed back by the page once the card's field has the keys again.
    ASSERT_TRUE(clickField());
    QKeyEvent late(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(view->viewport(), &late);
    EXPECT_EQ(field->text(), "x");
    EXPECT_EQ(window.typed, "ab");
    // The field still has the keys typed to it.
    type(Qt::Key_Y);
    EXPECT_EQ(field->text(), "xy");
    EXPECT_EQ(window.typed, "ab");
}

// A change in one card paints that card again, and no other: a widget that repaints itself, and
// one that moves within its card (each shown at once where it now is).
TEST_F(TileViewBoard, AChangeInOneCardPaintsThatCardOnly)
{
    TileContent::registerFactory("boxes", [](const Tile&, const CardContext&) -> QWidget* {
        auto* w = new QWidget;
        auto* box = new QWidget(w);
        box->setObjectName("box");
        box->setAutoFillBackground(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, Qt::blue);
        box->setPalette(pal);
        box->setGeometry(20, 20, 40, 40);
        return w;
    });
    std::vector<TileView*> tiles;
    for (double x : {1000, 1400, 1800})
        tiles.push_back(add(card("boxes", {x, 1000, 350, 300})));
    TileContent::registerFactory("boxes", {});
    view.centerOn(QPointF(1575, 1150));

    // Paint events reaching each card's widgets (a card drawn again for its proxy's picture).
    struct Counter : QObject {
        std::vector<QWidget*> cards;
        std::vector<int> painted;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && o->isWidgetType())
                for (size_t i = 0; i < cards.size(); ++i)
                    if (o == cards[i] || cards[i]->isAncestorOf(static_cast<QWidget*>(o)))
                        ++painted[i];
            return false;
        }
    } counter;
    for (TileView* t : tiles) {
        ASSERT_TRUE(t->contentWidget());
        counter.cards.push_back(t->contentWidget());
    }
    counter.painted.assign(tiles.size(), 0);
    qApp->installEventFilter(&counter);
    ASSERT_TRUE(test::waitFor([&] { return std::ranges::all_of(counter.painted, [](int n) { return n > 0; }); }));
    // The cards have settled once a turn of the event loop paints none of them.
    ASSERT_TRUE(test::waitFor([&] {
        counter.painted.assign(tiles.size(), 0);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return std::ranges::all_of(counter.painted, [](int n) { return n == 0; });
    }));

    const auto colourAt = [&](TileView* t, QPoint inCard) {
        const QImage shot = view.viewport()->grab().toImage();
        return shot.pixelColor(view.mapFromScene(t->contentWidget()->graphicsProxyWidget()->mapToScene(QPointF(inCard))));
    };
    const auto box = [&](size_t i) { return counter.cards[i]->findChild<QWidget*>("box"); };
    for (size_t i = 0; i < tiles.size(); ++i) {
        // Its colour changes.
        counter.painted.assign(tiles.size(), 0);
        QPalette pal = box(i)->palette();
        pal.setColor(QPalette::Window, Qt::red);
        box(i)->setPalette(pal);
        ASSERT_TRUE(test::waitFor([&] { return counter.painted[i] > 0; })) << "card " << i;
        EXPECT_EQ(colourAt(tiles[i], QPoint(40, 40)), QColor(Qt::red)) << "card " << i;
        for (size_t other = 0; other < tiles.size(); ++other) {
            if (other != i)
                EXPECT_EQ(counter.painted[other], 0) << "card " << other << " painted for a change in card " << i;
        }

        // It moves.
        counter.painted.assign(tiles.size(), 0);
        box(i)->move(120, 20);
        ASSERT_TRUE(test::waitFor([&] { return counter.painted[i] > 0; })) << "card " << i;
        EXPECT_EQ(colourAt(tiles[i], QPoint(140, 40)), QColor(Qt::red)) << "card " << i;
        EXPECT_NE(colourAt(tiles[i], QPoint(40, 40)), QColor(Qt::red)) << "card " << i;
        for (size_t other = 0; other < tiles.size(); ++other) {
            if (other != i)
                EXPECT_EQ(counter.painted[other], 0) << "card " << other << " painted for a move in card " << i;
        }
    }
    qApp->removeEventFilter(&counter);
}

// A widget changed while its card is drawn (as one laid out on its first paint changes its
// neighbours): the change shows, and so do the widget's later changes.
TEST_F(TileViewBoard, AWidgetChangedWhileItsCardIsDrawnKeepsShowingItsChanges)
{
    struct Box : QWidget {
        using QWidget::QWidget;
        QColor colour = Qt::blue;
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
    };
    // Paints and, once asked, recolours `box` as it paints.
    struct Recolouring : QWidget {
        using QWidget::QWidget;
        Box* box = nullptr;
        std::optional<QColor> colour;
        void paintEvent(QPaintEvent*) override
        {
            if (!colour)
                return;
            box->colour = *std::exchange(colour, std::nullopt);
            box->update();
        }
    };
    TileContent::registerFactory("recolouring", [](const Tile&, const CardContext&) -> QWidget* {
        auto* w = new QWidget;
        // Drawn before the widget that recolours it.
        auto* box = new Box(w);
        box->setObjectName("box");
        box->setGeometry(120, 20, 40, 40);
        auto* painter = new Recolouring(w);
        painter->setObjectName("painter");
        painter->box = box;
        painter->setGeometry(20, 20, 40, 40);
        return w;
    });
    TileView* tile = add(card("recolouring", {1000, 1000, 350, 300}));
    TileContent::registerFactory("recolouring", {});
    view.centerOn(QPointF(1175, 1150));
    ASSERT_TRUE(tile->contentWidget());
    auto* painter = static_cast<Recolouring*>(tile->contentWidget()->findChild<QWidget*>("painter"));
    auto* box = static_cast<Box*>(tile->contentWidget()->findChild<QWidget*>("box"));
    ASSERT_TRUE(painter && box);
    const auto boxColour = [&] {
        const QImage shot = view.viewport()->grab().toImage();
        return shot.pixelColor(view.mapFromScene(tile->contentWidget()->graphicsProxyWidget()->mapToScene(QPointF(140, 40))));
    };
    ASSERT_TRUE(test::waitFor([&] { return boxColour() == QColor(Qt::blue); }));

    painter->colour = QColor(Qt::red);
    painter->update();
    EXPECT_TRUE(test::waitFor([&] { return boxColour() == QColor(Qt::red); }));
    EXPECT_FALSE(painter->colour);

    box->colour = Qt::green;
    box->update();
    EXPECT_TRUE(test::waitFor([&] { return boxColour() == QColor(Qt::green); }));
}

// Widgets that join a card after it is shown show their changes as those made with it do: made in
// the card, made in a widget of it, moved in from another card, and made on their own then put in.
TEST_F(TileViewBoard, WidgetsThatJoinACardLaterShowTheirChanges)
{
    TileContent::registerFactory("joined", [](const Tile&, const CardContext&) -> QWidget* {
        auto* w = new QWidget;
        auto* inner = new QWidget(w);
        inner->setObjectName("inner");
        inner->setGeometry(0, 100, 300, 100);
        return w;
    });
    TileView* a = add(card("joined", {1000, 1000, 350, 300}));
    TileView* b = add(card("joined", {1400, 1000, 350, 300}));
    TileContent::registerFactory("joined", {});
    view.centerOn(QPointF(1375, 1150));
    ASSERT_TRUE(a->contentWidget() && b->contentWidget());
    QWidget* inner = a->contentWidget()->findChild<QWidget*>("inner");
    ASSERT_TRUE(inner);

    const auto colourAt = [&](TileView* t, QPoint inCard) {
        const QImage shot = view.viewport()->grab().toImage();
        return shot.pixelColor(view.mapFromScene(t->contentWidget()->graphicsProxyWidget()->mapToScene(QPointF(inCard))));
    };
    const auto fill = [](QWidget* w, QColor c) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, c);
        w->setPalette(pal);
    };
    // A filled box of 40 by 40 at `at` of `parent` (none: a window of its own, not shown).
    const auto box = [&](QWidget* parent, QPoint at) {
        auto* w = new QWidget(parent);
        w->setAutoFillBackground(true);
        fill(w, Qt::blue);
        w->setGeometry(QRect(at, QSize(40, 40)));
        if (parent)
            w->show();
        return w;
    };
    const struct {
        const char* what;
        std::function<QWidget*()> join;
        QPoint at;  // in card a
    } cases[] = {
        {"made in the card", [&] { return box(a->contentWidget(), {20, 20}); }, {40, 40}},
        {"made in a widget of the card", [&] { return box(inner, {20, 20}); }, {40, 140}},
        {"moved in from another card",
         [&] {
             QWidget* w = box(b->contentWidget(), {20, 20});
             test::waitFor([&] { return colourAt(b, {40, 40}) == QColor(Qt::blue); });
             w->setParent(a->contentWidget());
             w->move(120, 20);
             w->show();
             return w;
         },
         {140, 40}},
        {"made on its own, then put in",
         [&] {
             QWidget* w = box(nullptr, {0, 0});
             w->setParent(inner);
             w->move(120, 20);
             w->show();
             return w;
         },
         {140, 140}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* w = c.join();
        ASSERT_TRUE(test::waitFor([&] { return colourAt(a, c.at) == QColor(Qt::blue); }));
        fill(w, Qt::red);
        EXPECT_TRUE(test::waitFor([&] { return colourAt(a, c.at) == QColor(Qt::red); }));
        w->move(w->pos() + QPoint(0, 50));
        EXPECT_TRUE(test::waitFor([&] { return colourAt(a, c.at + QPoint(0, 50)) == QColor(Qt::red); }));
        EXPECT_NE(colourAt(a, c.at), QColor(Qt::red));
    }
}

// The pill and the border follow the tile's status; other tiles' statuses change nothing, and
// the selection border wins over any status.
TEST_F(TileViewBoard, StatusPillAndBorder)
{
    const Tile t = card("note");
    test::OrdersSet orders;
    orders->consoles().editStatus([&](ConsoleStatus::Statuses& s) { s.insert(t.id, AgentStatus::needsYou); });
    TileView* tile = add(t, CardContext{.orders = &orders.orders});
    // Made while its console already has a status: shown at once.
    ASSERT_TRUE(tile->status());
    EXPECT_EQ(*tile->status(), AgentStatus::needsYou);
    EXPECT_TRUE(tile->pillVisible());
    EXPECT_EQ(tile->borderWidth(), 1.5);

    auto post = [](QUuid id, std::optional<AgentStatus> s) {
        EventBus::shared().post<Events::TileStatusChanged>({id, s});
    };
    post(QUuid::createUuid(), AgentStatus::working);
    EXPECT_EQ(*tile->status(), AgentStatus::needsYou);
    post(t.id, AgentStatus::idle);
    EXPECT_FALSE(tile->pillVisible());
    EXPECT_EQ(tile->borderWidth(), 1);
    post(t.id, AgentStatus::working);
    EXPECT_TRUE(tile->pillVisible());
    tile->setSelectedLook(true);
    EXPECT_EQ(tile->borderWidth(), 2);
    post(t.id, std::nullopt);
    EXPECT_FALSE(tile->status());
    EXPECT_FALSE(tile->pillVisible());
    EXPECT_EQ(tile->borderWidth(), 2);
    tile->setSelectedLook(false);
    EXPECT_EQ(tile->borderWidth(), 1);
}

// Restart asks only while the agent works; cancelling restarts nothing.
TEST(TileViewRestart, AsksOnlyWhileWorking)
{
    const QUuid id = QUuid::createUuid();
    QList<QUuid> restarted;
    QObject context;
    const auto restart = [&] { restarted << id; };
    test::ScriptedPrompts prompts;
    test::OrdersSet orders;
    const ConsoleStatus& consoles = orders->consoles();

    TileView::requestRestart(consoles, id, &prompts, &context, restart);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(restarted, QList<QUuid>{id});

    orders->consoles().editStatus([&](ConsoleStatus::Statuses& s) { s.insert(id, AgentStatus::working); });
    prompts.answer(1); // Cancel
    TileView::requestRestart(consoles, id, &prompts, &context, restart);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Restart agent?");
    EXPECT_EQ(prompts.asked[0].buttons, (QStringList{"Restart", "Cancel"}));
    ASSERT_TRUE(test::waitFor([&] { return prompts.answered == 1; }, 20000))
        << "the question was never answered, last " << testing::PrintToString(prompts.answered);
    EXPECT_EQ(restarted.size(), 1);
    prompts.answer(0);
    TileView::requestRestart(consoles, id, &prompts, &context, restart);
    ASSERT_TRUE(test::waitFor([&] { return restarted.size() == 2; }, 20000))
        << "the console was never restarted twice, last " << testing::PrintToString(restarted.size());
    // Without prompts a working agent stays as it is.
    TileView::requestRestart(consoles, id, nullptr, &context, restart);
    EXPECT_EQ(restarted.size(), 2);
}

namespace {

QString upper(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Consoles on the board: a home and claude configuration of their own, with the live-status
// hooks installed as the installer writes them.
class TileViewConsoles : public TileViewBoard, protected test::AgentHome {
protected:
    void SetUp() override
    {
        // The consoles' status passes over the registry's running consoles.
        orders = std::make_unique<test::OrdersSet>(&owners.consoles.terminals(), Clock::system(), &owners.orchestration);
        owners.consoles.setConsoleStatus(&orders->orders.consoles());
        TileViewBoard::SetUp();
        enter();
    }
    void TearDown() override
    {
        leave(owners.consoles);
        orders.reset();
    }

    std::unique_ptr<test::OrdersSet> orders;

    Tile claude(const QString& command = kFake) { return claudeTile(command, {2000, 2000, 640, 420}); }
};

} // namespace

// A claude console in a tile: its terminal takes the tile's size, shows the agent, takes keys,
// reports its turns, and outlives the tile view.
TEST_F(TileViewConsoles, ConsoleTileFollowsTheAgent)
{
    Tile tile = claude();
    tile.initialPrompt = "hello world";
    TileView* view_ = add(tile);
    ASSERT_NE(view_->terminalItem(), nullptr);
    ASSERT_NE(view_->consoleItem()->console(), nullptr);
    // The terminal took the tile's size and shows the agent's reply; typed keys reach it.
    TerminalItem* term = view_->terminalItem();
    // The program starts from the event loop, right after the tile is made.
    ASSERT_TRUE(test::waitFor([&] { return term->session() != nullptr; }));
    const QSizeF cell = term->renderer().cellSize();
    EXPECT_EQ(term->session()->columns(), int((640 - 16) / cell.width()));
    auto screen = [&] {
        QString all;
        for (int r = 0; r < term->model()->rows(); ++r)
            all += term->model()->lineText(r) + "\n";
        return all;
    };
    ASSERT_TRUE(test::waitFor([&] { return screen().contains("Done: hello world"); })) << screen().toStdString();
    view.setFocus();
    click(at(view_, {300, 300}));
    ASSERT_TRUE(term->hasFocus());
    QTest::keyClicks(view.viewport(), "next one");
    QTest::keyClick(view.viewport(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return screen().contains("Done: next one"); }, 20000)) << screen().toStdString();

    // The next turn reports WORKING, then READY, through the real hooks and status socket.
    QStringList states;
    ConsoleStatus& consoles = orders->orders.consoles();
    QObject::connect(&consoles, &ConsoleStatus::hookStatusChanged, view_, [&] {
        if (!consoles.hookStatus().contains(tile.id))
            return;
        const QString s = consoles.hookStatus().value(tile.id).rawValue();
        if (states.isEmpty() || states.last() != s)
            states << s;
    });
    // The tile's pill follows what the status pass makes of them.
    QStringList shown;
    const int token = EventBus::shared().observe<Events::TileStatusChanged>(view_, [&](const auto& change) {
        if (change.tile == tile.id && view_->status())
            shown << view_->status()->rawValue();
    });
    QTest::keyClicks(view.viewport(), "third");
    QTest::keyClick(view.viewport(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return states.contains("WORKING") && states.last() == "READY"; }, 30000))
        << states.join(",").toStdString();
    ASSERT_TRUE(test::waitFor([&] { return view_->status() == AgentStatus::ready; }, 10000)) << shown.join(",").toStdString();
    EXPECT_TRUE(shown.contains("WORKING")) << shown.join(",").toStdString();
    EventBus::shared().remove(token);

    // Gone from the scene, the console runs on.
    const pid_t pid = view_->consoleItem()->console()->pid();
    scene.removeItem(view_);
    delete view_;
    ASSERT_NE(owners.consoles.console(tile.id), nullptr);
    EXPECT_EQ(owners.consoles.console(tile.id)->pid(), pid);
    EXPECT_FALSE(owners.consoles.console(tile.id)->exit());
}

// The question before a conversation continues: Return presses "Continue".
TEST_F(TileViewConsoles, ResumeCardReturnContinues)
{
    const std::string argsFile = work.file("args");
    Tile tile = claude(recordingAgent(argsFile));
    recordConversation(tile);
    TileView* t = add(tile);
    QWidget* card = t->consoleItem()->resumeCard();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(t->consoleItem()->console()->resume().has_value());

    // Focus inside the card, on the other button even: Return is still "Continue".
    view.activateWindow();
    view.setFocus();
    click(at(t, t->mapFromScene(t->contentRect().center())));
    auto* startOver = card->findChild<QPushButton*>();
    ASSERT_NE(startOver, nullptr);
    ASSERT_EQ(startOver->text(), "Start over");
    startOver->setFocus();
    QTest::keyClick(view.viewport(), Qt::Key_Return);
    ASSERT_TRUE(t->consoleItem()->console()->resume().has_value());
    EXPECT_TRUE(*t->consoleItem()->console()->resume());
    ASSERT_TRUE(test::waitFor([&] { return fs::exists(argsFile) && fs::file_size(argsFile) > 0; }));
    EXPECT_NE(test::readFile(argsFile).find("--resume\n" + upper(*tile.sessionID).toStdString()), std::string::npos);
}

// A first prompt too long for the environment whose file cannot be written: the agent is not
// started with an empty prompt; the tile says why.
TEST_F(TileViewConsoles, LongPromptThatCannotBeHandedOverIsShown)
{
    const std::string argsFile = work.file("args");
    Tile tile = claude(recordingAgent(argsFile));
    tile.initialPrompt = QString(150 * 1024, 'p');
    // The prompts folder cannot be made: a file stands where it should be.
    const QString prompts = StatusServer::dir() + "/prompts";
    fs::remove_all(QFile::encodeName(prompts).toStdString());
    test::writeFile(QFile::encodeName(prompts).toStdString(), "");

    TileView* t = add(tile);
    Console* console = t->consoleItem()->console();
    ASSERT_TRUE(test::waitFor([&] { return console->exit().has_value(); }));
    EXPECT_EQ(console->pid(), 0);
    QWidget* bar = t->consoleItem()->exitBar();
    ASSERT_NE(bar, nullptr);
    const auto* message = bar->findChild<QLabel*>("exitMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains("first prompt is too long")) << message->text().toStdString();
    QTest::qWait(300);
    EXPECT_FALSE(fs::exists(argsFile));
    fs::remove(QFile::encodeName(prompts).toStdString());
}

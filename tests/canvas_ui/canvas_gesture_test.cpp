// Moving and resizing tiles and groups with the pointer on the canvas: the tile follows the
// pointer in board points at any zoom, the board gets the frame once the gesture ends, and
// every gesture leaves the application's cursor stack as it found it.
#include "canvas_fixture.h"

#include "canvas/ui/group_halo.h"
#include "canvas/ui/tile_view.h"
#include "orchestration/orchestration.h"

#include <QSignalSpy>

namespace vesk::test {
namespace {

using GestureTest = CanvasFixture;

TEST_F(GestureTest, TitleBarGripAndEdgesMoveAndResizeOneTile)
{
    // The frames follow from the travel between from and to, starting at (100, 100, 300, 200). A
    // left edge drag keeps the right side at x = 400 and ignores vertical travel: 50 to the right
    // gives x 150 and width 250. Travel of 250 would leave a width of 50, so the width stops at
    // 240 and x at 400 - 240 = 160.
    const struct {
        const char* what;
        double zoom;
        QPointF from, to;  // board points
        QRectF frame;      // tile A afterwards
    } cases[] = {
        {"title bar", 1, QPointF(180, 117), QPointF(240, 167), QRectF(160, 150, 300, 200)},
        {"title bar at half zoom", 0.5, QPointF(180, 117), QPointF(280, 217), QRectF(200, 200, 300, 200)},
        {"grip", 1, QPointF(394, 294), QPointF(444, 334), QRectF(100, 100, 350, 240)},
        {"left edge", 1, QPointF(102, 200), QPointF(152, 210), QRectF(150, 100, 250, 200)},
        {"left edge past the minimum width", 1, QPointF(102, 200), QPointF(352, 200), QRectF(160, 100, 240, 200)},
    };
    for (const auto& c : cases) {
        // Each case starts from the same frame, whatever the last one left. The reset comes before
        // the spy exists, so it is not counted, and the zoom is set before at() turns board points
        // into view points. Inside the loop, c is the case and hides the fixture's tile id.
        bridge->setTileFrame(a, QRectF(100, 100, 300, 200));
        view->setViewport(QPointF(0, 0), c.zoom);
        QSignalSpy changed(doc.get(), &BoardDocument::tileChanged);
        press(at(c.from));
        // The stop halfway shows that travel counts from the press: for the first case, (30, 25)
        // and then (60, 50) must move the tile by (60, 50), not by their sum.
        drag(at((c.from + c.to) / 2));
        drag(at(c.to));
        // During the gesture the tile follows the pointer; the board waits for the end.
        EXPECT_EQ(view->tileFrame(a), c.frame) << c.what;
        EXPECT_EQ(changed.count(), 0) << c.what;
        release(at(c.to));
        EXPECT_EQ(doc->tile(a)->frame, c.frame) << c.what;
        EXPECT_EQ(changed.count(), 1) << c.what;
        // TearDown drops leftover override cursors silently, so a gesture that forgot to restore
        // its own would show up only here.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.what;
    }
}

TEST_F(GestureTest, DraggingASelectedTileTakesTheSelectionAlongInOneEdit)
{
    bridge->setSelection({a, b});
    // This signal covers the whole document, so moving two tiles in two separate edits would count
    // 2.
    QSignalSpy changed(doc.get(), &BoardDocument::changed);
    const QPointF title(180, 117);
    press(at(title));
    drag(at(title + QPointF(20, 20)));
    drag(at(title + QPointF(50, 50)));
    EXPECT_EQ(view->tileFrame(a), QRectF(150, 150, 300, 200));
    EXPECT_EQ(view->tileFrame(b), QRectF(550, 150, 300, 200));
    EXPECT_EQ(view->tileFrame(c), QRectF(100, 500, 300, 200)) << "not selected";
    EXPECT_EQ(changed.count(), 0);
    release(at(title + QPointF(50, 50)));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(doc->tile(a)->frame, QRectF(150, 150, 300, 200));
    EXPECT_EQ(doc->tile(b)->frame, QRectF(550, 150, 300, 200));

    // Resizing one selected tile leaves the others where they are.
    const QPointF grip(444, 344);
    // The tile now ends at (450, 350), so the grip is again held 6 points inside its bottom right
    // corner. Both tiles are still selected here.
    press(at(grip));
    drag(at(grip + QPointF(30, 30)));
    release(at(grip + QPointF(30, 30)));
    EXPECT_EQ(doc->tile(a)->frame, QRectF(150, 150, 330, 230));
    EXPECT_EQ(doc->tile(b)->frame, QRectF(550, 150, 300, 200));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(GestureTest, DraggingAGroupHaloMovesItsTilesInOneEdit)
{
    // Grouping is itself an edit, so it is done before the spy starts counting.
    doc->edit([&](BoardDocument::Edit& e) { e.group({a, c}, QStringLiteral("Team")); });
    const QUuid group = doc->board().groups->front().id;
    GroupHalo* halo = bridge->sync().halo(group);
    ASSERT_NE(halo, nullptr);
    // The halo surrounds A (100, 100, 300, 200) and C (100, 500, 300, 200): 14 aside, 34 above.
    EXPECT_EQ(halo->frame(), QRectF(86, 66, 328, 648));

    QSignalSpy changed(doc.get(), &BoardDocument::changed);
    const QPointF header(250, 80);
    // At y = 80 the press lands between the halo's top at 66 and tile A's top at 100, so it takes
    // hold of the halo and not of a tile.
    press(at(header));
    drag(at(header + QPointF(20, 20)));
    drag(at(header + QPointF(50, 50)));
    EXPECT_EQ(view->tileFrame(a), QRectF(150, 150, 300, 200));
    EXPECT_EQ(view->tileFrame(c), QRectF(150, 550, 300, 200));
    EXPECT_EQ(view->tileFrame(b), QRectF(500, 100, 300, 200));
    EXPECT_EQ(changed.count(), 0);
    release(at(header + QPointF(50, 50)));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(doc->tile(a)->frame, QRectF(150, 150, 300, 200));
    EXPECT_EQ(doc->tile(c)->frame, QRectF(150, 550, 300, 200));
    // The same halo object must survive the edit, since the pointer fetched before the drag is
    // read again here.
    EXPECT_EQ(halo->frame(), QRectF(136, 116, 328, 648));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace vesk::test

namespace vesk::test {
namespace {

using ConnectTest = CanvasFixture;

TEST_F(ConnectTest, ConnectModeOffersAgentConsolesAndAClickLinksOneAndEndsIt)
{
    Tile orchestrator = cardTile(QStringLiteral("Orchestrator 1"), QRectF(1000, 100, 360, 440), QStringLiteral("orchestrator"));
    Tile codex = cardTile(QStringLiteral("Codex 1"), QRectF(1500, 100, 640, 420), QStringLiteral("codex"));
    codex.command = QStringLiteral("cat");
    Tile shell = cardTile(QStringLiteral("Shell 1"), QRectF(1500, 600, 640, 420), QStringLiteral("shell"));
    shell.command = QStringLiteral("cat");
    doc->edit([&](BoardDocument::Edit& e) {
        e.insert(orchestrator);
        e.insert(codex);
        e.insert(shell);
    });
    auto& o = owners.orchestration;
    // Connect mode belongs to the orchestration owners, not to the canvas, so they need the
    // document too before a tile starts connecting.
    o.openBoard().setDocument(doc.get());
    o.connectMode().setConnecting(orchestrator.id);

    CanvasSync& sync = bridge->sync();
    // An empty optional means that the tile is not offered at all, which differs from an offered
    // tile holding false. The orchestrator itself, the shell and a plain card must all be empty.
    EXPECT_EQ(sync.tileView(codex.id)->connectShown(), std::optional<bool>(false));
    for (const QUuid& id : {orchestrator.id, shell.id, a})
        EXPECT_EQ(sync.tileView(id)->connectShown(), std::nullopt);
    EXPECT_TRUE(sync.tileView(orchestrator.id)->linking());

    // A click on the console's cover links it and ends connect mode.
    view->setViewport(QPointF(1000, 0), 1);
    // With the view's origin at x = 1000, board point (1800, 300) falls at (800, 300) in the 1000
    // x 800 view, inside the codex tile.
    click(at(QPointF(1800, 300)));
    ASSERT_TRUE(doc->tile(orchestrator.id)->links.has_value());
    EXPECT_EQ(*doc->tile(orchestrator.id)->links, std::vector<QUuid>{codex.id});
    EXPECT_FALSE(o.connectMode().connecting().has_value());
    EXPECT_EQ(sync.tileView(codex.id)->connectShown(), std::nullopt);

    // Without agents on the board connect mode cannot stay.
    o.connectMode().setConnecting(orchestrator.id);
    // The shell console stays on the board but does not keep the mode alive. Pending events are
    // run before the check, so an end of the mode that is queued also counts.
    doc->edit([&](BoardDocument::Edit& e) { e.remove(codex.id); });
    QCoreApplication::processEvents();
    EXPECT_FALSE(o.connectMode().connecting().has_value());
    // The fixture destroys doc before owners, as members go in reverse order of declaration, so
    // the open board lets go of the document first.
    o.openBoard().setDocument(nullptr);
}

TEST_F(ConnectTest, FocusCentresATileAndBringsItToTheFront)
{
    // Far from the other tiles, the tile can only be centred by moving the view: its middle is
    // (5000 + 150, 5000 + 100).
    bridge->setTileFrame(c, QRectF(5000, 5000, 300, 200));
    const QPointF before = view->origin();
    // An id that no tile has must leave the view where it was.
    view->focusTile(QUuid::createUuid());
    EXPECT_EQ(view->origin(), before);
    view->focusTile(c);
    EXPECT_EQ(view->visibleRect().center(), QPointF(5150, 5100));
    EXPECT_GT(view->tileItem(c)->zValue(), view->tileItem(b)->zValue());
}

} // namespace
} // namespace vesk::test

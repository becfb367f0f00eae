// The bridge: frames kept on the board, duplicates, drops and paste, local development servers,
// the command channel, following the open board, and a large board whose cards make their
// widgets as they come near the view.
#include "canvas_fixture.h"

#include "board/selection.h"
#include "canvas/ui/tile_content.h"
#include "canvas/ui/tile_view.h"
#include "common/event_bus.h"
#include "orchestration/canvas_command.h"
#include "orchestration/orchestration.h"
#include "orchestration/ui/wire_layer.h"
#include "canvas/ui/canvas_menus.h"
#include "canvas/ui/canvas_sync.h"
#include "consoles/console_status.h"
#include "orders/orders.h"
#include "support/scripted_prompts.h"
#include "support/wait.h"

#include <QGraphicsProxyWidget>
#include <QPointer>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vesk::test {
namespace {

using BridgeTest = CanvasFixture;

TEST_F(BridgeTest, FramesFromMovesAndResizesStayOnTheBoard)
{
    const struct {
        QRectF asked, kept;
    } cases[] = {
        {QRectF(300, 400, 300, 200), QRectF(300, 400, 300, 200)},
        {QRectF(-80, -10, 300, 200), QRectF(0, 0, 300, 200)},
        {QRectF(23900, 23950, 300, 200), QRectF(23700, 23800, 300, 200)},
        {QRectF(10, 10, 30000, 200), QRectF(0, 10, 24000, 200)},
    };
    for (const auto& c : cases) {
        bridge->setTileFrame(a, c.asked);
        EXPECT_EQ(doc->tile(a)->frame, c.kept);
        EXPECT_EQ(view->tileFrame(a), c.kept);
    }
    const auto before = doc->revision();
    bridge->setTileFrame(QUuid::createUuid(), QRectF(1, 1, 300, 200));
    bridge->setTileFrame(a, QRectF(std::nan(""), 1, 300, 200));
    EXPECT_EQ(doc->revision(), before);
}

// A console's Restart, from its tile's button or from the tile menu, reaches the bridge, which
// asks the prompts it was handed while the agent works; without prompts such a restart is
// refused.
TEST_F(BridgeTest, RestartAsksTheHandedPromptsWhileTheAgentWorks)
{
    Tile console = cardTile(QStringLiteral("Shell 1"), QRectF(2000, 2000, 640, 420), QStringLiteral("shell"));
    console.command = QStringLiteral("/bin/sh");
    doc->edit([&](BoardDocument::Edit& e) { e.insert(console); });
    const QUuid id = console.id;
    TileView* tile = bridge->sync().tileView(id);
    ASSERT_TRUE(tile);
    const auto fromMenu = [&] {
        std::unique_ptr<QMenu> menu(bridge->menus().tileMenu(id));
        ASSERT_TRUE(menu);
        const QList<QAction*> actions = menu->actions();
        const auto it = std::find_if(actions.cbegin(), actions.cend(),
                                     [](const QAction* a) { return a->text() == QLatin1String("Restart"); });
        ASSERT_NE(it, actions.cend());
        (*it)->trigger();
    };
    const struct {
        const char* from;
        std::function<void()> restart;
    } ways[] = {
        {"the tile's button", [&] { Q_EMIT tile->restartRequested(id); }},
        {"the tile menu", fromMenu},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.from);
        QList<QUuid> restarted;
        bridge->commands().restart = [&](const QUuid& t) { restarted << t; };
        orders.consoles().editStatus([&](ConsoleStatus::Statuses& s) { s.insert(id, AgentStatus::working); });

        way.restart();
        EXPECT_TRUE(restarted.isEmpty());

        ScriptedPrompts scripted;
        bridge->setPrompts(&scripted);
        scripted.answer(1);
        scripted.answer(0);
        way.restart();
        ASSERT_TRUE(test::waitFor([&] { return scripted.answered == 1; }, 20000))
            << "the question was never answered, last " << testing::PrintToString(scripted.answered);
        EXPECT_TRUE(restarted.isEmpty()) << "cancelled";
        way.restart();
        EXPECT_TRUE(restarted.isEmpty()) << "answered after the request has returned";
        ASSERT_TRUE(test::waitFor([&] { return restarted == QList<QUuid>{id}; }, 20000))
            << "the console was never restarted, restarts seen " << restarted.size();
        EXPECT_EQ(scripted.asked.size(), 2u);

        orders.consoles().editStatus([&](ConsoleStatus::Statuses& s) { s.remove(id); });
        way.restart();
        EXPECT_EQ(restarted, (QList<QUuid>{id, id})) << "an idle agent restarts without a question";
        EXPECT_EQ(scripted.asked.size(), 2u);
        bridge->setPrompts(nullptr);
        bridge->commands().restart = nullptr;
    }
}

TEST_F(BridgeTest, DuplicateGivesAConsoleANewConsoleBesideItAndACardACopy)
{
    Tile console = cardTile(QStringLiteral("Shell 1"), QRectF(2000, 2000, 640, 420), QStringLiteral("shell"));
    console.command = QStringLiteral("/bin/sh");
    doc->edit([&](BoardDocument::Edit& e) { e.insert(console); });

    bridge->duplicateTile(console.id);
    ASSERT_EQ(doc->board().tiles.size(), 5u);
    const Tile& copy = doc->board().tiles.back();
    EXPECT_EQ(copy.kind, QStringLiteral("shell"));
    EXPECT_NE(copy.id, console.id);
    EXPECT_NE(copy.title, console.title);
    EXPECT_EQ(copy.frame.topLeft(), QPointF(2680, 2000));

    bridge->duplicateTile(a);
    ASSERT_EQ(doc->board().tiles.size(), 6u);
    const Tile& card = doc->board().tiles.back();
    EXPECT_EQ(card.kind, QStringLiteral("note"));
    EXPECT_EQ(card.title, QStringLiteral("A"));
    EXPECT_EQ(card.frame.size(), QSizeF(300, 200));
    EXPECT_NE(card.id, a);
    for (const Tile& t : doc->board().tiles)
        if (t.id != card.id)
            EXPECT_FALSE(t.frame.intersects(card.frame)) << t.title.toStdString();

    bridge->duplicateTile(QUuid::createUuid());
    EXPECT_EQ(doc->board().tiles.size(), 6u);
}

TEST_F(BridgeTest, DropsAndPaste)
{
    QList<QPointF> points;
    bridge->addFileHook = [&](BoardDocument&, const QUrl&, QPointF p) { points.push_back(p); };
    const QList<QUrl> three{QUrl::fromLocalFile(QStringLiteral("/x/a.txt")), QUrl::fromLocalFile(QStringLiteral("/x/b.txt")),
                            QUrl::fromLocalFile(QStringLiteral("/x/c.txt"))};
    bridge->drop(three, QPointF(500, 500));
    EXPECT_EQ(points, (QList<QPointF>{QPointF(500, 500), QPointF(540, 540), QPointF(580, 580)}));

    // No repository folder: nothing.
    points.clear();
    Board noRepo = doc->board();
    noRepo.repo.reset();
    doc->replace(noRepo);
    bridge->drop(three, QPointF(1, 1));
    EXPECT_TRUE(points.isEmpty());

    // Paste: files go as a drop at the point; an image without a point goes into the middle of
    // the view; text alone does nothing.
    Board withRepo = doc->board();
    withRepo.repo = QUrl::fromLocalFile(QString::fromStdString(repo.path()));
    doc->replace(withRepo);
    view->setViewport(QPointF(3000, 3000), 0.5);
    std::optional<QPointF> imageAt;
    bridge->insertImageHook = [&](const QImage&, QPointF p) { imageAt = p; };
    QMimeData files;
    files.setUrls(three.mid(0, 1));
    bridge->paste(&files, QPointF(10, 20));
    EXPECT_EQ(points, QList<QPointF>{QPointF(10, 20)});
    QMimeData image;
    QImage pixels(4, 4, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    image.setImageData(pixels);
    bridge->paste(&image, std::nullopt);
    ASSERT_TRUE(imageAt.has_value());
    EXPECT_EQ(*imageAt, QPointF(4000, 3800));
    imageAt.reset();
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    bridge->paste(&text, std::nullopt);
    EXPECT_FALSE(imageAt.has_value());
    EXPECT_EQ(points.size(), 1);
}

TEST_F(BridgeTest, LocalServerOpensOneWebTilePerConsoleOnlyForLoopbackAddresses)
{
    Tile console = cardTile(QStringLiteral("Claude 1"), QRectF(3000, 3000, 640, 420), QStringLiteral("claude"));
    doc->edit([&](BoardDocument::Edit& e) { e.insert(console); });
    const auto webTiles = [&] {
        int n = 0;
        for (const Tile& t : doc->board().tiles)
            n += t.kind == QLatin1String("web");
        return n;
    };
    auto& bus = EventBus::shared();
    bus.post<Events::LocalServer>({console.id, QStringLiteral("http://example.com:3000/")});
    bus.post<Events::LocalServer>({console.id, QStringLiteral("file:///etc/passwd")});
    bus.post<Events::LocalServer>({QUuid::createUuid(), QStringLiteral("http://localhost:3000/")});
    EXPECT_EQ(webTiles(), 0);

    bus.post<Events::LocalServer>({console.id, QStringLiteral("http://localhost:5173/")});
    ASSERT_EQ(webTiles(), 1);
    const Tile& web = doc->board().tiles.back();
    EXPECT_EQ(web.url, QStringLiteral("http://localhost:5173/"));
    EXPECT_EQ(web.links, std::vector<QUuid>{console.id});
    EXPECT_EQ(web.frame, QRectF(3680, 3000, 720, 520));

    bus.post<Events::LocalServer>({console.id, QStringLiteral("http://127.0.0.1:8080/")});
    EXPECT_EQ(webTiles(), 1);
}

TEST_F(BridgeTest, CommandChannelRunsOnTheShownBoardAndGoesWithTheBridge)
{
    auto& o = owners.orchestration;
    ASSERT_TRUE(o.commands().installed());
    EXPECT_TRUE(o.commands().send(Canvas::Command::update(a, [](Tile& t) { t.title = QStringLiteral("Renamed"); },
                                               BoardDocument::Part::title)));
    EXPECT_EQ(doc->tile(a)->title, QStringLiteral("Renamed"));
    bridge->setSelection({b});
    EXPECT_TRUE(o.commands().send(Canvas::Command::close(b)));
    EXPECT_EQ(doc->tile(b), nullptr);
    EXPECT_EQ(view->tileItem(b), nullptr);
    EXPECT_TRUE(bridge->selection().isEmpty());
    EXPECT_FALSE(o.commands().send(Canvas::Command::close(b)));

    bridge.reset();
    EXPECT_FALSE(o.commands().installed());
}

TEST_F(BridgeTest, ASelectionOwnedElsewhereIsTheOneTheCanvasShowsAndChanges)
{
    // The window owns the selection; a bridge made on it keeps no second copy.
    Selection window;
    bridge.reset();
    bridge = std::make_unique<BoardCanvas>(owners.orchestration, owners.consoles, orders, view.get(), &window);
    bridge->setDocument(doc.get());
    auto look = [this](const QUuid& id) { return static_cast<TileView*>(view->tileItem(id))->selectedLook(); };

    window.set({a, c});
    EXPECT_EQ(&bridge->selectionObject(), &window);
    EXPECT_EQ(bridge->selection(), (QSet<QUuid>{a, c}));
    EXPECT_TRUE(look(a) && look(c));
    EXPECT_FALSE(look(b));
    EXPECT_EQ(view->selectedIds(), (QSet<QUuid>{a, c}));

    // A click on the canvas selects in the window's set.
    click(at(QPointF(600, 200)));
    EXPECT_EQ(window.ids(), QSet<QUuid>{b});
    EXPECT_FALSE(look(a));

    // A closed tile leaves it; the window clearing it clears the canvas.
    doc->edit([&](BoardDocument::Edit& e) { e.remove(b); });
    EXPECT_TRUE(window.isEmpty());
    window.set({a});
    window.clear();
    EXPECT_FALSE(look(a));

    // The bridge goes, the selection stays usable.
    bridge.reset();
    window.set({c});
    EXPECT_EQ(window.ids(), QSet<QUuid>{c});
}

TEST_F(BridgeTest, FollowsTheOpenBoard)
{
    BoardDocument other(Board{});
    Tile t = cardTile(QStringLiteral("Other"), QRectF(10, 10, 300, 200));
    other.edit([&](BoardDocument::Edit& e) { e.insert(t); });

    auto& o = owners.orchestration;
    o.openBoard().setDocument(doc.get());
    bridge->followOpenBoard();
    bridge->setSelection({a});
    EXPECT_EQ(view->tileIds().size(), 3);

    o.openBoard().setDocument(&other);
    EXPECT_EQ(bridge->document(), &other);
    EXPECT_EQ(view->tileIds(), QList<QUuid>{t.id});
    EXPECT_TRUE(bridge->selection().isEmpty());
    // The other board's viewport is shown.
    EXPECT_EQ(view->origin(), other.board().viewport.origin);

    o.openBoard().setDocument(nullptr);
    EXPECT_TRUE(view->tileIds().isEmpty());
}

// Another board in place of the one shown (a new workspace, another tab): nothing of the old
// board's wires shows over it, not even the flash of a message still on its way along one.
TEST_F(BridgeTest, AnotherBoardShowsNothingOfTheOldBoardsWires)
{
    doc->editTile(a, BoardDocument::Part::links, [&](Tile& t) { t.links = std::vector<QUuid>{b}; });
    WireLayer* wires = bridge->sync().wireLayer();
    ASSERT_EQ(wires->wires().size(), 1u);
    // The coloured pixels between A and B, where the wire runs (the board and its dots are grey).
    const QRect band(view->mapFromScene(QPointF(400, 150)), view->mapFromScene(QPointF(500, 250)));
    const auto colouredPixels = [&] {
        const QImage shot = view->viewport()->grab(band).toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += shot.pixelColor(x, y).hsvSaturation() > 60;
        return n;
    };
    ASSERT_GT(colouredPixels(), 0) << "the wire is drawn";
    WireLayer::flow(a, b);
    ASSERT_TRUE(waitFor([&] { return wires->packetCount() > 0; }));

    // As "+" opens a new workspace of the same repository.
    Board next = Board::make();
    next.repo = doc->board().repo;
    doc->replace(next);
    EXPECT_TRUE(wires->wires().empty());
    EXPECT_EQ(wires->packetCount(), 0) << "a message of the old board still travels over the new one";
    EXPECT_EQ(colouredPixels(), 0);
}

constexpr int kColumns = 40;
constexpr int kRows = 25;

// 1,000 cards of 300 x 200 on a grid of 350 x 250, the view at the top-left corner.
Board gridBoard(const QString& kind)
{
    Board board;
    board.viewport = {QPointF(0, 0), 1};
    for (int i = 0; i < kColumns * kRows; ++i)
        board.tiles.push_back(cardTile(QStringLiteral("Card %1").arg(i),
                                       QRectF(100 + (i % kColumns) * 350, 100 + (i / kColumns) * 250, 300, 200), kind));
    return board;
}

// The scene's proxies: those of the cards' widgets, and those of windows. The cards' widgets
// are children of one host window the scene embeds, not windows of their own.
struct Proxies {
    int cards = 0;
    int windows = 0;
};
Proxies proxies(const QGraphicsScene& scene)
{
    Proxies n;
    for (QGraphicsItem* item : scene.items()) {
        if (auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(item); proxy && proxy->widget())
            ++(proxy->widget()->isWindow() ? n.windows : n.cards);
    }
    return n;
}

// A card kind whose widgets are counted as they are made (a label with the tile's title).
struct CountedCards {
    const QString kind = QStringLiteral("countedCard");
    int made = 0;
    CountedCards()
    {
        TileContent::registerFactory(kind, [this](const Tile& t, const CardContext&) -> QWidget* {
            ++made;
            return new QLabel(t.title);
        });
    }
    ~CountedCards() { TileContent::registerFactory(kind, {}); }
};

TEST_F(BridgeTest, CardsMakeTheirWidgetsWhenTheyComeNearTheView)
{
    CountedCards counted;
    const QString& kind = counted.kind;
    int& made = counted.made;

    BoardDocument big(gridBoard(kind));
    bridge->setDocument(&big);
    CanvasSync& sync = bridge->sync();
    const auto settle = [&] {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    const std::vector<Tile>& tiles = big.board().tiles;
    const auto tileView = [&](int i) { return sync.tileView(tiles[std::size_t(i)].id); };

    // Every tile has its item; the cards on screen have their widgets, few others do.
    ASSERT_EQ(sync.tileViewCount(), kColumns * kRows);
    const QRectF visible = view->visibleRect();
    int onScreen = 0;
    for (int i = 0; i < kColumns * kRows; ++i) {
        ASSERT_NE(tileView(i), nullptr);
        if (tiles[std::size_t(i)].frame.intersects(visible)) {
            ++onScreen;
            EXPECT_TRUE(tileView(i)->hasContent()) << i;
        }
    }
    EXPECT_GT(onScreen, 0);
    EXPECT_GE(made, onScreen);
    EXPECT_LT(made, 100);
    EXPECT_EQ(proxies(*view->scene()).cards, made);
    EXPECT_EQ(proxies(*view->scene()).windows, 1);
    EXPECT_EQ(sync.waitingContentCount(), kColumns * kRows - made);

    // Scrolling a far card into view makes its widget.
    const int far = kColumns * kRows - 1;
    ASSERT_FALSE(tileView(far)->hasContent());
    view->centreOn(tiles[std::size_t(far)].frame.center());
    settle();
    EXPECT_TRUE(tileView(far)->hasContent());
    EXPECT_EQ(qobject_cast<QLabel*>(tileView(far)->contentWidget())->text(), tiles[std::size_t(far)].title);

    // A card the board moves next to it gets its widget too, made from the tile as it is now.
    const int moved = kColumns * (kRows / 2);
    ASSERT_FALSE(tileView(moved)->hasContent());
    const QUuid id = tiles[std::size_t(moved)].id;
    big.edit([&](BoardDocument::Edit& e) {
        e.rename(id, QStringLiteral("Moved"));
        e.tile(id, BoardDocument::Part::frame)->frame = tiles[std::size_t(far)].frame.translated(-350, 0);
    });
    settle();
    ASSERT_TRUE(sync.tileView(id)->hasContent());
    EXPECT_EQ(qobject_cast<QLabel*>(sync.tileView(id)->contentWidget())->text(), QStringLiteral("Moved"));
    EXPECT_EQ(proxies(*view->scene()).cards, made);
    EXPECT_EQ(proxies(*view->scene()).windows, 1);

    bridge->setDocument(nullptr);
}

// Switching boards: the new board's first frame waits only for the cards it shows. The cards
// just outside the view and the deletion of the board left follow that frame.
TEST_F(BridgeTest, ABoardSwitchShowsTheVisibleCardsBeforeAnythingElse)
{
    CountedCards counted;
    const QString& kind = counted.kind;
    int& made = counted.made;
    const auto settle = [&] {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    };

    BoardDocument switched(gridBoard(kind));
    bridge->setDocument(&switched);
    settle();
    CanvasSync& sync = bridge->sync();
    std::vector<QPointer<QGraphicsObject>> before;
    for (const Tile& t : switched.board().tiles)
        before.emplace_back(sync.tileView(t.id));

    made = 0;
    switched.replace(gridBoard(kind));
    const QRectF visible = view->visibleRect();
    int onScreen = 0;
    for (const Tile& t : switched.board().tiles) {
        if (!t.frame.intersects(visible))
            continue;
        ++onScreen;
        EXPECT_TRUE(sync.tileView(t.id)->hasContent());
    }
    ASSERT_GT(onScreen, 0);
    // Nothing beyond the visible cards yet; the board left is out of the scene but not deleted.
    EXPECT_EQ(made, onScreen);
    const QList<QGraphicsItem*> items = view->scene()->items();
    for (const QPointer<QGraphicsObject>& old : before) {
        ASSERT_FALSE(old.isNull());
        EXPECT_FALSE(old->isVisible());
        EXPECT_FALSE(items.contains(old.data()));
    }

    // After the frame: the cards near the view, and the old items are gone.
    const auto gone = [&] {
        return std::all_of(before.begin(), before.end(), [](const auto& old) { return old.isNull(); });
    };
    for (int i = 0; i < 2000 && !gone(); ++i)
        QCoreApplication::processEvents();
    settle();
    EXPECT_GT(made, onScreen);
    EXPECT_EQ(proxies(*view->scene()).cards, made);
    EXPECT_EQ(proxies(*view->scene()).windows, 1);
    for (const QPointer<QGraphicsObject>& old : before)
        EXPECT_TRUE(old.isNull());

    bridge->setDocument(nullptr);
}

// What the view and a strip laid over it paint, in order.
class PaintLog : public QObject {
public:
    PaintLog(QWidget* viewport, QWidget* strip)
    {
        viewport->installEventFilter(this);
        strip->installEventFilter(this);
    }
    // Called as each paint begins.
    std::function<void(QObject*)> onPaint;
    std::vector<std::pair<QObject*, QRegion>> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            paints.emplace_back(watched, static_cast<QPaintEvent*>(event)->region());
            if (onPaint)
                onPaint(watched);
        }
        return false;
    }
};

// A board switch shows whole in the window's next repaint, also when another part of the window
// (the workspace tabs over the canvas) asked for that repaint before the switch: the view paints
// all of itself in it, with the visible cards made, before the strip, and the strip shows the
// name the switch gave it laid out at its full width.
TEST_F(BridgeTest, ABoardSwitchShowsInTheWindowsNextRepaint)
{
    CountedCards counted;
    BoardDocument switched(gridBoard(counted.kind));
    bridge->setDocument(&switched);
    auto* bar = new QWidget(view.get());
    bar->setGeometry(0, 0, 600, 30);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QLabel(QStringLiteral("Main"), bar);
    row->addWidget(strip);
    row->addStretch(1);
    bar->show();
    CanvasSync& sync = bridge->sync();
    const auto cardsShown = [&] {
        const QRectF visible = view->visibleRect();
        int shown = 0;
        for (const Tile& t : switched.board().tiles) {
            if (!t.frame.intersects(visible))
                continue;
            const TileView* v = sync.tileView(t.id);
            if (!v || !v->hasContent())
                return 0;
            ++shown;
        }
        return shown;
    };
    ASSERT_TRUE(waitFor([&] { return cardsShown() > 0; }));
    PaintLog log(view->viewport(), strip);
    ASSERT_TRUE(waitFor([&] {
        strip->update();
        QCoreApplication::processEvents();
        return !log.paints.empty();
    }));

    log.paints.clear();
    int shownAtPaint = -1;
    std::optional<int> stripShortBy;
    log.onPaint = [&](QObject* painted) {
        if (painted == view->viewport() && shownAtPaint < 0)
            shownAtPaint = cardsShown();
        if (painted == strip && !stripShortBy)
            stripShortBy = strip->sizeHint().width() - strip->width();
    };
    // As the tabs do: the strip shows the press at once, the switch comes on the next turn and
    // names the strip anew.
    strip->setText(QStringLiteral("Main (pressed)"));
    QObject::connect(&switched, &BoardDocument::replaced, strip, [strip] { strip->setText(QStringLiteral("The other workspace, a longer name")); });
    QMetaObject::invokeMethod(&switched, [&] { switched.replace(gridBoard(counted.kind)); }, Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return stripShortBy.has_value(); }));
    const auto first = std::find_if(log.paints.begin(), log.paints.end(), [&](const auto& p) { return p.first == strip; });
    const auto whole = std::find_if(log.paints.begin(), first, [&](const auto& p) {
        return p.first == view->viewport() && (QRegion(view->viewport()->rect()) - p.second).isEmpty();
    });
    EXPECT_NE(whole, first) << "the view painted all of itself before the strip's first paint after the switch";
    EXPECT_GT(shownAtPaint, 0);
    EXPECT_LE(*stripShortBy, 0) << "the strip first painted narrower than its new name";

    delete bar;
    bridge->setDocument(nullptr);
}

} // namespace
} // namespace vesk::test

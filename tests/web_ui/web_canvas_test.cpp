// The web card on the board: its page is laid over the canvas at the tile's place, moved and
// scaled with every scroll and zoom step, and replaced by a still picture when zoomed out.
#include "web_fixture.h"

#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_content.h"
#include "canvas/ui/tile_view.h"
#include "web/ui/web_state.h"
#include "web/ui/web_tile_view.h"
#include "web/ui/web_view_host.h"
#include "app/install/web_installer.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QWebEngineView>

#include <memory>
#include <vector>

namespace vesk::test {
namespace {

using WebOnCanvas = WebFixture;

TEST_F(WebOnCanvas, ThePageFollowsItsTileThroughScrollAndZoom)
{
    PageServer server(pages.path());
    ASSERT_GT(server.port, 0);
    doc->editTile(id, BoardDocument::Part::payload, [&](Tile& t) { t.url = server.url(); });
    WebInstaller::install();

    CanvasView view;
    view.resize(1000, 800);
    view.show();
    auto* tile = new TileView(stored(), CardContext{&orchestration});
    view.scene()->addItem(tile);
    view.addTile(id, tile);
    view.setViewport(QPointF(0, 0), 1);
    auto* card = qobject_cast<WebTileView*>(tile->contentWidget());
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitFor([&] { return card->pageLive(); }));
    ASSERT_TRUE(waitFor([&] { return stored().title == QStringLiteral("Hello"); }));

    QWidget* page = card->host()->view();
    EXPECT_EQ(page->parentWidget(), view.viewport());
    // The page covers the card's page area where the canvas shows it.
    const auto expected = [&] {
        const QRectF area = tile->contentRect();
        const QPointF topLeft = card->pageArea()->mapTo(card, QPoint(0, 0));
        const QRectF scene(area.topLeft() + topLeft, QSizeF(card->pageArea()->size()));
        return view.viewportTransform().mapRect(scene).toAlignedRect();
    };
    EXPECT_EQ(page->geometry(), expected());
    EXPECT_DOUBLE_EQ(card->effectiveZoom(), 1.0);

    view.setViewport(QPointF(60, 40), 0.5);
    EXPECT_EQ(page->geometry(), expected());
    EXPECT_DOUBLE_EQ(card->effectiveZoom(), 0.5);
    EXPECT_TRUE(card->pageLive());

    // Moving the tile moves the page.
    tile->setFrame(QRectF(300, 200, 720, 520));
    EXPECT_EQ(page->geometry(), expected());

    // The page leaves the tile's border, its rounded corners and its grip on screen: points
    // of the tile's frame, in the page's own coordinates, against the page's mask.
    const auto onPage = [&](QPointF scenePoint) {
        const QPoint p = view.mapFromScene(scenePoint) - page->pos();
        return page->mask().contains(p);
    };
    const QRectF frame = tile->sceneBoundingRect();
    EXPECT_TRUE(onPage(QPointF(frame.center().x(), frame.bottom() - 40)));
    EXPECT_FALSE(onPage(QPointF(frame.center().x(), frame.bottom() - 0.5))) << "the bottom border";
    EXPECT_FALSE(onPage(QPointF(frame.right() - 0.5, frame.center().y()))) << "the right border";
    EXPECT_FALSE(onPage(frame.bottomLeft() + QPointF(2.5, -2.5))) << "the rounded corner";
    EXPECT_FALSE(onPage(frame.bottomRight() + QPointF(-8, -8))) << "the grip";
    EXPECT_TRUE(onPage(frame.bottomRight() + QPointF(-30, -30)));

    // A tile stacked above hides its part of the page, until this one comes to the front or
    // the other moves away.
    const QUuid otherId = QUuid::createUuid();
    Tile note;
    note.id = otherId;
    note.kind = QStringLiteral("note");
    auto* other = new TileView(note);
    view.scene()->addItem(other);
    view.addTile(otherId, other);
    const QPointF under = frame.center();
    other->setFrame(QRectF(under - QPointF(50, 50), QSizeF(300, 200)));
    EXPECT_FALSE(onPage(under));
    EXPECT_TRUE(onPage(QPointF(frame.left() + 40, frame.bottom() - 40)));
    view.bringToFront(id);
    EXPECT_TRUE(onPage(under));
    view.bringToFront(otherId);
    EXPECT_FALSE(onPage(under));
    other->setFrame(QRectF(frame.bottomRight() + QPointF(100, 100), QSizeF(300, 200)));
    EXPECT_TRUE(onPage(under));
    // Covered whole, the page gives way to its still, which the board stacks under the other
    // tile; uncovered, it is live again.
    other->setFrame(frame.adjusted(-20, -20, 20, 20));
    EXPECT_FALSE(card->pageLive());
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(card->still().isNull());
    other->setFrame(QRectF(frame.bottomRight() + QPointF(100, 100), QSizeF(300, 200)));
    EXPECT_TRUE(card->pageLive());
    EXPECT_TRUE(onPage(under));
    view.removeTile(otherId);
    delete other;

    // Zoomed out to where tiles show pictures, the page shows its still; back in, it is live.
    view.setViewport(QPointF(0, 0), 0.3);
    EXPECT_FALSE(card->pageLive());
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(card->still().isNull());
    view.setViewport(QPointF(0, 0), 1);
    EXPECT_TRUE(card->pageLive());

    // Scrolled off the view, the page is hidden.
    view.setViewport(QPointF(5000, 5000), 1);
    EXPECT_FALSE(page->isVisible());

    // The card goes with its tile and takes its page along.
    QPointer<QWidget> gone(page);
    view.removeTile(id);
    delete tile;
    EXPECT_TRUE(gone.isNull());
}

// The page of a web card takes the keys typed into it while cards beside it come and go: cards
// with fields of their own, one of them deleted while its field has the keys, and another web
// card with its page. Each key reaches what it was typed into: a card's field, or the widget that
// hands the page its keys.
TEST_F(WebOnCanvas, APageTakesTheKeysBesideCardsThatComeAndGo)
{
    PageServer server(pages.path());
    ASSERT_GT(server.port, 0);
    doc->editTile(id, BoardDocument::Part::payload, [&](Tile& t) { t.url = server.url(); });
    WebInstaller::install();
    const QString fields = QStringLiteral("fieldsCard");
    TileContent::registerFactory(fields, [](const Tile&, const CardContext&) -> QWidget* {
        auto* w = new QWidget;
        auto* column = new QVBoxLayout(w);
        column->addWidget(new QLineEdit(w));
        column->addWidget(new QLineEdit(w));
        return w;
    });

    CanvasView view;
    view.resize(1600, 1000);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setViewport(QPointF(0, 0), 1);
    auto* tile = new TileView(stored(), CardContext{&orchestration});
    view.scene()->addItem(tile);
    view.addTile(id, tile);
    auto* card = qobject_cast<WebTileView*>(tile->contentWidget());
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitFor([&] { return card->pageLive() && stored().title == QStringLiteral("Hello"); }));
    QWebEngineView* page = card->host()->view();
    // The keys that reach the page: the widget that takes its keys hands them to the engine.
    struct Keys : QObject {
        QString typed;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                typed += static_cast<QKeyEvent*>(e)->text();
            return false;
        }
    } keys;
    QWidget* taker = page->focusProxy() ? page->focusProxy() : page;
    taker->installEventFilter(&keys);
    const auto focusPage = [&] {
        page->setFocus();
        return waitFor([&] { return QApplication::focusWidget() == taker; });
    };
    // As the window system sends them: to the window that has the keyboard.
    const auto key = [&](char c) {
        QTest::keyClick(view.windowHandle(), Qt::Key(Qt::Key_A + (c - 'a')));
        QCoreApplication::processEvents();
    };
    // A click on a card's field, which gives it the keys.
    const auto clickOn = [&](QLineEdit* field) {
        QWidget* card = field->window() == field ? field : field->parentWidget();
        const QPointF inCard = field->mapTo(card, field->rect().center());
        const QPoint at = view.mapFromScene(card->graphicsProxyWidget()->mapToScene(inCard));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        return waitFor([&] { return field->hasFocus(); });
    };
    const auto add = [&](const QString& kind, QRectF frame) {
        Tile t;
        t.id = QUuid::createUuid();
        t.kind = kind;
        t.frame = frame;
        if (kind == QLatin1String("web"))
            t.url = server.url(QStringLiteral("/two.html"));
        auto* v = new TileView(t, CardContext{&orchestration});
        view.scene()->addItem(v);
        view.addTile(t.id, v);
        return std::pair{t.id, v};
    };

    QString expected;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const auto [fieldsId, fieldsTile] = add(fields, QRectF(900, 100, 400, 200));
        const auto [webId, webTile] = add(QStringLiteral("web"), QRectF(900, 400, 500, 400));
        const QList<QLineEdit*> edits = fieldsTile->contentWidget() ? fieldsTile->contentWidget()->findChildren<QLineEdit*>() : QList<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        ASSERT_TRUE(clickOn(edits[1]));
        key('x');
        EXPECT_EQ(edits[1]->text(), QStringLiteral("x"));

        ASSERT_TRUE(focusPage());
        const char c = char('a' + round);
        key(c);
        expected += QLatin1Char(c);
        EXPECT_EQ(keys.typed, expected);
        EXPECT_EQ(edits[1]->text(), QStringLiteral("x"));

        // The card with the keys goes in every other round.
        if (round % 2)
            ASSERT_TRUE(clickOn(edits[0]));
        for (const auto& [goneId, gone] : {std::pair{fieldsId, fieldsTile}, std::pair{webId, webTile}}) {
            view.removeTile(goneId);
            delete gone;
        }
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(focusPage());
    key('z');
    expected += QLatin1Char('z');
    EXPECT_EQ(keys.typed, expected);
    TileContent::registerFactory(fields, {});
}

// A window that closes takes its board down with the view: the scene deletes its tiles, and each
// card goes with its tile whatever order the scene deletes them in. The cards here are web cards,
// whose pages live in the view's viewport: one showing its page, one hidden, and one put on the
// board after the others (the scene deletes items in the order they came).
TEST_F(WebOnCanvas, CardsGoWithTheirTilesWhenTheWindowTakesTheViewDown)
{
    PageServer server(pages.path());
    ASSERT_GT(server.port, 0);
    doc->editTile(id, BoardDocument::Part::payload, [&](Tile& t) { t.url = server.url(); });
    WebInstaller::install();

    auto window = std::make_unique<QWidget>();
    window->resize(1600, 1000);
    auto* view = new CanvasView(window.get());
    view->resize(1600, 1000);
    window->show();
    view->setViewport(QPointF(0, 0), 1);
    struct Placed {
        TileView* tile;
        QPointer<WebTileView> card;
    };
    std::vector<Placed> placed;
    for (const QRectF frame : {QRectF(100, 100, 500, 400), QRectF(700, 100, 500, 400), QRectF(100, 600, 500, 300)}) {
        Tile t = stored();
        t.id = placed.empty() ? id : QUuid::createUuid();
        t.frame = frame;
        auto* tile = new TileView(t, CardContext{&orchestration});
        view->scene()->addItem(tile);
        view->addTile(t.id, tile);
        placed.push_back({tile, qobject_cast<WebTileView*>(tile->contentWidget())});
        ASSERT_TRUE(placed.back().card);
    }
    placed[1].tile->hide();
    ASSERT_TRUE(waitFor([&] { return placed[0].card->pageLive() && placed[2].card->pageLive(); }));
    EXPECT_FALSE(placed[1].card->pageLive());

    window.reset();
    for (const Placed& p : placed)
        EXPECT_TRUE(p.card.isNull());
}

} // namespace
} // namespace vesk::test

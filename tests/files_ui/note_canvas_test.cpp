// Note and document cards on the board: a card has a live web view only while its tile is on
// screen and large enough to read; the view is a child of the canvas, never a window of its own;
// a card without one shows the note's text.
#include "app/install/files_installer.h"
#include "app/install/studio_installer.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/card_context.h"
#include "canvas/ui/live_page.h"
#include "canvas/ui/tile_view.h"
#include "files/temp_repo.h"
#include "files/ui/note_studio.h"
#include "files/ui/note_tile.h"
#include "shell/overlays.h"
#include "studios/ui/markdown_view.h"
#include "support/wait.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace vesk::test {
namespace {

int webViews()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += qobject_cast<QWebEngineView*>(w) ? 1 : 0;
    return n;
}

int shownWindows()
{
    int n = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        n += w->isVisible() ? 1 : 0;
    return n;
}

// A shown canvas of 1000 x 800 pixels at the origin and zoom 1, and note cards placed on it,
// each showing a file of its own.
struct NoteBoard {
    TempRepo repo;
    Overlays overlays;
    NoteStudio notes{overlays};
    CanvasView view;
    std::vector<TileView*> tiles;

    explicit NoteBoard(bool shown = true)
    {
        FilesInstaller::installCards();
        StudioInstaller::installCards();
        view.resize(1000, 800);
        if (shown)
            view.show();
        view.setViewport(QPointF(0, 0), 1);
    }
    ~NoteBoard()
    {
        for (TileView* t : tiles) {
            view.removeTile(t->id());
            delete t;
        }
    }
    TileView* add(QRectF frame, const QString& kind = QStringLiteral("note"))
    {
        const QString name = QStringLiteral("n%1.md").arg(tiles.size());
        const QString text = QStringLiteral("# Note %1\n\nSome text.").arg(tiles.size());
        repo.write(name, text);
        Tile t = repo.tile(kind, name);
        t.text = text;
        t.id = QUuid::createUuid();
        t.frame = frame;
        CardContext cards;
        cards.notes = &notes;
        auto* tile = new TileView(t, cards);
        view.scene()->addItem(tile);
        view.addTile(t.id, tile);
        tiles.push_back(tile);
        return tile;
    }
    NoteTile* card(int i) const { return qobject_cast<NoteTile*>(tiles[i]->contentWidget()); }
    LivePage* page(int i) const { return tiles[i]->contentWidget()->findChild<LivePage*>(); }
    // Lets the cards find the canvas their tiles were placed on.
    void settle() { QApplication::processEvents(); QApplication::processEvents(); }
};

TEST(NoteCardsOnCanvas, OnlyCardsOnScreenHaveLiveViews)
{
    for (const QString& kind : {QStringLiteral("note"), QStringLiteral("document")}) {
        SCOPED_TRACE(kind.toStdString());
        const int before = webViews();
        const int windowsBefore = shownWindows();
        NoteBoard b;
        // Two cards on screen, thirty far to the right.
        b.add(QRectF(20, 20, 400, 300), kind);
        b.add(QRectF(500, 20, 400, 300), kind);
        for (int i = 0; i < 30; ++i)
            b.add(QRectF(4000 + i * 500, 4000, 400, 300), kind);
        b.settle();
        ASSERT_TRUE(b.page(0));
        EXPECT_TRUE(waitFor([&] { return b.page(0)->view() && b.page(1)->view(); }));
        EXPECT_EQ(webViews() - before, 2);
        for (int i : {0, 1}) {
            ASSERT_TRUE(b.page(i)->view());
            EXPECT_EQ(b.page(i)->view()->parentWidget(), b.view.viewport()) << i;
            // Live once its page has loaded.
            EXPECT_TRUE(waitFor([&] { return b.page(i)->live(); }, 60000)) << i;
        }
        EXPECT_EQ(b.page(5)->view(), nullptr);
        // No web view became a window of its own.
        EXPECT_EQ(shownWindows(), windowsBefore + 1);

        // Scrolled to the far cards: the two now on screen get their views; scrolling along
        // the whole row keeps only the few last hidden ones besides those on screen.
        b.view.setViewport(QPointF(4000 - 20, 4000 - 20), 1);
        EXPECT_TRUE(b.page(2)->view() && b.page(3)->view());
        EXPECT_TRUE(waitFor([&] { return b.page(2)->live(); }, 60000));
        EXPECT_FALSE(b.page(0)->live());
        for (int x = 4000; x < 4000 + 30 * 500; x += 250) {
            b.view.setViewport(QPointF(x, 4000 - 20), 1);
            EXPECT_LE(webViews() - before, 3 + LivePage::kKeptHidden) << x;
        }
        EXPECT_EQ(shownWindows(), windowsBefore + 1);
    }
}

// The width in CSS pixels the page of `view` lays out at; -1 when the page does not answer.
double pageWidth(QWebEngineView* view)
{
    std::optional<double> width;
    // The page runs no scripts of its own; ours run in a world of their own.
    view->page()->runJavaScript(QStringLiteral("window.innerWidth"), QWebEngineScript::ApplicationWorld,
                                [&](const QVariant& v) { width = v.toDouble(); });
    waitFor([&] { return width.has_value(); });
    return width.value_or(-1);
}

// The page is drawn at the board's zoom, as its tile is: zoomed out or in with Ctrl + wheel, the
// page keeps laying out at the tile's own width, its text shrinking and growing with the tile.
TEST(NoteCardsOnCanvas, PagesFollowTheBoardZoom)
{
    for (const QString& kind : {QStringLiteral("note"), QStringLiteral("document")}) {
        SCOPED_TRACE(kind.toStdString());
        NoteBoard b;
        b.add(QRectF(20, 20, 600, 500), kind);
        b.settle();
        ASSERT_TRUE(waitFor([&] { return b.page(0)->live(); }, 60000));
        auto* web = qobject_cast<QWebEngineView*>(b.page(0)->view());
        ASSERT_TRUE(web);
        const double width = pageWidth(web);
        ASSERT_GT(width, 300);
        const auto wheel = [&](int notches) {
            QWidget* vp = b.view.viewport();
            const QPoint at(50, 50);
            QWheelEvent e(QPointF(at), QPointF(vp->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &e);
        };
        for (const int notches : {-2, 3}) {
            wheel(notches);
            ASSERT_TRUE(waitFor([&] { return b.page(0)->live(); }, 60000)) << b.view.zoom();
            EXPECT_NEAR(web->zoomFactor(), b.view.zoom(), 1e-6);
            EXPECT_TRUE(waitFor([&] { return std::abs(pageWidth(web) - width) <= 2; }))
                << "zoom " << b.view.zoom() << ": the page is " << pageWidth(web) << " wide, not " << width;
        }
    }
}

// A note card without a live view shows the note as text, and follows its file while on screen.
TEST(NoteCardsOnCanvas, ACardWithoutViewShowsTheText)
{
    NoteBoard b;
    b.view.setViewport(QPointF(0, 0), 0.45);
    b.add(QRectF(20, 20, 220, 200));
    b.settle();
    ASSERT_TRUE(b.card(0));
    EXPECT_EQ(b.card(0)->view(), nullptr);
    EXPECT_TRUE(b.card(0)->lightText().contains(QStringLiteral("Some text.")));
    b.repo.write(QStringLiteral("n0.md"), QStringLiteral("# Changed\n\nOther words."));
    EXPECT_TRUE(waitFor([&] { return b.card(0)->lightText().contains(QStringLiteral("Other words.")); }, 20000));
}

// A board opened far out, or with cards too small to read, makes no web view; zooming in on a
// card gives it one.
TEST(NoteCardsOnCanvas, NoLiveViewsWhenTooSmallOnScreen)
{
    const int before = webViews();
    NoteBoard b;
    const struct {
        QPointF origin;
        double zoom;
        int views;
    } cases[] = {
        {{0, 0}, 0.3, 0},    // tiles show pictures
        {{0, 0}, 0.45, 0},   // the page area stays below the readable size
        {{0, 0}, 1.0, 4},    // all four cards are on screen at full size
    };
    b.view.setViewport(cases[0].origin, cases[0].zoom);
    for (int i = 0; i < 4; ++i)
        b.add(QRectF(20 + i * 230, 20, 220, 200));
    b.settle();
    for (const auto& c : cases) {
        b.view.setViewport(c.origin, c.zoom);
        b.settle();
        EXPECT_EQ(webViews() - before, c.views) << c.zoom;
    }
}

// The web engine waits for the window's first frame: a board opened with note cards on screen
// paints that frame with the cards' text and makes their web views after it.
TEST(NoteCardsOnCanvas, WebViewsComeAfterTheFirstFrame)
{
    const int before = webViews();
    NoteBoard b(/*shown=*/false);
    b.add(QRectF(20, 20, 400, 300));
    b.add(QRectF(500, 20, 400, 300));
    b.settle();
    EXPECT_EQ(webViews() - before, 0);

    struct FirstPaint : QObject {
        int views = -1;
        int before = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && views < 0)
                views = webViews() - before;
            return false;
        }
    } firstPaint;
    firstPaint.before = before;
    b.view.viewport()->installEventFilter(&firstPaint);
    b.view.show();
    ASSERT_TRUE(waitFor([&] { return firstPaint.views >= 0; }));
    EXPECT_EQ(firstPaint.views, 0);
    for (int i : {0, 1}) {
        ASSERT_TRUE(b.card(i));
        EXPECT_TRUE(b.card(i)->findChild<QWidget*>(QStringLiteral("noteText"))->isVisible()) << i;
    }
    ASSERT_TRUE(waitFor([&] { return b.page(0)->live() && b.page(1)->live(); }, 60000));
    EXPECT_EQ(webViews() - before, 2);
}

// A page that asks for it shows only once its view says the page is ready; the card keeps its
// own rendering until then.
TEST(NoteCardsOnCanvas, APageShowsOnceReady)
{
    QWidget card;
    card.resize(400, 300);
    QPointer<QWidget> made;
    LivePage page(&card, &card, [&](QWidget* parent) { return made = new QWidget(parent); });
    page.setShowsWhenReady(true);
    page.setAvailable(true);
    card.show();
    ASSERT_TRUE(waitFor([&] { return !made.isNull(); }));
    EXPECT_FALSE(page.live());
    EXPECT_FALSE(made->isVisible());
    page.pageReady();
    EXPECT_TRUE(page.live());
    EXPECT_TRUE(made->isVisible());
    // Hidden and shown again, the same view is ready at once.
    card.hide();
    EXPECT_FALSE(page.live());
    card.show();
    EXPECT_TRUE(page.live());
}

// Windows the application made with the platform (shown or not).
int platformWindows()
{
    int n = 0;
    for (QWindow* w : QGuiApplication::allWindows())
        n += w->handle() ? 1 : 0;
    return n;
}

// A card on the canvas is drawn by the canvas: it makes no window of its own, so a board of many
// note cards in view makes no more windows than a board of a few. Cards both too small for a
// live page (their text shown) and large enough for one.
TEST(NoteCardsOnCanvas, CardsInViewMakeNoWindowsOfTheirOwn)
{
    for (const double zoom : {0.3, 1.0}) {
        SCOPED_TRACE(zoom);
        int made[2] = {};
        for (const int count : {3, 30}) {
            const int before = platformWindows();
            NoteBoard b;
            b.view.setViewport(QPointF(0, 0), zoom);
            const int columns = zoom < 0.5 ? 6 : 2;
            for (int i = 0; i < count; ++i)
                b.add(QRectF(20 + (i % columns) * 460, 20 + (i / columns) * 360, 420, 320));
            b.settle();
            ASSERT_TRUE(waitFor([&] { return b.card(0) && b.card(0)->isVisible(); }));
            if (zoom >= 1) {
                ASSERT_TRUE(waitFor([&] { return b.page(0)->live(); }));
            }
            made[count > 3] = platformWindows() - before;
        }
        EXPECT_EQ(made[1], made[0]) << "3 cards made " << made[0] << " windows, 30 made " << made[1];
        EXPECT_LE(made[1], 2);
    }
}

} // namespace
} // namespace vesk::test

// Note and document cards on the board draw their page themselves: no web view, no window of
// their own, the note rendered in the first frame that shows the card, scaled with the board,
// and the file followed while the card is shown.
#include "app/install/files_installer.h"
#include "app/install/studio_installer.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/card_context.h"
#include "canvas/ui/live_page.h"
#include "canvas/ui/tile_view.h"
#include "files/temp_repo.h"
#include "files/ui/note_studio.h"
#include "shell/overlays.h"
#include "studios/ui/markdown_text.h"
#include "support/wait.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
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
    // Lets the cards find the canvas their tiles were placed on.
    void settle() { QApplication::processEvents(); QApplication::processEvents(); }
};

// Windows the application made with the platform (shown or not).
int platformWindows()
{
    int n = 0;
    for (QWindow* w : QGuiApplication::allWindows())
        n += w->handle() ? 1 : 0;
    return n;
}

// The text a card shows (note or document), as its page lays it out.
QString shownText(TileView* tile)
{
    auto* text = tile->contentWidget() ? tile->contentWidget()->findChild<MarkdownText*>() : nullptr;
    return text ? text->document()->toPlainText() : QString();
}

// Whether the card's page starts with the note's heading, rendered as a heading.
bool showsHeading(TileView* tile, const QString& heading)
{
    auto* text = tile->contentWidget() ? tile->contentWidget()->findChild<MarkdownText*>() : nullptr;
    if (!text)
        return false;
    const QTextBlock first = text->document()->begin();
    return first.text() == heading && first.blockFormat().headingLevel() == 1;
}

// Boards of note and document cards, on screen and far away, close up and far out, scrolled
// along: no web view is made and no window of the cards' own, however many cards there are.
TEST(NoteCardsOnCanvas, CardsMakeNoWebViewsNorWindows)
{
    for (const QString& kind : {QStringLiteral("note"), QStringLiteral("document")}) {
        for (const double zoom : {0.3, 1.0}) {
            SCOPED_TRACE(kind.toStdString() + " at zoom " + std::to_string(zoom));
            int made[2] = {};
            for (const int count : {3, 30}) {
                const int before = webViews();
                const int windowsBefore = platformWindows();
                NoteBoard b;
                b.view.setViewport(QPointF(0, 0), zoom);
                const int columns = zoom < 0.5 ? 6 : 2;
                for (int i = 0; i < count; ++i)
                    b.add(QRectF(20 + (i % columns) * 460, 20 + (i / columns) * 360, 420, 320), kind);
                b.add(QRectF(4000, 4000, 420, 320), kind);
                b.settle();
                ASSERT_TRUE(waitFor([&] { return b.tiles[0]->contentWidget() && b.tiles[0]->contentWidget()->isVisible(); }));
                EXPECT_TRUE(shownText(b.tiles[0]).contains(QStringLiteral("Some text."))) << shownText(b.tiles[0]).toStdString();
                for (int x = 0; x < 5000; x += 500) {
                    b.view.setViewport(QPointF(x, x), zoom);
                    b.settle();
                }
                EXPECT_EQ(webViews(), before);
                made[count > 3] = platformWindows() - windowsBefore;
            }
            EXPECT_EQ(made[1], made[0]) << "3 cards made " << made[0] << " windows, 30 made " << made[1];
            EXPECT_LE(made[1], 2);  // the canvas's own
        }
    }
}

// A board shown with note cards paints its first frame with the notes rendered, headings as
// headings, not the Markdown source.
TEST(NoteCardsOnCanvas, TheFirstFrameShowsTheNotesRendered)
{
    NoteBoard b(/*shown=*/false);
    b.add(QRectF(20, 20, 400, 300));
    b.add(QRectF(500, 20, 400, 300));
    struct FirstPaint : QObject {
        std::function<bool()> rendered;
        std::optional<bool> then;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && !then)
                then = rendered();
            return false;
        }
    } firstPaint;
    firstPaint.rendered = [&] { return showsHeading(b.tiles[0], "Note 0") && showsHeading(b.tiles[1], "Note 1"); };
    b.view.viewport()->installEventFilter(&firstPaint);
    b.view.show();
    ASSERT_TRUE(waitFor([&] { return firstPaint.then.has_value(); }));
    EXPECT_TRUE(*firstPaint.then);
}

// The card's text is drawn with its tile: at twice the zoom the note's heading covers twice the
// width on screen.
TEST(NoteCardsOnCanvas, TheTextScalesWithTheBoard)
{
    NoteBoard b;
    b.add(QRectF(20, 20, 400, 300));
    b.settle();
    // The width, in view pixels, of what is drawn in the text's colour across the heading's line.
    const auto headingWidth = [&](double zoom) {
        b.view.setViewport(QPointF(0, 0), zoom);
        b.settle();
        auto* text = b.tiles[0]->contentWidget()->findChild<MarkdownText*>();
        const QImage shot = b.view.viewport()->grab().toImage();
        const QRectF line = text->document()->documentLayout()->blockBoundingRect(text->document()->begin());
        const QPointF inCard = text->viewport()->mapTo(b.tiles[0]->contentWidget(), line.center().toPoint());
        const int y = b.view.mapFromScene(b.tiles[0]->contentWidget()->graphicsProxyWidget()->mapToScene(inCard)).y();
        int left = shot.width(), right = -1;
        for (int x = 0; x < shot.width(); ++x)
            for (int dy = -2; dy <= 2; ++dy)
                if (qGray(shot.pixel(x, std::clamp(y + dy, 0, shot.height() - 1))) > 170) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    const int atOne = headingWidth(1.0);
    const int atTwo = headingWidth(2.0);
    ASSERT_GT(atOne, 20);
    EXPECT_NEAR(double(atTwo) / atOne, 2.0, 0.25) << atOne << " then " << atTwo;
}

// A card follows its file while shown.
TEST(NoteCardsOnCanvas, ACardFollowsItsFile)
{
    NoteBoard b;
    b.view.setViewport(QPointF(0, 0), 0.45);
    b.add(QRectF(20, 20, 220, 200));
    b.settle();
    EXPECT_TRUE(shownText(b.tiles[0]).contains(QStringLiteral("Some text.")));
    b.repo.write(QStringLiteral("n0.md"), QStringLiteral("# Changed\n\nOther words."));
    EXPECT_TRUE(waitFor([&] { return shownText(b.tiles[0]).contains(QStringLiteral("Other words.")); }, 20000));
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

} // namespace
} // namespace vesk::test

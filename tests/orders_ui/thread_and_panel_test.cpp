// The thread panel's rows (kinds, the slice of the last 100, replies whose console is gone, the
// scroll on a new entry) and the bottom panel's frame (scrolling only when too tall, Esc).
#include "board/board_document.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "orders/ui/bottom_panel.h"
#include "orders/ui/thread_view.h"
#include "ui_kit/theme.h"
#include "ui_kit/wrap_text.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vesk::test {
namespace {

OrderThread::Entry entry(const QString& text, OrderThread::Entry::Kind kind, std::optional<QUuid> tile = std::nullopt)
{
    return {QUuid::createUuid(), QDateTime::currentDateTimeUtc(), tile, text, kind};
}

QStringList labelTexts(QWidget* w)
{
    QStringList out;
    if (auto* self = qobject_cast<QLabel*>(w))
        out << self->text();
    if (auto* self = qobject_cast<WrapText*>(w))
        out << self->text();
    for (QLabel* l : w->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

// The bottom of the first `count` lines of the text as laid out at its width (whole lines).
int linesBottom(WrapText* text, int count)
{
    QTextDocument* doc = text->document();
    int lines = 0;
    int bottom = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && lines < count; block = block.next()) {
        const QRectF box = doc->documentLayout()->blockBoundingRect(block);
        for (int i = 0; block.layout() && i < block.layout()->lineCount() && lines < count; ++i, ++lines)
            bottom = int(std::ceil(box.top() + block.layout()->lineAt(i).rect().bottom()));
    }
    return bottom;
}

class ThreadViewTest : public ::testing::Test {
protected:
    // The thread the views show.
    OrderThread orderThread{Clock::system()};
    Board board;
};

TEST_F(ThreadViewTest, ShowsTheLastHundredEntriesOldestFirstAndFollowsNewOnes)
{
    QList<OrderThread::Entry> thread;
    for (int i = 1; i <= 150; ++i)
        thread.append(entry(QStringLiteral("note %1").arg(i), OrderThread::Entry::Kind::note));
    // Two entries with the same text are two rows.
    thread.append(entry(QStringLiteral("same"), OrderThread::Entry::Kind::order));
    thread.append(entry(QStringLiteral("same"), OrderThread::Entry::Kind::order));
    orderThread.setEntries(thread);

    ThreadView view(orderThread, [this] { return &board; });
    view.resize(600, ThreadView::maxHeight);
    view.show();
    ASSERT_EQ(view.rows().size(), ThreadView::kept);
    EXPECT_EQ(labelTexts(view.rows().front()), QStringList{"note 53"});
    EXPECT_EQ(view.shownEntries().back(), thread.back().id);
    EXPECT_EQ(view.shownEntries().at(98), thread.at(150).id);
    // Opened on the top of its slice; no taller than 240.
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_LE(view.sizeHint().height(), ThreadView::maxHeight);

    // A new entry while shown: dropped from the front, shown at the bottom, scrolled to. The
    // rows that stay are the same rows, not made again.
    const QList<QWidget*> before = view.rows();
    orderThread.note(QStringLiteral("newest"));
    EXPECT_EQ(view.rows().size(), ThreadView::kept);
    EXPECT_EQ(labelTexts(view.rows().back()), QStringList{"newest"});
    EXPECT_EQ(view.rows().mid(0, ThreadView::kept - 1), before.mid(1));
    EXPECT_EQ(view.shownEntries().front(), thread.at(53).id);
    EXPECT_TRUE(waitFor([&] {
        return view.verticalScrollBar()->maximum() > 0 && view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum();
    }, 20000));
}

// A closed panel makes no rows (an agent's every tool call leaves a note); opening shows what
// came meanwhile, whether entries were added or the thread was replaced.
TEST_F(ThreadViewTest, AClosedPanelMakesNoRowsAndShowsWhatCameWhenItOpens)
{
    ThreadView view(orderThread, [this] { return &board; });
    view.resize(600, ThreadView::maxHeight);
    view.show();
    orderThread.note(QStringLiteral("first"));
    ASSERT_EQ(view.rows().size(), 1);

    view.hide();
    const QList<QWidget*> before = view.rows();
    for (int i = 1; i <= 150; ++i)
        orderThread.note(QStringLiteral("note %1").arg(i));
    EXPECT_EQ(view.rows(), before);
    EXPECT_EQ(view.findChildren<WrapText*>().size(), 1);

    view.show();
    ASSERT_EQ(view.rows().size(), ThreadView::kept);
    EXPECT_EQ(labelTexts(view.rows().front()), QStringList{"note 51"});
    EXPECT_EQ(labelTexts(view.rows().back()), QStringList{"note 150"});
    EXPECT_EQ(view.shownEntries().back(), orderThread.entries().back().id);
    // Open again, it follows each new entry at once.
    orderThread.note(QStringLiteral("newest"));
    EXPECT_EQ(labelTexts(view.rows().back()), QStringList{"newest"});

    // Replaced while closed: opening shows the new thread only.
    view.hide();
    orderThread.setEntries({entry(QStringLiteral("only"), OrderThread::Entry::Kind::note)});
    view.show();
    ASSERT_EQ(view.rows().size(), 1);
    EXPECT_EQ(labelTexts(view.rows().front()), QStringList{"only"});
}

// The panel as drawn: its rounded surface behind the rows, a short order on one line, and a
// height that fits the rows at the panel's own width (wrapped replies included).
TEST_F(ThreadViewTest, PanelIsDrawnOnItsSurfaceAndAsTallAsItsRowsAtItsWidth)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    orderThread.setEntries({entry(QStringLiteral("\u2192 Claude 1: hello there"), OrderThread::Entry::Kind::order),
                                entry(QString(QStringLiteral("a long reply that wraps ")).repeated(12),
                                      OrderThread::Entry::Kind::reply),
                                entry(QString(QStringLiteral("a long order that wraps ")).repeated(8),
                                      OrderThread::Entry::Kind::order)});
    auto* view = new ThreadView(orderThread, [this] { return &board; });
    column->addWidget(view);
    host.resize(600, 400);
    host.show();
    QApplication::processEvents();

    QWidget* bubble = view->rows().front()->findChild<QWidget*>("bubble");
    ASSERT_NE(bubble, nullptr);
    EXPECT_LE(bubble->height(), bubble->fontMetrics().lineSpacing() + 14 + 4) << "a short order wraps";
    QWidget* longBubble = view->rows().back()->findChild<QWidget*>("bubble");
    EXPECT_GE(longBubble->height(), 2 * longBubble->fontMetrics().lineSpacing()) << "a long order is cut";
    const int needed = view->widget()->heightForWidth(view->viewport()->width());
    EXPECT_GE(view->sizeHint().height(), std::min(needed, ThreadView::maxHeight));
    view->resize(600, view->sizeHint().height());
    QApplication::processEvents();
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "rows that fit scroll";

    // The surface shows between the rows (not the window behind it).
    const QImage image = view->grab().toImage();
    const QColor middle = image.pixelColor(image.width() / 2, 7);
    EXPECT_EQ(middle.rgb(), Theme::surface2().rgb());
    EXPECT_EQ(image.pixelColor(0, 0).alpha() == 255 && image.pixelColor(0, 0).rgb() == Theme::surface2().rgb(), false)
        << "the corner is rounded";

    // The same for an order added while the panel shows.
    OrderThread::Entry later = entry(QString(QStringLiteral("an order given later that wraps ")).repeated(4), OrderThread::Entry::Kind::order);
    auto grown = orderThread.entries();
    grown.append(later);
    orderThread.setEntries(grown);
    QApplication::processEvents();
    QApplication::processEvents();
    QWidget* laterBubble = view->rows().back()->findChild<QWidget*>("bubble");
    EXPECT_GE(laterBubble->height(), 2 * laterBubble->fontMetrics().lineSpacing()) << "a later order is cut";

}

TEST_F(ThreadViewTest, ALongUnbrokenNoteWrapsInsideThePanel)
{
    const QString path = QStringLiteral("/home/someone/projects/") + QString(QStringLiteral("deeply_nested_folder/")).repeated(20) + "file.txt";
    orderThread.setEntries({entry(QStringLiteral("Claude 1: could not read ") + path, OrderThread::Entry::Kind::note),
                            entry(QStringLiteral("short note"), OrderThread::Entry::Kind::note)});
    ThreadView view(orderThread, [this] { return &board; });
    view.resize(600, ThreadView::maxHeight);
    view.show();
    QApplication::processEvents();

    const int room = view.viewport()->width();
    EXPECT_LE(view.widget()->width(), room);
    for (QWidget* row : view.rows()) {
        EXPECT_GE(row->x(), 0) << labelTexts(row).join(' ').toStdString();
        EXPECT_LE(row->x() + row->width(), room) << labelTexts(row).join(' ').toStdString();
    }
    auto* note = qobject_cast<WrapText*>(view.rows().front());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("Claude 1: could not read ") + path) << "shown as written";
    EXPECT_GE(note->height(), 3 * note->fontMetrics().lineSpacing()) << "the path breaks over lines";
}

// One unbroken token of 1,500 characters (a link, a hash, a path) in a reply, an order or a note
// wraps inside the panel: no row runs past its right edge, the orders stay on the right with
// 60 px free on their left, the replies keep 60 px free on their right, and a reply shows whole
// lines up to 8 of them. Rows after it keep the panel's width.
TEST_F(ThreadViewTest, ALongUnbrokenTokenWrapsInsideThePanelWhereverItIs)
{
    Tile console;
    console.kind = QStringLiteral("claude");
    console.title = QStringLiteral("Claude 1");
    board.tiles.push_back(console);
    const QString token = QStringLiteral("https://example.org/") + QString(1480, QLatin1Char('a'));
    const QString hash = QString(QStringLiteral("0123456789abcdef")).repeated(94);
    const QString path = QStringLiteral("/srv/") + QString(QStringLiteral("very_long_folder_name_")).repeated(68);
    using Kind = OrderThread::Entry::Kind;
    orderThread.setEntries({entry(QStringLiteral("\u2192 Claude 1: look at ") + token, Kind::order),
                            entry(QStringLiteral("See ") + token, Kind::reply, console.id),
                            entry(hash, Kind::reply, console.id),
                            entry(QStringLiteral("Claude 1: ") + path, Kind::note),
                            entry(QStringLiteral("\u2192 Claude 1: short"), Kind::order),
                            entry(QStringLiteral("a short reply"), Kind::reply, console.id),
                            entry(hash, Kind::order)});

    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new ThreadView(orderThread, [this] { return &board; });
    column->addWidget(view);
    host.resize(600, 400);
    host.show();
    QApplication::processEvents();
    QApplication::processEvents();

    const int room = view->viewport()->width();
    EXPECT_LE(view->widget()->width(), room);
    for (QWidget* row : view->rows()) {
        const QRect r(row->mapTo(view->viewport(), QPoint(0, 0)), row->size());
        SCOPED_TRACE(labelTexts(row).join(' ').left(60).toStdString());
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), room - 14);
        if (QWidget* bubble = row->findChild<QWidget*>("bubble")) {
            const QRect b(bubble->mapTo(view->viewport(), QPoint(0, 0)), bubble->size());
            EXPECT_EQ(b.right(), room - 14 - 1) << "right-aligned";
            EXPECT_GE(b.left(), 14 + 60);
            auto* text = bubble->findChild<WrapText*>("order");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->height(), int(std::ceil(text->document()->size().height()))) << "an order is never cut";
        }
        if (auto* card = row->findChild<ReplyCard*>()) {
            const QRect c(card->mapTo(view->viewport(), QPoint(0, 0)), card->size());
            EXPECT_LE(c.right(), room - 14 - 60 - 1) << "60 free right of a reply";
            auto* body = card->findChild<WrapText*>("body");
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(body->height(), linesBottom(body, 8)) << "whole lines, 8 at most";
        }
    }
    // The long replies take 8 lines; the short one 1.
    const QList<ReplyCard*> cards = view->findChildren<ReplyCard*>();
    ASSERT_EQ(cards.size(), 3);
    auto* tokenBody = cards.at(0)->findChild<WrapText*>("body");
    ASSERT_NE(tokenBody, nullptr);
    EXPECT_GE(tokenBody->height(), 8 * tokenBody->fontMetrics().lineSpacing() - 2);
    auto* shortBody = cards.at(2)->findChild<WrapText*>("body");
    ASSERT_NE(shortBody, nullptr);
    EXPECT_LE(shortBody->height(), shortBody->fontMetrics().lineSpacing() + 2);
}

TEST_F(ThreadViewTest, RepliesNameTheirConsoleAndGoToIt)
{
    Tile console;
    console.kind = QStringLiteral("claude");
    console.title = QStringLiteral("Claude 3");
    board.tiles.push_back(console);
    const QUuid gone = QUuid::createUuid();
    QStringList longLines;
    for (int i = 1; i <= 20; ++i)
        longLines << QStringLiteral("line %1").arg(i);
    orderThread.setEntries({entry(QStringLiteral("an answer"), OrderThread::Entry::Kind::reply, console.id),
                                entry(longLines.join('\n'), OrderThread::Entry::Kind::reply, gone),
                                entry(longLines.join('\n'), OrderThread::Entry::Kind::order)});

    ThreadView view(orderThread, [this] { return &board; });
    view.resize(600, 240);
    view.show();
    const QList<ReplyCard*> cards = view.findChildren<ReplyCard*>();
    ASSERT_EQ(cards.size(), 2);

    std::vector<QUuid> focused;
    QObject observer;
    QObject::connect(&view, &ThreadView::focusRequested, &observer, [&](const QUuid& id) { focused.push_back(id); });

    // Its console on the board: its title, the arrow, and a click goes to it.
    ReplyCard* live = cards.at(0);
    EXPECT_EQ(live->findChild<QLabel*>("name")->text(), "Claude 3");
    EXPECT_TRUE(live->findChild<QLabel*>("arrow")->isVisibleTo(live));
    EXPECT_EQ(live->toolTip(), "Go to tile");
    QTest::mouseClick(live, Qt::LeftButton, {}, QPoint(live->width() - 3, 3));
    QTest::mouseClick(live->findChild<WrapText*>("body")->viewport(), Qt::LeftButton);
    EXPECT_EQ(focused, (std::vector<QUuid>{console.id, console.id}));

    // Its console gone: "Agent", no arrow, clicks do nothing, the tooltip stays; cut to 8 lines.
    ReplyCard* orphan = cards.at(1);
    EXPECT_EQ(orphan->findChild<QLabel*>("name")->text(), "Agent");
    EXPECT_FALSE(orphan->findChild<QLabel*>("arrow")->isVisibleTo(orphan));
    EXPECT_EQ(orphan->toolTip(), "Go to tile");
    QTest::mouseClick(orphan, Qt::LeftButton, {}, QPoint(orphan->width() - 3, 3));
    EXPECT_EQ(focused.size(), 2u);
    auto* body = orphan->findChild<WrapText*>("body");
    EXPECT_EQ(body->height(), linesBottom(body, 8));
    EXPECT_LT(body->height(), body->document()->size().height());

    // An order is never cut.
    auto* order = view.rows().at(2)->findChild<WrapText*>("order");
    ASSERT_NE(order, nullptr);
    EXPECT_GE(order->height(), order->fontMetrics().lineSpacing() * 20);
}

TEST(BottomPanelTest, ScrollsOnlyWhenTooTallAndClosesOnEsc)
{
    const auto rows = [](int count) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (int i = 0; i < count; ++i) {
            auto* row = new QLabel(QStringLiteral("row %1").arg(i));
            row->setFixedHeight(30);
            column->addWidget(row);
        }
        return content;
    };
    int closed = 0;
    QWidget window;
    window.resize(800, 600);

    auto* shortPanel = new BottomPanel(QStringLiteral("Loops"), [&] { ++closed; }, rows(3), &window);
    shortPanel->resize(shortPanel->sizeHint());
    window.show();
    EXPECT_EQ(shortPanel->width(), BottomPanel::cardWidth);
    EXPECT_FALSE(shortPanel->scrolls());
    EXPECT_FALSE(shortPanel->scrollArea()->verticalScrollBar()->isVisible());

    auto* tall = new BottomPanel(QStringLiteral("Loops"), [&] { ++closed; }, rows(40), &window);
    tall->resize(BottomPanel::cardWidth, 400);
    tall->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(tall->scrolls());
    const int titleY = tall->titleLabel()->y();
    tall->scrollArea()->verticalScrollBar()->setValue(200);
    EXPECT_EQ(tall->titleLabel()->y(), titleY);

    QTest::mouseClick(tall->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    window.activateWindow();
    tall->content()->setFocusPolicy(Qt::StrongFocus);
    tall->content()->setFocus();
    QTest::keyClick(tall->content(), Qt::Key_Escape);
    EXPECT_EQ(closed, 2);

    // A panel that appears while the keyboard is elsewhere (its chip was clicked) takes it, so
    // Esc closes it at once.
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->show();
    elsewhere->setFocus();
    ASSERT_TRUE(elsewhere->hasFocus());
    auto* opened = new BottomPanel(QStringLiteral("Loops"), [&] { ++closed; }, rows(2));
    opened->setParent(&window);
    opened->show();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closed, 3);
}

} // namespace
} // namespace vesk::test

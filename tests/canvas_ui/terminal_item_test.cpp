#include "canvas/ui/terminal_item.h"

#include "canvas/ui/canvas_view.h"
#include "canvas/ui/card_context.h"
#include "canvas/ui/tile_view.h"
#include "consoles/ui/terminal_wheel.h"
#include "ui_kit/rail_button.h"

#include "support/board_owners.h"
#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vesk;

namespace {

// The regions the canvas's viewport paints.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent*>(event)->region().boundingRect());
        return false;
    }
};

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

// A console tile printing on the board, its terminal on whole device pixels and between them:
// after each repaint of its rows alone, the window shows what a paint of the board from scratch
// shows. The board's grid, the tile's fill and the console's are not painted under the rows;
// nothing is left unpainted for it, at the terminal's edges either.
TEST(TerminalItemOnTheBoard, ARepaintOfTheRowsLeavesTheWindowAsAPaintFromScratch)
{
    test::BoardOwners owners;
    CanvasView view;
    view.resize(1000, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    Tile tile;
    tile.kind = QStringLiteral("shell");
    tile.title = QStringLiteral("Shell");
    tile.command = QStringLiteral("/bin/sh");
    tile.frame = QRectF(12000, 12000, 620, 400);
    CardContext cards;
    cards.consoles = &owners.consoles;
    auto* view_ = new TileView(tile, cards);
    view.addTile(tile.id, view_);
    TerminalItem* terminal = view_->terminalItem();
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return terminal->session() != nullptr; }));
    PaintLog log(view.viewport());
    // The window, once its last repaint is done, against the board painted afresh.
    const auto difference = [&] {
        const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return shown.size() == fresh.size() ? largestDifference(shown, fresh) : 256;
    };
    int printed = 0;
    for (double zoom : {1.0, 0.75, 1.3, 2.0 / 3}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        view.setViewport(tile.frame.topLeft() - QPointF(33.3, 27.7), zoom);
        view_->setZoom(zoom);
        ASSERT_TRUE(test::waitFor([&] { return difference() == 0; }, 20000));
        // Output that moves every row, then the terminal's repaint of it.
        const QString last = QString::number(printed += 300);
        log.rects.clear();
        terminal->session()->send(QStringLiteral("seq %1 %2\r").arg(printed - 299).arg(printed).toUtf8());
        ASSERT_TRUE(test::waitFor([&] {
            const TerminalModel& m = *terminal->model();
            return m.cursor().row >= 1 && m.lineText(m.cursor().row - 1).trimmed() == last && !log.rects.empty();
        }, 20000));
        // The paints since the output came covered the terminal and little around it (before
        // the grabs below, which paint the whole view).
        const QRect terminalOnView = view.mapFromScene(terminal->sceneBoundingRect()).boundingRect().adjusted(-3, -3, 3, 3);
        for (const QRect& r : log.rects)
            EXPECT_TRUE(terminalOnView.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_TRUE(test::waitFor([&] { return difference() == 0; }, 20000)) << "differs by " << difference();
    }
}

// A console printing fast on the board: each paint of the canvas covers the terminal's rows and
// nothing else on the board, and the output of many reads is drawn at most once a frame.
TEST(TerminalItemOnTheBoard, StreamingOutputRepaintsOnlyTheTerminalAtMostOncePerFrame)
{
    CanvasView view;
    view.resize(1000, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // The session is not started: its model is fed here as reads from a program would feed it.
    TerminalSession session(100, 30);
    auto* terminal = new TerminalItem(&session);
    const QPointF origin = view.visibleRect().topLeft();
    terminal->setPos(origin + QPointF(100, 100));
    terminal->setSize(QSizeF(500, 300));
    terminal->setShown(true);
    view.scene()->addItem(terminal);
    // Something else on screen that a whole-view repaint would draw too.
    view.scene()->addRect(QRectF(origin + QPointF(700, 500), QSizeF(200, 200)), QPen(Qt::red), QBrush(Qt::yellow));
    QTest::qWait(100);

    const QRect terminalOnView = view.mapFromScene(terminal->sceneBoundingRect()).boundingRect().adjusted(-2, -2, 2, 2);
    PaintLog log(view.viewport());
    QElapsedTimer clock;
    clock.start();
    int line = 0;
    for (int read = 0; read < 300; ++read) {
        std::string chunk;
        for (int i = 0; i < 40; ++i)
            chunk += "line " + std::to_string(++line) + "\r\n";
        session.model()->feed(chunk.data(), chunk.size());
        QApplication::processEvents();
    }
    const double frames = double(clock.elapsed()) / TerminalItem::RepaintIntervalMs;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.rects.empty() && terminal->rowCache().rowsPainted() > 0; }));
    QTest::qWait(3 * TerminalItem::RepaintIntervalMs);

    EXPECT_LE(double(log.rects.size()), frames + 3) << "paints: " << log.rects.size() << ", reads: 300";
    for (const QRect& r : log.rects)
        EXPECT_TRUE(terminalOnView.contains(r)) << "painted " << r.x() << "," << r.y() << " " << r.width() << "x"
                                                << r.height();
    // The terminal took every read.
    EXPECT_EQ(session.model()->lineText(session.model()->rows() - 2).trimmed(),
              QStringLiteral("line %1").arg(line));
}

// A console printing under a rail that floats over the board (as the window's rails do): the
// rail's buttons, inside its opaque panel, are not repainted with the console's frames, the
// panel itself only now and then for its rounded edge; once the output stops, the window shows
// what a paint from scratch shows, the board under the panel's corners included.
TEST(TerminalItemOnTheBoard, OutputUnderARailLeavesTheRailsButtonsUnpainted)
{
    QWidget window;
    window.resize(1000, 700);
    auto* view = new CanvasView(&window);
    view->setGeometry(window.rect());
    auto* panel = new RailPanel(&window);
    std::vector<RailButton*> buttons;
    for (const char* symbol : {"cursorarrow", "terminal", "pencil"}) {
        buttons.push_back(railButton(QString::fromLatin1(symbol), QString::fromLatin1(symbol), {}, panel));
        panel->stack()->addWidget(buttons.back());
    }
    panel->adjustSize();
    panel->move(14, 150);
    view->addCover(panel, [panel] { return panel->solid(); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_FALSE(panel->solid().isEmpty());

    TerminalSession session(100, 30);
    auto* terminal = new TerminalItem(&session);
    // The terminal's left part lies under the rail, its corners too.
    terminal->setPos(view->mapToScene(QPoint(40, 100)));
    terminal->setSize(QSizeF(600, 420));
    terminal->setShown(true);
    view->scene()->addItem(terminal);
    PaintLog boardPaints(view->viewport());
    ASSERT_TRUE(test::waitFor([&] { return !boardPaints.rects.empty(); }));

    std::vector<std::unique_ptr<PaintLog>> buttonPaints;
    for (RailButton* b : buttons)
        buttonPaints.push_back(std::make_unique<PaintLog>(b));
    PaintLog panelPaints(panel);
    boardPaints.rects.clear();
    // Ten screens of output, each drawn before the next comes.
    int line = 0;
    for (int frame = 1; frame <= 10; ++frame) {
        std::string chunk;
        for (int i = 0; i < 40; ++i)
            chunk += "line " + std::to_string(++line) + "\r\n";
        session.model()->feed(chunk.data(), chunk.size());
        ASSERT_TRUE(test::waitFor([&] { return boardPaints.rects.size() >= size_t(frame); }, 20000));
    }
    const auto difference = [&] {
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return shown.size() == fresh.size() ? largestDifference(shown, fresh) : 256;
    };
    // The board's paints went on while the rail was left alone, but for its edge.
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_TRUE(buttonPaints[i]->rects.empty()) << "button " << i << " painted " << buttonPaints[i]->rects.size() << " times";
    EXPECT_LT(panelPaints.rects.size(), boardPaints.rects.size());
    EXPECT_TRUE(test::waitFor([&] { return difference() == 0; }, 20000)) << "differs by " << difference();
}

// Output after a quiet moment (a key's echo) is handed to the canvas on the next turn of the
// event loop, not after a frame's wait; output within the frame of that drawing waits for the
// frame's end and comes together.
TEST(TerminalItemOnTheBoard, OutputAfterAQuietMomentIsDrawnOnTheNextTurn)
{
    TerminalSession session(40, 10);
    QGraphicsScene scene;
    auto* terminal = new TerminalItem(&session);
    terminal->setSize(QSizeF(400, 200));
    terminal->setShown(true);
    scene.addItem(terminal);
    int drawn = 0;
    QObject::connect(terminal, &TerminalItem::repainted, [&] { ++drawn; });

    session.model()->feed(QByteArray("a"));
    session.model()->feed(QByteArray("b"));
    // Posted calls only: no timer can fire here.
    QCoreApplication::sendPostedEvents(terminal, QEvent::MetaCall);
    EXPECT_EQ(drawn, 1);

    QElapsedTimer sinceDrawn;
    sinceDrawn.start();
    session.model()->feed(QByteArray("c"));
    QCoreApplication::sendPostedEvents(terminal, QEvent::MetaCall);
    if (sinceDrawn.elapsed() < TerminalItem::RepaintIntervalMs) {
        EXPECT_EQ(drawn, 1) << "drawn again within the frame";
    }
    ASSERT_TRUE(test::waitFor([&] { return drawn == 2; }, 20000))
        << "the second drawing never came, last " << testing::PrintToString(drawn);
    EXPECT_EQ(session.model()->lineText(0).trimmed(), QStringLiteral("abc"));
}

// The wheel over a console on the board whose program asked for mouse reports (SGR), as the
// window system delivers it through the canvas: one report a notch, Shift and Alt as the report's
// shift and meta bits (Alt with the wheel arrives as a horizontal movement), precise scrolling
// adding up to 14 pixels a line, at most 10 reports an event.
TEST(TerminalItemOnTheBoard, TheWheelReachesAProgramAsOneReportANotch)
{
    // The application's monitor watches too: it leaves the board's wheel to the item.
    TerminalWheel::Monitor monitor;
    monitor.install();
    CanvasView view;
    view.resize(1000, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TerminalSession session(80, 24);
    QByteArray sent;
    QObject::connect(session.model(), &TerminalModel::output, [&](const QByteArray& b) { sent += b; });
    auto* terminal = new TerminalItem(&session);
    const QPointF origin = view.visibleRect().topLeft();
    terminal->setPos(origin + QPointF(100, 100));
    terminal->setSize(QSizeF(800, 480));
    terminal->setShown(true);
    view.scene()->addItem(terminal);
    session.model()->feed(QByteArray("\x1b[?1000h\x1b[?1006h"));
    const QPoint over = view.mapFromScene(terminal->mapToScene(QPointF(5, 5)));
    const auto wheel = [&](QPoint angle, QPoint pixels, Qt::KeyboardModifiers mods) {
        QWidget* vp = view.viewport();
        QWheelEvent e(QPointF(over), QPointF(vp->mapToGlobal(over)), pixels, angle, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    };
    const QByteArray up = "\x1b[<64;1;1M";
    const struct {
        const char* name;
        std::vector<QPoint> angles; // one event each
        QPoint pixels;
        Qt::KeyboardModifiers mods;
        QByteArray expected;
    } cases[] = {
        {"a notch up", {{0, 120}}, {}, {}, up},
        {"a notch down", {{0, -120}}, {}, {}, "\x1b[<65;1;1M"},
        {"two notches", {{0, 120}, {0, 120}}, {}, {}, up + up},
        {"Shift", {{0, 120}}, {}, Qt::ShiftModifier, "\x1b[<68;1;1M"},
        {"Alt, turned horizontal by the window system", {{120, 0}}, {}, Qt::AltModifier, "\x1b[<72;1;1M"},
        {"Shift and Alt down", {{-120, 0}}, {}, Qt::ShiftModifier | Qt::AltModifier, "\x1b[<77;1;1M"},
        {"half a notch twice", {{0, 60}, {0, 60}}, {}, {}, up},
        {"precise: 10 then 10 pixels", {{0, 1}, {0, 1}}, {0, 10}, {}, up},
        {"a burst of 25 notches", {{0, 25 * 120}}, {}, {}, up.repeated(10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal->wheelLines().reset();
        sent.clear();
        for (const QPoint& angle : c.angles)
            wheel(angle, c.pixels, c.mods);
        EXPECT_EQ(sent, c.expected);
    }
    // Without mouse reports the wheel scrolls the history, and sends nothing.
    session.model()->feed(QByteArray("\x1b[?1000l"));
    sent.clear();
    wheel({0, 120}, {}, {});
    EXPECT_TRUE(sent.isEmpty());
}

#include "canvas/ui/terminal_item.h"

#include "canvas/ui/canvas_view.h"
#include "consoles/ui/terminal_wheel.h"

#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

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

} // namespace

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

#include "canvas/ui/terminal_item.h"

#include "canvas/ui/canvas_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QTest>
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

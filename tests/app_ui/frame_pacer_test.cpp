// The frame pacer: a burst of updates is painted once per frame, and the last one is painted.
#include "app/ui/frame_pacer.h"

#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace vesk {
namespace {

class Counting : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(FramePacer, UpdatesAskedForInABurstArePaintedOncePerFrameAndTheLastIsPaintedToo)
{
    Counting window;
    window.resize(300, 200);
    auto* pacer = new FramePacer(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitFor([&] { return window.paints > 0; }, 20000)) << "the window was never painted";

    // An update every turn of the event loop, as a stream of small changes asks for them.
    const int before = window.paints;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 300; ++i) {
        window.update();
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(window.paints - before, elapsed / FramePacer::kFrameMs + 2)
        << window.paints - before << " paints in " << elapsed << " ms";
    EXPECT_GT(pacer->held(), 0);

    // Nothing asked for is lost: the change made last is painted when its frame ends.
    const int settled = window.paints;
    window.update();
    ASSERT_TRUE(test::waitFor([&] { return window.paints > settled; }, 20000)) << "the last change was never painted";

    // Off, every update is painted on the next turn again.
    pacer->setActive(false);
    const int unpaced = window.paints;
    for (int i = 0; i < 20; ++i) {
        window.update();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(window.paints - unpaced, 20);
}

} // namespace
} // namespace vesk

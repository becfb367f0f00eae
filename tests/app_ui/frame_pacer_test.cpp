// The frame pacer: a burst of updates is painted once per frame, and the last one is painted.
#include "app/ui/frame_pacer.h"

#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vesk {
namespace {

class Counting : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// A window whose every repaint costs `cost`, as a whole window composed by a software renderer
// does on a busy machine.
class Slow : public QWidget {
public:
    std::chrono::milliseconds cost{40};
    int paints = 0;
    qint64 paintingMs = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QElapsedTimer t;
        t.start();
        ++paints;
        std::this_thread::sleep_for(cost);
        paintingMs += t.elapsed();
    }
};

// Shows `window` paced by a new `pacer` and waits for its first paint.
template <class Window>
void showPaced(Window& window, FramePacer*& pacer)
{
    window.resize(300, 200);
    pacer = new FramePacer(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitFor([&] { return window.paints > 0; }, 20000)) << "the window was never painted";
}

TEST(FramePacer, UpdatesAskedForInABurstArePaintedOncePerFrameAndTheLastIsPaintedToo)
{
    Counting window;
    FramePacer* pacer = nullptr;
    ASSERT_NO_FATAL_FAILURE(showPaced(window, pacer));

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

// Repaints slower than a frame leave the main thread free most of the time: a tool call or a
// console's output arriving between them is not held up by one repaint after another.
TEST(FramePacer, RepaintsSlowerThanAFrameTakeAtMostTheirShareOfTheMainThread)
{
    Slow window;
    FramePacer* pacer = nullptr;
    ASSERT_NO_FATAL_FAILURE(showPaced(window, pacer));

    const int paintsBefore = window.paints;
    const qint64 paintingBefore = window.paintingMs;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500) {
        window.update();
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    const qint64 painting = window.paintingMs - paintingBefore;
    EXPECT_GE(window.paints - paintsBefore, 3) << "repaints stopped altogether";
    // A third of the time by design; a half leaves room for a busy machine.
    EXPECT_LE(painting * 2, elapsed) << painting << " ms of " << elapsed << " ms spent repainting";
    EXPECT_GE(pacer->frameMs(), FramePacer::kPaintShare * 40);

    // The last change is still painted, and once repaints are quick again, so are frames.
    window.cost = std::chrono::milliseconds(0);
    const int settled = window.paints;
    window.update();
    ASSERT_TRUE(test::waitFor([&] { return window.paints > settled; }, 20000)) << "the last change was never painted";
    window.update();
    ASSERT_TRUE(test::waitFor([&] { return pacer->frameMs() == FramePacer::kFrameMs; }, 20000));
}

// One repaint of a second (a page starting) holds the next change a short while, not three
// seconds.
TEST(FramePacer, OneVerySlowRepaintHoldsTheNextChangeNoLongerThanTheCap)
{
    Slow window;
    FramePacer* pacer = nullptr;
    ASSERT_NO_FATAL_FAILURE(showPaced(window, pacer));

    window.cost = std::chrono::milliseconds(1000);
    const int before = window.paints;
    window.update();
    ASSERT_TRUE(test::waitFor([&] { return window.paints > before; }, 20000)) << "the slow repaint never came";
    EXPECT_EQ(pacer->frameMs(), FramePacer::kMaxFrameMs);
}

// A click's result is painted at once, not held behind the repaint of the button's pressed look;
// the repaint after that one waits for its frame again, so that held keys leave the main thread
// its share.
TEST(FramePacer, TheFirstRepaintAfterAClickOrAKeyIsNotHeldTheNextIs)
{
    Slow window;
    FramePacer* pacer = nullptr;
    ASSERT_NO_FATAL_FAILURE(showPaced(window, pacer));
    window.cost = std::chrono::milliseconds(100);
    // A slow repaint: the frame after it lasts three times as long (the cap, 250 ms).
    int before = window.paints;
    window.update();
    ASSERT_TRUE(test::waitFor([&] { return window.paints > before; }, 20000));
    ASSERT_EQ(pacer->frameMs(), FramePacer::kMaxFrameMs);

    struct Input {
        const char* name;
        std::function<void()> send;
    };
    const Input inputs[] = {
        {"click", [&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20)); }},
        {"key", [&] { QTest::keyClick(window.windowHandle(), Qt::Key_A); }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        // Wait out the frame of the repaint before.
        before = window.paints;
        window.update();
        ASSERT_TRUE(test::waitFor([&] { return window.paints > before; }, 20000));

        // Within the frame of that repaint: the input's repaint is carried out on the next turn.
        input.send();
        before = window.paints;
        window.update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        EXPECT_EQ(window.paints, before + 1) << "the repaint after the " << input.name << " was held";

        // The one after it is held until its frame is over (unless the machine took longer).
        QElapsedTimer sinceEarly;
        sinceEarly.start();
        input.send();
        before = window.paints;
        const int held = pacer->held();
        window.update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (sinceEarly.elapsed() < pacer->frameMs()) {
            EXPECT_EQ(window.paints, before) << "two repaints in a row let through early";
            EXPECT_GT(pacer->held(), held);
        }
        ASSERT_TRUE(test::waitFor([&] { return window.paints > before; }, 20000)) << "the held repaint never came";
    }
}

} // namespace
} // namespace vesk

// Every board key and window shortcut that opens a panel, hammered: 300 presses in a row, as
// typed fast, and a key held down (its press, 300 automatic repeats, its release). The window
// answers soon after the last key (a call queued behind the keys is run within a generous
// bound: the work they leave behind is bounded, not a queue of pictures), and the panel shows
// the newest state: an even number of presses leaves it as it was, a held key acts once.
#include "app/home_fixture.h"
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/main_window.h"
#include "canvas/ui/canvas_view.h"
#include "shell/overlays.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMetaObject>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <memory>

namespace vesk {
namespace {

class PanelKeys : public testing::Test {
protected:
    void SetUp() override
    {
        test::clearBoards();
        repo = std::make_unique<test::Folder>(QStringLiteral("project"));
        test::makeRepo(repo->path, QStringLiteral("main"));
        std::vector<Tile> tiles;
        for (const char* kind : {"checklist", "kanban", "calendar"}) {
            Tile t = test::tile(QString::fromLatin1(kind));
            t.frame.translate(double(tiles.size()) * 460, 0);
            tiles.push_back(t);
        }
        Board b = test::board(repo->url, QStringLiteral("Keys"), tiles);
        b.viewport.origin = QPointF(12000, 12000);
        ASSERT_TRUE(BoardStore::save(b));
        app = std::make_unique<AppRoot>(orchestration);
        if (app->welcome().isOpen())
            app->welcome().close();
        app->window().resize(1000, 700);
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
        QApplication::setActiveWindow(&app->window());
    }

    void TearDown() override
    {
        if (!app)
            return;
        Startup::finish(app->lifecycle(), &app->consoles());
        app.reset();
        QCoreApplication::processEvents();
    }

    Overlays& overlays() { return app->windowState().overlays; }

    // Nothing open, the keyboard on the board (a click on an empty spot of it).
    void startOnTheBoard()
    {
        test::closeStudios(overlays());
        app->window().setComposing(false);
        app->window().setShowingLoops(false);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CanvasView& canvas = app->canvas();
        QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, QPoint(canvas.viewport()->width() / 2, canvas.viewport()->height() - 40));
        ASSERT_TRUE(test::waitFor([&] { return canvas.hasCanvasFocus(); })) << "the board did not take the keyboard";
    }

    // One key event as the window system hands it on: to the widget with the keyboard (else the
    // window), a window shortcut taking a press first.
    void key(bool press, int code, Qt::KeyboardModifiers mods, const QString& text, bool repeat, quint64 at = 0)
    {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &app->window();
        if (press && qt_sendShortcutOverrideEvent(to, at, code, mods, text, repeat))
            return;
        QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, code, mods, text, repeat);
        e.setTimestamp(at);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QApplication::sendEvent(to, &e);
    }
    // A key as typed: the window has its turn after each one, as between keys that come from the
    // window system (typed fast, or repeating while held).
    void typed(bool press, int code, Qt::KeyboardModifiers mods, const QString& text, bool repeat, quint64 at = 0)
    {
        key(press, code, mods, text, repeat, at);
        QCoreApplication::processEvents();
    }

    // How long a call queued now waits to be run, in milliseconds of the main thread's own: the
    // time it only waited for a processor (a busy machine) is not counted.
    static qint64 answerMs()
    {
        const auto waitedMs = [] {
            QFile f(QStringLiteral("/proc/thread-self/schedstat"));
            const QList<QByteArray> fields = f.open(QIODevice::ReadOnly) ? f.readAll().split(' ') : QList<QByteArray>();
            return fields.size() >= 2 ? fields[1].trimmed().toLongLong() / 1000000 : 0;
        };
        const qint64 waitedBefore = waitedMs();
        QElapsedTimer clock;
        clock.start();
        std::optional<qint64> answered;
        QMetaObject::invokeMethod(
            qApp, [&] { answered = std::max<qint64>(0, clock.elapsed() - (waitedMs() - waitedBefore)); }, Qt::QueuedConnection);
        while (!answered && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return answered.value_or(clock.elapsed());
    }

    std::unique_ptr<test::Folder> repo;
    Orchestration orchestration;
    std::unique_ptr<AppRoot> app;
};

TEST_F(PanelKeys, ThreeHundredPressesOrAHeldKeyLeaveTheNewestStateAndTheWindowAnswering)
{
    using S = Overlays::Studio;
    const auto studio = [this](S s) { return std::function<bool()>([this, s] { return overlays().isOpen(s); }); };
    const struct {
        const char* what;
        int code;
        Qt::KeyboardModifiers mods;
        QString text;
        std::function<bool()> open;
        bool toggles;  // else it only opens
    } keys[] = {
        {"x (Mission Map)", Qt::Key_X, {}, QStringLiteral("x"), studio(S::missionMap), true},
        {"m (project memory)", Qt::Key_M, {}, QStringLiteral("m"), studio(S::memory), true},
        {"g (git panel)", Qt::Key_G, {}, QStringLiteral("g"), studio(S::git), true},
        {"Ctrl+Shift+M (Mission Map)", Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, {}, studio(S::missionMap), true},
        {"Ctrl+Shift+Y (Project memory…)", Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier, {}, studio(S::memory), true},
        {"Ctrl+Shift+L (Back to home)", Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, {}, studio(S::home), true},
        {"Ctrl+Shift+O (Notes…)", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, {}, studio(S::notes), false},
        {"Ctrl+Shift+N (New agent team…)", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, {},
         [this] { return app->window().composing(); }, false},
        {"Ctrl+L (Loops…)", Qt::Key_L, Qt::ControlModifier, {}, [this] { return app->window().showingLoops(); }, false},
    };
    constexpr int kPresses = 300;
    constexpr qint64 kAnswerMs = 100;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        // Typed fast: after each press the panel shows what the presses so far make of it (open
        // after an odd number, closed after an even one).
        startOnTheBoard();
        int wrong = 0;
        for (int i = 1; i <= kPresses + 1; ++i) {
            typed(true, k.code, k.mods, k.text, false);
            typed(false, k.code, k.mods, k.text, false);
            wrong += k.open() != (!k.toggles || i % 2 == 1) ? 1 : 0;
            if (i == kPresses) {
                const qint64 ms = answerMs();
                EXPECT_LE(ms, kAnswerMs) << "the window answered " << ms << " ms after the last of " << kPresses << " presses";
            }
        }
        EXPECT_EQ(wrong, 0) << "presses after which the panel was not what they make of it";
        EXPECT_TRUE(k.open()) << "after " << kPresses + 1 << " presses";

        // Held down: the press acts, the repeats (each a release and a press) do not.
        startOnTheBoard();
        typed(true, k.code, k.mods, k.text, false);
        wrong = k.open() ? 0 : 1;
        for (int i = 0; i < kPresses; ++i) {
            typed(false, k.code, k.mods, k.text, true);
            typed(true, k.code, k.mods, k.text, true);
            wrong += k.open() ? 0 : 1;
        }
        typed(false, k.code, k.mods, k.text, false);
        const qint64 ms = answerMs();
        EXPECT_LE(ms, kAnswerMs) << "the window answered " << ms << " ms after a key held for " << kPresses << " repeats";
        EXPECT_EQ(wrong, 0) << "repeats after which the panel the press opened was closed";
        EXPECT_TRUE(k.open()) << "after a key held down";

        // Held down, its repeats as X may send them: each a release and a press of one moment,
        // not marked as repeats.
        startOnTheBoard();
        quint64 at = 1000;
        typed(true, k.code, k.mods, k.text, false, at);
        wrong = k.open() ? 0 : 1;
        for (int i = 0; i < kPresses; ++i) {
            at += 33;
            typed(false, k.code, k.mods, k.text, false, at);
            typed(true, k.code, k.mods, k.text, false, at);
            wrong += k.open() ? 0 : 1;
        }
        typed(false, k.code, k.mods, k.text, false, at + 20);
        EXPECT_EQ(wrong, 0) << "unmarked repeats after which the panel the press opened was closed";
        EXPECT_TRUE(k.open()) << "after a key held down with unmarked repeats";
    }
}

} // namespace
} // namespace vesk

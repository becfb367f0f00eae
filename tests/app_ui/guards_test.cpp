// The quit, close and leave questions: texts, buttons, the count of live children, and that
// "Cancel" keeps everything as it was.
#include "app/child_processes.h"
#include "board/board.h"
#include "shell/overlays.h"
#include "app/ui/guards.h"
#include "support/alerts.h"
#include "support/wait.h"
#include "common/std/started_processes.h"
#include "orders/orders.h"
#include "support/orders_set.h"
#include "platform/terminal/terminal_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk {
namespace {

struct Seen {
    QString message, informative;
    QStringList buttons;
};

// Runs `ask` with a `go` of its own and answers the alert that comes up with the button titled
// `answer`, noting what it showed; whether `go` ran. `shown` stays false when no alert came up.
bool answered(const std::function<void(QObject* context, std::function<void()> go)>& ask, const QString& answer,
              Seen& seen, bool& shown)
{
    shown = false;
    QObject context;
    bool went = false;
    ask(&context, [&] { went = true; });
    test::drain();
    if (VeskAlert* alert = test::shownAlert()) {
        shown = true;
        seen = {alert->messageText(), alert->informativeText(), {}};
        for (QPushButton* b : alert->buttons())
            seen.buttons << b->text();
        test::answerAlert(alert, answer);
        test::drain();
    }
    return went;
}

// A child started for the user the way the process runner starts one: leading its own process
// group, and recorded.
pid_t sleeper()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    StartedProcesses::add(pid);
    return pid;
}

TEST(Guards, QuitAsksOnlyWhileChildrenRunAndCancelKeepsThem)
{
    // Git runs and consoles of earlier tests in this program may still be winding down: start
    // from none.
    ASSERT_TRUE(test::waitFor([&] { return (ChildProcesses::stopAll(), ChildProcesses::live().empty()); }, 20000)) << "child processes of earlier tests never ended";
    Overlays overlays;
    Seen seen;
    bool shown = true;
    const auto quit = [&overlays](QObject* context, std::function<void()> go) {
        Guards::confirmQuit(overlays, context, std::move(go));
    };
    EXPECT_TRUE(answered(quit, QStringLiteral("Quit"), seen, shown));
    EXPECT_FALSE(shown) << "no child: no question";

    const pid_t a = sleeper(), b = sleeper();
    EXPECT_FALSE(answered(quit, QStringLiteral("Cancel"), seen, shown));
    EXPECT_TRUE(shown);
    EXPECT_EQ(seen.message, QStringLiteral("Quit Vesk?"));
    EXPECT_EQ(seen.informative, QStringLiteral("Live agents: 2. They will be stopped."));
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("Quit"), QStringLiteral("Cancel")}));
    EXPECT_EQ(ChildProcesses::live().size(), 2u) << "Cancel stops nothing";

    EXPECT_TRUE(answered(quit, QStringLiteral("Quit"), seen, shown));
    EXPECT_TRUE(shown);

    // The code studio's question comes first; cancelled, nothing else is asked.
    overlays.setDiscardQuestion([](std::function<void()>) {});
    EXPECT_FALSE(answered(quit, QStringLiteral("Quit"), seen, shown));
    EXPECT_FALSE(shown);

    EXPECT_EQ(ChildProcesses::stopAll(), 2);
    for (pid_t p : {a, b})
        EXPECT_EQ(::waitpid(p, nullptr, 0), p);
}

TEST(Guards, LeavingABoardCountsItsRunningConsoles)
{
    Board board = Board::make();
    board.tiles.push_back(Tile{.kind = QStringLiteral("claude")});
    board.tiles.push_back(Tile{.kind = QStringLiteral("shell")});
    board.tiles.push_back(Tile{.kind = QStringLiteral("note")});
    TerminalSession session;
    test::OrdersSet orders;
    orders.table.insert(board.tiles[0].id, &session);
    orders.table.insert(QUuid::createUuid(), &session);
    Overlays overlays;
    overlays.setOpen(Overlays::Studio::code, true);

    Seen seen;
    bool shown = false;
    const auto leave = [&](QObject* context, std::function<void()> go) {
        Guards::confirmLeaving(overlays, orders.terminals, board, context, std::move(go));
    };
    EXPECT_FALSE(answered(leave, QStringLiteral("Cancel"), seen, shown));
    EXPECT_TRUE(shown);
    EXPECT_EQ(seen.message, QStringLiteral("Leave board \u00ABWorkspace 1\u00BB?"));
    EXPECT_EQ(seen.informative,
              QStringLiteral("1 process(es) will be stopped. Claude conversations can be resumed when you come back."));
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("Leave"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(overlays.isOpen(Overlays::Studio::code)) << "Cancel keeps the code studio";

    EXPECT_TRUE(answered(leave, QStringLiteral("Leave"), seen, shown));
    EXPECT_FALSE(overlays.isOpen(Overlays::Studio::code));

    // Without a running console nothing is asked.
    orders.table.clear();
    EXPECT_TRUE(answered(leave, QStringLiteral("Cancel"), seen, shown));
    EXPECT_FALSE(shown);
}

TEST(CloseGuard, TheCloseButtonQuitsInsteadAndTheWindowStays)
{
    QWidget window;
    int quits = 0;
    CloseGuard::install(&window, [&] { ++quits; });
    CloseGuard::install(&window, [&] { quits += 100; });
    EXPECT_EQ(window.findChildren<CloseGuard*>().size(), 1);
    window.show();
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(quits, 1);
}

// An X server event as the window system hands it to the native event filters: the type byte,
// a pad byte, the sequence number, then the watched and the affected window.
std::array<unsigned char, 32> xEvent(unsigned char type, std::uint32_t window)
{
    std::array<unsigned char, 32> e{};
    e[0] = type;
    std::memcpy(e.data() + 4, &window, sizeof window);
    std::memcpy(e.data() + 8, &window, sizeof window);
    return e;
}

// The window destroyed from outside ends the application, once; nothing else does.
TEST(WindowLoss, TheWindowDestroyedFromOutsideQuits)
{
    QWidget window;
    int quits = 0;
    // Beside the close button's guard, as on the application's window.
    CloseGuard::install(&window, [] {});
    WindowLoss::install(&window, [&] { ++quits; });
    WindowLoss::install(&window, [&] { quits += 100; });
    ASSERT_EQ(window.findChildren<WindowLoss*>().size(), 1);
    window.show();
    const auto id = static_cast<std::uint32_t>(window.winId());
    ASSERT_NE(id, 0u);
    const WindowLoss& loss = *window.findChild<WindowLoss*>();

    const struct {
        const char* name;
        QByteArray type;
        std::array<unsigned char, 32> event;
        bool lost;
    } cases[] = {
        {"destroyed", "xcb_generic_event_t", xEvent(17, id), true},
        {"destroyed, sent by a client", "xcb_generic_event_t", xEvent(17 | 0x80, id), true},
        {"another window destroyed", "xcb_generic_event_t", xEvent(17, id + 1), false},
        {"unmapped (hidden)", "xcb_generic_event_t", xEvent(18, id), false},
        {"another window system", "windows_generic_MSG", xEvent(17, id), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loss.lost(c.type, c.event.data()), c.lost) << c.name;

    // As the window hands its native events on: once, on the next turn of the loop.
    const auto unmapped = xEvent(18, id);
    WindowLoss::nativeEvent(&window, "xcb_generic_event_t", unmapped.data());
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 0);
    for (int i = 0; i < 2; ++i) {
        const auto destroyed = xEvent(17, id);
        WindowLoss::nativeEvent(&window, "xcb_generic_event_t", destroyed.data());
    }
    EXPECT_EQ(quits, 0) << "not inside the window system's event";
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace vesk

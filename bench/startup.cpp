// Start-up cost: milliseconds from the start of the process to the first painted window with
// 200 stored boards (a tenth of them large: 400 tiles with notes and checklists), beside the
// same with a single stored board; how many board headers the start-up read; and the time
// to switch between two large boards (the leaving board written, the other one put in place).
// Then, taking turns in each round, a bare Qt window, a board of 6 and one of 200 note cards (each
// showing a Markdown file of its own) and boards of 60 note cards at zoom 0.5 and 0.35: first
// paint of the whole application beside the bare window's, the top-level windows the process
// made (every one, mapped or not, and the mapped ones) and the web views made. The bare window is
// a program of its own (bench_bare_window, beside this one) linked with Qt Core, Gui and Widgets
// alone: a true minimal Qt Widgets program, not this one with all the application's libraries.
// The machine's load is printed before and after.
//
// The program fills a temporary data root, then starts itself once per case with that root as
// VESK_HOME, so each measurement is a fresh process that runs the application's own start-up.
#include "app/board_lifecycle.h"
#include "app/feedback.h"
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/main_window.h"
#include "app/welcome.h"
#include "bench_app.h"
#include "bench_board.h"
#include "board/board_document.h"
#include "board/board_index.h"
#include "board/board_json.h"
#include "board/board_store.h"
#include "common/record_text.h"
#include "consoles/console_registry.h"
#include "consoles/ui/terminal_wheel.h"
#include "ink/ui/ink_scheme_handler.h"
#include "ui_kit/web_engine_start.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "own_display.h"
#include "records/checklist.h"
#include "shell/window_state.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#ifdef VESK_BENCH_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace vesk;
using vesk::bench::nowNs;

namespace {

Board makeBoard(int index, int tiles, const QString& repoRoot)
{
    Board b;
    b.name = QStringLiteral("Workspace %1").arg(index + 2);
    b.repo = QUrl::fromLocalFile(QStringLiteral("%1/repo-%2/").arg(repoRoot).arg(index % 40));
    for (int i = 0; i < tiles; ++i) {
        Tile t;
        t.kind = i % 2 ? QStringLiteral("note") : QStringLiteral("checklist");
        t.title = QStringLiteral("Tile %1").arg(i + 1);
        t.cwd = repoRoot;
        t.frame = QRectF(11500 + (i % 20) * 700, 11500 + (i / 20) * 480, 640, 420);
        if (i % 2)
            t.text = QString(600, QLatin1Char('x'));
        else
            t.checklist = bench::objectives(8);
        b.tiles.push_back(std::move(t));
    }
    return b;
}

// A board of `count` note cards in rows of `columns`, each showing a Markdown file of its own
// under `root`, seen at `zoom` from the first card's corner.
Board makeNotesBoard(int count, const QString& root, int columns = 20, double zoom = 1)
{
    Board b;
    b.name = QStringLiteral("Notes");
    b.repo = QUrl::fromLocalFile(root + QLatin1Char('/'));
    b.viewport = {QPointF(11400, 11400), zoom};
    QDir().mkpath(root + QStringLiteral("/notes"));
    for (int i = 0; i < count; ++i) {
        const QString file = QStringLiteral("notes/note-%1.md").arg(i + 1);
        QFile f(root + QLatin1Char('/') + file);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("# Note %1\n\nSome *text* with a [link](https://example.com) and a list:\n\n- one\n- two\n")
                    .arg(i + 1)
                    .toUtf8());
        Tile t;
        t.kind = QStringLiteral("note");
        t.title = QStringLiteral("Note %1").arg(i + 1);
        t.cwd = root;
        t.file = file;
        t.frame = QRectF(11500 + (i % columns) * 440, 11500 + (i / columns) * 340, 420, 320);
        b.tiles.push_back(std::move(t));
    }
    return b;
}

// The measured process: the application's start-up up to the first paint of the window.
int child(std::int64_t started, bool switching)
{
    bench::applicationHeap();
    int argc = 1;
    char name[] = "bench_startup";
    char* argv[] = {name, nullptr};
    const std::int64_t entered = nowNs();
    QApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    const std::int64_t appMade = nowNs();
    ConsoleRegistry consoles(orchestration);
    Orders orders(consoles.terminals(), Clock::system(), &orchestration);
    consoles.setConsoleStatus(&orders.consoles());
    BoardLifecycle lifecycle(orchestration.openBoard());
    // The tool socket and the wheel monitor, owned here as the composition root owns them.
    AgentTools::Socket tools;
    TerminalWheel::Monitor wheel;
    Startup::start(lifecycle, orders, tools, [&wheel] { wheel.install(); });
    const std::int64_t startedUp = nowNs();
    // The window's own state, as the composition root builds it.
    WindowState state;
    Welcome welcome;
    Feedback feedback;
    MainWindow window(state, welcome, feedback, orders, &lifecycle);
    const std::int64_t windowMade = nowNs();

    bench::FirstPaint watch(/*leaveLoop=*/true);
    window.installEventFilter(&watch);
    window.show();
    app.exec();
    std::printf("%.1f %d", (watch.at - started) / 1e6, BoardIndex::shared().decodes());

    if (std::getenv("VESK_BENCH_PHASES"))
        std::fprintf(stderr, "exec+load %.1f, application %.1f, start-up %.1f, window %.1f, first paint %.1f\n",
                     (entered - started) / 1e6, (appMade - entered) / 1e6, (startedUp - appMade) / 1e6,
                     (windowMade - startedUp) / 1e6, (watch.at - windowMade) / 1e6);

    if (switching) {
        std::vector<Board> large;
        for (const BoardIndex::Entry& e : BoardIndex::shared().entries())
            if (e.size > 100000 && large.size() < 2)
                large.push_back(*BoardIndex::load(e));
        constexpr int rounds = 20;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i)
            lifecycle.open(large[i % 2]);
        std::printf(" %.2f", t.nsecsElapsed() / 1e6 / rounds);
    }
    std::printf("\n");
    lifecycle.saver().flush();
    return 0;
}

// The top-level windows of this process on the X server: children of the root window made
// through this process's connection or naming this process as theirs. `all` counts every one,
// `mapped` the ones shown. False without an X connection.
bool xTopLevels(int& all, int& mapped)
{
#ifdef VESK_BENCH_XCB
    all = mapped = 0;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const char pidName[] = "_NET_WM_PID";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof pidName - 1, pidName), nullptr), &std::free);
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree || !atom)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        bool ours = (children[i] & ~setup->resource_id_mask) == setup->resource_id_base;
        if (!ours) {
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> pid(
                xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], atom->atom, XCB_ATOM_CARDINAL, 0, 1),
                                       nullptr),
                &std::free);
            ours = pid && xcb_get_property_value_length(pid.get()) == 4
                   && *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) == std::uint32_t(::getpid());
        }
        if (!ours)
            continue;
        ++all;
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            ++mapped;
    }
    return true;
#else
    (void)all;
    (void)mapped;
    return false;
#endif
}

// The top-level windows of this process, every one and the mapped ones: the X server's count
// when there is one (a window Qt forgot counts too), else Qt's.
void countTopLevels(int& all, int& mapped)
{
    if (xTopLevels(all, mapped))
        return;
    all = mapped = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        ++all;
        mapped += w->isVisible() ? 1 : 0;
    }
}

// The whole application put together as main() does, up to the first paint of its window;
// then the top-level windows shown and the web views made.
int appChild(std::int64_t started)
{
    int argc = 1;
    char name[] = "bench_startup";
    char* argv[] = {name, nullptr};
    bench::applicationHeap();
    InkSchemeHandler::registerScheme();
    WebEngineStart::deferSharedContext();
    QApplication app(argc, argv);
    auto orchestration = std::make_unique<Orchestration>();
    auto root = std::make_unique<AppRoot>(*orchestration);
    bench::FirstPaint watch(/*leaveLoop=*/true);
    root->window().installEventFilter(&watch);
    root->show();
    app.exec();
    // What the board leaves on screen once it has settled.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    int all = 0, mapped = 0;
    countTopLevels(all, mapped);
    int views = 0;
    for (QWidget* w : QApplication::allWidgets())
        views += w->inherits("QWebEngineView") ? 1 : 0;
    std::printf("%.1f %d %d %d %.1f\n", (watch.at - started) / 1e6, all, mapped, views, watch.cpuNs / 1e6);
    std::fflush(stdout);
    Startup::finish(root->lifecycle(), &root->consoles());
    std::_Exit(0);
}

// Starts this program as the measured child on `home`; returns its line of figures.
std::string run(const char* self, const QString& home, const char* mode)
{
    return bench::runChild(self, home, {mode}).value_or(std::string());
}

// The bare window's program, beside this one.
std::string bareWindowProgram(const char* self)
{
    std::string path(self);
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "bench_bare_window";
}

// The load average of the machine, as /proc/loadavg gives it.
std::string loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2).toStdString();
}

// Start-up with 200 stored boards beside a single one, and the switch between two large boards.
void storedBoards(const char* self, int runs)
{
    QTemporaryDir many, one;
    const auto fill = [](const QString& home, int boards) {
        for (int i = 0; i < boards; ++i)
            bench::writeBoardFile(home, makeBoard(i, i % 10 == 0 ? 400 : 6, home));
    };
    fill(many.path(), 200);
    fill(one.path(), 1);

    std::printf("first paint after process start, ms (median of %d runs), board headers read:\n", runs);
    for (const auto& [label, home] : {std::pair{"  200 boards (20 large)", many.path()}, std::pair{"  1 board", one.path()}}) {
        std::vector<double> ms;
        std::string decoded;
        for (int i = 0; i < runs; ++i) {
            const std::string line = run(self, home, "plain");
            ms.push_back(std::atof(line.c_str()));
            decoded = line.substr(line.find(' ') + 1);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%s: %.1f ms, headers read %s", label, ms[runs / 2], decoded.c_str());
    }
    const std::string line = run(self, many.path(), "switch");
    std::printf("switch between two large boards (400 tiles, saved on leaving): %s ms\n",
                line.substr(line.rfind(' ') + 1, line.size() - line.rfind(' ') - 2).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--child" && std::string(argv[3]) == "app")
        return appChild(std::stoll(argv[2]));
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return child(std::stoll(argv[2]), std::string(argv[3]) == "switch");

    // A display for the whole run: the one given or an Xvfb of our own; without either the
    // windows are drawn off screen and counted by Qt alone.
    // The web engine refuses its sandbox to root; the application itself never turns it off.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    pid_t xvfb = 0;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("WAYLAND_DISPLAY")) {
        xvfb = bench::ownDisplay();
        if (xvfb < 0)
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
#ifdef VESK_BENCH_XCB
    const bool xCount = xvfb >= 0 && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM");
#else
    const bool xCount = false;
#endif

    std::printf("load before: %s\n", loadAverage().c_str());
    const std::string bare = bareWindowProgram(argv[0]);
    if (::access(bare.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "startup: %s is missing (built with the target bench_startup)\n", bare.c_str());
        return 1;
    }
    constexpr int runs = 5;
    // --notes: the note-card boards alone.
    if (argc < 2 || std::string(argv[1]) != "--notes")
        storedBoards(argv[0], runs);

    // The note-card boards race a bare Qt window: each round runs every case once, in turn, so a
    // busy moment of the machine falls on all of them alike.
    struct Case {
        const char* label;
        int cards = 0, columns = 20;
        double zoom = 1;
        QTemporaryDir home;
        std::vector<double> ms, cpu;
        int all = 0, mapped = 0, views = 0;
    };
    Case cases[5];
    cases[0].label = "bare Qt window (own program)";
    const std::tuple<const char*, int, int, double> boards[] = {
        {"6 note cards", 6, 20, 1}, {"200 note cards", 200, 20, 1}, {"60 note cards, zoom 0.5", 60, 10, 0.5},
        {"60 note cards, zoom 0.35", 60, 10, 0.35}};
    for (int i = 0; i < 4; ++i) {
        Case& c = cases[i + 1];
        std::tie(c.label, c.cards, c.columns, c.zoom) = boards[i];
        bench::writeBoardFile(c.home.path(),
                              makeNotesBoard(c.cards, c.home.path() + QStringLiteral("/repo"), c.columns, c.zoom));
    }
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            const std::string out = run(c.cards ? argv[0] : bare.c_str(), c.home.path(), c.cards ? "app" : "bare");
            double at = 0, cpu = 0;
            std::sscanf(out.c_str(), "%lf %d %d %d %lf", &at, &c.all, &c.mapped, &c.views, &cpu);
            c.ms.push_back(at);
            c.cpu.push_back(cpu);
        }
    }
    std::printf("first paint after process start, ms (median of %d rounds, taking turns), the CPU time the process "
                "had used by then (median, ms; a busy machine stretches it far less), top-level windows of the "
                "process (%s: all / mapped; the bare window's by Qt), web views:\n",
                rounds, xCount ? "counted by the X server" : "counted by Qt, no X server");
    double median[5] = {}, cpu[5] = {};
    for (int i = 0; i < 5; ++i) {
        Case& c = cases[i];
        std::sort(c.ms.begin(), c.ms.end());
        std::sort(c.cpu.begin(), c.cpu.end());
        median[i] = c.ms[rounds / 2];
        cpu[i] = c.cpu[rounds / 2];
        std::printf("  %-30s %7.1f ms  (%.1f-%.1f), CPU %6.1f ms, %2d / %2d windows, %3d web views\n", c.label, median[i],
                    c.ms.front(), c.ms.back(), cpu[i], c.all, c.mapped, c.views);
    }
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("  6 note cards / bare window:    %.2f, CPU %.2f (goal: at most 3)\n", ratio(median[1], median[0]),
                ratio(cpu[1], cpu[0]));
    std::printf("  200 note cards / 6 note cards: %.2f, CPU %.2f (goal: at most 1.5)\n", ratio(median[2], median[1]),
                ratio(cpu[2], cpu[1]));
    std::printf("load after: %s\n", loadAverage().c_str());
    bench::stopDisplay(xvfb);
    return 0;
}

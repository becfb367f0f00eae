// The terminal's whole path in the window against the pseudo-terminal alone, raced in one run.
//
// The window: a console tile of the real application (put together as main() does, on a private
// data root, 1400x900) whose shell `cat`s a 40 MB file, timed from the command to the first
// paint of the board that shows the shell's next prompt below the file's last line.
// The pseudo-terminal alone: a plain reader of a new pseudo-terminal of the same size and mode
// (the kernel's default, as the console's) on which `cat` prints the same file, reading with
// blocking reads until the terminal reports that every writer has gone. What it lets through is
// the ceiling of any terminal window.
//
// Each round runs both on each stream (short `seq` lines, long base64 lines), taking turns, so
// that the machine's load weighs on both alike. Printed per stream: each round's MB/s of both,
// then the medians and the window's rate as a share of the pseudo-terminal's (goal >= 0.90),
// the paints of the whole window and of the board and the processor time of the application's
// process in the last round, and the terminal model's own rate for reference.
// VESK_BENCH_VERBOSE=1 lists the window's paints by widget and rectangle. VESK_BENCH_PERF_CTL
// names the control pipe of a profiler started paused (perf record -D -1 --control fifo:...):
// it is told to record only while the window's runs go.
//
// Runs offscreen unless a display is named (DISPLAY=:NN under Xvfb). With --gl the board is
// drawn through an OpenGL viewport instead of the raster one (where the bench was built with
// Qt's OpenGL widgets).
//
//   bench_terminal_path [--gl] [--under-bar] [--rounds N, default 3] [--stream seq|base64, default both] [MB per stream, default 40]
#include "app/main/app_root.h"
#include "app/ui/main_window.h"
#include "bench_app.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/terminal_item.h"
#include "canvas/ui/tile_view.h"
#include "common/std/heap.h"
#include "consoles/console_registry.h"
#include "ink/ui/ink_scheme_handler.h"
#include "orchestration/orchestration.h"
#include "platform/terminal/terminal_session.h"
#include "terminal_streams.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#ifdef VESK_BENCH_GL_VIEWPORT
#include <QOpenGLWidget>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

using namespace vesk;

namespace {

// Counts the paint events of the window's widgets and of one of them (the board's viewport).
class WatchingApp : public QApplication {
public:
    using QApplication::QApplication;

    QWidget* window = nullptr;
    QWidget* board = nullptr;
    int windowPaints = 0;
    int boardPaints = 0;
    QMap<QString, int> paintsOf; // by class and object name
    std::function<void()> boardPainted; // after each paint of the board

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool paint = event->type() == QEvent::Paint && receiver->isWidgetType();
        const bool result = QApplication::notify(receiver, event);
        if (paint && window && static_cast<QWidget*>(receiver)->window() == window) {
            ++windowPaints;
            auto* w = static_cast<QWidget*>(receiver);
            const QRect r = static_cast<QPaintEvent*>(event)->rect().translated(w->mapTo(window, QPoint()));
            ++paintsOf[QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') + receiver->objectName()
                       + QStringLiteral(" %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())];
            if (receiver == board) {
                ++boardPaints;
                if (boardPainted)
                    boardPainted();
            }
        }
        return result;
    }
};

double processorSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the loop as the application's own does, sleeping until an event comes (a timer wakes it
// to look at the clock), until `done` or `ms` have passed. A loop that polled without sleeping
// would keep the main thread busy, and away from the program it races, whenever the window is
// idle.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    waitFor([&] { return t.elapsed() >= ms; }, ms + 1000);
}

// `stream` as the file the shell prints (the pseudo-terminal turns each LF back into CR LF).
bool writeFile(const QString& path, const std::string& stream)
{
    std::string plain;
    plain.reserve(stream.size());
    for (char c : stream) {
        if (c != '\r')
            plain += c;
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(plain.data(), qint64(plain.size())) == qint64(plain.size());
}

// The stream's last line, without its line end.
QString lastLine(const std::string& stream)
{
    const size_t end = stream.size() - 2;
    const size_t start = stream.rfind('\n', end - 1);
    return QString::fromStdString(stream.substr(start + 1, end - start - 1));
}

// The shell's prompt while the bench runs.
const char* const Prompt = "bench-prompt$ ";

// The model shows `line` with the shell's prompt on the row below it, the cursor's. Two rows are
// read, not the screen: the check runs at every repaint of the run it times.
bool showsPromptAfter(const TerminalModel& model, const QString& line)
{
    const int row = model.cursor().row;
    const QString prompt = QString::fromLatin1(Prompt).trimmed();
    return row >= 1 && model.lineText(row).trimmed().startsWith(prompt) && model.lineText(row - 1).trimmed() == line;
}

// Seconds for `cat file` on a pseudo-terminal of its own, read by nothing but a loop of
// blocking reads (64 KiB at a time) until every writer has gone; -1 when it could not start.
double ptyAloneSeconds(const QString& file, int cols, int rows)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return -1;
    char slave[128];
    winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slave, sizeof slave) != 0
        || ::ioctl(master, TIOCSWINSZ, &ws) != 0) {
        ::close(master);
        return -1;
    }
    const QByteArray path = QFile::encodeName(file);
    char cat[] = "/bin/cat";
    char* argv[] = {cat, const_cast<char*>(path.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, cat, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        ::close(master);
        return -1;
    }
    static char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        break; // EIO: the last writer closed its side
    }
    const double secs = double(t.nsecsElapsed()) / 1e9;
    ::close(master);
    ::waitpid(pid, nullptr, 0);
    return secs;
}

// Tells the profiler on the pipe VESK_BENCH_PERF_CTL, if any, to "enable" or "disable".
void profiler(const char* command)
{
    static const QByteArray pipe = qgetenv("VESK_BENCH_PERF_CTL");
    if (pipe.isEmpty())
        return;
    const int fd = ::open(pipe.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const std::string line = std::string(command) + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    bench::privateApplicationEnvironment(root);
    const QString repo = root.path() + QStringLiteral("/repo");
    QDir().mkpath(repo);
    // A plain shell, whatever the user's login shell reads at start.
    qputenv("SHELL", "/bin/sh");
    bool gl = false;
    bool underBar = false;
    int megabytes = 40;
    int rounds = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--gl")
            gl = true;
        else if (std::string(argv[i]) == "--under-bar")
            underBar = true;
        else if (std::string(argv[i]) == "--stream" && i + 1 < argc)
            only = argv[++i];
        else if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            megabytes = std::max(1, std::atoi(argv[i]));
    }
    const size_t bytes = size_t(megabytes) * 1000 * 1000;

    // As main() does before the application object: the window runs in this process.
    Heap::keepLargeBlocks();
    Heap::fewArenas();
    InkSchemeHandler::registerScheme();
    WatchingApp app(argc, argv);

    struct Stream {
        const char* name;
        std::string data;
        QString file;
        std::vector<double> window; // MB/s per round
        std::vector<double> pty;
    };
    Stream streams[] = {
        { "base64 (76-char lines)", bench::base64Stream(bytes, 76), repo + QStringLiteral("/base64.txt"), {}, {} },
        { "seq lines", bench::seqStream(bytes), repo + QStringLiteral("/seq.txt"), {}, {} },
    };
    for (const Stream& s : streams) {
        if (!writeFile(s.file, s.data)) {
            std::fprintf(stderr, "terminal_path: could not write %s\n", qPrintable(s.file));
            return 1;
        }
    }

    Board board;
    board.repo = QUrl::fromLocalFile(repo);
    Tile tile;
    tile.kind = QStringLiteral("shell");
    tile.title = QStringLiteral("Shell");
    tile.command = QStringLiteral("/bin/sh");
    tile.cwd = repo;
    tile.frame = QRectF(12000, 12000, 1000, 640);
    board.tiles.push_back(tile);
    BoardStore::save(board);

    Orchestration orchestration;
    auto vesk = std::make_unique<AppRoot>(orchestration);
    if (vesk->welcome().isOpen())
        vesk->welcome().close();
    MainWindow& window = vesk->window();
    window.resize(1400, 900);
    vesk->show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "terminal_path: the window was not exposed\n");
        return 1;
    }
    CanvasView& canvas = vesk->canvas();
    if (gl) {
#ifdef VESK_BENCH_GL_VIEWPORT
        static_cast<QGraphicsView&>(canvas).setViewport(new QOpenGLWidget);
        settle(500);
#else
        std::fprintf(stderr, "terminal_path: built without OpenGL widgets, --gl ignored\n");
        gl = false;
#endif
    }
    // The console's left edge under the left rail; with --under-bar its top rows under the top bar.
    canvas.setViewport(tile.frame.topLeft() - QPointF(40, underBar ? -30 : 40), 1.0);
    app.window = &window;
    app.board = canvas.viewport();

    Console* console = nullptr;
    TerminalItem* item = nullptr;
    bool probed = false;
    const bool ready = waitFor(
        [&] {
            console = vesk->consoles().console(tile.id);
            TileView* view = vesk->bridge().sync().tileView(tile.id);
            item = view ? view->terminalItem() : nullptr;
            if (!console || !console->terminal() || !item || item->session() != console->terminal())
                return false;
            // The shell answers once it reads commands.
            if (!probed) {
                console->terminal()->send("echo READY-$((6*7))\r");
                probed = true;
            }
            return console->terminal()->visibleLines().contains(QStringLiteral("READY-42"));
        },
        20000);
    if (!ready) {
        std::fprintf(stderr, "terminal_path: the console's shell did not answer\n");
        return 1;
    }
    TerminalSession& session = *console->terminal();
    session.send(QByteArray("PS1='") + Prompt + "'\r");
    settle(1000);
    const int cols = session.columns();
    const int rows = session.rows();

    std::printf("terminal path: a console in the window cats %zu MB to the next prompt, %dx%d, window %dx%d (%s, %s viewport), "
                "against the pseudo-terminal alone; %d rounds\n",
                bytes / 1000000, cols, rows, window.width(), window.height(), qPrintable(QGuiApplication::platformName()),
                gl ? "OpenGL" : "raster", rounds);
    std::fflush(stdout);
    for (int round = 1; round <= rounds; ++round) {
        for (Stream& s : streams) {
            if (!only.empty() && std::string(s.name).find(only) != 0)
                continue;
            const QString last = lastLine(s.data);
            session.send("clear\r");
            settle(1000);
            bool armed = false;
            bool done = false;
            qint64 endNs = 0;
            QElapsedTimer t;
            const auto shown = QObject::connect(item, &TerminalItem::repainted, [&] {
                if (!armed && showsPromptAfter(*item->model(), last))
                    armed = true;
            });
            app.boardPainted = [&] {
                if (armed && !done) {
                    done = true;
                    endNs = t.nsecsElapsed();
                }
            };
            app.windowPaints = 0;
            app.boardPaints = 0;
            app.paintsOf.clear();
            const double cpu0 = processorSeconds();
            profiler("enable");
            t.start();
            session.send(QByteArray("cat ") + QFile::encodeName(s.file) + "\r");
            const bool ended = waitFor([&] { return done; }, 300000);
            const double cpu = processorSeconds() - cpu0;
            profiler("disable");
            QObject::disconnect(shown);
            app.boardPainted = nullptr;
            if (!ended) {
                std::printf("  round %d %-24s the prompt after the last line was not drawn within 300 s\n", round, s.name);
                continue;
            }
            const double mb = double(s.data.size()) / 1e6;
            const double windowRate = mb / (double(endNs) / 1e9);
            settle(300);
            const double ptySecs = ptyAloneSeconds(s.file, cols, rows);
            const double ptyRate = ptySecs > 0 ? mb / ptySecs : 0;
            s.window.push_back(windowRate);
            s.pty.push_back(ptyRate);
            std::printf("  round %d %-24s window %7.1f MB/s   pty alone %7.1f MB/s   %.2f   (%d window paints, %d board "
                        "paints, %.2f s processor)\n",
                        round, s.name, windowRate, ptyRate, ptyRate > 0 ? windowRate / ptyRate : 0.0, app.windowPaints,
                        app.boardPaints, cpu);
            if (qEnvironmentVariableIntValue("VESK_BENCH_VERBOSE") > 0) {
                for (auto it = app.paintsOf.cbegin(); it != app.paintsOf.cend(); ++it)
                    std::fprintf(stderr, "    %6d paints of %s\n", it.value(), qPrintable(it.key()));
            }
            std::fflush(stdout);
            settle(500);
        }
    }
    for (const Stream& s : streams) {
        if (s.window.empty())
            continue;
        const double w = median(s.window), p = median(s.pty);
        std::printf("  %-24s median window %7.1f MB/s   pty alone %7.1f MB/s   window/pty %.2f (goal >= 0.90)   model alone "
                    "%7.1f MB/s\n",
                    s.name, w, p, p > 0 ? w / p : 0.0, bench::modelRate(s.data, cols, rows));
    }
    vesk.reset();
    return 0;
}

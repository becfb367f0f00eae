// The terminal's whole path in the window: a console tile of the real application (put together
// as main() does, on a private data root) whose shell `cat`s a 40 MB file, timed from the command
// to the first paint of the board that shows the file's last line; beside it the terminal model
// alone on the same stream at the same size, and the window's rate as a share of the model's.
//
// The end is the first paint of the canvas after the terminal has handed the damage that holds
// the last line to the scene. Printed per stream: the window's time and MB/s, the paints of the
// whole window and of the board during the run, the processor time of the application's process,
// the model's MB/s, and a terminal session alone (pseudo-terminal and model, no window) running
// `cat` on the same file: what the pseudo-terminal lets through is the ceiling of any window.
// VESK_BENCH_VERBOSE=1 lists the window's paints by widget and rectangle.
//
// Runs offscreen unless a display is named (DISPLAY=:NN under Xvfb). With --gl the board is
// drawn through an OpenGL viewport instead of the raster one the application uses (where the
// bench was built with Qt's OpenGL widgets).
//
//   bench_terminal_path [--gl] [MB per stream, default 40]
#include "app/main/app_root.h"
#include "app/ui/main_window.h"
#include "bench_app.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/terminal_item.h"
#include "canvas/ui/tile_view.h"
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
#ifdef VESK_BENCH_GL_VIEWPORT
#include <QOpenGLWidget>
#endif

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <sys/resource.h>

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

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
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

bool showsLine(const TerminalModel& model, const QString& line)
{
    for (const QString& row : model.visibleLines()) {
        if (row.trimmed() == line)
            return true;
    }
    return false;
}

// MB/s of a terminal session on its own (pseudo-terminal and model, no window) while `cat`
// prints `file`, from the start to the report of its end (all output fed by then).
double sessionRate(const QString& file, size_t bytes, int cols, int rows)
{
    TerminalSession session(cols, rows);
    bool finished = false;
    QObject::connect(&session, &TerminalSession::finished, [&] { finished = true; });
    QElapsedTimer t;
    t.start();
    if (!session.start(QStringLiteral("/bin/cat"), {file}, {QStringLiteral("TERM=xterm-256color")}))
        return -1;
    if (!waitFor([&] { return finished; }, 300000))
        return -1;
    return double(bytes) / 1e6 / (double(t.nsecsElapsed()) / 1e9);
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
    int megabytes = 40;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--gl")
            gl = true;
        else
            megabytes = std::max(1, std::atoi(argv[i]));
    }
    const size_t bytes = size_t(megabytes) * 1000 * 1000;

    InkSchemeHandler::registerScheme();
    WatchingApp app(argc, argv);

    struct Stream {
        const char* name;
        std::string data;
        QString file;
    };
    Stream streams[] = {
        { "base64 (76-char lines)", bench::base64Stream(bytes, 76), repo + QStringLiteral("/base64.txt") },
        { "seq lines", bench::seqStream(bytes), repo + QStringLiteral("/seq.txt") },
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
    canvas.setViewport(tile.frame.topLeft() - QPointF(40, 40), 1.0);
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
    settle(1000);
    const int cols = session.columns();
    const int rows = session.rows();

    std::printf("terminal path: a console in the window cats %zu MB, %dx%d, window %dx%d (%s, %s viewport)\n",
                bytes / 1000000, cols, rows, window.width(), window.height(), qPrintable(QGuiApplication::platformName()),
                gl ? "OpenGL" : "raster");
    for (const Stream& s : streams) {
        const QString last = lastLine(s.data);
        session.send("clear\r");
        settle(1000);
        bool armed = false;
        bool done = false;
        qint64 endNs = 0;
        QElapsedTimer t;
        const auto shown = QObject::connect(item, &TerminalItem::repainted, [&] {
            if (!armed && showsLine(*item->model(), last))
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
        t.start();
        session.send(QByteArray("cat ") + QFile::encodeName(s.file) + "\r");
        const bool ended = waitFor([&] { return done; }, 300000);
        const double cpu = processorSeconds() - cpu0;
        QObject::disconnect(shown);
        app.boardPainted = nullptr;
        if (!ended) {
            std::printf("  %-24s the last line was not drawn within 300 s\n", s.name);
            continue;
        }
        const double secs = double(endNs) / 1e9;
        const double rate = double(s.data.size()) / 1e6 / secs;
        const double model = bench::modelRate(s.data, cols, rows);
        const double alone = sessionRate(s.file, s.data.size(), cols, rows);
        std::printf("  %-24s window %6.2f s %7.1f MB/s (%d window paints, %d board paints, %.2f s processor)\n"
                    "  %-24s model %7.1f MB/s   session without window %7.1f MB/s\n"
                    "  %-24s window/model %5.1f %% (goal >= 60 %%)   window/session %5.1f %%\n",
                    s.name, secs, rate, app.windowPaints, app.boardPaints, cpu, "", model, alone, "", 100 * rate / model,
                    100 * rate / alone);
        if (qEnvironmentVariableIntValue("VESK_BENCH_VERBOSE") > 0) {
            for (auto it = app.paintsOf.cbegin(); it != app.paintsOf.cend(); ++it)
                std::fprintf(stderr, "    %6d paints of %s\n", it.value(), qPrintable(it.key()));
        }
        std::fflush(stdout);
        settle(500);
    }
    vesk.reset();
    return 0;
}

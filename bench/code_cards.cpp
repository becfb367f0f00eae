// Boards of code cards in the whole application: 50 cards of 1 MB and 50 of 100 KB (and, as a
// third case, 50 cards each holding one line of 1 MB). For each board it prints the
// milliseconds from the start of the process to the first turn of the event loop (the first
// moment the window could answer the user) and to the first paint of the window with the board
// open, then the longest the main thread was busy in one go from that first turn until
// `settle` seconds after the first paint (the cards near the screen are made meanwhile), the
// number of card widgets made by then, and the peak resident memory.
//
// Each board runs in a fresh process: this program starts itself with a temporary data root as
// VESK_HOME holding the one board.
//
//   bench_code_cards [settle seconds]   (default: 10)
#include "app/main/app_root.h"
#include "app/ui/main_window.h"
#include "board/board_json.h"
#include "orchestration/orchestration.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;
using Steady = std::chrono::steady_clock;

namespace {

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count(); }

// Source-like lines of about 70 characters up to `bytes`, or one line of that size.
QString snapshot(qsizetype bytes, bool oneLine, int seed)
{
    QString text;
    text.reserve(bytes + 100);
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("    if (value_%1 > limit) { total += compute(value_%1, \"card %2\"); }").arg(i).arg(seed);
        text += oneLine ? QLatin1Char(' ') : QLatin1Char('\n');
    }
    text.truncate(bytes);
    return text;
}

Board makeBoard(int cards, qsizetype bytes, bool oneLine, const QString& repo)
{
    Board b;
    b.name = QStringLiteral("Code cards");
    b.repo = QUrl::fromLocalFile(repo + QLatin1Char('/'));
    b.viewport = {QPointF(0, 0), 1};
    for (int i = 0; i < cards; ++i) {
        Tile t;
        t.kind = QStringLiteral("code");
        t.title = QStringLiteral("file%1.cpp").arg(i + 1);
        t.cwd = repo;
        t.file = t.title;
        t.frame = QRectF(40 + (i % 10) * 660, 40 + (i / 10) * 500, 620, 460);
        t.text = snapshot(bytes, oneLine, i);
        b.tiles.push_back(std::move(t));
    }
    return b;
}

int child(std::int64_t started, double settleSeconds)
{
    int argc = 1;
    char name[] = "bench_code_cards";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // Ticks every millisecond once the loop turns: the first tick is the first answer, the
    // longest gap between two ticks the worst stall.
    std::int64_t firstTurn = 0, last = 0, worst = 0, painted = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const std::int64_t now = nowNs();
        if (!firstTurn)
            firstTurn = now;
        else
            worst = std::max(worst, now - last);
        last = now;
        if (painted && now - painted > std::int64_t(settleSeconds * 1e9))
            QCoreApplication::exit(0);
    });
    tick.start();

    auto orchestration = std::make_unique<Orchestration>();
    auto root = std::make_unique<AppRoot>(*orchestration);
    struct PaintWatch : QObject {
        std::int64_t* at;
        explicit PaintWatch(std::int64_t* a) : at(a) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && !*at)
                *at = nowNs();
            return false;
        }
    } paint(&painted);
    root->window().installEventFilter(&paint);
    root->window().resize(1600, 1000);
    root->show();
    app.exec();

    int made = 0;
    for (QWidget* w : QApplication::allWidgets())
        made += QByteArray(w->metaObject()->className()) == "vesk::CodeCard";
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%11.0f  %12.0f  %13.0f  %11d  %7.0f\n", (firstTurn - started) / 1e6, (painted - started) / 1e6, worst / 1e6, made,
                usage.ru_maxrss / 1024.0);
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return child(std::stoll(argv[2]), std::atof(argv[3]));
    const std::string settle = argc >= 2 ? argv[1] : "10";

    const struct {
        const char* what;
        qsizetype bytes;
        bool oneLine;
    } boards[] = {{"50 x 1 MB", 1'000'000, false}, {"50 x 100 KB", 100'000, false}, {"50 x 1 MB, one line each", 1'000'000, true}};
    std::printf("%-26s  first answer  window shown  longest stall  cards made  peak MB   (ms; %s s after the first paint)\n", "board",
                settle.c_str());
    std::fflush(stdout);
    for (const auto& board : boards) {
        QTemporaryDir home, repo;
        QDir().mkpath(home.path() + QStringLiteral("/boards"));
        const Board b = makeBoard(50, board.bytes, board.oneLine, repo.path());
        const auto bytes = encodeBoard(b);
        QFile f(home.path() + QStringLiteral("/boards/") + QString::fromStdString(uuidText(b.id)) + QStringLiteral(".json"));
        if (!bytes || !f.open(QIODevice::WriteOnly))
            return 1;
        f.write(bytes->data(), static_cast<qint64>(bytes->size()));
        f.close();

        std::printf("%-26s  ", board.what);
        std::fflush(stdout);
        const std::string start = std::to_string(nowNs());
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("VESK_HOME", home.path().toLocal8Bit().constData(), 1);
            ::execl(argv[0], argv[0], "--child", start.c_str(), settle.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("(the run failed: status %d)\n", status);
    }
    return 0;
}

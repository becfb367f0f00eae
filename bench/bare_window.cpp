// The peer of the start-up bench: a minimal Qt Widgets program, linked with Qt Core, Gui and
// Widgets alone, that shows one 1400 x 900 window. Started as "bench_bare_window --child <start>
// bare" by bench_startup, <start> being the steady clock in nanoseconds just before it was
// started; prints the milliseconds from then to the window's first paint, then the top-level
// windows the process has (all, shown), 0 web views and the CPU milliseconds the process had
// used by the first paint, as the application's cases do.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct FirstPaint : QObject {
    std::int64_t at = 0;
    std::int64_t cpuNs = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !at) {
            at = nowNs();
            timespec cpu {};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            cpuNs = std::int64_t(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::string(argv[1]) != "--child") {
        std::fprintf(stderr, "bench_bare_window is started by bench_startup\n");
        return 2;
    }
    const std::int64_t started = std::stoll(argv[2]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QWidget window;
    window.resize(1400, 900);
    FirstPaint watch;
    window.installEventFilter(&watch);
    window.show();
    app.exec();
    int all = 0, mapped = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        ++all;
        mapped += w->isVisible() ? 1 : 0;
    }
    std::printf("%.1f %d %d 0 %.1f\n", (watch.at - started) / 1e6, all, mapped, watch.cpuNs / 1e6);
    std::fflush(stdout);
    std::_Exit(0);
}

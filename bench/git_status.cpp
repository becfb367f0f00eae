// Time of one status read of a large working tree (two git runs: the configuration
// listing and the status) against the time of parsing git's output alone.
// A repository of 20,000 files with 500 changes is built in a temporary folder.
//
// Then the whole application on a board whose repository holds 100,001 new files: the longest
// the main thread went without turning its loop (a 1 ms timer's longest gap, and the most CPU
// time between two ticks) while the window opens the board and the top bar's badge reads the
// repository, and again while the git panel opens and fills. Each in a fresh process.
#include "app/main/app_root.h"
#include "app/ui/main_window.h"
#include "bench_app.h"
#include "common/std/process_runner.h"
#include "git/git.h"
#include "git/ui/git_panel.h"
#include "ink/ui/ink_scheme_handler.h"
#include "orchestration/orchestration.h"
#include "shell/window_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vesk;
using SteadyClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

std::string g_home;

bool setupGit(const std::string& repo, const std::vector<std::string>& args)
{
    ProcessRequest r;
    r.program = "/usr/bin/git";
    r.arguments = {"-C", repo, "-c", "user.name=Bench", "-c", "user.email=bench@example.com"};
    r.arguments.insert(r.arguments.end(), args.begin(), args.end());
    r.environment = {{"HOME", g_home}, {"GIT_CONFIG_NOSYSTEM", "1"}, {"PATH", "/usr/bin:/bin"}};
    r.timeout = std::chrono::minutes(5);
    const ProcessResult res = runProcess(r);
    if (!res.ok())
        std::fprintf(stderr, "git %s failed: %s\n", args.front().c_str(), res.err.c_str());
    return res.ok();
}

void write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

double ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The status read of a repository of 20,000 files with 500 changes, made under `root`.
void statusFigures(const fs::path& root)
{
    const fs::path repo = root / "repo";
    fs::create_directories(repo);

    constexpr int kFiles = 20000;
    for (int i = 0; i < kFiles; ++i)
        write(repo / ("dir" + std::to_string(i / 200)) / ("file " + std::to_string(i) + ".txt"),
              "line " + std::to_string(i) + "\n");
    if (!setupGit(repo, {"init", "-q"}) || !setupGit(repo, {"add", "--all"})
        || !setupGit(repo, {"commit", "-q", "-m", "files"}))
        return;
    // 500 changes: 300 modified, 100 deleted, 100 untracked.
    for (int i = 0; i < 300; ++i)
        write(repo / ("dir" + std::to_string(i % 100)) / ("file " + std::to_string((i % 100) * 200 + i / 100) + ".txt"),
              "changed\n");
    for (int i = 0; i < 100; ++i)
        fs::remove(repo / ("dir" + std::to_string(i)) / ("file " + std::to_string(i * 200 + 150) + ".txt"));
    for (int i = 0; i < 100; ++i)
        write(repo / ("dir" + std::to_string(i)) / ("untracked " + std::to_string(i) + ".txt"), "new\n");

    const QString folder = QString::fromStdString(repo.string());
    (void)Git::status(folder);  // warm the file-system cache

    std::vector<double> statusTimes;
    size_t changes = 0;
    for (int i = 0; i < 9; ++i) {
        const auto t0 = SteadyClock::now();
        const std::optional<GitStatus> s = Git::status(folder);
        statusTimes.push_back(ms(SteadyClock::now() - t0));
        changes = s ? s->changes.size() : 0;
    }

    const Git::Result raw = Git::run(folder, {"status", "--porcelain=v2", "--branch", "-z",
                                              "--ignore-submodules=all"}, 20);
    std::vector<double> runTimes;
    for (int i = 0; i < 9; ++i) {
        const auto t0 = SteadyClock::now();
        (void)Git::run(folder, {"status", "--porcelain=v2", "--branch", "-z", "--ignore-submodules=all"}, 20);
        runTimes.push_back(ms(SteadyClock::now() - t0));
    }

    constexpr int kParses = 200;
    size_t parsed = 0;
    const auto p0 = SteadyClock::now();
    for (int i = 0; i < kParses; ++i)
        parsed += Git::parse(raw.out).changes.size();
    const double parseMs = ms(SteadyClock::now() - p0) / kParses;

    std::printf("repository: %d files, %zu changes (status output %lld bytes)\n", kFiles, changes,
                static_cast<long long>(raw.out.toUtf8().size()));
    std::printf("Git::status (config check + status), median of 9: %.2f ms\n", median(statusTimes));
    std::printf("git status run alone, median of 9:               %.2f ms\n", median(runTimes));
    std::printf("Git::parse, mean of %d:                         %.3f ms (%.1f%% of Git::status)\n", kParses,
                parseMs, 100.0 * parseMs / median(statusTimes));
    if (parsed != changes * kParses)
        std::printf("warning: parse gave %zu changes per run\n", parsed / kParses);

}

// Turns the loop for `ms` milliseconds or until `done`, whichever comes first.
template <typename Done> void turnFor(int ms, Done done)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// With VESK_BENCH_TRACE set, names on standard error every event the main thread took over
// 15 ms to handle (outermost deliveries only).
struct TracingApplication : QApplication {
    using QApplication::QApplication;
    int depth = 0;
    bool notify(QObject* receiver, QEvent* event) override
    {
        static const bool trace = qEnvironmentVariableIsSet("VESK_BENCH_TRACE");
        if (!trace)
            return QApplication::notify(receiver, event);
        const int type = event->type();
        const QByteArray name = receiver->metaObject()->className() + QByteArray(" ") + receiver->objectName().toUtf8();
        QElapsedTimer t;
        t.start();
        ++depth;
        const bool r = QApplication::notify(receiver, event);
        --depth;
        if (t.elapsed() > 15)
            std::fprintf(stderr, "%*s%lld ms: event %d to %s\n", depth * 2, "", static_cast<long long>(t.elapsed()), type,
                         name.constData());
        return r;
    }
};

// The measured process: the application on the stored board, its window shown; prints
// "<start gap> <start cpu> <panel gap> <panel cpu> <changes listed>" in milliseconds.
int appChild(bool withPanel)
{
    int argc = 1;
    char name[] = "bench_git_status";
    char* argv[] = {name, nullptr};
    bench::applicationHeap();
    InkSchemeHandler::registerScheme();
    TracingApplication app(argc, argv);
    auto orchestration = std::make_unique<Orchestration>();
    auto root = std::make_unique<AppRoot>(*orchestration);
    bench::LoopWatch watch;
    watch.start();
    root->show();
    // The start: the board opens and the badge's first read (a git status of 100,001 entries)
    // comes back and is shown, well within these five seconds.
    turnFor(5000, [] { return false; });
    const double startGap = watch.worst / 1e6, startCpu = watch.worstCpu / 1e6;
    if (!withPanel) {
        std::printf("%.1f %.1f 0 0 0\n", startGap, startCpu);
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (qEnvironmentVariableIsSet("VESK_BENCH_TRACE"))
        std::fprintf(stderr, "--- the git panel opens\n");

    watch.start();
    root->window().state().overlays.setOpen(Overlays::Studio::git, true);
    GitPanel* panel = nullptr;
    turnFor(30000, [&] {
        panel = root->window().findChild<GitPanel*>();
        return panel && panel->model().loaded();
    });
    turnFor(1000, [] { return false; });
    const double panelGap = watch.worst / 1e6, panelCpu = watch.worstCpu / 1e6;
    const std::size_t listed = panel && panel->model().status() ? panel->model().status()->changes.size() : 0;
    std::printf("%.1f %.1f %.1f %.1f %zu\n", startGap, startCpu, panelGap, panelCpu, listed);
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return appChild(std::string(argv[3]) == "app");

    std::string tmpl = (fs::temp_directory_path() / "vesk-bench-git-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        return 1;
    const fs::path root = tmpl;
    g_home = root.string();
    setenv("HOME", g_home.c_str(), 1);
    // "--app" measures the application alone.
    if (argc < 2 || std::string(argv[1]) != "--app")
        statusFigures(root);

    // The application on a repository of 100,001 new files (each one a line of the status).
    const fs::path big = root / "big";
    fs::create_directories(big);
    if (!setupGit(big, {"init", "-q"}) || !setupGit(big, {"commit", "-q", "--allow-empty", "-m", "empty"}))
        return 1;
    constexpr int kBigFiles = 100001;
    for (int i = 0; i < kBigFiles; ++i)
        std::ofstream(big / ("file-" + std::to_string(i) + ".txt")) << "x\n";
    QTemporaryDir app;
    bench::privateApplicationEnvironment(app);
    Board board;
    board.name = QStringLiteral("Large repository");
    board.repo = QUrl::fromLocalFile(QString::fromStdString(big.string()) + QLatin1Char('/'));
    const QString home = app.path() + QStringLiteral("/vhome");
    if (!bench::writeBoardFile(home, board))
        return 1;
    std::FILE* load = std::fopen("/proc/loadavg", "r");
    char loadText[128] = "?";
    if (load) {
        if (!std::fgets(loadText, sizeof loadText, load))
            loadText[0] = 0;
        std::fclose(load);
    }
    std::printf("application on a repository of %d new files (load %.*s):\n", kBigFiles,
                static_cast<int>(std::strcspn(loadText, "\n")), loadText);
    // The same start on a board without a repository: the stall the repository adds to it.
    QTemporaryDir plainApp;
    const QString plainHome = plainApp.path() + QStringLiteral("/vhome");
    Board plainBoard = board;
    plainBoard.repo.reset();
    if (!bench::writeBoardFile(plainHome, plainBoard))
        return 1;
    const std::optional<std::string> plainLine = bench::runChild(argv[0], plainHome, {"plain"});
    if (plainLine)
        std::printf("  longest main-thread stall, board open without a repository: %.1f ms (%.1f ms CPU)\n",
                    std::atof(plainLine->c_str()), std::atof(plainLine->c_str() + plainLine->find(' ') + 1));
    const std::optional<std::string> line = bench::runChild(argv[0], home, {"app"});
    double startGap = 0, startCpu = 0, panelGap = 0, panelCpu = 0;
    unsigned long listed = 0;
    if (!line || std::sscanf(line->c_str(), "%lf %lf %lf %lf %lu", &startGap, &startCpu, &panelGap, &panelCpu, &listed) != 5) {
        std::printf("  the application run failed\n");
    } else {
        std::printf("  longest main-thread stall, board open + badge read: %.1f ms (%.1f ms CPU)\n", startGap, startCpu);
        std::printf("  longest main-thread stall, git panel open + read:   %.1f ms (%.1f ms CPU), %lu changes read\n",
                    panelGap, panelCpu, listed);
    }

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

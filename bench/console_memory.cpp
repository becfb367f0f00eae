// Memory of the whole application while consoles print without pause: the real program
// (bin/vesk beside this bench's folder, or $VESK_APP) under $DISPLAY (an Xvfb of its own when
// none is set) on a board of 10 consoles in view, each running a loop that prints a file of
// varied lines again and again, so that every console's scrollback (10,000 lines) fills within
// the first minute and then only turns over.
//
// Every `every` seconds it prints the resident memory of the application's process, its
// processor time and the bytes the consoles' programs have written so far (each loop counts its
// rounds in a file of its own). From the first sample after `settle` seconds (the scrollbacks
// full) to the last, it prints the growth of the resident memory (goal: within 2 %) and the
// growth per GB of output.
//
//   bench_console_memory [--minutes N, default 10] [--every S, default 30] [--settle S, default 60]
//                        [--consoles N, default 10]
#include "app_process.h"
#include "board/board.h"
#include "own_display.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vesk;

namespace {

// A file of `lines` lines of 20 to 140 characters, each unlike its neighbours.
bool writeLines(const QString& path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-_=+()[]{}";
    std::uint32_t seed = 12345;
    QByteArray out;
    for (int i = 0; i < lines; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int length = 20 + int(seed >> 8) % 121;
        out += QByteArray::number(i) + ' ';
        for (int k = 0; k < length; ++k) {
            seed = seed * 1664525u + 1013904223u;
            out += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        out += '\n';
    }
    return f.write(out) == out.size();
}

double residentMb(pid_t pid) { return double(bench::processes().value(pid).rssKb) / 1024.0; }

double processorSeconds(pid_t pid)
{
    return double(bench::processes().value(pid).ticks) / double(::sysconf(_SC_CLK_TCK));
}

// Rounds counted by the loops (one line per round in each console's count file).
qint64 roundsPrinted(const QString& dir, int consoles)
{
    qint64 rounds = 0;
    for (int c = 0; c < consoles; ++c)
        rounds += QFileInfo(dir + QStringLiteral("/rounds-%1").arg(c)).size();
    return rounds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int minutes = 10, every = 30, settle = 60, consoles = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--minutes")
            minutes = v;
        else if (a == "--every")
            every = v;
        else if (a == "--settle")
            settle = v;
        else if (a == "--consoles")
            consoles = v;
    }
    const QString program = bench::applicationPath();
    if (program.isEmpty()) {
        std::fprintf(stderr, "no application to run: build vesk or set VESK_APP\n");
        return 1;
    }
    QTemporaryDir root;
    const QString repo = bench::makeRepository(root.path());
    const QString lines = repo + QStringLiteral("/lines.txt");
    const int linesPerRound = 20000;
    if (repo.isEmpty() || !writeLines(lines, linesPerRound)) {
        std::fprintf(stderr, "could not prepare the repository\n");
        return 1;
    }
    const qint64 roundBytes = QFileInfo(lines).size();

    Board board;
    board.repo = QUrl::fromLocalFile(repo);
    board.viewport = Board::Viewport{QPointF(11980, 11980), 0.5};
    for (int c = 0; c < consoles; ++c) {
        Tile t = bench::shellTile(QStringLiteral("Printer %1").arg(c + 1), repo,
                                  QRectF(12000 + (c % 5) * 560, 12000 + (c / 5) * 380, 540, 360));
        t.command = QStringLiteral("/bin/sh -c 'while :; do cat lines.txt; echo >> rounds-%1; done'").arg(c);
        board.tiles.push_back(t);
    }
    if (!bench::saveBoard(root.path(), board)) {
        std::fprintf(stderr, "could not save the board\n");
        return 1;
    }

    const pid_t xvfb = bench::ownDisplay();
    if (xvfb < 0) {
        std::fprintf(stderr, "no display and no Xvfb\n");
        return 1;
    }
    const pid_t pid = bench::startApplication(program, root.path());
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("%d consoles printing without pause in the window on %s, %d minutes, a sample every %d s; load %.1f %.1f %.1f\n",
                consoles, qPrintable(qEnvironmentVariable("DISPLAY")), minutes, every, load[0], load[1], load[2]);
    std::printf("%8s %10s %12s %12s\n", "seconds", "RSS MB", "cpu s", "output GB");
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    double settledRss = 0, settledGb = 0, lastRss = 0, lastGb = 0, settledAt = 0;
    bool failed = false;
    for (int sample = 1; elapsed() < minutes * 60.0; ++sample) {
        while (elapsed() < sample * double(every) && elapsed() < minutes * 60.0) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                std::printf("the application ended\n");
                failed = true;
                break;
            }
            QThread::msleep(200);
        }
        if (failed)
            break;
        const double rss = residentMb(pid);
        const double gb = double(roundsPrinted(repo, consoles)) * double(roundBytes) / 1e9;
        std::printf("%8.0f %10.1f %12.1f %12.2f\n", elapsed(), rss, processorSeconds(pid), gb);
        std::fflush(stdout);
        if (settledRss == 0 && elapsed() >= settle) {
            settledRss = rss;
            settledGb = gb;
            settledAt = elapsed();
        }
        lastRss = rss;
        lastGb = gb;
    }
    if (!failed && settledRss > 0 && lastGb > settledGb) {
        ::getloadavg(load, 3);
        std::printf("from %.0f s (the scrollbacks full) to the end: RSS %.1f -> %.1f MB, %+.2f %% (goal within 2 %%), "
                    "%.2f MB per GB of output over %.2f GB; load %.1f %.1f %.1f\n",
                    settledAt, settledRss, lastRss, 100.0 * (lastRss - settledRss) / settledRss,
                    (lastRss - settledRss) / (lastGb - settledGb), lastGb - settledGb, load[0], load[1], load[2]);
    }
    bench::stopApplication(pid);
    bench::stopDisplay(xvfb);
    return failed ? 1 : 0;
}

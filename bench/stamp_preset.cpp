// Stamping the largest built-in team onto a board of 500 tiles: without repository copies,
// and with one copy per agent in a repository of 5,000 files. Prints the total milliseconds and
// the longest stretch the main thread was blocked (a 1 ms timer measures the gaps of the event
// loop while the copies are made on a worker; the final edit is timed on its own).
#include "board/board_document.h"
#include "orchestration/stamp.h"
#include "orchestration/orchestration.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace vesk;

namespace {

bool git(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start("git", QStringList{"-c", "user.name=Bench", "-c", "user.email=bench@example.com"} + args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

Board boardOf(const QString& repo, int tiles)
{
    Board b;
    b.repo = folderUrl(repo);
    for (int i = 0; i < tiles; ++i) {
        Tile t;
        t.kind = i % 3 == 0 ? QStringLiteral("claude") : QStringLiteral("note");
        t.title = QStringLiteral("Tile %1").arg(i);
        t.frame = QRectF(12000 + (i % 25) * 700, 12000 + (i / 25) * 480, 640, 420);
        b.tiles.push_back(t);
    }
    return b;
}

const Preset& largest()
{
    const Preset* best = &Preset::library().front();
    for (const Preset& p : Preset::library())
        if (p.agentCount() > best->agentCount())
            best = &p;
    return *best;
}

struct Figures {
    double totalMs = 0;
    double blockedMs = 0;  // the longest gap of the event loop, the edit included
    double editMs = 0;     // the one board edit on the main thread
};

Figures run(const QString& repo, const Preset& preset)
{
    BoardDocument doc(boardOf(repo, 500));
    QElapsedTimer total;
    total.start();
    Figures f;
    QElapsedTimer gap;
    gap.start();
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        f.blockedMs = std::max(f.blockedMs, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    tick.start();
    bool done = false;
    Stamp::copiesAsync(repo, preset, &doc, [&](Stamp::Copies copies) {
        QElapsedTimer edit;
        edit.start();
        doc.edit([&](BoardDocument::Edit& e) { Stamp::apply(e, preset, {}, copies); });
        f.editMs = edit.nsecsElapsed() / 1e6;
        f.blockedMs = std::max(f.blockedMs, f.editMs);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    f.totalMs = total.nsecsElapsed() / 1e6;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    const Preset& team = largest();
    QTemporaryDir dir;
    const QString repo = dir.path();
    std::printf("team: %s (%zu tiles, %d agents), board: 500 tiles\n", qPrintable(team.name), team.nodes.size(),
                team.agentCount());

    const Figures plain = run(repo, team);
    std::printf("without copies: %.1f ms in all, the edit %.1f ms, main thread blocked at most %.1f ms\n", plain.totalMs,
                plain.editMs, plain.blockedMs);

    git(repo, {"init", "-q"});
    for (int i = 0; i < 5000; ++i) {
        const QString folder = repo + QStringLiteral("/src/m%1").arg(i / 100);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/f%1.txt").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("line of text in a file of the bench repository\n").repeated(4));
    }
    if (!git(repo, {"add", "-A"}) || !git(repo, {"commit", "-q", "-m", "files"})) {
        std::printf("git could not make the repository\n");
        return 1;
    }
    const Preset isolated = Stamp::withCopies(team);
    const Figures copies = run(repo, isolated);
    std::printf("with %d copies of 5000 files: %.1f ms in all, the edit %.1f ms, main thread blocked at most %.1f ms\n",
                isolated.agentCount(), copies.totalMs, copies.editMs, copies.blockedMs);
    return 0;
}

// The status pass: milliseconds of one pass over N live consoles with full screens, of which
// 10 printed since the previous pass, for N from 10 to 50; and, for comparison, the same pass
// when every console printed. Only the pass itself is timed (the thread's CPU time, so other
// work on the machine does not count), not the printing; with it, the screens each pass read.
#include "common/clock.h"
#include "consoles/console_status.h"
#include "orders/orders.h"
#include "consoles/terminals.h"
#include "orchestration/orchestration.h"
#include "consoles/status_pass.h"
#include "platform/terminal/terminal_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

using namespace vesk;

namespace {

constexpr int kRounds = 300;
constexpr int kPrinting = 10;

qint64 cpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Figures {
    double ms = 0;
    double reads = 0;
};

QByteArray fullScreen(int seed)
{
    QByteArray bytes;
    for (int row = 0; row < 24; ++row) {
        QByteArray line = QByteArray::number(seed) + " row " + QByteArray::number(row) + " ";
        while (line.size() < 79)
            line += "compiling src/module_" + QByteArray::number(row) + ".cpp ";
        bytes += line.left(79) + "\r\n";
    }
    return bytes;
}

// Mean milliseconds of one pass over `count` consoles when `printing` of them printed a line
// before each pass, and the screens it read.
Figures meanPass(ConsoleStatus& orders, int count, int printing, TerminalTable& table, ManualClock& clock)
{
    const StatusPass* pass = orders.findChild<StatusPass*>();
    std::vector<std::unique_ptr<TerminalSession>> consoles;
    std::vector<QUuid> tiles;
    for (int i = 0; i < count; ++i) {
        auto terminal = std::make_unique<TerminalSession>(80, 24);
        terminal->model()->feed(fullScreen(i));
        const QUuid tile = QUuid::createUuid();
        table.insert(tile, terminal.get());
        tiles.push_back(tile);
        consoles.push_back(std::move(terminal));
    }
    clock.advance(1000);
    orders.tick(); // the first pass reads every screen

    qint64 total = 0;
    qint64 reads = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < printing; ++i)
            consoles[(round + i) % count]->model()->feed("step " + QByteArray::number(round) + " of the build, linking\r\n");
        clock.advance(1000);
        const qint64 start = cpuNs();
        orders.tick();
        total += cpuNs() - start;
        reads += pass ? pass->lastReads() : 0;
    }

    for (const QUuid& tile : tiles)
        table.remove(tile);
    orders.tick();
    return {double(total) / kRounds / 1e6, double(reads) / kRounds};
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    setenv("VESK_HOME", home.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    ManualClock clock;
    TerminalTable table;
    Orders orders(table, clock);

    std::printf("status pass, %d rounds each: CPU ms per pass (screens read per pass)\n", kRounds);
    std::printf("%9s  %22s  %22s\n", "consoles", "10 printing", "all printing");
    for (int count = 10; count <= 50; count += 10) {
        const Figures some = meanPass(orders.consoles(), count, kPrinting, table, clock);
        const Figures all = meanPass(orders.consoles(), count, count, table, clock);
        std::printf("%9d  %14.4f (%5.1f)  %14.4f (%5.1f)\n", count, some.ms, some.reads, all.ms, all.reads);
    }
    return 0;
}

// The status pass: milliseconds of one pass over N live consoles with full screens, of which
// 10 printed since the previous pass, for N from 10 to 50; and, for comparison, the same pass
// when every console printed. Only the pass itself is timed, not the printing.
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace vesk;

namespace {

constexpr int kRounds = 300;
constexpr int kPrinting = 10;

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
// before each pass.
double meanPassMs(int count, int printing, QDateTime& now)
{
    Orders& orders = Orders::shared();
    std::vector<std::unique_ptr<TerminalSession>> consoles;
    std::vector<QUuid> tiles;
    for (int i = 0; i < count; ++i) {
        auto terminal = std::make_unique<TerminalSession>(80, 24);
        terminal->model()->feed(fullScreen(i));
        const QUuid tile = QUuid::createUuid();
        orders.editTerminals([&](Orders::Terminals& t) { t.insert(tile, terminal.get()); });
        tiles.push_back(tile);
        consoles.push_back(std::move(terminal));
    }
    now = now.addSecs(1);
    orders.tick(); // the first pass reads every screen

    qint64 total = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < printing; ++i)
            consoles[(round + i) % count]->model()->feed("step " + QByteArray::number(round) + " of the build, linking\r\n");
        now = now.addSecs(1);
        QElapsedTimer timer;
        timer.start();
        orders.tick();
        total += timer.nsecsElapsed();
    }

    orders.editTerminals([&](Orders::Terminals& t) {
        for (const QUuid& tile : tiles)
            t.remove(tile);
    });
    orders.tick();
    return double(total) / kRounds / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    setenv("VESK_HOME", home.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    QDateTime now = QDateTime::currentDateTimeUtc();
    Orders::setClock([&now] { return now; });

    std::printf("status pass, %d rounds each (ms per pass)\n", kRounds);
    std::printf("%9s  %16s  %16s\n", "consoles", "10 printing", "all printing");
    for (int count = 10; count <= 50; count += 10) {
        const double some = meanPassMs(count, kPrinting, now);
        const double all = meanPassMs(count, count, now);
        std::printf("%9d  %16.4f  %16.4f\n", count, some, all);
    }
    return 0;
}

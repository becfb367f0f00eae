// Milliseconds from an order handed to delivery until its reply is in the orders thread, with a
// fake agent that answers at once, against the fixed part of the road: the carriage return
// follows the paste by 150 ms and a reply wait reads the transcript every 2 s. Also printed:
// when the reply was in the transcript, which splits the road into the agent's part and the
// pick-up's. Then the same road as the user sees it: from a line typed into the command bar
// and sent with Return until the reply's card is in the thread panel above the bar.
#include "board/board_document.h"
#include "consoles/claude_sessions.h"
#include "consoles/console_registry.h"
#include "orchestration/orchestration.h"
#include "orders/command_bar_model.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "orders/ui/command_bar.h"
#include "orders/ui/thread_view.h"
#include "platform/terminal/terminal_session.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace vesk;
using Steady = std::chrono::steady_clock;

namespace {

template <class Pred> bool spin(Pred done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

double since(Steady::time_point t0) { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); }

void summary(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-34s median %7.0f ms   min %7.0f   max %7.0f\n", what, v[v.size() / 2], v.front(), v.back());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home, config, work;
    setenv("VESK_HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("CLAUDE_CONFIG_DIR", config.path().toLocal8Bit().constData(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    ConsoleRegistry consoles(orchestration);

    Board board;
    board.repo = folderUrl(work.path());
    BoardDocument document(board);
    orchestration.openBoard().setDocument(&document);

    Tile tile;
    tile.kind = QStringLiteral("claude");
    tile.title = QStringLiteral("Claude 1");
    tile.command = QStringLiteral("env FAKE_CLAUDE_TURN_SECONDS=0 " VESK_SOURCE_DIR "/tests/fixtures/fake-claude");
    tile.cwd = work.path();
    tile.sessionID = QUuid::createUuid();
    document.edit([&](BoardDocument::Edit& e) { e.insert(tile); });
    // The consoles list their titles and sessions with the orders side, as the application has it.
    Orders orders(consoles.terminals(), Clock::system(), &orchestration);
    orders.delivery().setTranscripts(Delivery::claudeTranscripts());
    consoles.setConsoleStatus(&orders.consoles());
    Console* console = consoles.open(tile);
    if (!spin([&] { return console->terminal() && console->terminal()->visibleLines().join('\n').contains("fake claude ready"); }, 60000)) {
        std::fprintf(stderr, "the fake agent did not start\n");
        return 1;
    }

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> transcript, thread;
    for (int i = 0; i < rounds; ++i) {
        const qsizetype mark = orders.thread().entries().size();
        const auto t0 = Steady::now();
        orders.delivery().deliver(QStringLiteral("ping %1").arg(i), tile.id, tile.title);
        if (!spin([&] { return ClaudeSessions::replies(tile.sessionID).size() > i; }, 30000)) {
            std::fprintf(stderr, "no reply in the transcript\n");
            return 1;
        }
        transcript.push_back(since(t0));
        const auto replied = [&] {
            const auto& t = orders.thread().entries();
            return std::any_of(t.begin() + mark, t.end(), [](const OrderThread::Entry& e) { return e.kind == OrderThread::Entry::Kind::reply; });
        };
        if (!spin(replied, 30000)) {
            std::fprintf(stderr, "no reply in the thread\n");
            return 1;
        }
        thread.push_back(since(t0));
        // Apart in time, so that no order counts as following another.
        spin([] { return false; }, int(orders.delivery().limits().busySeconds * 1000) + 100);
    }

    // Typed into the command bar view, the reply awaited as a card in its thread panel.
    QWidget window;
    window.resize(1200, 800);
    auto* bar = new CommandBar(orders, document, orchestration.commands(), {}, &window);
    bar->setGeometry(250, 100, 700, 680);
    window.show();
    std::vector<double> view;
    for (int i = 0; i < rounds; ++i) {
        const auto last = [&] {
            const QList<QUuid> shown = bar->threadView()->shownEntries();
            return shown.isEmpty() ? QUuid() : shown.back();
        };
        const QUuid before = last();
        const auto replyShown = [&] {
            const QList<QWidget*> rows = bar->threadView()->rows();
            return last() != before && !rows.isEmpty() && rows.back()->findChild<ReplyCard*>();
        };
        bar->field()->setFocus();
        bar->field()->setText(QStringLiteral("@claude1 bar %1").arg(i));
        const auto t0 = Steady::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(bar->field(), &press);
        if (!spin(replyShown, 30000)) {
            std::fprintf(stderr, "no reply card in the thread panel\n");
            return 1;
        }
        view.push_back(since(t0));
        spin([] { return false; }, int(orders.delivery().limits().busySeconds * 1000) + 100);
    }

    // Return to paste: from Return in the command bar until the order is typed into the console,
    // with the thread panel open on a short thread and on a long one. The time should not grow
    // with the thread: a new entry adds its row and leaves the others be.
    orders.commandBar().setThreadOpen(true);
    std::optional<Steady::time_point> pastedAt;
    QObject::connect(&orders.delivery(), &Delivery::lastPasteChanged, &window, [&] { pastedAt = Steady::now(); });
    const auto returnToPaste = [&](int entries) {
        QList<OrderThread::Entry> filler;
        for (int i = 0; i < entries; ++i)
            filler.append({QUuid::createUuid(), QDateTime::currentDateTimeUtc(), std::nullopt,
                           QStringLiteral("note %1").arg(i), OrderThread::Entry::Kind::note});
        orders.thread().setEntries(filler);
        spin([] { return false; }, 300);
        std::vector<double> out;
        for (int i = 0; i < rounds; ++i) {
            bar->field()->setFocus();
            bar->field()->setText(QStringLiteral("@claude1 go %1").arg(i));
            pastedAt.reset();
            const auto t0 = Steady::now();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(bar->field(), &press);
            if (!spin([&] { return pastedAt.has_value(); }, 10000)) {
                std::fprintf(stderr, "the order was not typed in (thread of %d entries)\n", entries);
                return out;
            }
            out.push_back(std::chrono::duration<double, std::milli>(*pastedAt - t0).count());
            // The rows settle and the agent answers before the next one.
            spin([] { return false; }, 300);
        }
        return out;
    };
    const std::vector<double> shortThread = returnToPaste(2);
    const std::vector<double> longThread = returnToPaste(500);
    if (shortThread.size() != size_t(rounds) || longThread.size() != size_t(rounds))
        return 1;

    std::printf("order round trip, %d rounds, delivery delay %d ms, transcript poll 2000 ms\n", rounds,
                orders.delivery().limits().submitDelayMs);
    summary("order -> reply in the transcript", transcript);
    summary("order -> reply in the thread", thread);
    summary("command bar -> reply card shown", view);
    const auto fine = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("%-34s median %7.1f ms   min %7.1f   max %7.1f\n", what, v[v.size() / 2], v.front(), v.back());
    };
    fine("Return -> paste, 2 thread entries", shortThread);
    fine("Return -> paste, 500 thread entries", longThread);
    consoles.shutdown();
    orchestration.openBoard().setDocument(nullptr);
    return 0;
}

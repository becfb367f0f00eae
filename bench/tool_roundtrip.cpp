// Agent edits through the real window: the program (bin/vesk beside this bench's folder, or
// $VESK_APP) runs on $DISPLAY (an Xvfb of its own when none is set) with a board of 16 live
// shells, all wired to one checklist and one kanban card in view, so every edit plays its pulse
// along a wire on screen. Each caller is a vesk-mcp process kept open as an agent keeps it (the
// MCP handshake first, then one tools/call line per call over its standard streams).
//
// At every list length (10 items and cards, then grown to 1,000 and 5,000 through the tools
// themselves) it times checklist_add, checklist_check, kanban_add and kanban_move from one
// caller and from 16 at once, beside two yardsticks served by a tool socket of the same kind
// (same server, same accepting threads) in this process, which answers every request at once:
// the bare socket (a connection and one line each way per call, as vesk-mcp makes) and the
// same socket through vesk-mcp. It prints the median, p99 and calls per second of each, then the
// figures against the goals: each edit's median from one caller at most 1 ms, the longest list
// at most 1.5 times the shortest, 16 callers at least 3 times the edits per second of one. It also
// times checklist_read of the whole list, at each length before the edits, from one caller and 16. Each
// row also gives the processor time the window's process spent per call (all its threads), which
// the load of the machine does not change as much as the wall times.
//
//   bench_tool_roundtrip [--calls N] [--sizes 10,1000,5000] [--away]
//
// --away scrolls the board away from the cards and wires before measuring.
#include "app_process.h"
#include "bench_board.h"
#include "board/board.h"
#include "common/std/unix_socket.h"
#include "own_display.h"
#include "records/checklist.h"
#include "records/kanban.h"
#include "tools/tool_server.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vesk;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr int kCallers = 16;

struct Stats {
    double median = 0, p99 = 0, perSecond = 0;
    int calls = 0, errors = 0;
    std::string firstError;
    double windowCpuUs = 0;  // processor time of the window's process per call
};

// The processor time the window's process (all its threads) has used, in microseconds.
pid_t g_window = 0;
double windowCpuUs()
{
    if (g_window <= 0)
        return 0;
    const bench::Proc p = bench::processes().value(g_window);
    return double(p.ticks) * 1e6 / double(::sysconf(_SC_CLK_TCK));
}

Stats summarize(std::vector<double> us, double wallSeconds)
{
    Stats s;
    if (us.empty())
        return s;
    std::sort(us.begin(), us.end());
    s.calls = int(us.size());
    s.median = us[us.size() / 2];
    s.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    s.perSecond = double(us.size()) / wallSeconds;
    return s;
}

// A vesk-mcp process on pipes, after the MCP handshake.
class McpChild {
public:
    McpChild(const std::string& program, const std::string& tile, const std::string& socket)
    {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
        const std::string e1 = "VESK_TILE_ID=" + tile, e2 = "VESK_TOOLS_SOCKET=" + socket;
        char* envp[] = {const_cast<char*>(e1.c_str()), const_cast<char*>(e2.c_str()), nullptr};
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &fa, nullptr, argv, envp) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&fa);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
        exchange(json{{"jsonrpc", "2.0"}, {"id", m_next++}, {"method", "initialize"},
                      {"params", {{"protocolVersion", "2025-03-26"}, {"capabilities", json::object()},
                                  {"clientInfo", {{"name", "bench"}, {"version", "1"}}}}}}
                     .dump());
        send(json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}.dump());
    }
    ~McpChild()
    {
        ::close(m_in);
        ::close(m_out);
        ::waitpid(m_pid, nullptr, 0);
    }

    // One tools/call; the text of its answer, or nothing when it failed (the failure in `error`).
    std::optional<std::string> call(const std::string& tool, const json& arguments, std::string* error = nullptr)
    {
        const std::string answer = exchange(json{{"jsonrpc", "2.0"}, {"id", m_next++}, {"method", "tools/call"},
                                                 {"params", {{"name", tool}, {"arguments", arguments}}}}
                                                .dump());
        const json parsed = json::parse(answer, nullptr, false);
        const json* result = parsed.is_object() && parsed.contains("result") ? &parsed["result"] : nullptr;
        if (result && result->value("isError", true) == false) {
            const json& content = (*result)["content"];
            return content.is_array() && !content.empty() ? content[0].value("text", std::string()) : std::string();
        }
        if (error)
            *error = answer.substr(0, 300);
        return std::nullopt;
    }

private:
    bool send(const std::string& line)
    {
        const std::string out = line + "\n";
        return ::write(m_in, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    }
    std::string exchange(const std::string& line)
    {
        if (!send(line))
            return {};
        for (;;) {
            if (auto lf = m_buffer.find('\n'); lf != std::string::npos) {
                std::string answer = m_buffer.substr(0, lf);
                m_buffer.erase(0, lf + 1);
                return answer;
            }
            char chunk[65536];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            m_buffer.append(chunk, std::size_t(n));
        }
    }

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    int m_next = 1;
    std::string m_buffer;
};

// One caller's call number `i`: true when it succeeded (else the failure in `error`).
using Call = std::function<bool(int caller, int i, std::string& error)>;

// `callers` threads making `perCaller` calls each after 10 unmeasured ones.
Stats measure(int callers, int perCaller, const Call& call)
{
    std::vector<std::vector<double>> times(callers);
    std::atomic<int> errors{0};
    std::mutex firstMutex;
    std::string first;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    Clock::time_point start;
    std::vector<std::thread> threads;
    double cpuBefore = 0;
    for (int c = 0; c < callers; ++c)
        threads.emplace_back([&, c] {
            std::string error;
            for (int i = 0; i < 10; ++i)
                call(c, -1 - i, error);
            if (++ready == callers) {
                cpuBefore = windowCpuUs();
                start = Clock::now();
                go = true;
            }
            while (!go)
                std::this_thread::yield();
            times[c].reserve(std::size_t(perCaller));
            for (int i = 0; i < perCaller; ++i) {
                const auto t0 = Clock::now();
                const bool ok = call(c, i, error);
                times[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                if (!ok && errors++ == 0) {
                    const std::lock_guard lock(firstMutex);
                    first = error;
                }
            }
        });
    for (auto& t : threads)
        t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = windowCpuUs() - cpuBefore;
    std::vector<double> all;
    for (auto& t : times)
        all.insert(all.end(), t.begin(), t.end());
    Stats s = summarize(all, wall);
    s.errors = errors;
    s.firstError = first;
    s.windowCpuUs = s.calls ? cpu / s.calls : 0;
    return s;
}

void print(const std::string& what, int callers, const Stats& s)
{
    std::printf("  %-34s callers %2d  median %8.1f us  p99 %9.1f us  %8.0f calls/s  window cpu/call %7.1f us  errors %d\n",
                what.c_str(), callers, s.median, s.p99, s.perSecond, s.windowCpuUs, s.errors);
    if (s.errors)
        std::printf("    first failure: %s\n", s.firstError.c_str());
    std::fflush(stdout);
}

std::string idOf(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toStdString(); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    int perCaller = 300;
    bool away = false;
    std::vector<int> sizes{10, 1000, 5000};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--calls" && i + 1 < argc) {
            perCaller = std::max(20, std::atoi(argv[++i]));
        } else if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (const QString& s : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(',')))
                if (s.toInt() > 0)
                    sizes.push_back(s.toInt());
            std::sort(sizes.begin(), sizes.end());
        } else if (a == "--away") {
            away = true;
        } else {
            std::fprintf(stderr, "usage: %s [--calls N] [--sizes 10,1000,5000] [--away]\n", argv[0]);
            return 2;
        }
    }
    if (sizes.empty())
        return 2;
    const QString app = bench::applicationPath();
    const std::string mcp = QString(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vesk-mcp")).toStdString();
    if (app.isEmpty() || ::access(mcp.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no application or no vesk-mcp beside the bench (set VESK_APP)\n");
        return 1;
    }
    const bool ownX = !qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY");
    const pid_t xvfb = bench::ownDisplay();
    if (xvfb < 0) {
        std::fprintf(stderr, "no display and no Xvfb\n");
        return 1;
    }
    UnixSocket::ignoreSigpipe();

    // The board: 16 shells in a row under the two cards, every shell wired to both.
    QTemporaryDir root;
    const QString repo = bench::makeRepository(root.path());
    Board board = Board::make();
    board.name = QStringLiteral("Edits");
    board.repo = QUrl::fromLocalFile(repo + QLatin1Char('/'));
    board.viewport.origin = away ? QPointF(2000, 2000) : QPointF(11950, 11950);
    board.viewport.zoom = 0.6;
    std::vector<QUuid> shells;
    for (int i = 0; i < kCallers; ++i) {
        board.tiles.push_back(bench::shellTile(QStringLiteral("Shell %1").arg(i + 1), repo,
                                               QRectF(12000 + (i % 8) * 300, 12700 + (i / 8) * 260, 280, 220)));
        shells.push_back(board.tiles.back().id);
    }
    // One card per caller to move back and forth, the first length of cards at least.
    const auto [checklist, kanban] =
        bench::objectivesAndTasks(sizes.front(), std::max(sizes.front(), kCallers), QPointF(12200, 12000), shells);
    board.tiles.push_back(checklist);
    board.tiles.push_back(kanban);
    std::vector<std::string> movers;
    for (int k = 0; k < kCallers; ++k)
        movers.push_back(idOf(kanban.kanban->columns[1].cards[std::size_t(k)].id));
    if (!bench::saveBoard(root.path(), board)) {
        std::fprintf(stderr, "cannot write the board\n");
        bench::stopDisplay(xvfb);
        return 1;
    }

    const pid_t pid = bench::startApplication(app, root.path());
    g_window = pid;
    const std::string toolSocket = QString(bench::dataRoot(root.path()) + QStringLiteral("/dot-vesk/tools.sock")).toStdString();

    // The yardstick: a tool socket served as the program serves its own, answering at once.
    const std::string echoSocket = root.path().toStdString() + "/echo.sock";
    ToolServer::Service echoService;
    echoService.batch = [](const std::vector<ToolRequest>& r, const ToolServer::Send& send) {
        send(std::vector<ToolAnswer>(r.size()));
    };
    echoService.read = [](const ToolRequest& r) -> std::optional<ToolAnswer> {
        return ToolAnswer{true, QStringLiteral("Echo of ") + r.tool + QLatin1Char('.')};
    };
    ToolServer echo(echoService);
    if (!echo.listen(echoSocket)) {
        std::fprintf(stderr, "cannot serve the echo socket\n");
        bench::stopApplication(pid);
        bench::stopDisplay(xvfb);
        return 1;
    }
    const std::string echoLine = R"({"tile":")" + idOf(shells.front()) + R"(","tool":"checklist_check","args":{"item":1}})" "\n";

    // The window answers once its board is open.
    std::vector<std::unique_ptr<McpChild>> tools, echoes;
    for (int c = 0; c < kCallers; ++c) {
        tools.push_back(std::make_unique<McpChild>(mcp, idOf(shells[c]), toolSocket));
        echoes.push_back(std::make_unique<McpChild>(mcp, idOf(shells[c]), echoSocket));
    }
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        up = tools.front()->call("checklist_read", json::object()).has_value();
        if (!up)
            QThread::msleep(100);
    }
    const int shellsUp = [&] {
        int n = 0;
        for (int i = 0; i < 300 && (n = bench::runningBelow(pid, bench::loginShell())) < kCallers; ++i)
            QThread::msleep(100);
        return n;
    }();
    if (!up || shellsUp < kCallers) {
        std::fprintf(stderr, "the window did not answer (%s) or not every shell is up (%d of %d)\n",
                     up ? "it answered" : "no answer in 60 s", shellsUp, kCallers);
        bench::stopApplication(pid);
        bench::stopDisplay(xvfb);
        return 1;
    }

    std::printf("agent edits through vesk-mcp into the window on %s (%s), board %s; %d calls per caller "
                "(%d each of %d callers), load %.1f\n",
                qPrintable(qEnvironmentVariable("DISPLAY")), ownX ? "an Xvfb of its own" : "the display given",
                away ? "scrolled away from the cards" : "with the cards and wires in view", perCaller,
                perCaller / 4, kCallers, [] {
                    double l[1] = {0};
                    return ::getloadavg(l, 1) == 1 ? l[0] : -1.0;
                }());

    auto bare = [&](int, int, std::string& error) {
        const int fd = UnixSocket::connect(echoSocket);
        if (fd < 0)
            return (error = "no connection"), false;
        UnixSocket::sendAll(fd, echoLine);
        const auto line = UnixSocket::readLine(fd);
        ::close(fd);
        return line.text.find("\"ok\":true") != std::string::npos || ((error = line.text), false);
    };
    auto via = [](std::vector<std::unique_ptr<McpChild>>& children, std::function<std::pair<std::string, json>(int, int)> make) {
        return [&children, make](int c, int i, std::string& error) {
            const auto [tool, args] = make(c, i);
            return children[std::size_t(c)]->call(tool, args, &error).has_value();
        };
    };
    std::atomic<int> serial{0};
    const std::vector<std::pair<std::string, std::function<std::pair<std::string, json>(int, int)>>> edits{
        {"checklist_check",
         [](int c, int i) { return std::pair{std::string("checklist_check"), json{{"item", c + 1}, {"done", (i & 1) == 0}}}; }},
        {"kanban_move",
         [&](int c, int i) {
             return std::pair{std::string("kanban_move"), json{{"card", movers[std::size_t(c)]}, {"to", (i & 1) ? "To do" : "Done"}}};
         }},
        {"checklist_add",
         [&](int c, int) {
             return std::pair{std::string("checklist_add"),
                              json{{"items", "Added by " + std::to_string(c) + " #" + std::to_string(serial++)}}};
         }},
        {"kanban_add",
         [&](int c, int) {
             return std::pair{std::string("kanban_add"),
                              json{{"title", "Card by " + std::to_string(c) + " #" + std::to_string(serial++)}}};
         }},
    };
    auto echoVia = via(echoes, [](int c, int i) { return std::pair{std::string("checklist_check"), json{{"item", c + 1}, {"done", (i & 1) == 0}}}; });

    // The first edits after the board opens against the next ones, from one caller: what the
    // first ones pay that later ones do not. Then the list is as it was (the added items removed).
    {
        const auto timed = [&](int count, int from) {
            std::vector<double> us;
            const double cpu0 = windowCpuUs();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                const auto t = std::chrono::steady_clock::now();
                tools.front()->call("checklist_add", json{{"items", "First-use item #" + std::to_string(from + i)}});
                us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count());
            }
            Stats s = summarize(std::move(us), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            s.windowCpuUs = (windowCpuUs() - cpu0) / count;
            return s;
        };
        const Stats first = timed(300, 0), later = timed(300, 300);
        print("checklist_add, first 300", 1, first);
        print("checklist_add, next 300", 1, later);
        std::printf("  first/next: median %.2fx, window cpu/call %.2fx (goal <= 1.5)\n", first.median / later.median,
                    later.windowCpuUs > 0 ? first.windowCpuUs / later.windowCpuUs : 0.0);
        for (int i = 0; i < 600; ++i)
            tools.front()->call("checklist_remove", json{{"item", sizes.front() + 1}});
    }

    // Figures per list length: [length][edit] for one caller and for 16.
    struct Row {
        int length = 0;
        std::vector<Stats> one, many;
        Stats bareOne, bareMany, echoOne, echoMany, readOne, readMany;
    };
    // A read beside the edits (answered off the main thread, from the board's last published state):
    // the whole list, as an agent reads it.
    auto read = via(tools, [](int, int) { return std::pair{std::string("checklist_read"), json::object()}; });
    std::vector<Row> rows;
    int items = sizes.front(), cards = std::max(sizes.front(), kCallers);
    bool failed = false;
    for (const int size : sizes) {
        // Grown to `size` through the tools, in steps of 500.
        while (items < size || cards < size) {
            std::vector<std::string> moreItems, moreCards;
            for (int k = 0; k < 500 && items + k < size; ++k)
                moreItems.push_back("Grown item " + std::to_string(items + k + 1));
            for (int k = 0; k < 500 && cards + k < size; ++k)
                moreCards.push_back("Grown card " + std::to_string(cards + k + 1));
            std::string error;
            if (!moreItems.empty() && !tools.front()->call("checklist_add", json{{"items", moreItems}}, &error))
                std::printf("growing the list failed: %s\n", error.c_str());
            if (!moreCards.empty() && !tools.front()->call("kanban_add", json{{"titles", moreCards}}, &error))
                std::printf("growing the board failed: %s\n", error.c_str());
            items += int(moreItems.size());
            cards += int(moreCards.size());
        }
        Row row;
        row.length = size;
        std::printf("list of %d items, board of %d cards (each add run grows them further)\n", items, cards);
        row.bareOne = measure(1, perCaller, bare);
        print("echo, bare socket", 1, row.bareOne);
        // Reads first, while the list is as long as the row says.
        row.readOne = measure(1, perCaller, read);
        print("checklist_read via vesk-mcp", 1, row.readOne);
        row.readMany = measure(kCallers, perCaller / 4, read);
        print("checklist_read via vesk-mcp", kCallers, row.readMany);
        row.echoOne = measure(1, perCaller, echoVia);
        print("echo via vesk-mcp", 1, row.echoOne);
        for (const auto& [name, make] : edits) {
            row.one.push_back(measure(1, perCaller, via(tools, make)));
            print(name + " via vesk-mcp", 1, row.one.back());
        }
        row.bareMany = measure(kCallers, perCaller / 4, bare);
        print("echo, bare socket", kCallers, row.bareMany);
        row.echoMany = measure(kCallers, perCaller / 4, echoVia);
        print("echo via vesk-mcp", kCallers, row.echoMany);
        for (const auto& [name, make] : edits) {
            row.many.push_back(measure(kCallers, perCaller / 4, via(tools, make)));
            print(name + " via vesk-mcp", kCallers, row.many.back());
        }
        // Each add run grew the lists by its calls (and their warm-up calls).
        items += (perCaller + 10) + kCallers * (perCaller / 4 + 10);
        cards += (perCaller + 10) + kCallers * (perCaller / 4 + 10);
        for (const Stats& s : row.one)
            failed |= s.errors > 0;
        for (const Stats& s : row.many)
            failed |= s.errors > 0;
        failed |= row.readOne.errors > 0 || row.readMany.errors > 0;
        rows.push_back(row);
    }
    const int shellsAfter = bench::runningBelow(pid, bench::loginShell());
    bench::stopApplication(pid);
    bench::stopDisplay(xvfb);

    const Row& first = rows.front();
    const Row& last = rows.back();
    std::printf("against the goals (first list %d, last %d):\n", first.length, last.length);
    bool met = true;
    for (std::size_t e = 0; e < edits.size(); ++e) {
        const double grow = last.one[e].median / first.one[e].median;
        const double scale = last.many[e].perSecond / last.one[e].perSecond;
        const double scaleFirst = first.many[e].perSecond / first.one[e].perSecond;
        const bool ok = last.one[e].median <= 1000 && first.one[e].median <= 1000 && grow <= 1.5 && scale >= 3 && scaleFirst >= 3;
        met &= ok;
        std::printf("  %-16s median %.2f ms / %.2f ms (goal <= 1)  longest/shortest %.2fx (goal <= 1.5)  "
                    "16 callers / 1: %.2fx / %.2fx (goal >= 3)  edit/echo via vesk-mcp %.2fx  %s\n",
                    edits[e].first.c_str(), first.one[e].median / 1000, last.one[e].median / 1000, grow, scaleFirst,
                    scale, last.one[e].median / last.echoOne.median, ok ? "met" : "NOT MET");
    }
    std::printf("  16 callers: echo %.0f calls/s against the slowest edit %.0f calls/s (the echo is %s)\n",
                last.bareMany.perSecond,
                std::min_element(last.many.begin(), last.many.end(),
                                 [](const Stats& a, const Stats& b) { return a.perSecond < b.perSecond; })->perSecond,
                last.bareMany.perSecond >= std::max_element(last.many.begin(), last.many.end(), [](const Stats& a, const Stats& b) {
                    return a.perSecond < b.perSecond;
                })->perSecond ? "faster, as a yardstick must be" : "SLOWER: no yardstick");
    for (const Row& r : rows)
        std::printf("  checklist_read, list of %d: median %.2f ms, 16 callers / 1: %.2fx (%.0f against %.0f calls/s)\n",
                    r.length, r.readOne.median / 1000, r.readMany.perSecond / r.readOne.perSecond, r.readMany.perSecond,
                    r.readOne.perSecond);
    if (shellsAfter < kCallers) {
        std::printf("FAILED: only %d of %d shells still run after the calls\n", shellsAfter, kCallers);
        return 1;
    }
    if (failed) {
        std::printf("FAILED: some calls failed\n");
        return 1;
    }
    std::printf("%s\n", met ? "all goals met" : "some goals NOT met");
    return 0;
}

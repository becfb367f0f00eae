// Latency and throughput of checklist tool calls on the whole road: client -> vesk-mcp
// (persistent, one per client) -> tool socket -> answer, beside a bare Unix-socket echo (one
// connection per round trip) measured in the same run. A read (checklist_read) is answered on
// the socket's thread from the board's snapshot; an edit (checklist_check) runs on the main
// thread with the edits that arrived with it. Last, 100 agents edit one shared card at once and
// the median wait of their calls is printed. Each line also gives the CPU time spent per call by
// the calling threads, by the vesk-mcp processes (their start included) and by the rest of this
// process (the socket's threads and the main thread).
#include "board/board.h"
#include "common/std/unix_socket.h"
#include "orchestration/orchestration.h"
#include "tools/agent_tools.h"
#include "tools/board_snapshot.h"
#include "tools/tool_server.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

struct Stats {
    double median = 0, p99 = 0, perSecond = 0;
    int errors = 0;
    // CPU time per call, in microseconds: the calling threads, the vesk-mcp children (once
    // reaped), and the rest of this process (the socket's thread and the main thread).
    double callerCpu = 0, childCpu = 0, appCpu = 0;
};

double cpuSeconds(int who)
{
    rusage u {};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Stats summarize(std::vector<double> us, double wallSeconds, int errors)
{
    Stats s;
    s.errors = errors;
    if (us.empty())
        return s;
    std::sort(us.begin(), us.end());
    s.median = us[us.size() / 2];
    s.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    s.perSecond = us.size() / wallSeconds;
    return s;
}

// A persistent vesk-mcp child with pipes.
struct McpChild {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string buffer;

    McpChild(const std::string& program, const std::string& tile, const std::string& socket)
    {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            posix_spawn_file_actions_addclose(&fa, fd);
        const std::string e1 = "VESK_TILE_ID=" + tile, e2 = "VESK_TOOLS_SOCKET=" + socket;
        char* envp[] = {const_cast<char*>(e1.c_str()), const_cast<char*>(e2.c_str()), nullptr};
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&fa);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
    }
    ~McpChild()
    {
        ::close(in);
        ::close(out);
        int status;
        ::waitpid(pid, &status, 0);
    }
    std::string call(const std::string& line)
    {
        if (::write(in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return {};
        for (;;) {
            if (auto lf = buffer.find('\n'); lf != std::string::npos) {
                std::string answer = buffer.substr(0, lf);
                buffer.erase(0, lf + 1);
                return answer;
            }
            char chunk[65536];
            const ssize_t n = ::read(out, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            buffer.append(chunk, n);
        }
    }
};

// Runs `clients` threads of `perClient` calls each while the main loop serves the handlers.
template <class Setup, class Call>
Stats measure(QCoreApplication& app, int clients, int perClient, Setup setup, Call call)
{
    std::vector<std::vector<double>> times(clients);
    std::vector<double> callerCpu(clients, 0.0);
    std::atomic<int> errors{0}, running{clients};
    std::vector<std::thread> threads;
    const double selfBefore = cpuSeconds(RUSAGE_SELF), childBefore = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            const double cpuBefore = cpuSeconds(RUSAGE_THREAD);
            auto state = setup(c);
            for (int i = 0; i < perClient + 20; ++i) {
                const auto t0 = Clock::now();
                const bool ok = call(*state);
                const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
                if (!ok)
                    ++errors;
                if (i >= 20)  // warm-up
                    times[c].push_back(us);
            }
            state.reset();  // a vesk-mcp child is reaped here, so its time counts
            callerCpu[c] = cpuSeconds(RUSAGE_THREAD) - cpuBefore;
            if (--running == 0)
                QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
    app.exec();
    for (auto& t : threads)
        t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& t : times)
        all.insert(all.end(), t.begin(), t.end());
    Stats s = summarize(all, wall, errors);
    const double calls = double(clients) * (perClient + 20);
    double callers = 0;
    for (double c : callerCpu)
        callers += c;
    s.callerCpu = callers / calls * 1e6;
    s.childCpu = (cpuSeconds(RUSAGE_CHILDREN) - childBefore) / calls * 1e6;
    s.appCpu = (cpuSeconds(RUSAGE_SELF) - selfBefore - callers) / calls * 1e6;
    return s;
}

void print(const char* what, int clients, const Stats& s)
{
    std::printf("%-28s clients %2d  median %8.1f us  p99 %8.1f us  %9.0f calls/s  errors %d"
                "  cpu/call: caller %5.1f us  vesk-mcp %5.1f us  app %5.1f us\n",
                what, clients, s.median, s.p99, s.perSecond, s.errors, s.callerCpu, s.childCpu, s.appCpu);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string home = (std::filesystem::temp_directory_path() / "vesk-bench-XXXXXX").string();
    std::string homeBuf = home;
    if (!::mkdtemp(homeBuf.data()))
        return 1;
    ::setenv("VESK_HOME", homeBuf.c_str(), 1);
    QCoreApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    UnixSocket::ignoreSigpipe();
    const int perClient = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::string program = QCoreApplication::applicationDirPath().toStdString() + "/../bin/vesk-mcp";

    // A board with 16 consoles, each linked to its own checklist, and 100 more consoles all linked
    // to one shared checklist.
    Board board;
    std::vector<std::string> consoles, crowd;
    auto console = [&](const QString& title, std::vector<std::string>& ids) {
        Tile t;
        t.kind = "claude";
        t.title = title;
        ids.push_back(t.id.toString(QUuid::WithoutBraces).toStdString());
        board.tiles.push_back(t);
        return t.id;
    };
    auto checklist = [&](const QString& title, const QString& item, std::vector<QUuid> links) {
        Tile card;
        card.kind = "checklist";
        card.title = title;
        card.links = std::move(links);
        Checklist list;
        for (int k = 0; k < 10; ++k) {
            Checklist::Item it;
            it.text = item.arg(k + 1);
            list.items.push_back(it);
        }
        card.checklist = list;
        board.tiles.push_back(card);
    };
    for (int i = 0; i < 16; ++i)
        checklist(QStringLiteral("Sprint %1").arg(i + 1), QStringLiteral("Objective %1"),
                  {console(QStringLiteral("Claude %1").arg(i + 1), consoles)});
    constexpr int kCrowd = 100;
    std::vector<QUuid> sharing;
    for (int i = 0; i < kCrowd; ++i)
        sharing.push_back(console(QStringLiteral("Agent %1").arg(i + 1), crowd));
    checklist(QStringLiteral("Shared"), QStringLiteral("Step %1"), sharing);
    BoardDocument document(std::move(board));
    orchestration.openBoard().setDocument(&document);

    const std::string toolSocket = homeBuf + "/tools.sock";
    BoardSnapshot snapshot(&orchestration.openBoard());
    ToolServer server(AgentTools::service({{}, &orchestration.openBoard()}, snapshot));
    if (!server.listen(toolSocket))
        return 1;

    // The bare echo: one connection per round trip, one line each way.
    const std::string echoSocket = homeBuf + "/echo.sock";
    const int echoFd = UnixSocket::listen(echoSocket);
    std::atomic<bool> stopEcho{false};
    std::thread echo([&] {
        while (!stopEcho) {
            const int c = ::accept(echoFd, nullptr, nullptr);
            if (c < 0)
                break;
            const auto line = UnixSocket::readLine(c);
            UnixSocket::sendAll(c, line.text + "\n");
            ::close(c);
        }
    });
    const std::string echoLine = R"({"ok":true,"text":"Checked \u00abObjective 1\u00bb \u2014 1\/10 done."})" "\n";
    auto echoSetup = [](int) { return std::make_unique<int>(0); };
    auto echoCall = [&](int&) {
        const int fd = UnixSocket::connect(echoSocket);
        if (fd < 0)
            return false;
        UnixSocket::sendAll(fd, echoLine);
        const auto line = UnixSocket::readLine(fd);
        ::close(fd);
        return line.end == UnixSocket::LineEnd::newline;
    };

    auto callOf = [](const char* tool) {
        return std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")") + tool
               + R"(","arguments":{"item":1}}})" "\n";
    };
    const std::string read = callOf("checklist_read"), edit = callOf("checklist_check");
    auto toolSetup = [&](int c) { return std::make_unique<McpChild>(program, consoles[c], toolSocket); };
    auto crowdSetup = [&](int c) { return std::make_unique<McpChild>(program, crowd[c], toolSocket); };
    auto callWith = [](const std::string& request) {
        return [&request](McpChild& child) {
            return child.call(request).find("\"isError\":false") != std::string::npos;
        };
    };

    std::printf("tool round trip: %d calls per client after 20 warm-up calls\n", perClient);
    const Stats echo1 = measure(app, 1, perClient, echoSetup, echoCall);
    const Stats read1 = measure(app, 1, perClient, toolSetup, callWith(read));
    const Stats edit1 = measure(app, 1, perClient, toolSetup, callWith(edit));
    const Stats echo16 = measure(app, 16, perClient / 4, echoSetup, echoCall);
    const Stats read16 = measure(app, 16, perClient / 4, toolSetup, callWith(read));
    const Stats edit16 = measure(app, 16, perClient / 4, toolSetup, callWith(edit));
    const Stats crowdEdit = measure(app, kCrowd, std::max(perClient / 40, 10), crowdSetup, callWith(edit));
    print("bare unix-socket echo", 1, echo1);
    print("checklist_read via vesk-mcp", 1, read1);
    print("checklist_check via vesk-mcp", 1, edit1);
    print("bare unix-socket echo", 16, echo16);
    print("checklist_read via vesk-mcp", 16, read16);
    print("checklist_check via vesk-mcp", 16, edit16);
    print("checklist_check, one card", kCrowd, crowdEdit);
    std::printf("median ratio edit / echo (1 client): %.2f\n", edit1.median / echo1.median);
    std::printf("median ratio edit / echo (16 clients): %.2f\n", edit16.median / echo16.median);
    std::printf("calls/s 16 clients / 1 client: read %.2f  edit %.2f  echo %.2f  (goal >= 3)\n",
                read16.perSecond / read1.perSecond, edit16.perSecond / edit1.perSecond,
                echo16.perSecond / echo1.perSecond);
    std::printf("%d agents editing one card: median wait %.2f ms\n", kCrowd, crowdEdit.median / 1000.0);

    stopEcho = true;
    ::shutdown(echoFd, SHUT_RDWR);
    ::close(echoFd);
    echo.join();
    orchestration.openBoard().setDocument(nullptr);
    std::filesystem::remove_all(homeBuf);
    return (read1.errors || edit1.errors || read16.errors || edit16.errors || crowdEdit.errors) ? 1 : 0;
}

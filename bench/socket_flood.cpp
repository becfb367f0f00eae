// The tool socket and the live-status socket under a crowd and a flood: how long a good tool
// call and a good hook line take while 1000 idle and 200 slow clients hold connections to each
// socket, and the resident memory before, during and after 64 lines of 10 MB on the status
// socket.
#include "common/event_bus.h"
#include "orchestration/orchestration.h"
#include "common/std/unix_socket.h"
#include "common/agent_status.h"
#include "consoles/status_server.h"
#include "tools/tool_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kIdle = 1000;
constexpr int kSlow = 200;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

long residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Turns the main loop (handlers and hook posts run there) until `done` holds.
template <class Pred> void turnUntil(Pred done)
{
    const auto give = Clock::now() + std::chrono::seconds(60);
    while (!done() && Clock::now() < give)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Clients holding connections without finishing a line: idle ones never write, slow ones send
// one blank every 4 seconds.
struct Crowd {
    std::vector<int> idle, slow;
    std::atomic<bool> stop{false};
    std::thread dribbler;

    explicit Crowd(const std::string& path)
    {
        for (int i = 0; i < kIdle + kSlow; ++i) {
            const int fd = UnixSocket::connect(path, std::chrono::seconds(10));
            if (fd < 0) {
                std::perror("connect");
                std::exit(1);
            }
            (i < kIdle ? idle : slow).push_back(fd);
        }
        dribbler = std::thread([this] {
            while (!stop) {
                for (int fd : slow)
                    UnixSocket::sendAll(fd, " ", UnixSocket::Deadline::in(std::chrono::milliseconds(0)));
                for (int i = 0; i < 400 && !stop; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~Crowd()
    {
        stop = true;
        dribbler.join();
        for (int fd : idle)
            ::close(fd);
        for (int fd : slow)
            ::close(fd);
    }
};

} // namespace

int main(int argc, char** argv)
{
    char home[] = "/tmp/vesk-socket-flood-XXXXXX";
    if (!::mkdtemp(home))
        return 1;
    ::setenv("VESK_HOME", home, 1);
    QCoreApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    const std::size_t descriptors = UnixSocket::raiseDescriptorLimit();
    if (descriptors < 6000) {
        std::printf("needs 6000 descriptors, has %zu\n", descriptors);
        return 1;
    }

    if (!StatusServer::start())
        return 1;
    const std::string statusPath = QFile::encodeName(StatusServer::socket()).toStdString();
    const std::string toolPath = std::string(home) + "/tools.sock";
    ToolServer tools([](const QUuid&, const QString&, const nlohmann::json&) { return ToolAnswer{true, "done"}; });
    if (!tools.listen(toolPath))
        return 1;
    const std::string tile = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();

    std::atomic<int> posted{0};
    QObject context;
    EventBus::shared().observe<Events::AgentStatusChanged>(&context, [&](const Events::AgentStatusChanged::Payload&) { ++posted; });

    // One good call and one good hook line on quiet sockets, to compare with.
    auto toolCall = [&] {
        const auto start = Clock::now();
        auto answer = std::async(std::launch::async, [&] {
            const int fd = UnixSocket::connect(toolPath);
            UnixSocket::sendAll(fd, R"({"tile":")" + tile + R"(","tool":"x"})" "\n");
            const auto line = UnixSocket::readLine(fd, {UnixSocket::kMaxLine, std::chrono::seconds(60)});
            ::close(fd);
            return line.text;
        });
        turnUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        const double ms = msSince(start);
        // The socket writes white space the moment it takes a call, ahead of the answer.
        std::string got = answer.get();
        got.erase(0, got.find_first_not_of(" \t"));
        if (got != R"({"ok":true,"text":"done"})")
            std::fprintf(stderr, "the tool call failed: %s\n", got.c_str());
        return got == R"({"ok":true,"text":"done"})" ? ms : -1.0;
    };
    auto hookLine = [&] {
        const int before = posted;
        const auto start = Clock::now();
        const int fd = UnixSocket::connect(statusPath);
        UnixSocket::sendAll(fd, tile + R"( {"hook_event_name":"Stop"})" "\n");
        turnUntil([&] { return posted > before; });
        const double ms = msSince(start);
        ::close(fd);
        return posted > before ? ms : -1.0;
    };

    // A call or line that failed prints -1 and fails the run.
    bool failed = false;
    const auto shown = [&failed](double ms) { return failed |= ms < 0, ms; };
    {
        const double call = shown(toolCall()), line = shown(hookLine());
        std::printf("quiet sockets:        tool call %.2f ms, hook line %.2f ms\n", call, line);
    }
    {
        Crowd toolCrowd(toolPath);
        Crowd statusCrowd(statusPath);
        const double call = shown(toolCall()), line = shown(hookLine());
        std::printf("%d idle + %d slow:    tool call %.2f ms, hook line %.2f ms (aim: under 100 ms)\n", kIdle,
                    kSlow, call, line);
    }

    // The flood: 64 clients at once, each sending one 10 MB line.
    const std::string big(std::size_t(10) << 20, 'x');
    turnUntil([] { return true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = residentKb();
    std::atomic<long> peak{before};
    std::atomic<bool> flooding{true};
    std::thread sampler([&] {
        while (flooding) {
            peak = std::max(peak.load(), residentKb());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::thread> senders;
    for (int i = 0; i < 64; ++i)
        senders.emplace_back([&] {
            const int fd = UnixSocket::connect(statusPath, std::chrono::seconds(10));
            // The one 10 MB text is shared by all senders: only the server's memory moves.
            const auto give = UnixSocket::Deadline::in(std::chrono::seconds(30));
            if (UnixSocket::sendAll(fd, tile + " ", give) && UnixSocket::sendAll(fd, big, give))
                UnixSocket::sendAll(fd, "\n", give);
            char byte;
            while (::read(fd, &byte, 1) > 0) {
            }
            ::close(fd);
        });
    for (auto& t : senders)
        t.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    turnUntil([] { return true; });
    flooding = false;
    sampler.join();
    const long after = residentKb();
    std::printf("status flood (64 x 10 MB): resident %ld MB before, %ld MB at the peak, %ld MB after (%+.1f %%; "
                "aim: within 20 %%)\n",
                before / 1024, peak.load() / 1024, after / 1024, 100.0 * (after - before) / before);
    std::printf("a hook line after the flood: %.2f ms\n", shown(hookLine()));

    std::filesystem::remove_all(home);
    return failed ? 1 : 0;
}

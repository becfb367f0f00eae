// Milliseconds of the usage index over a generated projects tree: the first scan (every
// transcript read), a rescan with nothing changed, and rescans after one transcript grew by a
// line and by a megabyte. A rescan should cost in proportion to the bytes added, not to the tree.
//
// usage: bench_usage_index [total MB = 500] [transcripts = 2000]
#include "common/std/atomic_file.h"
#include "consoles/usage_cache.h"
#include "consoles/usage_index.h"
#include "consoles/usage_transcripts.h"
#include "consoles/usage_window.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

std::string timestamp(int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

// A tool result as the user side of a transcript carries it: the bulk of a real file.
std::string userLine(std::mt19937& rng, int64_t ms)
{
    std::string text(1000 + rng() % 3000, 'x');
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = char('a' + rng() % 26);
    return R"({"parentUuid":"p","isSidechain":false,"userType":"external","cwd":"/home/me/repo","sessionId":"s",)"
           R"("type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_1","type":"tool_result","content":")"
        + text + R"("}]},"uuid":"u","timestamp":")" + timestamp(ms) + "\"}\n";
}

std::string assistantLine(std::mt19937& rng, int id, int64_t ms)
{
    std::string text(100 + rng() % 900, 'y');
    return R"({"parentUuid":"p","isSidechain":false,"userType":"external","cwd":"/home/me/repo","sessionId":"s",)"
           R"("version":"1.0.51","gitBranch":"main","message":{"id":"msg_)"
        + std::to_string(id)
        + R"(","type":"message","role":"assistant","model":"claude-sonnet-4-20250514","content":[{"type":"text","text":")"
        + text + R"("}],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":)" + std::to_string(rng() % 50)
        + R"(,"cache_creation_input_tokens":)" + std::to_string(rng() % 5000) + R"(,"cache_read_input_tokens":)"
        + std::to_string(rng() % 90000) + R"(,"output_tokens":)" + std::to_string(rng() % 2000)
        + R"(,"service_tier":"standard"}},"requestId":"req_1","type":"assistant","uuid":"u","timestamp":")"
        + timestamp(ms) + "\"}\n";
}

// `files` transcripts of about `bytes` in all, in 40 project folders, each a session of its own
// spread over the last 60 days. Every other response repeats the previous message id, as the CLI
// does for a message of several content blocks.
void generate(const std::string& projects, size_t bytes, int files)
{
    std::mt19937 rng(7);
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    const size_t perFile = bytes / size_t(files);
    int id = 0;
    for (int f = 0; f < files; ++f) {
        const std::string folder = projects + "/-home-me-repo-" + std::to_string(f % 40);
        std::filesystem::create_directories(folder);
        std::ofstream out(folder + "/session-" + std::to_string(f) + ".jsonl", std::ios::binary);
        int64_t ms = now - int64_t(rng() % 60) * 86400000;
        size_t written = 0;
        for (int i = 0; written < perFile; ++i) {
            ms += 20000;
            const std::string l = i % 3 == 0 ? userLine(rng, ms) : assistantLine(rng, i % 3 == 2 ? id : ++id, ms);
            out << l;
            written += l.size();
        }
    }
}

template <class F> double ms(F&& f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    const double totalMB = argc > 1 ? std::atof(argv[1]) : 500;
    const int files = argc > 2 ? std::atoi(argv[2]) : 2000;
    QTemporaryDir home;
    setenv("VESK_HOME", QFile::encodeName(home.path()).constData(), 1);
    QCoreApplication app(argc, argv);

    QTemporaryDir config;
    const std::string projects = QFile::encodeName(config.path()).toStdString() + "/projects";
    const double genMs = ms([&] { generate(projects, size_t(totalMB * 1024 * 1024), files); });
    std::printf("tree: %d transcripts, %.0f MB, generated in %.0f ms\n", files, totalMB, genMs);

    const auto scan = [&](const char* what) {
        const uint64_t read0 = UsageIndex::detail::bytesRead();
        size_t days = 0;
        const double t = ms([&] { days = UsageIndex::days(config.path())->size(); });
        std::printf("%-34s %9.1f ms  %10.1f KB read  (%zu days)\n", what, t,
                    double(UsageIndex::detail::bytesRead() - read0) / 1024, days);
    };

    scan("first scan");
    {
        // What every rescan that changed something spends on writing the cache file.
        const std::string cache = QFile::encodeName(UsageIndex::file()).toStdString();
        const auto bytes = readFile(cache).value_or(std::string());
        const double t = ms([&] { writeFileAtomic(cache + ".probe", bytes); });
        std::printf("cache file: %.0f KB, written atomically in %.1f ms\n", double(bytes.size()) / 1024, t);
    }
    scan("rescan, nothing changed");

    const std::string grown = projects + "/-home-me-repo-0/session-0.jsonl";
    std::mt19937 rng(11);
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    std::ofstream(grown, std::ios::binary | std::ios::app) << assistantLine(rng, 9999999, now);
    scan("rescan, one transcript + 1 line");
    {
        std::ofstream out(grown, std::ios::binary | std::ios::app);
        for (size_t added = 0; added < 1024 * 1024;) {
            const std::string l = userLine(rng, now) + assistantLine(rng, int(10000000 + added), now);
            out << l;
            added += l.size();
        }
    }
    scan("rescan, one transcript + 1 MB");

    UsageIndex::detail::forget();
    scan("new process, cache file read");

    std::optional<QDateTime> reset;
    const double resetMs = ms([&] { reset = UsageIndex::sessionReset(config.path(), QDateTime::currentDateTime()); });
    std::printf("%-34s %9.1f ms  (every transcript changed just now)\n", "reset estimate", resetMs);
    return 0;
}

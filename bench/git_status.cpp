// Time of one status read of a large working tree (two git runs: the configuration
// listing and the status) against the time of parsing git's output alone.
// A repository of 20,000 files with 500 changes is built in a temporary folder.
#include "common/std/process_runner.h"
#include "git/git.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vesk;
using Clock = std::chrono::steady_clock;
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

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    std::string tmpl = (fs::temp_directory_path() / "vesk-bench-git-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        return 1;
    const fs::path root = tmpl;
    g_home = root.string();
    setenv("HOME", g_home.c_str(), 1);
    const fs::path repo = root / "repo";
    fs::create_directories(repo);

    constexpr int kFiles = 20000;
    for (int i = 0; i < kFiles; ++i)
        write(repo / ("dir" + std::to_string(i / 200)) / ("file " + std::to_string(i) + ".txt"),
              "line " + std::to_string(i) + "\n");
    if (!setupGit(repo, {"init", "-q"}) || !setupGit(repo, {"add", "--all"})
        || !setupGit(repo, {"commit", "-q", "-m", "files"}))
        return 1;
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
        const auto t0 = Clock::now();
        const std::optional<GitStatus> s = Git::status(folder);
        statusTimes.push_back(ms(Clock::now() - t0));
        changes = s ? s->changes.size() : 0;
    }

    const Git::Result raw = Git::run(folder, {"status", "--porcelain=v2", "--branch", "-z",
                                              "--ignore-submodules=all"}, 20);
    std::vector<double> runTimes;
    for (int i = 0; i < 9; ++i) {
        const auto t0 = Clock::now();
        (void)Git::run(folder, {"status", "--porcelain=v2", "--branch", "-z", "--ignore-submodules=all"}, 20);
        runTimes.push_back(ms(Clock::now() - t0));
    }

    constexpr int kParses = 200;
    size_t parsed = 0;
    const auto p0 = Clock::now();
    for (int i = 0; i < kParses; ++i)
        parsed += Git::parse(raw.out).changes.size();
    const double parseMs = ms(Clock::now() - p0) / kParses;

    std::printf("repository: %d files, %zu changes (status output %lld bytes)\n", kFiles, changes,
                static_cast<long long>(raw.out.toUtf8().size()));
    std::printf("Git::status (config check + status), median of 9: %.2f ms\n", median(statusTimes));
    std::printf("git status run alone, median of 9:               %.2f ms\n", median(runTimes));
    std::printf("Git::parse, mean of %d:                         %.3f ms (%.1f%% of Git::status)\n", kParses,
                parseMs, 100.0 * parseMs / median(statusTimes));
    if (parsed != changes * kParses)
        std::printf("warning: parse gave %zu changes per run\n", parsed / kParses);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

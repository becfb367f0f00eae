// Milliseconds to find the last final reply of a session transcript, for a 2 MB and a 200 MB
// file. The reply is read from the end of the file, so both figures should be about equal.
// Also printed: the first full indexing of the reply list and a re-read after one appended line
// (what a reply wait costs per poll).
#include "consoles/claude_sessions.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

std::string line(int i, bool final)
{
    if (final)
        return R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"Reply )"
            + std::to_string(i) + R"("}],"stop_reason":"end_turn"},"uuid":"u)" + std::to_string(i) + "\"}\n";
    return R"({"type":"user","message":{"role":"user","content":[{"type":"tool_result","content":")"
        + std::string(1800, char('a' + i % 26)) + R"("}]},"uuid":"u)" + std::to_string(i) + "\"}\n";
}

// Writes a transcript of about `bytes` bytes: tool output with a final reply every 50 lines,
// ending with a final reply followed by a few tool lines.
void generate(const std::string& path, size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    size_t written = 0;
    int i = 0;
    while (written < bytes) {
        const std::string l = line(i, i % 50 == 49);
        out << l;
        written += l.size();
        ++i;
    }
    out << line(i, true);
    for (int k = 1; k <= 5; ++k)
        out << line(i + k, false);
}

template <class F> double ms(F&& f, int repeat)
{
    double best = 1e18;
    for (int r = 0; r < repeat; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    for (size_t megabytes : {size_t(2), size_t(200)}) {
        const std::string path = QString(dir.path() + QStringLiteral("/t%1.jsonl").arg(megabytes)).toStdString();
        generate(path, megabytes << 20);
        const QString qpath = QString::fromStdString(path);
        std::optional<QString> last;
        const double tail = ms([&] { last = ClaudeSessions::detail::lastReplyOfFile(qpath); }, 20);
        int count = 0;
        const double index = ms([&] { count = int(ClaudeSessions::detail::repliesOfFile(qpath).size()); }, 1);
        { std::ofstream(path, std::ios::app) << line(1, false); }
        const double again = ms([&] { ClaudeSessions::detail::repliesOfFile(qpath); }, 5);
        std::printf("%4zu MB transcript: last reply %.3f ms (%s); first indexing of %d replies %.1f ms; "
                    "re-read after an append %.3f ms\n",
                    megabytes, tail, last ? qPrintable(*last) : "none", count, index, again);
    }
    return 0;
}

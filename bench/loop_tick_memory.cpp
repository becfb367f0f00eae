// A memory store of 5,000 facts: the save (encode and atomic write, as every change in the
// panel does) and the first load of the key in a run (read and decode). Prints the median of
// several runs of each.
#include "loop_tick_memory.h"

#include "automation/project_memory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vesk;

namespace {

// Takes its own copy, so the sort leaves the caller's list in run order. The list must not be
// empty; nine values give the fifth smallest, and an even count would give the upper of the middle
// two.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// Any failed step returns 1 before the figures are printed, and both callers pass that on as their
// exit status.
int printMemoryStoreFigures()
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "memory store: no temporary folder\n");
        return 1;
    }
    constexpr int kFacts = 5000;
    std::vector<Fact> facts;
    facts.reserve(kFacts);
    for (int i = 0; i < kFacts; ++i) {
        Fact f;
        // The kinds take turns by remainder, so the facts spread evenly over them.
        f.kind = FactKinds::all()[static_cast<size_t>(i) % FactKinds::all().size()];
        f.text = QStringLiteral("Fact %1: run \u201cscripts/build -j2\u201d before the tests; the parser lives in "
                                "src/parse and its fixtures in tests/fixtures/parse (about 120 characters).")
                     .arg(i);
        facts.push_back(std::move(f));
    }
    const QString key = MemoryStore::key(QUrl::fromLocalFile(QStringLiteral("/home/me/projects/big repo/")));

    constexpr int kRuns = 9;
    std::vector<double> saves;
    std::vector<double> loads;
    qint64 bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        // The folder and key stay the same across runs, so later saves meet the file an earlier
        // run left.
        MemoryStore writer(dir.path());
        QElapsedTimer t;
        t.start();
        if (!writer.set(facts, key)) {
            std::fprintf(stderr, "memory store: the save failed: %s\n", qPrintable(writer.saveError(key).value_or(QString())));
            return 1;
        }
        saves.push_back(t.nsecsElapsed() / 1e6);
        bytes = QFileInfo(writer.file(key)).size();

        // A separate store, so the load cannot be answered from what the writer holds. It is built
        // before the restart, which keeps its construction out of the time.
        MemoryStore reader(dir.path());
        t.restart();
        const auto& loaded = reader.facts(key);
        loads.push_back(t.nsecsElapsed() / 1e6);
        // Checked after the time is taken. The last fact carries number 4999, so a lost or
        // misplaced tail shows.
        if (loaded.size() != facts.size() || loaded.back() != facts.back()) {
            std::fprintf(stderr, "memory store: the load gave %zu facts\n", loaded.size());
            return 1;
        }
    }
    std::printf("memory store, %d facts (%lld bytes): save %.2f ms, load %.2f ms (median of %d)\n", kFacts,
                static_cast<long long>(bytes), median(saves), median(loads), kRuns);
    return 0;
}

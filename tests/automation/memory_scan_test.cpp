// Reading the answers of read-only claude runs (scans and checks), and whole runs through the
// login shell against a fake claude that the test's login profile puts first on PATH, with
// noise of its own before every answer.
#include "automation/memory_scan.h"
#include "automation/project_memory.h"
#include "board/board.h"
#include "support/test_paths.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

using namespace vesk;
using K = Fact::Kind;

namespace {

std::vector<std::pair<K, QString>> summary(const std::vector<Fact>& facts)
{
    std::vector<std::pair<K, QString>> out;
    for (const Fact& f : facts)
        out.emplace_back(f.kind, f.text);
    return out;
}

} // namespace

TEST(MemoryAnswers, ScanAnswers)
{
    using Want = std::vector<std::pair<K, QString>>;
    const struct {
        const char* name;
        QString output;
        Want facts;
    } cases[] = {
        {"prose around the array", "Sure! Here they are:\n[{\"kind\": \"Commands\", \"text\": \"  make test \\n\"}]\nHope it helps.",
         {{K::commands, "make test"}}},
        {"kinds and texts checked one by one",
         R"([{"kind":"folklore","text":"a"},{"text":"b"},{"kind":7,"text":"c"},{"kind":"gotchas"},)"
         R"({"kind":"gotchas","text":["x"]},{"kind":"gotchas","text":" \t "},{"kind":"STRUCTURE","text":"d"}])",
         {{K::context, "a"}, {K::context, "b"}, {K::context, "c"}, {K::structure, "d"}}},
        {"shell noise with brackets and colours first",
         "\x1b[1;32m[dotfiles]\x1b[0m ready {v2\n\x1b]0;title\x07[{\"kind\":\"architecture\",\"text\":\"\x1b[1mOne\x1b[0m loop.\"}]",
         {{K::architecture, "One loop."}}},
        {"a stray bracket after the answer", "[{\"kind\":\"context\",\"text\":\"x [y] z\"}]\n] done [", {{K::context, "x [y] z"}}},
        {"the last array of facts wins", "[{\"kind\":\"context\",\"text\":\"example\"}]\nAnswer:\n[{\"kind\":\"context\",\"text\":\"real\"}]",
         {{K::context, "real"}}},
        {"an array of other things is no answer", "[1, 2]\n[{\"note\": 1}]", {}},
        {"mixed elements are no answer", R"([{"kind":"context","text":"a"}, 3])", {}},
        {"empty array", "[]", {}},
        {"no JSON", "I could not read the repository.", {}},
        {"broken JSON", "[{\"kind\": \"context\", \"text\": \"a\",]", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summary(MemoryScan::parse(c.output)), c.facts) << c.name;

    const auto two = MemoryScan::parse(R"([{"text":"a"},{"text":"a"}])");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[0].id, two[1].id) << "every fact gets a new id";
}

TEST(MemoryAnswers, ScanFailuresCarryTheOutput)
{
    const auto ok = MemoryScan::concludeScan(R"([{"text":"a"}])", "warning: slow");
    EXPECT_EQ(ok.facts.size(), 1u);
    EXPECT_FALSE(ok.error);

    EXPECT_EQ(MemoryScan::concludeScan("[]", "not logged in\n").error, "not logged in\n") << "standard error first";
    EXPECT_EQ(MemoryScan::concludeScan("[]", "").error, "[]") << "else standard output";
    EXPECT_EQ(MemoryScan::concludeScan("", "").error, "") << "an empty error is still a failure";
    EXPECT_TRUE(MemoryScan::concludeScan("", "").facts.empty());
    EXPECT_EQ(MemoryScan::concludeScan("", QString(1000, 'e')).error, QString(300, 'e'));
    EXPECT_EQ(MemoryScan::concludeScan("", "\x1b[31mfailed\x1b[0m").error, "failed");
    // What bash says when it runs interactively without a terminal is not the error.
    const QString notices = "bash: cannot set terminal process group (-1): Inappropriate ioctl for device\n"
                            "bash: no job control in this shell\n";
    EXPECT_EQ(MemoryScan::concludeScan("[]", notices).error, "[]");
    EXPECT_EQ(MemoryScan::concludeScan("[]", notices + "not logged in\n").error, "not logged in\n");
}

TEST(MemoryAnswers, CheckAnswers)
{
    const Fact f{QUuid::createUuid(), K::commands, "Run make test."};
    using R = MemoryScan::CheckResult;
    const struct {
        const char* name;
        QString out;
        QString err;
        R want;
    } cases[] = {
        {"corrected", "Checked. {\"valid\": true, \"text\": \"  Run make check. \"}", "", {QString("Run make check."), {}}},
        {"text without valid", R"({"text":"Run ninja test."})", "", {QString("Run ninja test."), {}}},
        {"blank text keeps the old one", R"({"valid": true, "text": "   "})", "", {f.text, {}}},
        {"no text keeps the old one", R"({"valid": true})", "", {f.text, {}}},
        {"rejected, text or not", R"({"valid": false, "text": "Run make."})", "", {}},
        {"valid not a Boolean", R"({"valid": "false", "text": "x"})", "", {QString("x"), {}}},
        {"noise with braces first", "\x1b[2m{profile}\x1b[0m {\"a\":1}\n{\"valid\": false}", "", {}},
        {"an object that says nothing", "{\"a\": 1}", "", {{}, QString("{\"a\": 1}")}},
        {"an array is no answer", R"([{"valid": true, "text": "x"}])", "", {{}, QString(R"([{"valid": true, "text": "x"}])")}},
        {"prose", "It holds.", "", {{}, QString("It holds.")}},
        {"broken JSON with an error", "{\"valid\": tru", "rate limited", {{}, QString("rate limited")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemoryScan::concludeCheck(f, c.out, c.err), c.want) << c.name;
}

TEST(MemoryAnswers, Prompts)
{
    EXPECT_EQ(MemoryScan::prompt(MemoryScan::Effort::quick),
              "You are writing a briefing about this repository for other coding agents. Do not modify anything. "
              "Look only at the README, manifest/build files and the top-level layout.\n"
              "Reply with ONLY a JSON array (no prose, no code fence) of 6 to 14 facts: [{\"kind\": \"...\", \"text\": \"...\"}].\n"
              "kind is one of: architecture, structure, commands, conventions, gotchas, context.\n"
              "Each text is one concrete, verifiable sentence (max ~250 characters): how to build/run/test, where things live,\n"
              "project conventions, pitfalls to avoid. Write the texts in English.");
    EXPECT_EQ(MemoryScan::prompt(MemoryScan::Effort::thorough),
              QString(MemoryScan::prompt(MemoryScan::Effort::quick))
                  .replace(MemoryScan::sentence(MemoryScan::Effort::quick), MemoryScan::sentence(MemoryScan::Effort::thorough)));
    EXPECT_EQ(MemoryScan::checkPrompt(Fact{QUuid::createUuid(), K::gotchas, "Never edit gen/."}),
              "Check this fact about the repository against the actual files. Do not modify anything.\n"
              "Fact (gotchas): Never edit gen/.\n"
              "Reply with ONLY a JSON object (no prose, no code fence): {\"valid\": true|false, \"text\": \"...\"}.\n"
              "valid=false if the fact is wrong and cannot be fixed; otherwise text is the fact, corrected if needed,\n"
              "one concrete sentence (max ~250 characters) in English.");
}

namespace {

// A fake claude first on the login shell's PATH: a home whose login profiles prepend the
// fixture's folder and print noise (colours, brackets and braces) before anything else, and
// a CLAUDE_CONFIG_DIR through which the test picks the fake's answer.
struct FakeClaude {
    test::TempDir home;
    test::TempDir config;
    test::TempDir repo;
    std::string oldHome;

    FakeClaude()
    {
        const std::string profile = "export PATH=\"" + test::fixturePath(QStringLiteral("memory-claude")).toStdString() + ":$PATH\"\n"
                                    "printf '\\033[1;35m[dotfiles]\\033[0m welcome {\"theme\": \"dark\"} [\\n'\n";
        for (const char* name : {".bash_profile", ".profile", ".zprofile"})
            test::writeFile(home.file(name), profile);
        if (const char* h = std::getenv("HOME"))
            oldHome = h;
        setenv("HOME", home.path().c_str(), 1);
        setenv("CLAUDE_CONFIG_DIR", config.path().c_str(), 1);
    }
    ~FakeClaude()
    {
        setenv("HOME", oldHome.c_str(), 1);
        unsetenv("CLAUDE_CONFIG_DIR");
    }
    void mode(const char* m) const { test::writeFile(config.file("mode"), m); }
    QUrl repoUrl() const { return folderUrl(QString::fromStdString(repo.path())); }
    std::string recorded(const char* name) const { return test::readFile(config.file(name)); }
};

} // namespace

// A scan runs the fixed command line through the login shell in the repository, with the
// prompt in VESK_PROMPT; its facts become the repository's proposals, read past the noise of
// the profile and the colours of the answer.
TEST(MemoryScanRun, ProposalsFromTheFakeCli)
{
    FakeClaude fake;
    fake.mode("scan");
    test::TempDir dir;
    MemoryStore store(QString::fromStdString(dir.path()));
    const QString key = MemoryStore::key(fake.repoUrl());

    store.scan(fake.repoUrl(), MemoryScan::Effort::quick);
    EXPECT_TRUE(store.scanning().contains(key));
    store.scan(fake.repoUrl(), MemoryScan::Effort::quick);  // ignored while it runs
    ASSERT_TRUE(test::waitFor([&] { return !store.scanning().contains(key); }, 60000));

    EXPECT_EQ(summary(store.proposalsOf(key)), (std::vector<std::pair<K, QString>>{{K::commands, "Run make test to test."},
                                                                                 {K::gotchas, "Never edit gen/ [generated]."},
                                                                                 {K::context, "Odd kind."},
                                                                                 {K::context, "No kind."}}));
    EXPECT_FALSE(store.scanError().contains(key));
    EXPECT_TRUE(store.facts(key).empty()) << "proposals are not stored";
    EXPECT_EQ(QString::fromStdString(fake.recorded("prompt")), MemoryScan::prompt(MemoryScan::Effort::quick));
    EXPECT_EQ(fake.recorded("args"), "-p\n" + MemoryScan::prompt(MemoryScan::Effort::quick).toStdString() +
                                         "\n--allowedTools\nRead,Glob,Grep,LS\n--disallowedTools\n"
                                         "Bash,Edit,Write,NotebookEdit,WebFetch,WebSearch\n--output-format\ntext\n"
                                         "--setting-sources\nuser\n--strict-mcp-config\n");
    EXPECT_EQ(fake.recorded("cwd"), fake.repo.path() + "\n");

    // Adding the ticked proposals appends them in proposal order, as they are, twice if asked.
    const auto proposals = store.proposalsOf(key);
    store.set({Fact{QUuid::createUuid(), K::commands, "Run make test to test."}}, key);
    store.addProposals(key, {proposals[3].id, proposals[0].id});
    const auto stored = store.facts(key);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1], proposals[0]);
    EXPECT_EQ(stored[2], proposals[3]);
    EXPECT_FALSE(store.proposals().contains(key)) << "the unticked ones go with them";
}

// A failed scan leaves its reason as the message and empties the proposals an earlier scan
// left; the next scan clears the message when it starts.
TEST(MemoryScanRun, FailuresBecomeTheMessage)
{
    FakeClaude fake;
    test::TempDir dir;
    MemoryStore store(QString::fromStdString(dir.path()));
    const QString key = MemoryStore::key(fake.repoUrl());
    const struct {
        const char* mode;
        const char* says;
    } cases[] = {{"fail", "Scan failed: fake-claude: not logged in"}, {"empty", "[]"}};
    for (const auto& c : cases) {
        fake.mode("scan");
        store.scan(fake.repoUrl(), MemoryScan::Effort::balanced);
        ASSERT_TRUE(test::waitFor([&] { return !store.scanning().contains(key); }, 60000));
        ASSERT_FALSE(store.proposalsOf(key).empty());

        fake.mode(c.mode);
        store.scan(fake.repoUrl(), MemoryScan::Effort::balanced);
        EXPECT_FALSE(store.scanError().contains(key));
        EXPECT_FALSE(store.proposalsOf(key).empty()) << "shown while the next scan runs";
        ASSERT_TRUE(test::waitFor([&] { return !store.scanning().contains(key); }, 60000));
        ASSERT_TRUE(store.scanError().contains(key)) << c.mode;
        EXPECT_TRUE(store.scanError().value(key).startsWith("Scan failed: ")) << c.mode;
        EXPECT_TRUE(store.scanError().value(key).contains(c.says)) << store.scanError().value(key).toStdString();
        EXPECT_TRUE(store.proposals().contains(key));
        EXPECT_TRUE(store.proposalsOf(key).empty());
    }

    // A repository folder that is gone: the shell cannot start there.
    store.scan(folderUrl(QString::fromStdString(fake.repo.file("gone"))), MemoryScan::Effort::quick);
    const QString gone = MemoryStore::key(folderUrl(QString::fromStdString(fake.repo.file("gone"))));
    ASSERT_TRUE(test::waitFor([&] { return !store.scanning().contains(gone); }, 60000));
    EXPECT_GT(store.scanError().value(gone).size(), QString("Scan failed: ").size());
}

// Output larger than a pipe holds does not stall the run; a run past its limit is stopped
// with everything it started, even a child that ignores SIGTERM.
TEST(MemoryScanRun, FloodsAndTheTimeLimit)
{
    FakeClaude fake;
    fake.mode("flood");
    const QString repo = QString::fromStdString(fake.repo.path());
    std::optional<MemoryScan::ScanResult> result;
    QObject context;
    MemoryScan::Limits limits{std::chrono::seconds(60), std::chrono::milliseconds(500)};
    MemoryScan::run(repo, MemoryScan::Effort::quick, &context, [&](MemoryScan::ScanResult r) { result = r; }, limits);
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(summary(result->facts), (std::vector<std::pair<K, QString>>{{K::architecture, "After the flood."}}));

    // On a busy machine the login shell may not have reached the stubborn program by the limit:
    // a longer limit is tried until the grandchild was started (what the limit must stop).
    fake.mode("stubborn");
    pid_t grandchild = 0;
    for (int ms : {1500, 5000, 20000}) {
        limits.timeout = std::chrono::milliseconds(ms);
        result.reset();
        MemoryScan::run(repo, MemoryScan::Effort::quick, &context, [&](MemoryScan::ScanResult r) { result = r; }, limits);
        ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }, 30000 + ms));
        EXPECT_TRUE(result->facts.empty());
        ASSERT_TRUE(result->error.has_value());
        grandchild = std::atoi(fake.recorded("grandchild").c_str());
        if (grandchild > 0)
            break;
    }
    ASSERT_GT(grandchild, 0);
    // Gone, or a zombie nobody reaped yet: either way no longer running.
    const auto gone = [grandchild] {
        if (::kill(grandchild, 0) == -1 && errno == ESRCH)
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(grandchild));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && line.mid(close + 2, 1) == "Z";
    };
    EXPECT_TRUE(test::waitFor(gone, 20000))
        << "the grandchild in the run's group is gone";
}

// A check's verdict acts on the fact in place: corrected text, rejection (with a message
// naming the old text) or failure (with a message, nothing changed).
TEST(MemoryCheckRun, VerdictsChangeTheFactInPlace)
{
    FakeClaude fake;
    test::TempDir dir;
    MemoryStore store(QString::fromStdString(dir.path()));
    const QString key = MemoryStore::key(fake.repoUrl());
    const struct {
        const char* mode;
        std::optional<QString> text;  // none: removed
        const char* message;          // nullptr: none
    } cases[] = {
        {"check-fixed", QString("The tests run with make check."), nullptr},
        {"check-kept", QString("Run make test."), nullptr},
        {"check-rejected", std::nullopt, "The fact didn't hold up and was removed: Run make test."},
        {"check-array", QString("Run make test."), "Check failed: "},
    };
    for (const auto& c : cases) {
        const Fact before{QUuid::createUuid(), K::commands, "Run make test."};
        const Fact after{QUuid::createUuid(), K::context, "Last."};
        store.set({before, after}, key);
        store.setText(key, QUuid(), "no such fact");  // stray edits change nothing
        fake.mode(c.mode);
        store.check(before, fake.repoUrl(), key);
        EXPECT_TRUE(store.refreshing().contains(before.id));
        ASSERT_TRUE(test::waitFor([&] { return !store.refreshing().contains(before.id); }, 60000)) << c.mode;
        const auto facts = store.facts(key);
        if (c.text) {
            ASSERT_EQ(facts.size(), 2u) << c.mode;
            EXPECT_EQ(facts[0], (Fact{before.id, K::commands, *c.text})) << c.mode;
        } else {
            EXPECT_EQ(facts, std::vector<Fact>{after}) << c.mode;
        }
        if (c.message)
            EXPECT_TRUE(store.scanError().value(key).startsWith(c.message)) << store.scanError().value(key).toStdString();
        else
            EXPECT_FALSE(store.scanError().contains(key)) << c.mode;
        store.scan(std::nullopt, MemoryScan::Effort::quick);  // no repository: nothing
        EXPECT_TRUE(store.scanning().isEmpty());
        if (store.scanError().contains(key)) {
            // The next scan clears the message as it starts.
            fake.mode("scan");
            store.scan(fake.repoUrl(), MemoryScan::Effort::quick);
            EXPECT_FALSE(store.scanError().contains(key));
            ASSERT_TRUE(test::waitFor([&] { return !store.scanning().contains(key); }, 60000));
        }
    }
}

// Text typed into a fact while its check runs is never overwritten by the verdict.
TEST(MemoryCheckRun, TypingDuringTheCheckWins)
{
    FakeClaude fake;
    fake.mode("check-wait");
    test::TempDir dir;
    MemoryStore store(QString::fromStdString(dir.path()));
    const QString key = MemoryStore::key(fake.repoUrl());
    const Fact f{QUuid::createUuid(), K::commands, "Run make test."};
    store.set({f}, key);
    store.check(f, fake.repoUrl(), key);
    store.check(f, fake.repoUrl(), key);  // one check per fact at a time
    store.setText(key, f.id, "Run make test, then make lint.");
    test::writeFile(fake.config.file("go"), "");
    ASSERT_TRUE(test::waitFor([&] { return store.refreshing().isEmpty(); }, 60000));
    EXPECT_EQ(store.facts(key), std::vector<Fact>({{f.id, K::commands, "Run make test, then make lint."}}));
    EXPECT_TRUE(store.scanError().value(key).contains("edited during its check"));
}

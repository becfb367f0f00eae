#include "consoles/claude_sessions.h"

#include "consoles/profiles.h"
#include "support/test_paths.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFutureWatcher>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

std::string finalLine(const std::string& text)
{
    return R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + text
        + R"("}],"stop_reason":"end_turn"}})" "\n";
}

void append(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

// A default configuration folder of its own ($CLAUDE_CONFIG_DIR) and a clean accounts folder.
class Transcripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("CLAUDE_CONFIG_DIR", config.path().c_str(), 1);
        fs::remove_all(QFile::encodeName(Profiles::root()).toStdString());
    }
    void TearDown() override
    {
        unsetenv("CLAUDE_CONFIG_DIR");
        fs::remove_all(QFile::encodeName(Profiles::root()).toStdString());
    }

    // Places the session's transcript in `configDir`/projects/`project`; returns its path.
    // The file is named by the id in lower case, as the agent names a session it made itself, or
    // in upper case, as it names one a console gave it.
    std::string place(const std::string& configDir, const std::string& project, const QUuid& session,
                      const std::string& bytes, bool upper = false)
    {
        const fs::path dir = fs::path(configDir) / "projects" / project;
        fs::create_directories(dir);
        const QString id = session.toString(QUuid::WithoutBraces);
        const std::string path = (dir / ((upper ? id.toUpper() : id.toLower()).toStdString() + ".jsonl")).string();
        test::writeFile(path, bytes);
        return path;
    }

    test::TempDir config;
    QUuid session = QUuid::createUuid();
};

std::optional<QString> await(QFuture<std::optional<QString>> future)
{
    EXPECT_TRUE(test::waitFor([&] { return future.isFinished(); }, 20000));
    if (future.isCanceled() || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

} // namespace

TEST_F(Transcripts, RepliesOfARealTranscript)
{
    place(config.path(), "-home-me-app", session, test::readFile(test::fixturePath(QStringLiteral("transcripts/mixed.jsonl")).toStdString()));
    EXPECT_TRUE(ClaudeSessions::exists(session));
    EXPECT_EQ(ClaudeSessions::replies(session), QStringList({"First part\nsecond part", "Plan written: see PLAN.md"}));
    EXPECT_EQ(ClaudeSessions::lastReply(session), "Plan written: see PLAN.md");
}

TEST_F(Transcripts, FoundUnderEitherSpellingOfTheId)
{
    const QString id = session.toString(QUuid::WithoutBraces);
    EXPECT_EQ(ClaudeSessions::transcriptId(session), id.toUpper()) << "without a transcript: the form consoles pass";
    for (const bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper case" : "lower case");
        fs::remove_all(config.path() + "/projects");
        place(config.path(), "-work-app", session, finalLine("done"), upper);
        EXPECT_TRUE(ClaudeSessions::exists(session));
        EXPECT_EQ(ClaudeSessions::replies(session), QStringList{"done"});
        EXPECT_EQ(ClaudeSessions::lastReply(session), "done");
        // The agent resumes a conversation only under the exact name of its transcript.
        EXPECT_EQ(ClaudeSessions::transcriptId(session), upper ? id.toUpper() : id.toLower());
    }
}

TEST_F(Transcripts, NoSessionOrNoFile)
{
    EXPECT_FALSE(ClaudeSessions::transcript(std::nullopt));
    EXPECT_FALSE(ClaudeSessions::exists(session));
    EXPECT_TRUE(ClaudeSessions::replies(session).isEmpty());
    EXPECT_FALSE(ClaudeSessions::lastReply(session));
    EXPECT_FALSE(await(ClaudeSessions::detail::nextReply(std::nullopt, 0, 0.3, std::chrono::milliseconds(50))));
}

TEST_F(Transcripts, DefaultFolderWinsOverAccounts)
{
    const QString account = Profiles::folder(QUuid::createUuid());
    QDir().mkpath(account);
    const std::string inAccount = place(account.toStdString(), "p", session, finalLine("from account"));
    EXPECT_EQ(ClaudeSessions::transcript(session), QString::fromStdString(inAccount));
    EXPECT_EQ(ClaudeSessions::replies(session), QStringList{"from account"});

    const std::string inDefault = place(config.path(), "q", session, finalLine("from default"));
    EXPECT_EQ(ClaudeSessions::transcript(session), QString::fromStdString(inDefault));
}

// Appending to a known transcript extends the reply list; replacing it reads it afresh.
TEST_F(Transcripts, FollowsAppendsAndReplacements)
{
    const std::string path = place(config.path(), "p", session, finalLine("one"));
    EXPECT_EQ(ClaudeSessions::replies(session), QStringList{"one"});

    // A last line still being written (no line feed yet) counts once it parses.
    append(path, finalLine("two").substr(0, 30));
    EXPECT_EQ(ClaudeSessions::replies(session), QStringList{"one"});
    append(path, finalLine("two").substr(30));
    append(path, finalLine("three"));
    EXPECT_EQ(ClaudeSessions::replies(session), QStringList({"one", "two", "three"}));

    // Same length, other content: not mistaken for the old file.
    test::writeFile(path, finalLine("uno") + finalLine("dos") + finalLine("tres"));
    EXPECT_EQ(ClaudeSessions::replies(session), QStringList({"uno", "dos", "tres"}));
    test::writeFile(path, finalLine("x"));
    EXPECT_EQ(ClaudeSessions::replies(session), QStringList{"x"});
}

// The backward reader finds the last reply across chunk borders and behind huge lines.
TEST_F(Transcripts, LastReplyBehindLongLines)
{
    std::string bytes = finalLine("early");
    bytes += R"({"type":"user","message":{"content":")" + std::string(3 << 20, 'x') + "\"}}\n";
    bytes += finalLine("late");
    bytes += R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + std::string(700 << 10, 'y')
        + R"("}],"stop_reason":"tool_use"}})" "\n";
    bytes += std::string(3, '\n');
    place(config.path(), "p", session, bytes);
    EXPECT_EQ(ClaudeSessions::lastReply(session), "late");
    EXPECT_EQ(ClaudeSessions::replies(session), QStringList({"early", "late"}));
}

TEST_F(Transcripts, NextReplyWaitsForTheReplyAfterN)
{
    const std::string path = place(config.path(), "p", session, finalLine("zero") + finalLine("one"));
    using namespace std::chrono_literals;

    // An index already there comes at once.
    EXPECT_EQ(await(ClaudeSessions::detail::nextReply(session, 0, 30, 50ms)), "zero");

    auto future = ClaudeSessions::detail::nextReply(session, 2, 30, 50ms);
    test::waitFor([] { return false; }, 200);
    EXPECT_FALSE(future.isFinished());
    append(path, finalLine("two"));
    EXPECT_EQ(await(future), "two");

    // Nothing new before the deadline: none.
    EXPECT_FALSE(await(ClaudeSessions::detail::nextReply(session, 3, 0.3, 50ms)));
}

TEST_F(Transcripts, CancelledWaitEndsAtOnce)
{
    place(config.path(), "p", session, finalLine("zero"));
    auto future = ClaudeSessions::nextReply(session, 5, 1800);
    test::waitFor([] { return false; }, 100);
    future.cancel();
    EXPECT_TRUE(test::waitFor([&] { return future.isFinished(); }, 20000));
    EXPECT_EQ(future.resultCount(), 0);
}

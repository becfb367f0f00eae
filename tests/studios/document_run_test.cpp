// Document runs: the prompt, the command, reading the CLI's stream, what the end of a run
// makes of it, and whole runs through the login shell against a fake CLI.
#include "studios/documents/document_studio.h"
#include "common/login_environment.h"
#include "support/qt_print.h"
#include "support/test_paths.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vesk;

TEST(DocumentRun, PromptAndCommand)
{
    // A built-in kind leaves the request text out: "ignored" appears nowhere in the result. Quick
    // effort sets the 400-700 word range.
    EXPECT_EQ(DocumentStudio::prompt(DocKind::readme, "ignored", Effort::quick),
              "Write a README: what it is, install, usage, configuration, development for this repository. "
              "Read the code to be accurate, but do not modify anything.\n"
              "Output ONLY the final document in Markdown (about 400-700 words), starting with a single \"# Title\" line \u2014 \n"
              "no preamble, no closing remarks. Use headings, short paragraphs, lists, tables and code blocks where useful.\n"
              "Write in English.");
    // The request goes in untrimmed, line break included. Its two leading spaces follow the one
    // after "Write", which makes three.
    EXPECT_TRUE(DocumentStudio::prompt(DocKind::custom, "  a glossary\nof terms ", Effort::thorough)
                    .startsWith("Write   a glossary\nof terms  for this repository."));
    EXPECT_TRUE(DocumentStudio::prompt(DocKind::custom, "", Effort::thorough).contains("900-1500"));
    // The prompt travels in an environment variable. Inside double quotes the shell expands it to
    // one argument and does not parse its text again, so quotes or line breaks in a request cannot
    // split the command. With exec the CLI takes over the shell's process.
    EXPECT_EQ(DocumentStudio::command("claude"),
              "exec claude -p \"$VESK_PROMPT\" --output-format stream-json --verbose --include-partial-messages "
              "--allowedTools \"Read,Glob,Grep,LS\" --disallowedTools \"Bash,Edit,Write,NotebookEdit,WebFetch,WebSearch\" "
              "--setting-sources user --strict-mcp-config");
    // A path with special characters is put in single quotes. Its own quote closes the string, is
    // added escaped, and opens it again; a plain name such as claude stays bare.
    EXPECT_TRUE(DocumentStudio::command("/a b/it's").startsWith("exec '/a b/it'\\''s' -p "));
}

TEST(DocumentRun, ParseLines)
{
    using E = DocumentStudio::Event;
    // No event means the line is skipped. The delta's type decides what is text, so an inner event
    // type of "other" still yields "x". An error needs is_error to be the boolean true: the string
    // "yes" leaves an ordinary result. A result that is missing or not a string gives nothing,
    // except on an error, where "claude error" stands in.
    const struct {
        const char* line;
        std::optional<E> event;
    } cases[] = {
        {R"({"type":"stream_event","event":{"type":"message_start"}})", E{E::messageStart, {}}},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"hé"}}})", E{E::text, "hé"}},
        {R"({"type":"stream_event","event":{"type":"other","delta":{"type":"text_delta","text":"x"}}})", E{E::text, "x"}},
        {R"({"type":"stream_event","event":{"delta":{"type":"input_json_delta","partial_json":"{"}}})", std::nullopt},
        {R"({"type":"stream_event","event":"x"})", std::nullopt},
        {R"({"type":"result","is_error":false,"result":"done"})", E{E::result, "done"}},
        {R"({"type":"result","result":7})", std::nullopt},
        {R"({"type":"result"})", std::nullopt},
        {R"({"type":"result","is_error":true,"result":"no credit"})", E{E::failed, "no credit"}},
        {R"({"type":"result","is_error":true})", E{E::failed, "claude error"}},
        {R"({"type":"result","is_error":"yes","result":"r"})", E{E::result, "r"}},
        {R"({"type":"assistant"})", std::nullopt},
        {"[1,2]", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentStudio::parse(c.line), c.event) << c.line;
}

TEST(DocumentRun, Titles)
{
    // The title comes from the first line that is not blank. Only the first run of # signs is
    // removed, so "# # #" leaves "# #". A heading with no text falls back to the kind's name and
    // does not go on to the body line.
    const struct {
        const char* text;
        const char* title;
    } cases[] = {
        {"## Heading text\nbody", "Heading text"},
        {"\n\n# \t Spaced \t\nbody", "Spaced"},
        {"# # #  \nbody", "# #"},
        {"###   \nbody", "Architecture"},
        {"Plain first line  \n", "Plain first line"},
        {"", "Architecture"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentStudio::titleOf(c.text, DocKind::architecture), c.title) << c.text;
}

// What the end of a run stores and says, for each way it can end.
TEST(DocumentRun, Conclusions)
{
    using End = DocumentStudio::End;
    // The other ends are copies of this one with a few fields changed, so a change here reaches
    // them too.
    End clean;
    clean.started = true;
    clean.exited = true;
    clean.exitCode = 0;
    End failedExit = clean;
    failedExit.exitCode = 3;
    failedExit.errorOutput = "connection lost";
    End timedOut = clean;
    // The exit code copied from the clean end is still 0, so it must count only when exited is
    // true; otherwise a timeout would pass for success.
    timedOut.exited = false;
    timedOut.timedOut = true;
    // Copied from the timeout to keep exited false, so a stop differs from it only in its cause.
    End stopped = timedOut;
    stopped.timedOut = false;
    stopped.stopped = true;
    End notStarted;
    notStarted.startError = "no such file";

    // final is the CLI's result, error its reported error, streaming the text received so far. An
    // error stores nothing even when the other two hold text. Without a result, streamed text is
    // kept as incomplete, whatever the exit status. A stop by the user keeps the text in the same
    // way but gives no message.
    const struct {
        const char* name;
        std::optional<QString> final;
        std::optional<QString> error;
        QString streaming;
        End end;
        bool stored;
        bool complete;
        QString message;  // start of it, empty for none
        QString detailHas;
    } cases[] = {
        {"result wins", QString("  # Final\n\ntext \n"), {}, "streamed", clean, true, true, "", ""},
        {"no result", {}, {}, "# Streamed", clean, true, false, "The document is incomplete", "without a result"},
        {"error result", QString("x"), QString("no credit"), "text", clean, false, false, "Couldn't generate", "no credit"},
        {"non-zero exit", {}, {}, "# Part", failedExit, true, false, "The document is incomplete", "connection lost"},
        {"non-zero, no text", {}, {}, "", failedExit, false, false, "Couldn't generate", "status 3"},
        {"timed out", {}, {}, "# Part", timedOut, true, false, "The document is incomplete", "too long"},
        {"stopped", {}, {}, "# Part", stopped, true, false, "", ""},
        {"stopped, no text", {}, {}, "", stopped, false, false, "", ""},
        {"empty result", QString("  "), {}, "", clean, false, false, "Couldn't generate", "no text"},
        {"not started", {}, {}, "", notStarted, false, false, "Couldn't start claude", "no such file"},
    };
    for (const auto& c : cases) {
        const auto got = DocumentStudio::conclude(DocKind::overview, Effort::quick, c.final, c.error, c.streaming, c.end);
        EXPECT_EQ(got.document.has_value(), c.stored) << c.name;
        if (got.document) {
            EXPECT_EQ(got.document->complete, c.complete) << c.name;
            EXPECT_EQ(got.document->effort, "quick");
            EXPECT_EQ(got.document->kind, "overview");
        }
        // startsWith("") is true for any string, so rows that expect no message need the separate
        // isEmpty check. The detail has no such check: a row with an empty detailHas accepts any
        // detail.
        EXPECT_TRUE(c.message.isEmpty() ? got.message.isEmpty() : got.message.startsWith(c.message)) << c.name << ": " << got.message.toStdString();
        EXPECT_TRUE(got.detail.contains(c.detailHas)) << c.name << ": " << got.detail.toStdString();
    }
    // The stored text is trimmed at both ends and keeps its inner blank line, and the title is
    // read from its heading.
    const auto won = DocumentStudio::conclude(DocKind::overview, Effort::quick, QString("  # Final\n\ntext \n"), {}, "x", clean);
    EXPECT_EQ(won.document->markdown, "# Final\n\ntext");
    EXPECT_EQ(won.document->title, "Final");
}

namespace {

// A studio running the fake CLI, steered through files in its own CLAUDE_CONFIG_DIR.
struct FakeRun {
    // Members are destroyed in reverse order, so the studio goes before the folders its run works
    // in.
    test::TempDir config;
    test::TempDir repo;
    DocumentStudio studio;
    QStringList failures;

    // The mode file must be written before generate() starts the CLI. The default path is
    // absolute, so the search path plays no part unless a test passes a bare name.
    explicit FakeRun(const char* mode, const QString& cli = test::fixturePath(QStringLiteral("fake-claude-doc")))
    {
        // The environment belongs to the whole process, so two of these objects must not be alive
        // at once: the second would save the first one's folder as the old home.
        setenv("CLAUDE_CONFIG_DIR", config.path().c_str(), 1);
        // The login shell reads the profile of this home, not the developer's.
        if (const char* home = std::getenv("HOME"))
            oldHome = home;
        setenv("HOME", config.path().c_str(), 1);
        test::writeFile(config.file("mode"), mode);
        studio.setCli(cli);
        studio.setPreviewInterval(-1);  // every text is published
        QObject::connect(&studio, &DocumentStudio::failed, [this](const QString& m, const QString& d) { failures << m + ": " + d; });
    }
    ~FakeRun()
    {
        unsetenv("CLAUDE_CONFIG_DIR");
        setenv("HOME", oldHome.c_str(), 1);
    }
    std::string oldHome;
    QString repoPath() const { return QString::fromStdString(repo.path()); }
    // generate() returns while the CLI is still working, so this waits for the end. False means
    // the run was still going after ms; true says only that it ended, not that it succeeded.
    bool run(DocKind kind = DocKind::overview, int ms = 60000)
    {
        studio.generate(kind, "my request", Effort::quick, repoPath());
        return test::waitFor([this] { return !studio.running(); }, ms);
    }
};

} // namespace

// A whole run: the prompt reaches the CLI whole through the shell, the result is stored
// trimmed and selected, the preview streamed the text since the last message start.
TEST(DocumentRun, FakeCliWritesADocument)
{
    FakeRun f("ok");
    QStringList previews;
    QObject::connect(&f.studio, &DocumentStudio::previewChanged, [&](const QString& p) { previews << p; });
    ASSERT_TRUE(f.run(DocKind::custom));
    EXPECT_TRUE(f.failures.isEmpty()) << f.failures.join("\n").toStdString();
    const auto docs = f.studio.library(f.repoPath());
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(f.studio.selected(), docs[0].id);
    // This is the CLI's result, not the streamed text, which reads differently in the previews
    // below.
    EXPECT_EQ(docs[0].markdown, "# Shop overview\n\n## Purpose\n\nIt sells things.\n\n## Parts\n\nA, B.");
    EXPECT_EQ(docs[0].title, "Shop overview");
    EXPECT_TRUE(docs[0].complete);
    EXPECT_EQ(docs[0].kind, "custom");
    EXPECT_EQ(QString::fromStdString(test::readFile(f.config.file("prompt"))), DocumentStudio::prompt(DocKind::custom, "my request", Effort::quick));
    // The args file holds one argument per line. The prompt has line breaks of its own, so finding
    // it whole between -p and --output-format shows that the shell passed it unsplit.
    EXPECT_TRUE(QString::fromStdString(test::readFile(f.config.file("args"))).startsWith("-p\n" + DocumentStudio::prompt(DocKind::custom, "my request", Effort::quick) + "\n--output-format\nstream-json\n"));
    // Each preview is the whole text so far, not the new piece. The second message start empties
    // the draft, then "Streamed " and "text." arrive as two deltas.
    EXPECT_EQ(previews, QStringList({"draft that the result replaces", "", "# Shop \u2014 overview\n\nStreamed ",
                                     "# Shop \u2014 overview\n\nStreamed text."}));
}

// Each way a run fails is reported, never stored as a finished document.
TEST(DocumentRun, FakeCliFailuresAreReported)
{
    // A null says means that no failure may be reported. With partial and no-result a document is
    // stored and a failure reported too, since the text is kept but incomplete.
    const struct {
        const char* mode;
        int stored;       // documents in the library afterwards
        bool complete;
        const char* says;
    } cases[] = {
        {"error", 0, false, "Couldn't generate the document: Credit balance is too low"},
        {"error-bare", 0, false, "Couldn't generate the document: claude error"},
        {"fail", 0, false, "fake-claude: not logged in"},
        {"partial", 1, false, "fake-claude: connection lost"},
        {"no-result", 1, false, "without a result"},
        {"unterminated", 1, true, nullptr},
        {"noise", 1, true, nullptr},
    };
    for (const auto& c : cases) {
        // A new studio and new folders for each mode, so documents and failures from one case
        // cannot count in the next.
        FakeRun f(c.mode);
        ASSERT_TRUE(f.run()) << c.mode;
        const auto docs = f.studio.library(f.repoPath());
        ASSERT_EQ(static_cast<int>(docs.size()), c.stored) << c.mode;
        // docs[0] exists only when something was stored; reading it for an empty library would be
        // out of bounds.
        if (c.stored)
            EXPECT_EQ(docs[0].complete, c.complete) << c.mode;
        if (c.says) {
            ASSERT_EQ(f.failures.size(), 1) << c.mode;
            EXPECT_TRUE(f.failures[0].contains(c.says)) << c.mode << ": " << f.failures[0].toStdString();
        } else {
            EXPECT_TRUE(f.failures.isEmpty()) << c.mode << ": " << f.failures.join("\n").toStdString();
        }
    }
}

TEST(DocumentRun, MissingCliIsReported)
{
    // The shell itself starts, and then its exec fails. Shells report a command they cannot find
    // as status 127, so this arrives as a failed exit and not as "Couldn't start claude".
    FakeRun f("ok", QStringLiteral("/nonexistent/claude"));
    ASSERT_TRUE(f.run());
    EXPECT_TRUE(f.studio.library(f.repoPath()).empty());
    ASSERT_EQ(f.failures.size(), 1);
    EXPECT_TRUE(f.failures[0].startsWith("Couldn't generate the document")) << f.failures[0].toStdString();
    EXPECT_TRUE(f.failures[0].contains("status 127")) << f.failures[0].toStdString();
}

// A run past its time limit is stopped with what it wrote kept as incomplete and a message;
// Stop keeps the text without one. A second generate during a run does nothing.
TEST(DocumentRun, TimeLimitAndStop)
{
    {
        FakeRun f("hang");
        // The limit has to run out before run() stops waiting, or the test would fail there
        // instead of seeing the timeout.
        f.studio.setTimeoutOverride(1500);
        ASSERT_TRUE(f.run());
        const auto docs = f.studio.library(f.repoPath());
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_FALSE(docs[0].complete);
        EXPECT_EQ(docs[0].markdown, "# Slow\n\nstill writing");
        ASSERT_EQ(f.failures.size(), 1);
        EXPECT_TRUE(f.failures[0].contains("too long"));
    }
    {
        // The block above has ended by now, so its environment is restored before this object sets
        // its own.
        FakeRun f("hang");
        f.studio.generate(DocKind::overview, {}, Effort::quick, f.repoPath());
        // Stopping before any text has arrived would store nothing, so the test waits until the
        // preview holds some.
        ASSERT_TRUE(test::waitFor([&] { return f.studio.preview().contains("still writing"); }, 30000));
        f.studio.generate(DocKind::readme, {}, Effort::quick, f.repoPath());  // ignored
        f.studio.stop();
        // stop() only asks for the end; the document is looked up once the run is over.
        ASSERT_TRUE(test::waitFor([&] { return !f.studio.running(); }, 30000));
        const auto docs = f.studio.library(f.repoPath());
        ASSERT_EQ(docs.size(), 1u);
        // The kind shows that the second generate() neither replaced the run nor queued another.
        EXPECT_EQ(docs[0].kind, "overview");
        EXPECT_FALSE(docs[0].complete);
        EXPECT_TRUE(f.failures.isEmpty());
    }
}

// A new run clears the preview at once; within the interval the streamed text waits.
TEST(DocumentRun, PreviewClearsAtOnceThenWaits)
{
    // The first run publishes everything and leaves a preview behind, so the next one has
    // something to clear.
    FakeRun f("ok");
    ASSERT_TRUE(f.run());
    ASSERT_FALSE(f.studio.preview().isEmpty());
    f.studio.setPreviewInterval(60000);
    QStringList previews;
    QObject::connect(&f.studio, &DocumentStudio::previewChanged, [&](const QString& p) { previews << p; });
    f.studio.generate(DocKind::overview, {}, Effort::quick, f.repoPath());
    // Checked with no wait after generate(), so the clearing has to happen inside that call.
    EXPECT_EQ(previews, QStringList({""}));
    ASSERT_TRUE(test::waitFor([&] { return !f.studio.running(); }, 60000));
    // The run ends well within the interval, and its end does not publish the held text either.
    // The document is stored all the same, which makes two for this repository.
    EXPECT_EQ(previews, QStringList({""}));
    EXPECT_EQ(f.studio.library(f.repoPath()).size(), 2u);
}

// The run goes through the user's interactive start-up files (here a Debian-style .bashrc,
// reached from .profile, that puts the CLI's folder on the search path), and a failure shows
// the CLI's own error output: not what the interactive shell says about having no terminal.
TEST(DocumentRun, StartUpFilesFindTheCliAndTheirShellKeepsQuiet)
{
    if (!loginShell().endsWith(QLatin1String("/bash")))
        GTEST_SKIP() << "the start-up files here are bash's; the login shell is " << loginShell().toStdString();
    // A bare name, so the CLI is found only if the start-up files extend the search path.
    FakeRun f("fail", QStringLiteral("fake-claude-doc"));
    test::writeFile(f.config.file(".profile"), ". \"$HOME/.bashrc\"\n");
    // The first line returns early unless the shell is interactive, so PATH grows only in an
    // interactive shell. In any other, the run would end with status 127 instead of the CLI's own
    // 3.
    test::writeFile(f.config.file(".bashrc"), "case $- in *i*) ;; *) return;; esac\nPATH=\"$PATH:"
                                                  + test::fixturePath().toStdString() + "\"\n");
    ASSERT_TRUE(f.run());
    // Compared whole, not by contains, so one extra line from the shell would fail the test.
    EXPECT_EQ(f.failures, QStringList({"Couldn't generate the document: claude exited with status 3.\nfake-claude: not logged in"}));
}

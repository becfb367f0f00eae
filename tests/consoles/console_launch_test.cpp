/*
 * Checks how a console tile becomes a running program. The command() tests fix the text of the
 * agent's command line, and the prepare() tests fix the login shell call, folder and environment
 * that carry it. The two calls belong together: the line refers to the prompt and the tool
 * configuration through shell variables, which prepare() must fill. Some tests only compare
 * strings, while the prompt test runs a fake agent through a real shell and reads back the
 * arguments it received. Tests that write under the shared agent and status folders use fresh tile
 * ids or clear what they placed there.
 */
#include "board/board.h"
#include "consoles/console_launch.h"
#include "orchestration/canvas_command.h"
#include "tools/agent_tools.h"

#include "common/paths.h"
#include "consoles/status_server.h"
#include "common/std/process_runner.h"
#include "support/test_paths.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace vesk;

namespace {

Tile console(const QString& kind, const QString& command)
{
    Tile t;
    t.kind = kind;
    t.title = "Agent 1";
    t.command = command;
    t.cwd = "/tmp";
    return t;
}

// The id is given in lower case here and in upper case in S, so the expected lines also prove that
// the launch passes it in upper case.
const QUuid kSession = QUuid::fromString(QStringLiteral("0e9a3c55-65f1-4f33-9d4b-6b8a1c2d3e4f"));
const QString S = QStringLiteral("0E9A3C55-65F1-4F33-9D4B-6B8A1C2D3E4F");
// The variable stays unexpanded and quoted in the line; the shell puts the path in when it runs
// it.
const QString T = QStringLiteral("--mcp-config \"$VESK_MCP_CONFIG\" --allowedTools mcp__vesk");

std::optional<QString> envValue(const QStringList& env, const QString& name)
{
    // The equals sign is part of the match, so looking up VESK_PROMPT does not find an entry for
    // VESK_PROMPT_FILE. An entry with an empty value gives an empty string, which differs from the
    // nullopt of a missing one.
    for (const QString& e : env)
        if (e.startsWith(name + '='))
            return e.mid(name.size() + 1);
    return std::nullopt;
}

// Runs the launch as the console would, with the fake agent, and gives its arguments.
QStringList runFake(ConsoleLaunch::Launch launch, const std::string& home, const std::string& argsFile)
{
    ProcessRequest request;
    request.program = launch.program.toStdString();
    for (const QString& a : launch.arguments)
        request.arguments.push_back(a.toStdString());
    for (const QString& e : launch.environment) {
        // Splits at the first equals sign only, so a value may contain more of them: A=b=c gives
        // the name A and the value b=c.
        const qsizetype eq = e.indexOf('=');
        request.environment[e.left(eq).toStdString()] = e.mid(eq + 1).toStdString();
    }
    // Set after the launch's own variables, so these values win over entries of the same name.
    request.environment["HOME"] = home;
    request.environment["FAKE_CLAUDE_ARGS"] = argsFile;
    request.environment["FAKE_CLAUDE_EXIT"] = "0";
    request.workingDirectory = launch.cwd.toStdString();
    request.timeout = std::chrono::seconds(20);
    const ProcessResult result = runProcess(request);
    EXPECT_TRUE(result.ok()) << result.err;
    QStringList args = QString::fromStdString(test::readFile(argsFile)).split('\n');
    // Text that ends in a line feed splits with an empty last entry, which is dropped here. A
    // prompt with line breaks still spreads over several entries, so the prompt test compares the
    // raw file instead of this list.
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    return args;
}

} // namespace

TEST(ConsoleLaunch, CommandLines)
{
    struct Case {
        const char* name;
        QString kind;
        std::optional<QUuid> session;
        bool resume;
        std::optional<QString> prompt;
        bool tools;
        QString expected;
    };
    const QString P = "\"$VESK_PROMPT\"";
    // The whole line is compared, so the order of the flags counts. Tool flags need a session: the
    // claude row without one asks for tools and gets none. Resuming drops the prompt, and a long
    // prompt gives the same line as a short one, because only the variable is named.
    const std::vector<Case> cases = {
        {"shell", "shell", std::nullopt, false, std::nullopt, false, "zsh"},
        {"codex prompt", "codex", std::nullopt, false, "go", false, "zsh " + P},
        {"gemini prompt", "gemini", std::nullopt, false, "go", false, "zsh -i " + P},
        {"claude without session", "claude", std::nullopt, false, "go", true, "zsh " + P},
        {"resume", "claude", kSession, true, std::nullopt, true, "zsh " + T + " --resume " + S},
        {"resume ignores prompt", "claude", kSession, true, "go", false, "zsh --resume " + S},
        {"new session", "claude", kSession, false, std::nullopt, false, "zsh --session-id " + S},
        {"new session prompt", "claude", kSession, false, "go", true, "zsh " + T + " --session-id " + S + " " + P},
        {"long prompt", "custom", std::nullopt, false, QString(150 * 1024, 'a'), false, "zsh " + P},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConsoleLaunch::command(console(c.kind, "zsh"), c.session, c.resume, c.prompt, c.tools), c.expected);
    }
}

TEST(ConsoleLaunch, EnvironmentAndShellCall)
{
    const QUuid tile = QUuid::createUuid();
    const auto launch = ConsoleLaunch::prepare(tile, "claude --mcp-config \"$VESK_MCP_CONFIG\"", "/srv/project", "-v please",
                                               "/accounts/A");
    // With exec the program takes the shell's place and keeps its process id. That works for a
    // single command only, hence the separate mode for whole lines below.
    EXPECT_EQ(launch.arguments, QStringList({"-l", "-i", "-c", "exec claude --mcp-config \"$VESK_MCP_CONFIG\""}));
    // A custom line is run whole by the shell, not handed to exec.
    const auto custom = ConsoleLaunch::prepare(tile, "npm install && npm run dev", "/srv/project", std::nullopt,
                                               std::nullopt, ConsoleLaunch::Run::wholeLine);
    EXPECT_EQ(custom.arguments, QStringList({"-l", "-i", "-c", "npm install && npm run dev"}));
    EXPECT_EQ(launch.cwd, "/srv/project");
    EXPECT_EQ(envValue(launch.environment, "TERM"), "xterm-256color");
    EXPECT_EQ(envValue(launch.environment, "COLORTERM"), "truecolor");
    EXPECT_EQ(envValue(launch.environment, "VESK_TILE_ID"), tile.toString(QUuid::WithoutBraces).toUpper());
    // The prompt starts with a dash, so a space is put in front to keep the program from reading
    // it as an option.
    EXPECT_EQ(envValue(launch.environment, "VESK_PROMPT"), " -v please");
    EXPECT_EQ(envValue(launch.environment, "CLAUDE_CONFIG_DIR"), "/accounts/A");
    // vesk-mcp is built beside the test program: the console's tool configuration is written
    // and named. Without it there would be no configuration and no variable.
    const auto config = envValue(launch.environment, "VESK_MCP_CONFIG");
    if (AgentTools::helper()) {
        ASSERT_TRUE(config);
        const QString expected =
            Paths::agentDir() + "/mcp/" + tile.toString(QUuid::WithoutBraces).toUpper() + ".json";
        EXPECT_EQ(*config, expected);
        EXPECT_TRUE(QFile::exists(*config));
    } else {
        EXPECT_FALSE(config);
    }
    EXPECT_EQ(envValue(launch.environment, "PATH"), "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_FALSE(launch.promptFile);
}

// A link planted at a console's tool configuration path is replaced by the file; the file it
// named, outside the data folder, stays as it was.
TEST(ConsoleLaunch, ToolConfigurationReplacesALinkAtItsPath)
{
    // Without the helper no configuration is written, so the test could not show anything.
    ASSERT_TRUE(AgentTools::helper());
    const QUuid tile = QUuid::createUuid();
    const std::string path = QFile::encodeName(Paths::agentDir() + "/mcp/" + tile.toString(QUuid::WithoutBraces).toUpper()
                                               + ".json").toStdString();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::TempDir elsewhere;
    const std::string target = elsewhere.file("precious.json");
    test::writeFile(target, "keep me\n");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);

    const auto written = AgentTools::config(tile);
    ASSERT_TRUE(written);
    EXPECT_EQ(QFile::encodeName(*written).toStdString(), path);
    EXPECT_EQ(test::readFile(target), "keep me\n");
    struct stat st {};
    // lstat looks at the path itself. A plain stat would follow a surviving link and report its
    // target as a regular file.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(test::readFile(path).find("VESK_TOOLS_SOCKET"), std::string::npos);
}

TEST(ConsoleLaunch, ExitMessages)
{
    // An empty code stands for a process ended by a signal, which leaves no exit code.
    EXPECT_EQ(ConsoleLaunch::exitMessage(3), "Process exited (code 3)");
    EXPECT_EQ(ConsoleLaunch::exitMessage(std::nullopt), "Process exited (signal)");
}

// The agent's own words when it refuses the session it was started with, as its last screen
// shows them (a long id may wrap onto the next row).
TEST(ConsoleLaunch, SessionRefusals)
{
    // The second case breaks the id's last group after 4444555, so the id is whole only when the
    // rows are joined with nothing between them. The fourth mentions a Session ID without refusing
    // it and must give no result.
    const struct {
        QStringList screen;
        bool inUse;
        bool unknown;
    } cases[] = {
        {{"Error: Session ID 585B8AEF-1111-4222-8333-444455556666 is already in use."}, true, false},
        {{"Error: Session ID 585B8AEF-1111-4222-8333-4444555", "56666 is already in use.", ""}, true, false},
        {{"No conversation found with session ID: 585B8AEF-1111-4222-8333-444455556666"}, false, true},
        {{"Process exited", "this Session ID is fine"}, false, false},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.join('|').toStdString());
        const auto refusal = ConsoleLaunch::sessionRefusal(c.screen);
        EXPECT_EQ(refusal.has_value(), c.inUse || c.unknown);
        // The returned text must also tell the two refusals apart, since both set a value.
        if (refusal)
            EXPECT_EQ(refusal->contains("already in use"), c.inUse);
    }
}

// Through a real login shell, short and long prompts reach the program as one argument each,
// byte for byte, trailing line breaks included; the long one travels in a private file.
TEST(ConsoleLaunch, PromptsReachTheProgramWhole)
{
    test::TempDir home;
    const QString fake = test::fixturePath(QStringLiteral("fake-claude"));
    const QString tricky = "it's \"quoted\" $HOME `id` $(id) \\ ; & | *";
    // 120 KiB is above the 100 KiB at which a prompt moves to a file, yet below the 128 KiB Linux
    // usually allows for one argument, so the fake can still receive it whole.
    const QString longPrompt = tricky + QString(120 * 1024, 'x') + "end";
    for (const QString& prompt : QStringList{tricky, longPrompt, tricky + "\n\n", longPrompt + "\n\n"}) {
        const Tile tile = console("claude", fake);
        // The line holds only a reference to the prompt, so prepare() must be given the same
        // prompt to fill it.
        const QString line = ConsoleLaunch::command(tile, kSession, false, prompt, false);
        auto launch = ConsoleLaunch::prepare(tile.id, line, QString::fromStdString(home.path()), prompt, std::nullopt);
        EXPECT_EQ(launch.promptFile.has_value(), prompt.size() > 100 * 1024);
        if (launch.promptFile) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(*launch.promptFile).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            // A prompt in a file must not travel in the environment as well.
            EXPECT_FALSE(envValue(launch.environment, "VESK_PROMPT"));
        }
        runFake(launch, home.path(), home.file("args"));
        // One argument a line, as the fake writes them.
        EXPECT_EQ(QString::fromStdString(test::readFile(home.file("args"))), "--session-id\n" + S + "\n" + prompt + "\n");
        if (launch.promptFile)
            QFile::remove(*launch.promptFile);
    }
}

// A long prompt whose private file cannot be written is not replaced by an empty one: the launch
// says why it must not start.
TEST(ConsoleLaunch, LongPromptWithoutItsFileDoesNotStart)
{
    const QString prompts = StatusServer::dir() + "/prompts";
    // The parent folder must exist and the prompts folder must be gone, or the blocking file could
    // not be written in its place.
    ASSERT_TRUE(QDir().mkpath(StatusServer::dir()));
    QDir(prompts).removeRecursively();
    test::writeFile(QFile::encodeName(prompts).toStdString(), ""); // a file where the folder goes
    const Tile tile = console("claude", "claude");
    const QString prompt = QString(150 * 1024, 'x');
    const auto launch = ConsoleLaunch::prepare(tile.id, ConsoleLaunch::command(tile, kSession, false, prompt, false),
                                               "/tmp", prompt, std::nullopt);
    // Removed before the first assertion, which would leave the test on failure and keep the
    // folder blocked for later tests.
    QFile::remove(prompts);
    ASSERT_TRUE(launch.failure.has_value());
    EXPECT_FALSE(launch.promptFile);
    EXPECT_FALSE(envValue(launch.environment, "VESK_PROMPT_FILE"));
    EXPECT_FALSE(envValue(launch.environment, "VESK_PROMPT"));
    // A short prompt needs no file.
    EXPECT_FALSE(ConsoleLaunch::prepare(tile.id, "claude", "/tmp", "short", std::nullopt).failure);
}

/*
 * Builds what is needed to start a console: the shell line for a tile, and the program, arguments
 * and environment that run it. The line refers to the prompt and the tool configuration only
 * through variables, so command() and prepare() have to agree: a line built with a prompt needs
 * the same prompt given to prepare(). Other functions decide whether a prompt goes through a file
 * and put an agent's refusal or a process's end into words.
 */
#include "consoles/console_launch.h"

#include "board/board.h"
#include "consoles/claude_sessions.h"

#include "board/agent.h"
#include "common/paths.h"
#include "common/std/atomic_file.h"
#include "common/login_environment.h"
#include "consoles/profiles.h"
#include "consoles/status_server.h"
#include "consoles/tool_config.h"

#include <QFile>

namespace vesk::ConsoleLaunch {

namespace {

QString upper(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// A new private file (0600, in a 0700 folder of the agent folder) holding `text`.
std::optional<QString> writePromptFile(const QString& text)
{
    const QString dir = StatusServer::dir() + QStringLiteral("/prompts");
    if (!Paths::ensurePrivateDir(dir))
        return std::nullopt;
    // A fresh random name for each prompt keeps one launch from overwriting the file another is
    // about to read.
    const QString path = dir + QLatin1Char('/') + upper(QUuid::createUuid()) + QStringLiteral(".txt");
    if (!writeFileAtomic(QFile::encodeName(path).toStdString(), text.toUtf8().toStdString(), nullptr,
                         {.mode = 0600, .followSymlink = false}))
        return std::nullopt;
    return path;
}

} // namespace

// Measures the value as it will be passed, in UTF-8 bytes and with any added space, not in
// characters.
bool promptInFile(const QString& prompt) { return promptValue(prompt).toUtf8().size() > kInlinePromptBytes; }

bool veskTools(const Tile& tile) { return tile.kind == u"claude" && AgentTools::helper().has_value(); }

std::optional<QString> configDir(const Tile& tile)
{
    if (!tile.profile)
        return std::nullopt;
    return Profiles::folder(*tile.profile);
}

// The leading space keeps a prompt such as "-p is broken" from being taken for an option by the
// program that receives it.
QString promptValue(const QString& prompt)
{
    return prompt.startsWith(QLatin1Char('-')) ? QLatin1Char(' ') + prompt : prompt;
}

// The prompt's text does not appear in the line, only a quoted reference, so quotes or "$" in it
// are not interpreted by the shell. A new session of "claude" with a prompt gives: claude
// --session-id, the id in upper case, then "$VESK_PROMPT". When resuming, the prompt is left out.
QString command(const Tile& tile, const std::optional<QUuid>& session, bool resume,
                const std::optional<QString>& prompt, bool tools)
{
    const QString promptRef = QStringLiteral("\"$VESK_PROMPT\"");
    // A shell tile saved without a command (by hand, or by a program writing the board) runs the
    // user's shell, as a shell tile made in the window does: "exec" of nothing would end it at once.
    const bool bareShell = tile.kind == u"shell" && tile.command.trimmed().isEmpty();
    QStringList pieces{bareShell ? Agent::shell().command : tile.command};
    if (!session) {
        if (prompt) {
            if (tile.kind == u"gemini")
                pieces << QStringLiteral("-i");
            pieces << promptRef;
        }
        return pieces.join(QLatin1Char(' '));
    }
    if (tools)
        pieces << QStringLiteral("--mcp-config \"$VESK_MCP_CONFIG\" --allowedTools mcp__vesk");
    if (resume) {
        // The CLI resumes only under the exact spelling its transcript is named by.
        pieces << QStringLiteral("--resume") << ClaudeSessions::transcriptId(*session);
    } else {
        pieces << QStringLiteral("--session-id") << upper(*session);
        if (prompt)
            pieces << promptRef;
    }
    return pieces.join(QLatin1Char(' '));
}

std::optional<QString> sessionRefusal(const QStringList& screen)
{
    // Joining the rows and collapsing white space lets a message that wraps between words on a
    // narrow screen still match.
    const QString text = screen.join(QLatin1Char(' ')).simplified();
    if (text.contains(QLatin1String("Session ID")) && text.contains(QLatin1String("is already in use")))
        return QStringLiteral("The agent says this conversation is already in use. Start over to begin a new one.");
    if (text.contains(QLatin1String("No conversation found with session ID")))
        return QStringLiteral("The agent found no conversation to continue. Start over to begin a new one.");
    return std::nullopt;
}

// A custom line may hold several commands, and a leading "exec" would replace the shell with the
// first of them and lose the rest.
Run runFor(const Tile& tile) { return tile.kind == u"custom" ? Run::wholeLine : Run::program; }

Launch prepare(const QUuid& tileID, const QString& commandLine, const QString& cwd,
               const std::optional<QString>& prompt, const std::optional<QString>& configDir, Run run)
{
    // The login environment comes first, so the values set below replace entries of the same name.
    std::map<std::string, std::string> env = loginEnvironment();
    env["TERM"] = "xterm-256color";
    env["COLORTERM"] = "truecolor";
    env["VESK_TILE_ID"] = upper(tileID).toStdString();
    Launch launch;
    // A long prompt is read from its file into the (unexported) variable the line refers to.
    // Command substitution drops trailing line breaks: the "." after the file keeps them and is
    // taken off again.
    QString prelude;
    if (prompt) {
        const QString value = promptValue(*prompt);
        if (promptInFile(*prompt)) {
            launch.promptFile = writePromptFile(value);
            if (launch.promptFile) {
                env["VESK_PROMPT_FILE"] = QFile::encodeName(*launch.promptFile).toStdString();
                prelude = QStringLiteral("VESK_PROMPT=\"$(cat -- \"$VESK_PROMPT_FILE\"; printf .)\"; "
                                         "VESK_PROMPT=\"${VESK_PROMPT%.}\"; ");
            } else {
                // The launch is still filled in after this, so the failure text is the caller's
                // sign not to start it.
                launch.failure = QStringLiteral("Not started: the first prompt is too long to pass directly, "
                                                "and its private file could not be written.");
            }
        } else {
            env["VESK_PROMPT"] = value.toStdString();
        }
    }
    if (configDir)
        env["CLAUDE_CONFIG_DIR"] = QFile::encodeName(*configDir).toStdString();
    // The name appears in the line when command() was asked for tools; other launches get no
    // configuration file.
    if (commandLine.contains(QStringLiteral("VESK_MCP_CONFIG")))
        if (auto file = AgentTools::config(tileID))
            env["VESK_MCP_CONFIG"] = QFile::encodeName(*file).toStdString();

    launch.program = Agent::shell().command;
    // The prelude must come before "exec", because nothing after the replaced shell would run and
    // the variable has to be set when the line is expanded.
    launch.arguments = {QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"),
                        prelude + (run == Run::program ? QStringLiteral("exec ") : QString()) + commandLine};
    for (const auto& [name, value] : env)
        launch.environment << QString::fromStdString(name + "=" + value);
    launch.cwd = cwd;
    return launch;
}

QString exitMessage(std::optional<int> status)
{
    // No status stands for a process ended by a signal, which has no exit code.
    return status ? QStringLiteral("Process exited (code %1)").arg(*status) : QStringLiteral("Process exited (signal)");
}

} // namespace vesk::ConsoleLaunch

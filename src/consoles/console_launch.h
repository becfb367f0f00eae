#pragma once
// What a console tile starts: its command line, the environment and the login-shell call that
// runs it. The console (ConsoleRegistry) decides when; this decides what.
#include "board/board_fwd.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace vesk::ConsoleLaunch {

// A first prompt longer than this goes to the program through a private file rather than the
// environment: Linux limits one environment string to 128 KiB.
inline constexpr qsizetype kInlinePromptBytes = 100 * 1024;

// Whether the prompt travels in a file (see kInlinePromptBytes).
bool promptInFile(const QString& prompt);

// True when the tile runs claude and the vesk-mcp helper is there.
bool veskTools(const Tile& tile);

// The configuration folder of the tile's account; nothing for the main account.
std::optional<QString> configDir(const Tile& tile);

// The tile's command followed by the session, tool and prompt pieces. The prompt itself never
// appears: the line refers to "$VESK_PROMPT" and the shell expands it (a long prompt is read
// into that variable from its file first, see prepare).
QString command(const Tile& tile, const std::optional<QUuid>& session, bool resume,
                const std::optional<QString>& prompt, bool veskTools);

// A ready-to-start child: the login shell, its arguments, the environment ("NAME=value") and
// the working folder. `promptFile` names the private file holding a long prompt (the caller
// removes it once the program has ended). `failure` says why the program must not start (a long
// prompt whose file could not be written: starting would hand the agent an empty prompt).
struct Launch {
    QString program;
    QStringList arguments;
    QStringList environment;
    QString cwd;
    std::optional<QString> promptFile;
    std::optional<QString> failure;
};

// How the login shell runs the line: replaced by the program the line names (an agent or the
// shell, so the process watched is the program's own), or running the whole line as written (a
// custom command may be several commands, "npm install && npm run dev"; the console ends when
// the line does).
enum class Run { program, wholeLine };

// How the tile's line is run.
Run runFor(const Tile& tile);

// Builds the launch of `commandLine` for the tile `tileID`. Writes the tool configuration when
// the line refers to VESK_MCP_CONFIG, and the prompt file when the prompt is long; the shell
// then reads the file into VESK_PROMPT byte for byte (trailing line breaks included) before it
// runs the line.
Launch prepare(const QUuid& tileID, const QString& commandLine, const QString& cwd,
               const std::optional<QString>& prompt, const std::optional<QString>& configDir,
               Run run = Run::program);

// The prompt as handed to the program: one blank in front of a leading "-", so the program
// never takes it for an option.
QString promptValue(const QString& prompt);

// "Process exited (code N)", or "Process exited (signal)" without a status.
QString exitMessage(std::optional<int> status);

// Why the claude CLI refused the session it was started with, read from the last screen of a
// program that ended: the id is in use by a conversation it already has ("Session ID … is
// already in use."), or there is no conversation to resume ("No conversation found with
// session ID: …"). Nothing for any other screen.
std::optional<QString> sessionRefusal(const QStringList& screen);

} // namespace vesk::ConsoleLaunch

#pragma once
// Installs and removes the live-status hooks: the script "hook.sh" in the agent folder and one
// command hook per event in the "settings.json" of every Claude configuration folder. Entries
// are recognised as ours by the ".vesk/hook.sh" in their command. Main thread.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace vesk {
class ConsoleStatus;
}

namespace vesk::HookInstaller {

// "hook.sh" in the agent folder.
QString script();

// The events the hooks are installed for, in order.
const QStringList& events();

// The script's text.
const QString& scriptBody();

// Installs (on) or removes (off) the script and the entries of every configuration folder.
// Turning on before claude has ever run makes the default configuration folder (0700), so the
// hooks are there when claude first starts. Answers whether the script and the default folder's
// hooks are in place afterwards (always true when turning off). Does nothing at all, and answers
// true, while $VESK_HOME is set.
bool setEnabled(bool on);

// For live status that is on: puts back what is missing, so that a claude started now reports
// to us. The script when it is missing or differs; the hooks in the settings of every folder of
// `dirs` that lacks any of them (the default folder made when it does not exist yet). A file
// that holds every hook already is not touched. Answers whether all of them are in place now.
// Does nothing, and answers true, while $VESK_HOME is set.
bool ensure(const QStringList& dirs);
// ensure(dirs) while the "liveStatus" user default is on (at start-up, and before a claude
// console starts); answers true, doing nothing, while it is off.
bool ensureWhileOn(const QStringList& dirs);

// Whether the settings file holds one of our entries for every event.
bool holdsHooks(const QString& settingsFile);

// Rewrites one settings file: first removes our entries, then adds one for each of `events`
// (none: only removes). An unreadable file or one whose top level is not an object stays as it
// is; a folder that does not exist is never created. The first edit that adds hooks to an
// existing file copies it to "settings.json.vesk-backup". Commands of the user's own that share
// an entry with ours are kept. Answers whether the file now holds what was asked: false when it
// was left as it is although hooks were to be added, or could not be written.
bool edit(const QString& settingsFile, const QStringList& events);

// The consoles of `consoles` that run a claude session now: a session id and a live terminal.
QList<QUuid> runningAgents(const ConsoleStatus& consoles);

// The hook command written into settings files for the script at `scriptPath`: the path in
// single quotes, safe for the shell whatever the path holds.
QString command(const QString& scriptPath);

} // namespace vesk::HookInstaller

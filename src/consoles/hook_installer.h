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
// Does nothing at all while $VESK_HOME is set.
void setEnabled(bool on);

// Rewrites one settings file: first removes our entries, then adds one for each of `events`
// (none: only removes). An unreadable file or one whose top level is not an object stays as it
// is; a folder that does not exist is never created. The first edit that adds hooks to an
// existing file copies it to "settings.json.vesk-backup". Commands of the user's own that share
// an entry with ours are kept.
void edit(const QString& settingsFile, const QStringList& events);

// The consoles of `consoles` that run a claude session now: a session id and a live terminal.
QList<QUuid> runningAgents(const ConsoleStatus& consoles);

// The hook command written into settings files for the script at `scriptPath`: the path in
// single quotes, safe for the shell whatever the path holds.
QString command(const QString& scriptPath);

} // namespace vesk::HookInstaller

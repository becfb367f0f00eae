/*
 * Keeps one command hook per event in the settings files, and the shell script those hooks run, so
 * that agent events reach the status socket. Both setEnabled and ensure go through edit, which
 * first strips the commands it recognises as ours and then adds fresh ones, so a repeated run
 * leaves one entry of ours per event. Turning on writes the script before the settings name it;
 * turning off deletes it after the settings have been edited. No state is kept between calls: what
 * is installed is read from the files each time.
 */
#include "consoles/hook_installer.h"

#include "common/paths.h"
#include "common/settings.h"
#include "common/std/atomic_file.h"
#include "common/std/json_parse.h"
#include "common/std/json_writer.h"
#include "common/std/log.h"
#include "consoles/claude_config.h"
#include "consoles/console_status.h"
#include "consoles/status_server.h"
#include "consoles/terminals.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::HookInstaller {

namespace {

using json = nlohmann::json;

// Searched for anywhere in the command, so the quotes and the home path around it do not matter.
constexpr std::string_view kMarker = ".vesk/hook.sh";

std::string bytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Ours: the marker, or exactly the command for our script (which lies elsewhere when the agent
// folder is not ~/.vesk).
bool isOurCommand(const json& hook)
{
    if (!hook.is_object())
        return false;
    const auto cmd = hook.find("command");
    if (cmd == hook.end() || !cmd->is_string())
        return false;
    const std::string& text = cmd->get_ref<const std::string&>();
    return text.find(kMarker) != std::string::npos || text == command(script()).toStdString();
}

// Guards the rewriting: a value of another shape is not searched for our commands. An empty array
// passes.
bool isListOfObjects(const json& value)
{
    if (!value.is_array())
        return false;
    for (const auto& e : value)
        if (!e.is_object())
            return false;
    return true;
}

// The entry list without our commands. An entry that held only our commands goes; one that
// also holds a command of the user's keeps that command.
json withoutOurs(const json& entries)
{
    json kept = json::array();
    for (const auto& entry : entries) {
        const auto hooks = entry.find("hooks");
        if (hooks == entry.end() || !hooks->is_array()) {
            kept.push_back(entry);
            continue;
        }
        // With A a command of the user's, [A, ours] becomes [A] and [ours] drops the whole entry;
        // a list that was empty from the start holds nothing of ours, so its entry stays.
        json others = json::array();
        bool ours = false;
        for (const auto& h : *hooks) {
            if (isOurCommand(h))
                ours = true;
            else
                others.push_back(h);
        }
        if (!ours) {
            kept.push_back(entry);
        } else if (!others.empty()) {
            // Starting from a copy keeps the entry's other keys; only its command list is
            // replaced.
            json trimmed = entry;
            trimmed["hooks"] = std::move(others);
            kept.push_back(std::move(trimmed));
        }
    }
    return kept;
}

// Copies `from` (through a link, to the file it names) to `to` unless `to` exists already.
// The copy gets the original's mode: settings may hold secrets.
void copyOnce(const std::string& from, const std::string& to)
{
    // lstat, so that even a symbolic link whose target is gone counts as an existing copy.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return;
    const auto bytes = readFile(from);
    if (!bytes)
        return;
    AtomicWriteOptions options;
    if (::stat(from.c_str(), &st) == 0)
        options.mode = st.st_mode & 0777;
    writeFileAtomic(to, *bytes, nullptr, options);
}

} // namespace

QString script() { return StatusServer::dir() + QStringLiteral("/hook.sh"); }

const QStringList& events()
{
    static const QStringList list{
        QStringLiteral("SessionStart"), QStringLiteral("UserPromptSubmit"), QStringLiteral("PreToolUse"),
        QStringLiteral("PostToolUse"),  QStringLiteral("PermissionRequest"), QStringLiteral("Notification"),
        QStringLiteral("Stop"),         QStringLiteral("StopFailure"),
    };
    return list;
}

// The script reads one event from standard input and sends it as one line: the tile id, a space,
// the event with its newlines removed, then the newline from echo. Without a tile id or a socket
// it still drains its input, so that the writer does not hit a closed pipe. It exits with 0 either
// way, so a failed send does not show as a failed hook.
const QString& scriptBody()
{
    static const QString body = QStringLiteral(
        "#!/bin/sh\n"
        "# Vesk: forwards agent hook events to Vesk (live status). Installed and removed by Vesk.\n"
        "sock=\"$HOME/.vesk/vesk.sock\"\n"
        "if [ -z \"$VESK_TILE_ID\" ] || [ ! -S \"$sock\" ]; then cat >/dev/null; exit 0; fi\n"
        "{ printf '%s ' \"$VESK_TILE_ID\"; tr -d '\\n'; echo; } | nc -U -w 2 \"$sock\" >/dev/null 2>&1\n"
        "exit 0\n");
    return body;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens the string again: /home/o'neil/hook.sh becomes
// '/home/o'\''neil/hook.sh'.
QString command(const QString& scriptPath)
{
    QString quoted = scriptPath;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

bool writeScript()
{
    const std::string path = bytesOf(script());
    Paths::ensurePrivateDir(StatusServer::dir());
    if (!writeFileAtomic(path, scriptBody().toStdString(), nullptr, {.mode = 0755}))
        return false;
    ::chmod(path.c_str(), 0755);
    return true;
}

// Compares the whole text, so after a change to scriptBody ensure rewrites the script, as it does
// for one that lost its execute permission.
bool scriptInPlace()
{
    const std::string path = bytesOf(script());
    const auto bytes = readFile(path);
    return bytes && *bytes == scriptBody().toStdString() && ::access(path.c_str(), X_OK) == 0;
}

// claude makes its configuration folder on its first run; until then the default one is made
// here, private as claude keeps it, so that the hooks have a file to go in.
void makeDefaultDir(const QString& dir)
{
    if (dir != ClaudeConfig::defaultDir())
        return;
    struct stat st {};
    if (::stat(bytesOf(dir).c_str(), &st) != 0)
        Paths::ensurePrivateDir(dir);
}

QString settingsOf(const QString& dir) { return dir + QStringLiteral("/settings.json"); }

} // namespace

bool setEnabled(bool on)
{
    if (std::getenv("VESK_HOME"))
        return true;
    bool ok = true;
    const QString defaultDir = ClaudeConfig::defaultDir();
    if (on) {
        ok = writeScript();
        makeDefaultDir(defaultDir);
    }
    const QStringList list = on ? events() : QStringList();
    for (const QString& dir : ClaudeConfig::allDirs()) {
        const bool done = edit(settingsOf(dir), list);
        // The other folders are edited too, but a failure there does not change the answer.
        if (dir == defaultDir)
            ok = ok && done;
    }
    if (!on)
        ::unlink(bytesOf(script()).c_str());
    return ok;
}

bool ensure(const QStringList& dirs)
{
    if (std::getenv("VESK_HOME"))
        return true;
    bool ok = scriptInPlace() || writeScript();
    for (const QString& dir : dirs) {
        makeDefaultDir(dir);
        const QString file = settingsOf(dir);
        // edit stands to the left of && so that it still runs when an earlier step has failed.
        if (!holdsHooks(file))
            ok = edit(file, events()) && ok;
    }
    return ok;
}

bool ensureWhileOn(const QStringList& dirs)
{
    return !Settings::shared().boolValue(QStringLiteral("liveStatus")) || ensure(dirs);
}

bool holdsHooks(const QString& settingsFile)
{
    const auto bytes = readFile(bytesOf(settingsFile));
    if (!bytes)
        return false;
    // Text that does not parse becomes null and fails the object test like any other wrong top
    // level.
    const json root = parseJson(*bytes).value_or(json());
    if (!root.is_object())
        return false;
    const auto hooks = root.find("hooks");
    if (hooks == root.end() || !hooks->is_object())
        return false;
    for (const QString& name : events()) {
        const auto list = hooks->find(name.toStdString());
        if (list == hooks->end() || !isListOfObjects(*list))
            return false;
        // One match among all entries of the event is enough, whatever else the list holds; the
        // first event without a match settles the answer.
        bool ours = false;
        for (const auto& entry : *list)
            if (const auto inner = entry.find("hooks"); inner != entry.end() && inner->is_array())
                for (const auto& h : *inner)
                    ours = ours || isOurCommand(h);
        if (!ours)
            return false;
    }
    return true;
}

bool edit(const QString& settingsFile, const QStringList& eventNames)
{
    const std::string path = bytesOf(settingsFile);
    const std::string backup = path + ".vesk-backup";
    json root = json::object();

    struct stat st {};
    // stat follows links, so a link to a missing file takes the branch for a file that does not
    // exist.
    if (::stat(path.c_str(), &st) == 0) {
        const auto bytes = readFile(path);
        // Removing from a file that cannot be read counts as done; adding to it does not.
        if (!bytes)
            return eventNames.isEmpty();
        root = parseJson(*bytes).value_or(json());
        if (!root.is_object())
            return eventNames.isEmpty();
        // Taken before the file is rewritten. An earlier backup is left alone, so later edits do
        // not replace the first copy.
        if (!eventNames.isEmpty())
            copyOnce(path, backup);
    } else {
        if (eventNames.isEmpty())
            return true;
        const QString folder = settingsFile.left(settingsFile.lastIndexOf(QLatin1Char('/')));
        struct stat dirStat {};
        if (::stat(bytesOf(folder).c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode))
            return false;
    }

    json hooks = json::object();
    if (auto it = root.find("hooks"); it != root.end() && it->is_object())
        hooks = *it;

    // The keys are collected first because erasing from hooks while iterating over it would
    // invalidate the iterator. They are all the keys in the file, not just events(), so our
    // commands under other event names go too.
    std::vector<std::string> keys;
    for (auto it = hooks.begin(); it != hooks.end(); ++it)
        keys.push_back(it.key());
    for (const std::string& key : keys) {
        if (!isListOfObjects(hooks[key]))
            continue;
        json kept = withoutOurs(hooks[key]);
        if (kept.empty())
            hooks.erase(key);
        else
            hooks[key] = std::move(kept);
    }

    const std::string cmd = command(script()).toStdString();
    for (const QString& name : eventNames) {
        const std::string key = name.toStdString();
        json list = hooks.contains(key) && isListOfObjects(hooks[key]) ? hooks[key] : json::array();
        // Our command gets an entry of its own after the user's entries: {"hooks": [{"type":
        // "command", "command": "'/home/u/.vesk/hook.sh'", "async": true}]}.
        list.push_back({{"hooks", json::array({{{"type", "command"}, {"command", cmd}, {"async", true}}})}});
        hooks[key] = std::move(list);
    }

    if (hooks.empty())
        root.erase("hooks");
    else
        root["hooks"] = std::move(hooks);

    // A backup shows that a settings file was there before hooks were added, so an object left
    // empty is then written as {} instead of the file being deleted.
    struct stat backupStat {};
    const bool hasBackup = ::lstat(backup.c_str(), &backupStat) == 0;
    if (!root.empty() || hasBackup) {
        // The write keeps the mode of the file it replaces and goes through a symbolic link
        // to the file it names.
        std::string error = "the settings hold a number that cannot be written";
        // If writeJson gives no text, the write is not tried and the log shows the message preset
        // above.
        const auto text = writeJson(root, {.pretty = true, .escapeSlash = false});
        if (!text || !writeFileAtomic(path, *text + "\n", &error, usersOwnFile())) {
            log("could not update " + path + ": " + error);
            return false;
        }
        return true;
    }
    // Nothing left and no backup: the installer made this file, so it goes again.
    ::unlink(path.c_str());
    return true;
}

QList<QUuid> runningAgents(const ConsoleStatus& consoles)
{
    QList<QUuid> out;
    // sessions() returns a new hash, which the const reference keeps alive for the loop. A hash
    // has no fixed order, so neither has the answer.
    const auto& sessions = consoles.sessions();
    for (auto it = sessions.constBegin(); it != sessions.constEnd(); ++it)
        if (consoles.terminals().running(it.key()))
            out.append(it.key());
    return out;
}

} // namespace vesk::HookInstaller

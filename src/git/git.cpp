#include "git/git.h"

#include "common/paths.h"
#include "common/std/process_runner.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace vesk::Git {

namespace {

// The overrides that come before every command: no hooks, no file-system monitor, no
// untracked cache writes, only HTTPS and SSH transports, no submodule recursion, no
// signature checks in log, and no optional locks (read-only commands then never disturb
// agents running git in the same repository).
std::atomic<bool> localRemotes{false};

std::vector<std::string> leadingArguments()
{
    std::vector<std::string> args = {
        "-c", "core.fsmonitor=false",
        "-c", "core.hooksPath=/dev/null",
        "-c", "core.untrackedCache=false",
        "-c", "protocol.allow=never",
        "-c", "protocol.https.allow=always",
        "-c", "protocol.ssh.allow=always",
        "-c", "protocol.ext.allow=never",
        "-c", "protocol.file.allow=never",
        "-c", "submodule.recurse=false",
        "-c", "log.showSignature=false",
        "--no-optional-locks",
    };
    if (localRemotes.load())
        *std::find(args.begin(), args.end(), "protocol.file.allow=never") = "protocol.file.allow=always";
    return args;
}

std::map<std::string, std::string> environment()
{
    std::map<std::string, std::string> env = {
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"GIT_ATTR_NOSYSTEM", "1"},
        {"HOME", Paths::homeDir().toStdString()},
        {"PATH", "/usr/bin:/bin"},
        {"GIT_TERMINAL_PROMPT", "0"},
        {"GIT_SSH_COMMAND", "ssh -o BatchMode=yes"},
        {"GIT_LITERAL_PATHSPECS", "1"},
        {"LANG", "en_US.UTF-8"},
    };
    if (const char* agent = std::getenv("SSH_AUTH_SOCK"))
        env["SSH_AUTH_SOCK"] = agent;
    return env;
}

} // namespace

void allowLocalRemotesForTests(bool allow) { localRemotes.store(allow); }

namespace {

Result start(const QString& folder, const QStringList& arguments, std::optional<std::string> input,
             double timeoutSeconds)
{
    // An empty or relative folder would make git work wherever this process happens to be.
    if (!QDir::isAbsolutePath(folder)) {
        Result refused;
        refused.err = QStringLiteral("not a folder: ") + folder;
        return refused;
    }
    ProcessRequest request;
    request.program = kExecutable;
    request.arguments = leadingArguments();
    request.arguments.push_back("-C");
    request.arguments.push_back(folder.toStdString());
    for (const QString& arg : arguments)
        request.arguments.push_back(arg.toStdString());
    request.environment = environment();
    request.input = std::move(input);
    // A deadline always applies: anything not finite or beyond a day counts as a day.
    constexpr double kLongest = 86'400'000.0;
    const double ms = std::isfinite(timeoutSeconds)
        ? std::clamp(timeoutSeconds * 1000.0, 0.0, kLongest)
        : kLongest;
    request.timeout = std::chrono::milliseconds(static_cast<long long>(ms));
    request.grace = std::chrono::seconds(2);

    const ProcessResult r = runProcess(request);
    Result result;
    if (!r.started) {
        result.err = QStringLiteral("git not found");
        return result;
    }
    result.ok = r.ok();
    result.out = QString::fromUtf8(r.out.data(), static_cast<qsizetype>(r.out.size()));
    result.err = QString::fromUtf8(r.err.data(), static_cast<qsizetype>(r.err.size())).trimmed();
    return result;
}

} // namespace

Result run(const QString& folder, const QStringList& arguments, double timeoutSeconds)
{
    return start(folder, arguments, std::nullopt, timeoutSeconds);
}

Result run(const QString& folder, const QStringList& arguments, const QByteArray& input, double timeoutSeconds)
{
    return start(folder, arguments, input.toStdString(), timeoutSeconds);
}

} // namespace vesk::Git

/*
 * Finds out whether a URL scheme has a default application by running xdg-mime in the login
 * environment, topped up with this process's desktop variables, and checking whether it prints a
 * name.
 */
#include "platform/desktop/scheme_handlers.h"

#include "common/login_environment.h"
#include "common/std/process_runner.h"

#include <QByteArray>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

extern char** environ;

namespace vesk::SchemeHandlers {

namespace {

// The login environment, and what xdg-mime reads to find the desktop and its mime lists:
// the XDG base folders and the desktop's own session variables.
std::map<std::string, std::string> probeEnvironment()
{
    std::map<std::string, std::string> env = loginEnvironment();
    static const char* const desktop[] = {"DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                                          "GNOME_DESKTOP_SESSION_ID"};
    for (const char* name : desktop)
        if (const char* value = std::getenv(name))
            env[name] = value;
    // Copied after the login environment, so this process's values win. The split is at the first
    // "=", so a value may itself contain one.
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq && std::strncmp(*e, "XDG_", 4) == 0)
            env[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    return env;
}

} // namespace

bool known(const QString& scheme)
{
    ProcessRequest request;
    request.program = "xdg-mime";
    request.arguments = {"query", "default", "x-scheme-handler/" + scheme.toStdString()};
    request.environment = probeEnvironment();
    request.captureStderr = false;
    request.timeout = std::chrono::seconds(2);
    request.grace = std::chrono::milliseconds(500);
    const ProcessResult result = runProcess(request);
    // Output cut short by the timeout is discarded. The exit code is not consulted: a finished run
    // with blank output means no handler, and any other text means there is one.
    const bool finished = result.started && !result.timedOut && (result.exited || result.signalled);
    return finished && !QByteArray::fromStdString(result.out).trimmed().isEmpty();
}

} // namespace vesk::SchemeHandlers

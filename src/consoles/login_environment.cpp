#include "consoles/login_environment.h"

#include "board/agent.h"

#include <cstdlib>

namespace vesk {

std::map<std::string, std::string> loginEnvironment()
{
    // Only what a program needs to find the user, the session and the display passes; the
    // rest of our environment (library paths, Qt settings, tokens) stays with us.
    static const char* const kept[] = {
        "HOME", "USER", "LOGNAME", "SHELL", "TMPDIR", "LANG", "LC_ALL", "SSH_AUTH_SOCK",
        "CLAUDE_CONFIG_DIR", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
        "DBUS_SESSION_BUS_ADDRESS",
    };
    std::map<std::string, std::string> env;
    for (const char* name : kept)
        if (const char* value = std::getenv(name))
            env[name] = value;
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    env["SHELL"] = Agent::shell().command.toStdString();
    if (!env.count("LANG"))
        env["LANG"] = "C.UTF-8";
    return env;
}

} // namespace vesk

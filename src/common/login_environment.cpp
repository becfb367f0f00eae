#include "common/login_environment.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vesk {

const QString& loginShell()
{
    static const QString shell = [] {
        if (const char* env = std::getenv("SHELL"))
            return QString::fromLocal8Bit(env);  // as given, even when empty
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell)
            return QString::fromLocal8Bit(pw->pw_shell);
        return QStringLiteral("/bin/sh");
    }();
    return shell;
}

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
    env["SHELL"] = loginShell().toStdString();
    if (!env.count("LANG"))
        env["LANG"] = "C.UTF-8";
    return env;
}

} // namespace vesk

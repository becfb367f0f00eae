/*
 * Finds the user's shell, builds the environment for child programs, and strips credentials from
 * this process's own environment. loginEnvironment reads the process environment anew on each call
 * but takes SHELL from loginShell, whose answer is fixed at its first call.
 * dropCredentialsFromEnvironment walks environ and lets isCredentialVariable judge each name.
 */
#include "common/login_environment.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include <pwd.h>
#include <unistd.h>

extern char** environ;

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
    // After the copy loop, so that it replaces the copied SHELL and fills in a missing one.
    env["SHELL"] = loginShell().toStdString();
    // A LANG that is set but empty counts as present and stays.
    if (!env.count("LANG"))
        env["LANG"] = "C.UTF-8";
    return env;
}

std::vector<std::string> loginShellArguments(const std::string& script)
{
    // The script text below spells the descriptor as a literal 3, so a changed constant must stop
    // the build here.
    static_assert(kLoginShellStderr == 3);
    return {"-l", "-i", "+m", "-c", "exec 2>&3 3>&-; " + script};
}

bool isCredentialVariable(std::string_view name)
{
    static const std::string_view suffixes[] = {
        "_API_KEY", "_AUTH_TOKEN", "_OAUTH_TOKEN", "_ACCESS_TOKEN", "_SESSION_TOKEN", "_SECRET_ACCESS_KEY",
    };
    // The name must be longer than the suffix: "OPENAI_API_KEY" matches, a bare "_API_KEY" does
    // not. Case counts.
    for (std::string_view suffix : suffixes)
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            return true;
    return name == "GITHUB_TOKEN" || name == "GH_TOKEN" || name == "GITLAB_TOKEN";
}

void dropCredentialsFromEnvironment()
{
    // Names are copied first, because unsetenv shifts the entries of environ and would upset the
    // walk.
    std::vector<std::string> names;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const std::string_view name = eq ? std::string_view(*e, size_t(eq - *e)) : std::string_view(*e);
        if (isCredentialVariable(name))
            names.emplace_back(name);
    }
    for (const std::string& name : names)
        ::unsetenv(name.c_str());
}

} // namespace vesk

#include "ui_kit/web_views.h"

#include "common/std/log.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <future>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::WebViews {

namespace {

struct Decision {
    bool made = false;
    std::optional<QString> reason;
    // The answer being found by decideSoon(), until available() takes it.
    std::shared_future<std::optional<QString>> pending;
};

Decision& decision()
{
    static Decision d;
    return d;
}

// Writes `text` to `path` with calls that are safe in a forked child.
bool writeAll(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::size_t size = std::strlen(text);
    const bool ok = ::write(fd, text, size) == static_cast<ssize_t>(size);
    ::close(fd);
    return ok;
}

} // namespace

bool userNamespacesWork()
{
    // Made before the fork: the child only makes system calls.
    char uidMap[64];
    char gidMap[64];
    std::snprintf(uidMap, sizeof uidMap, "%u %u 1\n", unsigned(::geteuid()), unsigned(::geteuid()));
    std::snprintf(gidMap, sizeof gidMap, "%u %u 1\n", unsigned(::getegid()), unsigned(::getegid()));
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // As the sandbox starts its first process: a user namespace with its own processes and
        // network, the ids mapped into it, then one more user namespace inside.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET) != 0)
            ::_exit(1);
        writeAll("/proc/self/setgroups", "deny"); // absent on old kernels, where the map needs none
        if (!writeAll("/proc/self/uid_map", uidMap) || !writeAll("/proc/self/gid_map", gidMap))
            ::_exit(2);
        if (::unshare(CLONE_NEWUSER) != 0)
            ::_exit(3);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Facts facts(bool probe)
{
    Facts f;
    f.root = ::getuid() == 0;
    // The engine reads these two itself: the first turns the sandbox off whatever its value.
    f.sandboxOff = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    const QList<QByteArray> flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").simplified().split(' ');
    f.sandboxOff = f.sandboxOff || flags.contains("--no-sandbox");
    if (probe && !f.sandboxOff && !f.root)
        f.userNamespaces = userNamespacesWork();
    return f;
}

std::optional<QString> refusal(const Facts& facts)
{
    if (facts.sandboxOff)
        return std::nullopt;
    const QString rest = QStringLiteral(
        " Drawing, web cards and rendered pages are not shown; consoles and every other card work as usual.");
    if (facts.root)
        return QStringLiteral("Vesk runs as root, and the web engine does not run its sandbox for root.") + rest
               + QStringLiteral(" Start Vesk as your own user, not with sudo, or set QTWEBENGINE_DISABLE_SANDBOX=1 "
                                "to run web pages without their sandbox, at your own risk.");
    if (!facts.userNamespaces)
        return QStringLiteral("This system does not let programs make user namespaces, which the web engine's "
                              "sandbox needs.")
               + rest
               + QStringLiteral(" Allow them (the kernel settings user.max_user_namespaces and, where it exists, "
                                "kernel.unprivileged_userns_clone), or set QTWEBENGINE_DISABLE_SANDBOX=1 to run web "
                                "pages without their sandbox, at your own risk.");
    return std::nullopt;
}

void decideSoon()
{
    Decision& d = decision();
    if (d.made || d.pending.valid())
        return;
    // The environment is read here; only the probe, a child process waited for, runs beside.
    const Facts known = facts(false);
    d.pending = std::async(std::launch::async, [known] {
                    Facts f = known;
                    if (!f.root && !f.sandboxOff)
                        f.userNamespaces = userNamespacesWork();
                    return refusal(f);
                }).share();
}

bool available()
{
    Decision& d = decision();
    if (!d.made) {
        d.made = true;
        d.reason = d.pending.valid() ? d.pending.get() : refusal(facts());
        d.pending = {};
        if (d.reason)
            log(notice().toStdString());
    }
    return !d.reason;
}

QString reason()
{
    return available() ? QString() : *decision().reason;
}

QString notice()
{
    return available() ? QString() : QStringLiteral("Web views are off: ") + reason();
}

void decide(std::optional<QString> reason)
{
    decision() = Decision{true, std::move(reason), {}};
}

} // namespace vesk::WebViews

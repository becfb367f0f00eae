// Whether a process may make web views: off for root and where no user namespace can be made,
// unless the user turned the engine's sandbox off, and the user's ways of doing that read as the
// engine reads them.
#include "ui_kit/web_views.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk {
namespace {

TEST(WebViewsGate, RefusedForRootAndWithoutUserNamespacesUnlessTheSandboxIsOff)
{
    const struct {
        WebViews::Facts facts;
        const char* reason; // a part of the reason; none: web views are on
    } cases[] = {
        {{.root = false, .sandboxOff = false, .userNamespaces = true}, nullptr},
        {{.root = true, .sandboxOff = false, .userNamespaces = true}, "Vesk runs as root"},
        {{.root = true, .sandboxOff = true, .userNamespaces = true}, nullptr},
        {{.root = false, .sandboxOff = false, .userNamespaces = false}, "does not let programs make user namespaces"},
        {{.root = false, .sandboxOff = true, .userNamespaces = false}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "root " << c.facts.root << " sandbox off " << c.facts.sandboxOff
                                        << " namespaces " << c.facts.userNamespaces);
        const std::optional<QString> reason = WebViews::refusal(c.facts);
        ASSERT_EQ(reason.has_value(), c.reason != nullptr);
        if (!reason)
            continue;
        EXPECT_TRUE(reason->contains(QString::fromUtf8(c.reason))) << reason->toStdString();
        // What to do is said with it.
        EXPECT_TRUE(reason->contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1"))) << reason->toStdString();
    }
}

// The engine turns its sandbox off for QTWEBENGINE_DISABLE_SANDBOX set to anything, even "0" or
// nothing, and for "--no-sandbox" among its flags; a flag that only begins so does not count.
TEST(WebViewsGate, TheSandboxOptOutsReadAsTheEngineReadsThem)
{
    const QByteArray keptDisable = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const bool hadDisable = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray keptFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool hadFlags = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS");
    const struct {
        const char* disable; // none: unset
        const char* flags;   // none: unset
        bool off;
    } cases[] = {
        {nullptr, nullptr, false},
        {"1", nullptr, true},
        {"0", nullptr, true},
        {"", nullptr, true},
        {nullptr, "--no-sandbox", true},
        {nullptr, "  --disable-gpu\t--no-sandbox ", true},
        {nullptr, "--no-sandboxes --disable-gpu", false},
        {nullptr, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.disable ? c.disable : "(unset)") << " / " << (c.flags ? c.flags : "(unset)"));
        if (c.disable)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", c.disable);
        else
            qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        if (c.flags)
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
        else
            qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        EXPECT_EQ(WebViews::facts(false).sandboxOff, c.off);
    }
    if (hadDisable)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", keptDisable);
    else
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (hadFlags)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", keptFlags);
    else
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

bool writeText(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const ssize_t size = static_cast<ssize_t>(std::strlen(text));
    const bool ok = ::write(fd, text, size) == size;
    ::close(fd);
    return ok;
}

// In a child that is a plain user (uid 1000) of a user namespace of its own, where it may make
// further namespaces or not (the limit of that namespace set to 0): what the process's facts say.
// Exit codes: 10 + refusal (0 or 1) with the probe passing, 20 + refusal with it failing; 77 when
// this machine lets no namespace be made at all.
int factsInANamespace(bool limitToNone)
{
    const pid_t child = ::fork();
    if (child == 0) {
        char uidMap[64], gidMap[64];
        std::snprintf(uidMap, sizeof uidMap, "1000 %u 1\n", unsigned(::geteuid()));
        std::snprintf(gidMap, sizeof gidMap, "1000 %u 1\n", unsigned(::getegid()));
        if (::unshare(CLONE_NEWUSER) != 0)
            ::_exit(77);
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map", uidMap) || !writeText("/proc/self/gid_map", gidMap))
            ::_exit(77);
        if (limitToNone && !writeText("/proc/sys/user/max_user_namespaces", "0"))
            ::_exit(77);
        ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        const WebViews::Facts facts = WebViews::facts();
        const bool refused = WebViews::refusal(facts).has_value() && !facts.root;
        ::_exit((facts.userNamespaces ? 10 : 20) + (refused ? 1 : 0));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(WebViewsGate, TheProbeFindsWhetherUserNamespacesCanBeMade)
{
    const int open = factsInANamespace(false);
    if (open == 77)
        GTEST_SKIP() << "this machine lets no user namespace be made";
    EXPECT_EQ(open, 10) << "namespaces can be made: web views are on";
    EXPECT_EQ(factsInANamespace(true), 21) << "none can be made: web views are off, and why is said";
}

} // namespace
} // namespace vesk

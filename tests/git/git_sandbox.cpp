#include "git_sandbox.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::test {

GitSandbox::GitSandbox()
{
    if (const char* h = std::getenv("HOME")) {
        m_hadHome = true;
        m_oldHome = h;
    }
    ::setenv("HOME", m_dir.path().c_str(), 1);
    writeFile(m_dir.file(".gitconfig"),
              "[user]\n\tname = Test User\n\temail = test@example.com\n"
              "[init]\n\tdefaultBranch = main\n");
}

GitSandbox::~GitSandbox()
{
    if (m_hadHome)
        ::setenv("HOME", m_oldHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

ProcessResult GitSandbox::tryGit(const std::string& folder, const std::vector<std::string>& args)
{
    ProcessRequest r;
    r.program = "/usr/bin/git";
    r.arguments = {"-C", folder};
    r.arguments.insert(r.arguments.end(), args.begin(), args.end());
    r.environment = {
        {"HOME", m_dir.path()},
        {"GIT_CONFIG_GLOBAL", m_dir.file(".gitconfig")},
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"PATH", "/usr/bin:/bin"},
        {"LANG", "C.UTF-8"},
    };
    // Only a guard against a git that never ends: on a busy machine a large add takes minutes.
    r.timeout = std::chrono::seconds(240);
    return runProcess(r);
}

std::string GitSandbox::git(const std::string& folder, const std::vector<std::string>& args)
{
    const ProcessResult r = tryGit(folder, args);
    std::string line;
    for (const auto& a : args)
        line += " " + a;
    EXPECT_TRUE(r.ok()) << "git" << line << ": " << r.err;
    return r.ok() ? r.out : std::string();
}

std::string GitSandbox::newRepo(const std::string& name, bool commit)
{
    const std::string repo = m_dir.file(name);
    std::filesystem::create_directories(repo);
    git(repo, {"init", "-q"});
    if (commit) {
        write(repo, "README.md", "hello\n");
        git(repo, {"add", "README.md"});
        git(repo, {"commit", "-q", "-m", "first"});
    }
    return repo;
}

void GitSandbox::write(const std::string& folder, const std::string& rel, const std::string& bytes)
{
    const std::filesystem::path p = std::filesystem::path(folder) / rel;
    std::filesystem::create_directories(p.parent_path());
    writeFile(p.string(), bytes);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string linkTarget(const std::string& path)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

} // namespace vesk::test

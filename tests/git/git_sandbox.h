#pragma once
// A home folder of its own for git tests: $HOME points into a temporary folder (so the
// user's own git configuration never takes part), and setup commands run the real git with
// that home, the global configuration file inside it and no system configuration.
#include "common/std/process_runner.h"
#include "support/test_env.h"

#include <QString>

#include <string>
#include <vector>

namespace vesk::test {

class GitSandbox {
public:
    GitSandbox();
    ~GitSandbox();
    GitSandbox(const GitSandbox&) = delete;
    GitSandbox& operator=(const GitSandbox&) = delete;

    const std::string& root() const { return m_dir.path(); }
    std::string path(const std::string& rel) const { return m_dir.file(rel); }

    // A new repository in root()/name on branch "main", with a README committed unless
    // `commit` is false.
    std::string newRepo(const std::string& name, bool commit = true);

    // Runs setup git in `folder`; fails the test (and returns "") unless it succeeds.
    std::string git(const std::string& folder, const std::vector<std::string>& args);
    ProcessResult tryGit(const std::string& folder, const std::vector<std::string>& args);

    // Writes a file relative to `folder`, creating its parent folders.
    void write(const std::string& folder, const std::string& rel, const std::string& bytes);

private:
    TempDir m_dir;
    std::string m_oldHome;
    bool m_hadHome = false;
};

inline QString q(const std::string& s) { return QString::fromStdString(s); }

bool exists(const std::string& path);     // anything at the path, links not followed
bool isLink(const std::string& path);
std::string linkTarget(const std::string& path);

} // namespace vesk::test

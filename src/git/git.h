#pragma once
// Every git command of the application goes through Git::run, and only through it: a fixed
// executable, configuration overrides that switch off hooks, the file-system monitor,
// signature checks, submodule recursion and every transport but HTTPS and SSH, an
// environment built from nothing, no terminal or SSH prompts, no standard input, and a
// deadline after which git's process group is terminated and then killed.
//
// Every function here blocks its caller while git runs (queries have a 20 s limit); call
// them away from the main thread. Nothing throws: a failure is the empty answer.
//
// Folders are local file-system paths given as QString (for a QUrl pass url.toLocalFile()).
#include "git/git_status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace vesk::Git {

// The outcome of one git run.
struct Result {
    bool ok = false;  // git was started and exited with status 0
    QString out;      // standard output as UTF-8 (invalid bytes become U+FFFD), untrimmed
    QString err;      // standard error decoded the same way, trimmed at both ends
    bool operator==(const Result&) const = default;
};

// Runs git in `folder` with `arguments` (passed unchanged, never through a shell). At
// `timeoutSeconds` git's process group gets SIGTERM and, 2 s later, SIGKILL; the call then
// returns with ok false. "git not found" when git cannot be started. An empty or relative
// `folder` runs nothing (ok false): git never works in the process's own folder by accident.
Result run(const QString& folder, const QStringList& arguments, double timeoutSeconds);

// The same run with `input` written to git's standard input instead of the null device, for
// commands that read a long list there ("--pathspec-from-file=-") rather than taking
// thousands of arguments.
Result run(const QString& folder, const QStringList& arguments, const QByteArray& input, double timeoutSeconds);

// Tests only: lets git reach remotes that are folders on this machine (a bare repository
// as "origin"), which every run otherwise refuses. Off unless a test turns it on.
void allowLocalRemotesForTests(bool allow);

// The executable every run starts.
inline constexpr const char* kExecutable = "/usr/bin/git";

// The first configuration key, lower-cased, that could make git start an outside program
// in `folder` (filters, credential helpers, signing, SSH and proxy commands, URL rewrites,
// custom transports; merge drivers too when `merge`). "config" when the configuration
// cannot be listed. Entries of the user's global configuration are never named.
std::optional<QString> riskyConfig(const QString& folder, bool merge);

// Reads git's porcelain v2 status with NUL-terminated records. Never fails: malformed
// entries are skipped.
GitStatus parse(const QString& output);

// The working tree's branch, upstream and changes. When the configuration is flagged only
// the branch name (or, on a detached HEAD, the short commit id) is read. Absent when git
// fails, for example outside a repository.
std::optional<GitStatus> status(const QString& repo);

// The newest 100 commits, newest first; empty on failure.
std::vector<GitCommit> log(const QString& repo);

// Local branch names sorted by name, at most 200 (names starting with "-" left out).
QStringList branches(const QString& repo);

// Remote names in git's order.
QStringList remotes(const QString& repo);

// Whether git accepts `name` as a new branch name. The empty name and names starting with
// "-" are refused without running git.
bool validBranch(const QString& repo, const QString& name);

// The code-hosting service's page of a remote given in its HTTPS, SSH or SCP-like form.
// Absent for any other host, plain HTTP, or a URL that carries a user name or a token.
std::optional<QUrl> githubURL(const QString& remote);

// The code-hosting service's host name.
inline constexpr const char* kHostingHost = "github.com";

} // namespace vesk::Git

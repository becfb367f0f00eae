#pragma once
// Agent worktrees: each agent that should not edit the user's working tree gets a checkout of
// the repository's current commit in ".vesk/worktrees/<slug>" on a fresh branch "vesk/<slug>".
// Every operation is a plain synchronous function that runs git through Git::run and blocks
// its caller; call them away from the main thread unless the caller accepts the wait.
//
// Folders are local file-system paths given as QString (for a QUrl pass url.toLocalFile()).
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>

namespace vesk::Worktrees {

// One created worktree.
struct Copy {
    QString path;    // absolute path of the worktree's folder
    QString branch;  // the branch checked out there, "vesk/" + slug
    bool operator==(const Copy&) const = default;
};

// Makes one worktree per name (the keys are the caller's own). A key is missing from the
// result when its worktree could not be made; the result is empty when the folder is not a
// git working tree, its configuration could start programs, or ".vesk" is unsafe. Names
// whose slugs coincide each get their own worktree. Blocks until every worktree is made.
std::map<int, Copy> create(const QString& repo, const std::map<int, QString>& names);

// Removes the worktree at `path` when it is clean and lies in the repository's
// ".vesk/worktrees". Nothing when it was removed or nothing exists at the path, otherwise
// the sentence that says why it was kept. Never forces, never deletes the branch.
std::optional<QString> release(const QString& repo, const QString& path);

// The current branch's name when it is a plain branch name; nothing on a detached HEAD or
// an unusual name.
std::optional<QString> base(const QString& repo);

// The instruction for an agent working on `branch`, and for the lead of such agents.
QString teammateNote(const QString& branch, const QString& base);
QString leadNote(const QString& base);

// The steps of `create`, public for the branch list and for tests. `make` alone also
// refuses a repository whose configuration could start programs.
std::optional<Copy> make(const QString& repo, const QString& name);
QString slug(const QString& name);
bool safeRoot(const QString& repo);
bool inside(const QString& folder, const QString& parent);
void exclude(const QString& repo, const QStringList& lines);
void linkIgnored(const QString& repo, const QString& worktree);
bool skipped(const QString& relativePath);

// The process-wide lock around every read-modify-write of a repository's exclude file.
std::mutex& excludeLock();

} // namespace vesk::Worktrees

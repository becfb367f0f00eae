#pragma once
// The agent branches of one repository ("vesk/<slug>", each made with its own worktree):
// listing them with their counts, the review text of one, merging one into the current
// branch and removing one with its worktree. Plain synchronous functions over Git::run that
// keep nothing between calls; they block their caller while git runs, so call them away from
// the main thread.
//
// Folders are local file-system paths given as QString.
#include <QString>

#include <optional>
#include <vector>

namespace vesk::BranchList {

// One agent branch. Its identity is `branch`.
struct Item {
    QString branch;               // short name, "vesk/..."
    std::optional<QString> path;  // the worktree that has it checked out
    int ahead = 0;                // commits on the branch that HEAD does not have
    int files = 0;                // files changed since the merge base with HEAD
    int added = 0;                // lines inserted since that merge base
    int removed = 0;              // lines deleted since that merge base
    int dirty = 0;                // uncommitted entries in its worktree (0 when not examined)
    bool operator==(const Item&) const = default;
};

struct Listing {
    std::optional<QString> base;  // the current branch; absent on a detached HEAD
    std::vector<Item> items;      // in git's order (by name)
    bool operator==(const Listing&) const = default;
};

// Every agent branch with its counts. Never fails: what cannot be read is left out or 0.
// A repository or worktree whose configuration could start programs is never asked for its
// worktree's status.
Listing load(const QString& repo);

// Files, insertions and deletions read from one line of git's short diff statistics.
struct Shortstat {
    int files = 0;
    int added = 0;
    int removed = 0;
    bool operator==(const Shortstat&) const = default;
};
Shortstat shortstat(const QString& text);

// The branch's diffstat and patch since its merge base with HEAD, cut after 3000 lines.
QString diff(const QString& repo, const QString& branch);
inline constexpr int kDiffLines = 3000;

// Merges the branch into the current branch with a merge commit. Nothing on success, else
// the sentence for the user; a failed merge is always aborted, so nothing changes. Refused
// on a risky configuration, on a detached HEAD and while the main working tree has
// uncommitted changes to tracked files.
std::optional<QString> merge(const QString& repo, const QString& branch);

// Removes the branch's worktree (when it has one) and deletes the branch. Nothing on
// success, else the sentence for the user. Refused while the worktree holds uncommitted or
// untracked files, or ignored files that were written there (not the links and copies the
// worktree was made with); git itself refuses a branch that is not fully merged.
std::optional<QString> remove(const QString& repo, const Item& item);

// The ignored files in `worktree` that differ from what the worktree was given from `repo`
// (relative paths, at most `limit`). Public for tests.
QStringList writtenIgnored(const QString& repo, const QString& worktree, int limit = 8);

} // namespace vesk::BranchList

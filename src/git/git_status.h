#pragma once
// Plain values read from a repository: its working-tree state, one changed path and one
// history entry.
#include <QHashFunctions>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

// One changed path of a working tree. Its identity is `path`.
struct GitChange {
    QString path;                 // relative to the repository root, never quoted
    QString code;                 // the two-character XY code ("." unchanged), "??" untracked
    std::optional<QString> orig;  // a rename's or copy's source path
    bool conflict = false;        // an unmerged path
    bool operator==(const GitChange&) const = default;
};

// The state of a working tree.
struct GitStatus {
    std::optional<QString> branch;    // short name; absent on a detached HEAD
    std::optional<QString> oid;       // the current commit id, short
    std::optional<QString> upstream;  // "<remote>/<branch>"; absent when none is set
    int ahead = 0;
    int behind = 0;
    std::vector<GitChange> changes;   // in git's order
    bool operator==(const GitStatus&) const = default;
};

// One history entry.
struct GitCommit {
    QString hash;     // abbreviated commit id
    QString subject;  // first line of the message
    QString when;     // git's relative date ("2 hours ago")
    QString author;   // author's name
    bool operator==(const GitCommit&) const = default;
};

// Hashing uses every field, like equality, so both types work as keys of hashed containers.
inline size_t qHash(const GitChange& c, size_t seed = 0) noexcept
{
    return qHashMulti(seed, c.path, c.code, c.orig.has_value(), c.orig.value_or(QString()), c.conflict);
}

inline size_t qHash(const GitCommit& c, size_t seed = 0) noexcept
{
    return qHashMulti(seed, c.hash, c.subject, c.when, c.author);
}

} // namespace vesk

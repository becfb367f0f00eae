/*
 * Lists the local branches under "vesk/" with their size and worktree, shows a branch's diff,
 * merges it into the checked-out branch and removes it with its worktree. The work is done by git
 * commands with time limits, and nothing is kept between calls. load() maps branches to worktree
 * paths and has build() measure each one. merge() and remove() return nothing on success and
 * otherwise a message to show; remove() first asks writtenIgnored() whether the worktree holds
 * files that would be lost with it.
 */
#include "git/branch_list.h"

#include "git/git.h"
#include "git/worktrees.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::BranchList {

namespace {

constexpr double kQueryTimeout = 20;
constexpr double kMergeTimeout = 120;

QStringList nonEmptyLines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

int integer(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::optional<std::string> linkOf(const std::string& path)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    // readlink cuts a long target silently, so a completely filled buffer counts as failure. It
    // adds no terminating zero either, hence the explicit length.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf))
        return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
}

// Whether two regular files hold the same bytes (read without following links).
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0 || !S_ISREG(sa.st_mode)
        || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    // O_NOFOLLOW refuses a link put in place since the lstat, and O_NONBLOCK keeps open from
    // waiting on a pipe.
    const int fa = ::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int fb = ::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    char x[65536], y[65536];
    while (same) {
        const ssize_t n = ::read(fa, x, sizeof x);
        if (n < 0) {
            same = false;
            break;
        }
        if (n == 0)
            break;
        // A read may return less than asked, so the second file is read until it matches the first
        // one's chunk. At 100,000 bytes, full reads compare 65,536 and then 34,464; a second file
        // that ends early leaves got below n and counts as different.
        ssize_t got = 0;
        while (got < n) {
            const ssize_t m = ::read(fb, y + got, static_cast<size_t>(n - got));
            if (m <= 0)
                break;
            got += m;
        }
        same = got == n && std::equal(x, x + n, y);
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

Item build(const QString& repo, const QString& name, const std::map<QString, QString>& worktrees, bool safe)
{
    const QString ref = QStringLiteral("refs/heads/") + name;
    Item item;
    item.branch = name;
    if (const auto it = worktrees.find(name); it != worktrees.end())
        item.path = it->second;
    // Two dots count the commits on the branch that HEAD lacks. The three dots of the diff below
    // compare with the merge base, so later work on HEAD doesn't show up as changes of the branch.
    const Git::Result ahead = Git::run(
        repo, {QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD..") + ref}, kQueryTimeout);
    if (ahead.ok)
        item.ahead = integer(ahead.out.trimmed());
    const Git::Result size = Git::run(repo,
                                      {QStringLiteral("diff"), QStringLiteral("--shortstat"), QStringLiteral("--no-ext-diff"),
                                       QStringLiteral("--no-textconv"), QStringLiteral("HEAD...") + ref},
                                      kQueryTimeout);
    // A failed diff is passed on as empty text, which parses to three zeros.
    const Shortstat stat = shortstat(size.ok ? size.out : QString());
    item.files = stat.files;
    item.added = stat.added;
    item.removed = stat.removed;
    // git status can run filter commands named in the config, so it is asked only when neither the
    // repository nor the worktree is flagged. Otherwise `dirty` keeps its default.
    if (safe && item.path && !Git::riskyConfig(*item.path, false)) {
        const Git::Result status = Git::run(
            *item.path, {QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("--ignore-submodules=all")},
            kQueryTimeout);
        if (status.ok)
            item.dirty = static_cast<int>(nonEmptyLines(status.out).size());
    }
    return item;
}

} // namespace

Listing load(const QString& repo)
{
    Listing listing;
    const Git::Result head = Git::run(
        repo, {QStringLiteral("symbolic-ref"), QStringLiteral("--short"), QStringLiteral("HEAD")}, kQueryTimeout);
    // On a detached HEAD symbolic-ref fails and the base keeps its default.
    if (head.ok)
        listing.base = head.out.trimmed();
    const Git::Result refs = Git::run(repo,
                                      {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname:short)"),
                                       QStringLiteral("refs/heads/vesk/")},
                                      kQueryTimeout);
    if (!refs.ok)
        return listing;
    const Git::Result list = Git::run(
        repo, {QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain")}, kQueryTimeout);
    std::map<QString, QString> worktrees;
    std::optional<QString> current;
    // Each worktree is a block whose "worktree" line comes before its "branch" line, so the path
    // is held until the branch turns up. A detached worktree has no branch line and gets no entry.
    // 9 and 18 are the lengths of the two prefixes.
    for (const QString& line : nonEmptyLines(list.ok ? list.out : QString())) {
        if (line.startsWith(QLatin1String("worktree ")))
            current = line.mid(9);
        else if (line.startsWith(QLatin1String("branch refs/heads/")) && current)
            worktrees[line.mid(18)] = *current;
    }
    const bool safe = !Git::riskyConfig(repo, false);
    for (const QString& name : nonEmptyLines(refs.out))
        if (name.startsWith(QLatin1String("vesk/")))
            listing.items.push_back(build(repo, name, worktrees, safe));
    return listing;
}

// Takes the last word before each keyword. In " 3 files changed, 10 insertions(+)" the text before
// " insertion" ends in "10", and the absent " deletion" gives 0. The keywords are singular so that
// "1 file" and "3 files" both match.
Shortstat shortstat(const QString& text)
{
    const auto number = [&text](const QString& word) {
        const qsizetype at = text.indexOf(word);
        if (at < 0)
            return 0;
        const QStringList pieces = text.left(at).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return pieces.isEmpty() ? 0 : integer(pieces.last());
    };
    return {number(QStringLiteral(" file")), number(QStringLiteral(" insertion")), number(QStringLiteral(" deletion"))};
}

QString diff(const QString& repo, const QString& branch)
{
    const Git::Result r = Git::run(repo,
                                   {QStringLiteral("diff"), QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv"),
                                    QStringLiteral("--no-color"), QStringLiteral("--stat"), QStringLiteral("--patch"),
                                    QStringLiteral("HEAD...refs/heads/") + branch},
                                   kQueryTimeout);
    // The --stat summary comes before the patch, so the cut removes lines from the end of the
    // patch first.
    const QStringList pieces = r.out.split(QLatin1Char('\n'));
    if (pieces.size() <= kDiffLines)
        return r.out;
    return pieces.mid(0, kDiffLines).join(QLatin1Char('\n')) + QStringLiteral("\n… cut after %1 lines").arg(kDiffLines);
}

std::optional<QString> merge(const QString& repo, const QString& branch)
{
    if (Git::riskyConfig(repo, true))
        return QStringLiteral("The repo's git config runs commands (filters or merge drivers) — merge it yourself in a terminal.");
    const Git::Result head = Git::run(
        repo, {QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("HEAD")}, kQueryTimeout);
    // With --quiet a detached HEAD fails without any error text; a failure that does print one is
    // not taken for a detached HEAD.
    if (!head.ok && head.err.isEmpty())
        return QStringLiteral("The main repo is on a detached HEAD — switch it to a branch first, then merge.");
    // Untracked files don't block the merge here; git itself refuses one that would overwrite
    // them.
    const Git::Result clean = Git::run(repo,
                                       {QStringLiteral("status"), QStringLiteral("--porcelain"),
                                        QStringLiteral("--untracked-files=no"), QStringLiteral("--ignore-submodules=all")},
                                       kQueryTimeout);
    if (clean.ok && !clean.out.isEmpty())
        return QStringLiteral("The main repo has uncommitted changes — commit or stash them first.");
    // The full ref name keeps a tag of the same name from being merged instead.
    const QString ref = QStringLiteral("refs/heads/") + branch;
    // --no-ff makes a merge commit even where HEAD could simply move forward, and --no-edit keeps
    // git from opening an editor.
    const Git::Result merged = Git::run(repo,
                                        {QStringLiteral("merge"), QStringLiteral("--no-ff"), QStringLiteral("--no-edit"),
                                         QStringLiteral("-m"), QStringLiteral("Merge ") + branch, ref},
                                        kMergeTimeout);
    if (merged.ok)
        return std::nullopt;
    // The conflicted files must be read before the abort, which clears the unmerged entries from
    // the index. At most eight are named.
    const Git::Result conflicted = Git::run(
        repo, {QStringLiteral("diff"), QStringLiteral("--name-only"), QStringLiteral("--diff-filter=U")}, kQueryTimeout);
    const QStringList files = conflicted.ok ? nonEmptyLines(conflicted.out).mid(0, 8) : QStringList();
    Git::run(repo, {QStringLiteral("merge"), QStringLiteral("--abort")}, kQueryTimeout);
    if (!files.isEmpty())
        return QStringLiteral("Conflicts in ") + files.join(QStringLiteral(", "))
            + QStringLiteral(" — merge cancelled, nothing changed. Ask the agent to run git merge and resolve them.");
    return QStringLiteral("Merge failed: ") + merged.err.left(300);
}

QStringList writtenIgnored(const QString& repo, const QString& worktree, int limit)
{
    QStringList written;
    const Git::Result listing = Git::run(worktree,
                                         {QStringLiteral("ls-files"), QStringLiteral("--others"), QStringLiteral("--ignored"),
                                          QStringLiteral("--exclude-standard"), QStringLiteral("--directory"),
                                          QStringLiteral("-z")},
                                         kQueryTimeout);
    // A failed listing yields one entry instead of none, because remove() takes an empty list as
    // leave to go on.
    if (!listing.ok)
        return {QStringLiteral("(its ignored files could not be listed)")};
    const QString source = QDir::cleanPath(QFileInfo(repo).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(worktree).absoluteFilePath());
    for (const QString& entry : listing.out.split(QChar(0), Qt::SkipEmptyParts)) {
        if (written.size() >= limit)
            break;
        // With --directory a wholly ignored folder arrives as one entry such as "out/". The slash
        // has to go, since lstat on a path ending in one would follow a link.
        const QString rel = entry.endsWith(QLatin1Char('/')) ? entry.left(entry.size() - 1) : entry;
        const std::string here = native(target + QLatin1Char('/') + rel);
        const std::string there = native(source + QLatin1Char('/') + rel);
        struct stat st {};
        if (::lstat(here.c_str(), &st) != 0)
            continue;
        // An entry is passed over only if it is a link matching the repository's or a regular file
        // with the same bytes. A real folder is neither, so it is reported without looking inside.
        if (S_ISLNK(st.st_mode)) {
            // A link to the repository's own entry, or a copy of the repository's link.
            const std::optional<std::string> link = linkOf(here);
            if (link && (*link == there || link == linkOf(there)))
                continue;
        } else if (S_ISREG(st.st_mode) && sameFile(here, there)) {
            continue;
        }
        written.append(entry);
    }
    return written;
}

std::optional<QString> remove(const QString& repo, const Item& item)
{
    if (item.path) {
        struct stat st {};
        if (::lstat(native(*item.path).c_str(), &st) == 0 && !Git::riskyConfig(*item.path, false)
            && !Git::riskyConfig(repo, false)) {
            const QStringList written = writtenIgnored(repo, *item.path);
            if (!written.isEmpty())
                return QStringLiteral("Kept the copy: it holds ignored files written there (") + written.join(QStringLiteral(", "))
                    + QStringLiteral(") — move or delete them first: ") + *item.path;
        }
        // The worktree goes before the branch, since git won't delete a branch that is checked out
        // in one. If release() gives a reason for keeping it, the branch stays too.
        if (std::optional<QString> kept = Worktrees::release(repo, *item.path))
            return kept;
    }
    // -d, unlike -D, makes git refuse a branch that isn't fully merged; its error then becomes
    // part of the message.
    const Git::Result deleted = Git::run(repo, {QStringLiteral("branch"), QStringLiteral("-d"), item.branch}, kQueryTimeout);
    if (deleted.ok)
        return std::nullopt;
    return QStringLiteral("Couldn't delete ") + item.branch + QStringLiteral(": ") + deleted.err.left(200);
}

} // namespace vesk::BranchList

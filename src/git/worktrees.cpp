/*
 * Gives agents their own git worktrees and removes them again once git reports no changes.
 * `create` checks the repository, prepares the folder, then lets several threads run `makeWith`,
 * which picks a free name, adds the worktree and calls `linkIgnored` to bring in ignored files.
 * Shared state has separate locks: one for git add and remove, one for the exclude file, and per
 * call one for claimed names and one for results. `release` works on a single worktree and leaves
 * its branch alone.
 */
#include "git/worktrees.h"

#include "common/std/atomic_file.h"
#include "common/text.h"
#include "git/git.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vesk::Worktrees {

namespace {

constexpr double kQueryTimeout = 20;
constexpr double kWorktreeTimeout = 60;
// In bytes and compared with `>`: an ignored file of exactly 5,000,000 is still copied, a larger
// one is linked.
constexpr qint64 kLinkAbove = 5'000'000;

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool lexists(const QString& path)
{
    // lstat looks at the link itself, so a dangling link counts as existing and its name is not
    // reused.
    struct stat st {};
    return ::lstat(native(path).c_str(), &st) == 0;
}

// The path with symbolic links resolved as far as it exists; the part that does not exist
// yet is appended as written.
QString resolved(const QString& path)
{
    QString head = absolute(path);
    QString tail;
    // Each round moves the last part of `head` to the front of `tail` until realpath succeeds. If
    // /a/b links to /data and c/d is missing, two rounds fail, then /a/b resolves and the result
    // is /data/c/d.
    while (true) {
        char buf[PATH_MAX];
        if (::realpath(native(head).c_str(), buf)) {
            const QString real = QFile::decodeName(buf);
            return tail.isEmpty() ? real : QDir::cleanPath(real + QLatin1Char('/') + tail);
        }
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(head + (tail.isEmpty() ? QString() : QLatin1Char('/') + tail));
        const QString last = head.mid(slash + 1);
        tail = tail.isEmpty() ? last : last + QLatin1Char('/') + tail;
        head = head.left(slash);
    }
}

QString worktreesRoot(const QString& repo)
{
    return absolute(repo) + QStringLiteral("/.vesk/worktrees");
}

// Copies one ignored entry that is not linked: a regular file with its permission bits, a
// symbolic link as a link. FIFOs, sockets and devices are left out: opening a FIFO for
// reading would wait for a writer that may never come.
void copyEntry(const QString& source, const QString& target)
{
    const std::string from = native(source);
    const std::string to = native(target);
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return;
    if (S_ISLNK(st.st_mode)) {
        // One byte more than the reported length: readlink truncates silently, so a completely
        // filled buffer means the link may have been cut, and it is not copied. A size of 0 falls
        // back to PATH_MAX.
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(from.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size())
            return;
        link.resize(static_cast<size_t>(n));
        ::symlink(link.c_str(), to.c_str());
        return;
    }
    if (!S_ISREG(st.st_mode))
        return;
    // O_NONBLOCK and the check after opening cover a file swapped for a FIFO meanwhile.
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return;
    struct stat opened {};
    if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(in);
        return;
    }
    // O_EXCL makes sure the target is new, so the unlink after a failure removes a file made here
    // and not an older one. The umask may take bits from this mode, which is why fchmod sets them
    // again at the end; 0777 drops set-user-ID and similar bits.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           opened.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return;
    }
    bool failed = false;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                failed = true;
                break;
            }
            done += wrote;
        }
        if (failed)
            break;
    }
    ::fchmod(out, opened.st_mode & 0777);
    ::close(out);
    ::close(in);
    if (failed)
        ::unlink(to.c_str());  // no half copy left behind
}

// A candidate name chosen by one `create` call, so two names of the call with the same
// slug do not race for it.
struct Claims {
    std::mutex lock;
    std::set<QString> taken;
};

// git reads the files of every linked worktree while it adds one, and stops with "failed to
// read .git/worktrees/<name>/commondir" on one that another add is still writing: the adds of
// this process run one at a time, and so do removals (choosing names, and everything after the
// add, still side by side).
std::mutex& addLock()
{
    static std::mutex lock;
    return lock;
}

// Tries slug, slug-2, slug-3 and so on until no folder, no claim of another thread and no branch
// has the name. With the folder `fix-login` on disk and a branch vesk/fix-login-2, the result is
// `fix-login-3`. The configuration must be checked before the call, as both callers do. A null
// `claims` leaves only the disk and the branches to decide.
std::optional<Copy> makeWith(const QString& repo, const QString& name, Claims* claims)
{
    const QString root = worktreesRoot(repo);
    const QString s = slug(name);
    QString candidate;
    for (int counter = 1;; ++counter) {
        candidate = counter == 1 ? s : s + QLatin1Char('-') + QString::number(counter);
        if (lexists(root + QLatin1Char('/') + candidate))
            continue;
        if (claims) {
            std::lock_guard guard(claims->lock);
            if (claims->taken.count(candidate))
                continue;
        }
        const Git::Result exists = Git::run(
            repo, {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                   QStringLiteral("refs/heads/vesk/") + candidate},
            kQueryTimeout);
        if (exists.ok)
            continue;
        if (claims) {
            // The earlier look at `taken` only spares a git call. Another thread may have claimed
            // the name while git ran without the lock, so this insert decides and the loser moves
            // on to the next number.
            std::lock_guard guard(claims->lock);
            if (!claims->taken.insert(candidate).second)
                continue;
        }
        break;
    }
    const QString branch = QStringLiteral("vesk/") + candidate;
    const QString path = root + QLatin1Char('/') + candidate;
    Git::Result added;
    {
        const std::lock_guard guard(addLock());
        added = Git::run(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
                                branch, QStringLiteral("--"), path, QStringLiteral("HEAD")},
                         kWorktreeTimeout);
    }
    if (!added.ok)
        return std::nullopt;
    // Runs after the add lock is released, so slow copying does not hold up the other threads.
    linkIgnored(repo, path);
    return Copy {path, branch};
}

} // namespace

std::mutex& excludeLock()
{
    static std::mutex lock;
    return lock;
}

// Keeps ASCII letters and number characters of any script, turns everything else into dashes, then
// collapses the dashes: "Größe 2" becomes "gr-e-2". A name with nothing left, such as "!!!",
// becomes "agent", so the result is never empty.
QString slug(const QString& name)
{
    QString out;
    const QString lower = name.toLower();
    out.reserve(lower.size());
    // Surrogate pairs are read as one code point so a numeric character outside the basic
    // plane stays whole.
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        if (c.isHighSurrogate() && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, lower.at(i + 1));
            if (QChar::isNumber(code))
                out += lower.mid(i, 2);
            else
                out += QLatin1Char('-');
            ++i;
            continue;
        }
        const bool asciiLetter = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        out += (asciiLetter || c.isNumber()) ? c : QLatin1Char('-');
    }
    const QString joined = out.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
    return joined.isEmpty() ? QStringLiteral("agent") : joined;
}

bool inside(const QString& folder, const QString& parent)
{
    const QString a = resolved(folder);
    const QString b = resolved(parent);
    if (a == b)
        return true;
    // The slash keeps /a/bc from counting as inside /a/b; the root folder already ends in one.
    const QString prefix = b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/');
    return a.startsWith(prefix);
}

bool safeRoot(const QString& repo)
{
    // Anything git tracks under .vesk, or a failing query, refuses the repository, so worktrees do
    // not mix with versioned files.
    const Git::Result tracked = Git::run(
        repo, {QStringLiteral("ls-files"), QStringLiteral("--"), QStringLiteral(".vesk")}, kQueryTimeout);
    if (!tracked.ok || !tracked.out.isEmpty())
        return false;
    const QString base = absolute(repo);
    // The parent comes first because mkdir makes one level only. lstat sees a symbolic link as a
    // link, so a .vesk pointing elsewhere is refused; missing folders are created as a side
    // effect.
    for (const QString& rel : {QStringLiteral("/.vesk"), QStringLiteral("/.vesk/worktrees")}) {
        const std::string path = native(base + rel);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
                return false;
        } else if (::mkdir(path.c_str(), 0777) != 0) {
            return false;
        }
    }
    return inside(worktreesRoot(repo), repo);
}

void exclude(const QString& repo, const QStringList& lines)
{
    // Held from reading to writing, or two threads could read the same old text and the later
    // write would drop the earlier one's lines.
    std::lock_guard guard(excludeLock());
    const Git::Result common = Git::run(
        repo, {QStringLiteral("rev-parse"), QStringLiteral("--git-common-dir")}, kQueryTimeout);
    if (!common.ok)
        return;
    QString dir = common.out.trimmed();
    // git may answer with a path relative to the repository, such as ".git". For a linked worktree
    // the common directory is the main repository's, so one exclude file serves them all.
    if (!dir.startsWith(QLatin1Char('/')))
        dir = absolute(repo) + QLatin1Char('/') + dir;
    const QString infoDir = dir + QStringLiteral("/info");
    const QString file = infoDir + QStringLiteral("/exclude");

    const std::optional<std::string> bytes = readFile(native(file));
    const QString old = bytes ? QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()))
                              : QString();
    std::set<QString> present;
    for (const QString& line : old.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        present.insert(trimIf(line, [](QChar c) { return c == u' ' || c == u'\t'; }));
    QStringList missing;
    for (const QString& line : lines)
        if (!present.count(line))
            missing.append(line);
    if (missing.isEmpty())
        return;

    QDir().mkpath(infoDir);
    QString text = old;
    // Without this newline the first added line would join the last old one and change both
    // patterns.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += missing.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QByteArray utf8 = text.toUtf8();
    AtomicWriteOptions options;
    options.followSymlink = false;  // never write through a link to a file elsewhere
    writeFileAtomic(native(file), std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                    nullptr, options);
}

bool skipped(const QString& relativePath)
{
    static const std::set<QString> names = {
        QStringLiteral(".vesk"), QStringLiteral(".git"), QStringLiteral("log"), QStringLiteral("logs"),
        QStringLiteral("tmp"), QStringLiteral("files"), QStringLiteral("coverage"),
        QStringLiteral(".idea"), QStringLiteral(".vscode"), QStringLiteral(".ruby-lsp"),
        QStringLiteral(".DS_Store"), QStringLiteral(".build"), QStringLiteral("build"),
        QStringLiteral("dist"),
    };
    static const char* const endings[] = {".log", ".sqlite3", ".sqlite3-journal", ".pid", ".swp"};
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A listed name counts at any depth: "api/tmp/cache" is skipped for its "tmp". The endings
    // below look at the last part only, so "dev.log" is skipped but "dev.log.d/x" is not.
    for (const QString& part : parts)
        if (names.count(part))
            return true;
    if (parts.isEmpty())
        return false;
    for (const char* ending : endings)
        if (parts.last().endsWith(QLatin1String(ending)))
            return true;
    return false;
}

void linkIgnored(const QString& repo, const QString& worktree)
{
    // With --directory a wholly ignored folder comes as one entry ending in a slash, so
    // "node_modules/" becomes one link rather than thousands of files; -z keeps unusual names
    // unquoted.
    const Git::Result listing = Git::run(
        repo, {QStringLiteral("ls-files"), QStringLiteral("--others"), QStringLiteral("--ignored"),
               QStringLiteral("--exclude-standard"), QStringLiteral("--directory"), QStringLiteral("-z")},
        kQueryTimeout);
    if (!listing.ok)
        return;
    const QString source = absolute(repo);
    const QString target = absolute(worktree);
    QStringList linkedFolders;
    for (const QString& entry : listing.out.split(QChar(0), Qt::SkipEmptyParts)) {
        if (skipped(entry))
            continue;
        const bool folder = entry.endsWith(QLatin1Char('/'));
        const QString rel = folder ? entry.left(entry.size() - 1) : entry;
        if (rel.isEmpty())
            continue;
        const QString to = target + QLatin1Char('/') + rel;
        if (lexists(to))
            continue;
        const QString parent = QFileInfo(to).path();
        QDir().mkpath(parent);
        // The checkout may hold a symbolic link among the parent folders; resolving the parent
        // shows whether the entry would land outside the worktree.
        if (!inside(parent, target))
            continue;
        const QString from = source + QLatin1Char('/') + rel;
        struct stat st {};
        const bool sized = ::lstat(native(from).c_str(), &st) == 0;
        // A link shares the original, so a change made through it reaches the user's folder, while
        // copied files are the agent's own. A symbolic link's size is the length of its target, so
        // links normally go to `copyEntry`.
        if (folder || (sized && st.st_size > kLinkAbove)) {
            if (::symlink(native(from).c_str(), native(to).c_str()) == 0 && folder)
                linkedFolders.append(QLatin1Char('/') + rel);
        } else {
            copyEntry(from, to);
        }
    }
    // The lines carry no trailing slash: a pattern like "node_modules/" matches real folders only,
    // so git would list the link as untracked and `release` would keep the worktree.
    exclude(repo, linkedFolders);
}

std::optional<Copy> make(const QString& repo, const QString& name)
{
    // Checking out runs a repository's filters; `create` checks once for all its names,
    // a direct call checks here.
    if (Git::riskyConfig(repo, false))
        return std::nullopt;
    return makeWith(repo, name, nullptr);
}

std::map<int, Copy> create(const QString& repo, const std::map<int, QString>& names)
{
    std::map<int, Copy> result;
    if (!Git::run(repo, {QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")},
                  kQueryTimeout)
             .ok)
        return result;
    if (Git::riskyConfig(repo, false))
        return result;
    if (!safeRoot(repo))
        return result;
    // Keeps the worktree folder from showing up as untracked in the user's own git status.
    exclude(repo, {QStringLiteral("/.vesk/")});

    const std::vector<std::pair<int, QString>> entries(names.begin(), names.end());
    std::mutex resultLock;
    Claims claims;
    // Each worker takes the next index until the list ends, so no name is handled twice and a slow
    // one does not block the rest.
    std::atomic<size_t> next {0};
    auto work = [&] {
        for (size_t i = next++; i < entries.size(); i = next++) {
            std::optional<Copy> copy = makeWith(repo, entries[i].second, &claims);
            if (copy) {
                std::lock_guard guard(resultLock);
                result.emplace(entries[i].first, std::move(*copy));
            }
        }
    };
    // The calling thread works too, so 3 names on 8 cores start 2 threads. hardware_concurrency
    // may return 0, hence the floor of 1; with no names nothing starts and `work` returns at once.
    const size_t width = std::min<size_t>(entries.size(),
                                           std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (size_t t = 1; t < width; ++t)
        threads.emplace_back(work);
    work();
    // The workers use this function's locals by reference, so they must all end before it returns.
    for (std::thread& t : threads)
        t.join();
    return result;
}

std::optional<QString> release(const QString& repo, const QString& path)
{
    if (!lexists(path))
        return std::nullopt;
    const QString kept = QStringLiteral("Kept the copy: ") + path;
    // Both configurations are asked because git runs in both folders below. `inside` resolves
    // links, so a path that only looks as if it lay under the root is kept.
    if (Git::riskyConfig(repo, false) || Git::riskyConfig(path, false)
        || !inside(path, worktreesRoot(repo)))
        return kept;
    // Ignored files are not listed, so they do not count as changes and go with the worktree. A
    // failed query is treated like uncommitted changes.
    const Git::Result status = Git::run(
        path, {QStringLiteral("status"), QStringLiteral("--porcelain"),
               QStringLiteral("--ignore-submodules=all")},
        kQueryTimeout);
    if (!status.ok || !status.out.isEmpty())
        return QStringLiteral("Kept the copy with uncommitted changes: ") + path;
    Git::Result removed;
    {
        // Removing takes away the files an add running beside it would read.
        const std::lock_guard guard(addLock());
        removed = Git::run(repo, {QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--"), path},
                           kWorktreeTimeout);
    }
    if (!removed.ok)
        return QStringLiteral("Kept the copy (git wouldn't remove it): ") + path;
    return std::nullopt;
}

std::optional<QString> base(const QString& repo)
{
    const Git::Result r = Git::run(
        repo, {QStringLiteral("symbolic-ref"), QStringLiteral("--short"), QStringLiteral("HEAD")},
        kQueryTimeout);
    if (!r.ok)
        return std::nullopt;
    const QString name = r.out.trimmed();
    // The notes below place a base name unquoted in git commands, so "release/2.1" passes while a
    // name with quotes or ";" gives nothing. A leading dash would be read as an option.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._/-]+$"));
    if (!plain.match(name).hasMatch() || name.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return name;
}

QString teammateNote(const QString& branch, const QString& base)
{
    // The three dots in the diff compare with the point where the branches parted, so later work
    // on the base does not show up as the teammate's change.
    return QStringLiteral("You work in your own copy of the repo on branch ") + branch
        + QStringLiteral(": commit your finished work there with a clear message ")
        + QStringLiteral("(don't push, don't merge into ") + base
        + QStringLiteral("). To pick up the team's merged work, run git merge ") + base
        + QStringLiteral(". ")
        + QStringLiteral("Teammates' work is on branches vesk/<name>: to review someone's change, run git diff ")
        + base + QStringLiteral("...vesk/<name>.");
}

QString leadNote(const QString& base)
{
    return QStringLiteral("Your teammates work in their own copies of the repo on branches vesk/<name> (under .vesk/worktrees) and commit there. ")
        + QStringLiteral("When a card is reviewed, merge that branch into ") + base
        + QStringLiteral(" here (git merge --no-ff vesk/<name>), resolve conflicts if any, ")
        + QStringLiteral("and tell the teammate to run git merge ") + base
        + QStringLiteral(" before the next task. Don't push.");
}

} // namespace vesk::Worktrees

// The read-only questions asked of a repository.
#include "git/git.h"

namespace vesk::Git {

namespace {

constexpr double kQueryTimeout = 20;

// Splits at single spaces into at most `max` pieces, dropping empty pieces; the last piece
// is the rest of the text, spaces included (a path may hold spaces, even leading ones).
std::vector<QStringView> splitMax(QStringView text, int max)
{
    // Pieces are cut until `max` - 1 of them exist, and whatever follows the last separator is
    // then taken whole. With `max` 9, "1 .M N... 100644 100644 100644 aaa bbb my file.txt" gives
    // eight fields and then "my file.txt". The views point into `text`, which must outlive them.
    std::vector<QStringView> pieces;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start <= n && static_cast<int>(pieces.size()) < max - 1) {
        const qsizetype space = text.indexOf(QLatin1Char(' '), start);
        if (space < 0)
            break;
        // An empty piece is skipped and doesn't count towards `max`, so a doubled space between
        // fields shifts nothing.
        if (space > start)
            pieces.push_back(text.mid(start, space - start));
        start = space + 1;
    }
    // Text that ends at a separator adds no last piece. An entry without a path therefore comes
    // out one short and fails the exact size check in `parse`.
    if (start < n)
        pieces.push_back(text.mid(start));
    return pieces;
}

// "+3" gives 3; a missing piece or one that is not a decimal number gives 0.
int count(const QList<QStringView>& pieces, qsizetype index)
{
    if (index >= pieces.size() || pieces[index].size() < 2)
        return 0;
    // The sign is dropped whatever it is, so "-2" gives 2 and the behind count is held as a
    // positive number.
    const QStringView digits = pieces[index].mid(1);
    // `toInt` alone would also take a second sign, so "+-3" is turned away here and counts as 0.
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const int value = digits.toInt(&ok);
    // Digits too large for an int make `toInt` fail, which gives 0 as well.
    return ok ? value : 0;
}

QStringList lines(const QString& out)
{
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

GitStatus parse(const QString& output)
{
    GitStatus status;
    // The entries end in NUL because `status` asks for `-z`, so a path holding a newline or quotes
    // arrives unaltered. They are views into `output`; whatever is kept is copied with `toString`.
    const QList<QStringView> entries = QStringView(output).split(QChar(0), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QStringView e = entries[i];
        if (e.startsWith(QLatin1String("# branch.head "))) {
            // 14 is the length of the prefix just matched; the other `mid` offsets follow the same
            // rule and must change together with their prefixes.
            const QStringView rest = e.mid(14);
            if (rest != QLatin1String("(detached)"))
                status.branch = rest.toString();
        } else if (e.startsWith(QLatin1String("# branch.oid "))) {
            status.oid = e.mid(13).left(7).toString();
        } else if (e.startsWith(QLatin1String("# branch.upstream "))) {
            status.upstream = e.mid(18).toString();
        } else if (e.startsWith(QLatin1String("# branch.ab "))) {
            // "+2 -1" gives ahead 2 and behind 1. Git leaves this line out when there is no
            // upstream to compare with, and both counts then stay 0.
            const QList<QStringView> pieces = e.mid(12).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            status.ahead = count(pieces, 0);
            status.behind = count(pieces, 1);
        } else if (e.startsWith(QLatin1String("1 "))) {
            // An ordinary change has eight fields before its path. The second is the XY code and
            // the ninth the path; an entry with fewer is dropped.
            const auto p = splitMax(e, 9);
            if (p.size() == 9)
                status.changes.push_back({p[8].toString(), p[1].toString(), std::nullopt, false});
        } else if (e.startsWith(QLatin1String("2 "))) {
            // The source path is the next entry of its own; it is consumed here either way.
            const auto p = splitMax(e, 10);
            // Stays absent when the output ends before the source path.
            std::optional<QString> orig;
            if (i + 1 < entries.size())
                orig = entries[i + 1].toString();
            // Skipped even if the entry itself is malformed: a source path such as "? notes" would
            // otherwise be read as an untracked file.
            ++i;
            if (p.size() == 10)
                status.changes.push_back({p[9].toString(), p[1].toString(), orig, false});
        } else if (e.startsWith(QLatin1String("u "))) {
            // An unmerged entry carries three stages' modes and ids, so its path is the eleventh
            // piece.
            const auto p = splitMax(e, 11);
            if (p.size() == 11)
                status.changes.push_back({p[10].toString(), p[1].toString(), std::nullopt, true});
        } else if (e.startsWith(QLatin1String("? "))) {
            status.changes.push_back({e.mid(2).toString(), QStringLiteral("??"), std::nullopt, false});
        }
    }
    return status;
}

std::optional<GitStatus> status(const QString& repo)
{
    // The configuration is checked before `git status` is started, and this order must stay: a
    // flagged one must never reach that command.
    if (!riskyConfig(repo, false)) {
        const Result r = run(repo, {QStringLiteral("status"), QStringLiteral("--porcelain=v2"),
                                    QStringLiteral("--branch"), QStringLiteral("-z"),
                                    QStringLiteral("--ignore-submodules=all")},
                             kQueryTimeout);
        if (!r.ok)
            return std::nullopt;
        return parse(r.out);
    }
    // A flagged configuration: git's status could start its programs, so only the names
    // are read.
    const Result head = run(repo, {QStringLiteral("symbolic-ref"), QStringLiteral("--short"),
                                   QStringLiteral("HEAD")},
                            kQueryTimeout);
    // `symbolic-ref` fails on a detached HEAD, which is what leads on to the commit id below. In
    // both fallbacks the change list is empty because it was not read, not because the tree has no
    // changes.
    if (head.ok) {
        GitStatus s;
        s.branch = head.out.trimmed();
        return s;
    }
    const Result oid = run(repo, {QStringLiteral("rev-parse"), QStringLiteral("--short"),
                                  QStringLiteral("HEAD")},
                           kQueryTimeout);
    if (oid.ok) {
        GitStatus s;
        s.oid = oid.out.trimmed();
        return s;
    }
    return std::nullopt;
}

std::vector<GitCommit> log(const QString& repo)
{
    std::vector<GitCommit> commits;
    // The four fields are joined by the unit separator (0x1f), which is far less likely in a
    // subject than a space or a tab. The split in the loop relies on the same character and order.
    const Result r = run(repo, {QStringLiteral("log"), QStringLiteral("-100"),
                                QStringLiteral("--format=%h%x1f%s%x1f%ar%x1f%an")},
                         kQueryTimeout);
    if (!r.ok)
        return commits;
    for (const QString& line : lines(r.out)) {
        const QStringList p = line.split(QChar(0x1f));
        // A line that doesn't split into exactly four fields is left out, as its fields could not
        // be told apart.
        if (p.size() == 4)
            commits.push_back({p[0], p[1], p[2], p[3]});
    }
    return commits;
}

QStringList branches(const QString& repo)
{
    const Result r = run(repo, {QStringLiteral("for-each-ref"),
                                QStringLiteral("--format=%(refname:short)"),
                                QStringLiteral("refs/heads")},
                         kQueryTimeout);
    QStringList names;
    if (!r.ok)
        return names;
    for (const QString& name : lines(r.out)) {
        // A name with a leading dash could be taken for an option when it is later passed to git
        // as an argument.
        if (name.startsWith(QLatin1Char('-')))
            continue;
        names.append(name);
        // The limit counts the names kept, so skipped ones don't use it up.
        if (names.size() == 200)
            break;
    }
    return names;
}

QStringList remotes(const QString& repo)
{
    const Result r = run(repo, {QStringLiteral("remote")}, kQueryTimeout);
    QStringList names;
    if (!r.ok)
        return names;
    for (const QString& name : lines(r.out))
        if (!name.startsWith(QLatin1Char('-')))
            names.append(name);
    return names;
}

bool validBranch(const QString& repo, const QString& name)
{
    // The dash is refused before git runs, since `name` goes on its command line.
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')))
        return false;
    return run(repo, {QStringLiteral("check-ref-format"), QStringLiteral("--branch"), name},
               kQueryTimeout)
        .ok;
}

std::optional<QUrl> githubURL(const QString& remote)
{
    const QString host = QLatin1String(kHostingHost);
    QString text = remote.trimmed();
    const QString scp = QStringLiteral("git@") + host + QLatin1Char(':');
    // Both ssh forms are rewritten to https first, so one check at the end covers every form:
    // `git@<host>:me/app.git` becomes the https address of `me/app`.
    if (text.startsWith(scp))
        text = QStringLiteral("https://") + host + QLatin1Char('/') + text.mid(scp.size());
    const QString ssh = QStringLiteral("ssh://git@") + host + QLatin1Char('/');
    if (text.startsWith(ssh))
        text = QStringLiteral("https://") + host + QLatin1Char('/') + text.mid(ssh.size());
    if (text.endsWith(QLatin1String(".git")))
        text.chop(4);
    const QUrl url(text, QUrl::StrictMode);
    // The host must match exactly, not merely end alike, and an address carrying a user name or
    // password is refused, so credentials kept in a remote don't travel on in the result.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host() != host
        || !url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace vesk::Git

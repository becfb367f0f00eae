/*
 * Holds the state behind a git panel and runs its commands on workers through GitBackground.
 * refresh() gathers a complete Read on a worker, and apply() installs it on the model's side
 * unless a newer one got there first. Commands that change the repository pass through act(),
 * which admits one at a time, refuses a flagged configuration, records the error and reads
 * everything again afterwards. Work lambdas capture copies and call static helpers, so they never
 * touch members; the setters, the choice of changes and the offers use only what was last applied.
 */
#include "git/git_panel_model.h"

#include "git/background.h"

#include <utility>

namespace vesk {

namespace {

// Seconds allowed for one git command; past that, Git::run ends it and answers with ok false.
constexpr double kQueryTimeout = 20;
constexpr double kCommitTimeout = 60;
constexpr double kFetchTimeout = 60;
constexpr double kSyncTimeout = 300;

// Strips spaces and tabs only; a line break stays and is left to the branch name check. For "
// \tfix " from stops at 2 and to at 5, giving "fix". When the text is all blanks, from reaches the
// end and the result is empty.
QString trimmedBlanks(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == QLatin1Char(' ') || text[from] == QLatin1Char('\t')))
        ++from;
    while (to > from && (text[to - 1] == QLatin1Char(' ') || text[to - 1] == QLatin1Char('\t')))
        --to;
    return text.mid(from, to - from);
}

// Each path ends with a NUL, the form --pathspec-file-nul expects, so git takes names with quotes
// or line breaks literally instead of splitting or unquoting them.
QByteArray nulList(const QStringList& paths)
{
    QByteArray bytes;
    for (const QString& p : paths) {
        bytes += p.toUtf8();
        bytes += '\0';
    }
    return bytes;
}

} // namespace

// The answers of one read, filled on a worker and moved into apply(). The number gives the order
// in which reads were started, which need not be the order in which they end.
struct GitPanelModel::Read {
    quint64 number = 0;
    std::optional<GitStatus> status;
    std::vector<GitCommit> history;
    QStringList branches;
    QStringList remotes;
    std::optional<QString> risky;
    std::optional<QString> remoteURL;
};

GitPanelModel::GitPanelModel(QString repo, QObject* parent) : QObject(parent), m_repo(std::move(repo)) {}

// An unchanged value emits nothing, here and in the two setters below, so a view that writes its
// value back when changed() arrives does not loop.
void GitPanelModel::setMessage(const QString& message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT changed();
}

void GitPanelModel::setNewBranch(const QString& name)
{
    if (name == m_newBranch)
        return;
    m_newBranch = name;
    Q_EMIT changed();
}

void GitPanelModel::setTab(int tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT changed();
}

// --- Reading -------------------------------------------------------------------------------

void GitPanelModel::refresh()
{
    // Numbered before the work is queued, so a later call gets a higher number however long its
    // git commands take.
    const quint64 number = ++m_readsStarted;
    const QString repo = m_repo;
    GitBackground::run(
        this,
        [repo, number] {
            Read r;
            r.number = number;
            r.remotes = Git::remotes(repo);
            if (!r.remotes.isEmpty()) {
                // The same preference as in push(): "origin" when it exists, else the first
                // remote, so the page shown belongs to the remote a publish would use.
                const QString name = r.remotes.contains(QStringLiteral("origin")) ? QStringLiteral("origin") : r.remotes.first();
                const Git::Result url = Git::run(
                    repo, {QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("--"), name}, kQueryTimeout);
                if (url.ok)
                    r.remoteURL = url.out.trimmed();
            }
            // Merge drivers are not looked for here, since the second argument is false.
            r.risky = Git::riskyConfig(repo, false);
            r.status = Git::status(repo);
            r.history = Git::log(repo);
            r.branches = Git::branches(repo);
            return r;
        },
        [this](Read r) { apply(std::move(r)); });
}

void GitPanelModel::apply(Read r)
{
    // An older read that ends after a newer one would show a state already left behind.
    if (r.number < m_readApplied) {
        GitBackground::discard(std::move(r));
        return;
    }
    m_readApplied = r.number;
    // A large working tree lists a line per changed file: the state read is moved in, and the
    // one it replaces is freed on a worker, so neither is copied nor freed line by line here.
    GitBackground::discard(std::exchange(m_status, std::move(r.status)));
    m_history = std::move(r.history);
    m_branches = std::move(r.branches);
    m_remotes = std::move(r.remotes);
    // Looks at the new m_status, so it must follow the exchange above. Without a status the flag
    // is dropped.
    m_risky = m_status ? std::move(r.risky) : std::nullopt;
    m_githubURL = r.remoteURL ? Git::githubURL(*r.remoteURL) : std::nullopt;
    m_loaded = true;
    Q_EMIT changed();
}

void GitPanelModel::refreshOrFetch()
{
    // act() would refuse a flagged configuration and do nothing, so that case still gets a plain
    // read. Without an upstream there are no ahead and behind counts for a fetch to update. After
    // a fetch, act() does the reading.
    if (m_risky || !m_status || !m_status->upstream) {
        refresh();
        return;
    }
    const QString repo = m_repo;
    act(QStringLiteral("Fetch…"), [repo] {
        return Git::run(repo, {QStringLiteral("fetch"), QStringLiteral("--quiet"), QStringLiteral("--no-recurse-submodules")},
                        kFetchTimeout);
    });
}

// --- Header --------------------------------------------------------------------------------

QString GitPanelModel::syncText(const std::optional<GitStatus>& status, const QStringList& remotes)
{
    if (!status)
        return QStringLiteral("not a git repository");
    const GitStatus& s = *status;
    const QString head = s.branch ? *s.branch : QStringLiteral("detached ") + s.oid.value_or(QString());
    if (!s.upstream)
        return head + (remotes.isEmpty() ? QStringLiteral(" · no remote") : QStringLiteral(" · not published"));
    if (s.ahead == 0 && s.behind == 0)
        return head + QStringLiteral(" · in sync");
    // The branch name is joined on after arg() has filled the counts, so a "%1" inside a name
    // stays as it is. Branch main with ahead 2 and behind 1 gives "main · ↑2 ↓1".
    return head + QStringLiteral(" · ↑%1 ↓%2").arg(s.ahead).arg(s.behind);
}

// Pull and push can both be offered: ahead 2 and behind 1 satisfies both. Push and publish exclude
// each other, because one needs an upstream and the other needs none.
bool GitPanelModel::offersPull() const
{
    return !m_risky && m_status && m_status->behind > 0 && m_status->upstream;
}

bool GitPanelModel::offersPush() const
{
    return !m_risky && m_status && m_status->branch && !m_remotes.isEmpty() && m_status->upstream && m_status->ahead > 0;
}

bool GitPanelModel::offersPublish() const
{
    return !m_risky && m_status && m_status->branch && !m_remotes.isEmpty() && !m_status->upstream;
}

void GitPanelModel::pull()
{
    const QString repo = m_repo;
    // With --ff-only git makes no merge commit: when both sides have new commits the pull fails
    // and act() shows git's reason.
    act(QStringLiteral("Pull…"),
        [repo] { return Git::run(repo, {QStringLiteral("pull"), QStringLiteral("--ff-only")}, kSyncTimeout); });
}

void GitPanelModel::pushOrPublish()
{
    if (!m_status)
        return;
    const QString repo = m_repo;
    // A copy, because the worker must not read m_status while apply() may replace it.
    const GitStatus seen = *m_status;
    act(QStringLiteral("Push…"), [repo, seen] { return push(repo, seen); });
}

// Only the upstream of the status passed in matters: with one, git's plain push is used; without
// one, the branch is published. Runs on a worker, also as the second half of a commit with push.
Git::Result GitPanelModel::push(const QString& repo, const GitStatus& seen)
{
    if (seen.upstream)
        return Git::run(repo, {QStringLiteral("push")}, kSyncTimeout);
    // The remotes as they are now, not as the panel last read them.
    const QStringList remotes = Git::remotes(repo);
    if (remotes.isEmpty()) {
        // A Result starts with ok false, so setting err is enough for act() to report it as a
        // failure.
        Git::Result none;
        none.err = QStringLiteral("No remote to publish to");
        return none;
    }
    const QString remote = remotes.contains(QStringLiteral("origin")) ? QStringLiteral("origin") : remotes.first();
    // HEAD publishes the current branch under its own name, and -u records the upstream, so the
    // read that follows no longer offers publishing. The remote's name comes after
    // --end-of-options so that a leading dash is not taken as an option.
    return Git::run(repo, {QStringLiteral("push"), QStringLiteral("-u"), QStringLiteral("--end-of-options"), remote,
                           QStringLiteral("HEAD")},
                    kSyncTimeout);
}

// Returns false without starting anything while another command runs or the configuration is
// flagged; true means started, not succeeded. The outcome arrives later through m_error and done.
bool GitPanelModel::act(const QString& label, std::function<Git::Result()> work, std::function<void(bool)> done)
{
    if (m_busy || m_risky)
        return false;
    m_busy = label;
    m_error.reset();
    Q_EMIT changed();
    GitBackground::run(this, std::move(work), [this, done = std::move(done)](Git::Result result) {
        m_busy.reset();
        if (!result.ok)
            m_error = result.err.isEmpty() ? QStringLiteral("git failed") : result.err;
        Q_EMIT changed();
        // done runs with m_busy already cleared and before the new read starts.
        if (done)
            done(result.ok);
        // Reads after a failure too, because a command may have done part of its work: a commit
        // that fails can leave its paths staged.
        refresh();
    });
    return true;
}

// --- Changes tab ---------------------------------------------------------------------------

const std::vector<GitChange>& GitPanelModel::changes() const
{
    // Gives the returned reference something to point to when there is no status. Otherwise it
    // points into m_status and ends with the next apply(), so callers must not keep it.
    static const std::vector<GitChange> none;
    return m_status ? m_status->changes : none;
}

// Limits only what is listed. chosen() and canCommit() go through the full list, so checked
// changes beyond the limit are committed as well.
std::vector<GitChange> GitPanelModel::shownChanges() const
{
    const std::vector<GitChange>& all = changes();
    if (all.size() <= static_cast<size_t>(kShownChanges))
        return all;
    return {all.begin(), all.begin() + kShownChanges};
}

// The set holds the paths left out, not those taken, so a change that first appears in a later
// read is chosen from the start.
std::vector<GitChange> GitPanelModel::chosen() const
{
    std::vector<GitChange> out;
    for (const GitChange& c : changes())
        if (!m_unchecked.contains(c.path))
            out.push_back(c);
    return out;
}

void GitPanelModel::setChosen(const QString& path, bool chosen)
{
    if (chosen == isChosen(path))
        return;
    if (chosen)
        m_unchecked.remove(path);
    else
        m_unchecked.insert(path);
    Q_EMIT changed();
}

void GitPanelModel::chooseAll()
{
    m_unchecked.clear();
    Q_EMIT changed();
}

void GitPanelModel::chooseNone()
{
    // Built from the present changes only, which also drops remembered paths that are no longer
    // changed.
    QSet<QString> all;
    for (const GitChange& c : changes())
        all.insert(c.path);
    m_unchecked = all;
    Q_EMIT changed();
}

bool GitPanelModel::hasConflict() const
{
    for (const GitChange& c : changes())
        if (c.conflict)
            return true;
    return false;
}

// No upstream is required, since push() publishes the branch when it has none.
bool GitPanelModel::offersCommitAndPush() const
{
    return m_status && m_status->branch && !m_remotes.isEmpty();
}

bool GitPanelModel::canCommit() const
{
    // A conflict in any change blocks the commit, even when that change is unchecked, because
    // concluding a merge records the whole index.
    if (m_message.trimmed().isEmpty() || hasConflict() || m_risky || m_busy)
        return false;
    for (const GitChange& c : changes())
        if (!m_unchecked.contains(c.path))
            return true;
    return false;
}

// The code has the index state first and the work tree state second, with "." for unchanged. The
// work tree side wins: "MD" gives "D" and ".M" gives "M", while "A." falls back to its first
// letter, "A".
QString GitPanelModel::badge(const GitChange& change)
{
    if (change.code == QLatin1String("??"))
        return QStringLiteral("U");
    if (change.conflict)
        return QStringLiteral("!");
    if (!change.code.isEmpty() && change.code.back() != QLatin1Char('.'))
        return QString(change.code.back());
    return change.code.isEmpty() ? QStringLiteral(".") : QString(change.code.front());
}

Git::Result GitPanelModel::commitChanges(const QString& repo, const std::vector<GitChange>& changes, const QString& message)
{
    // The commit names every path, a rename's source included. Staging leaves out what the
    // index no longer has and the work tree lacks too (a staged deletion, the source of a
    // staged rename): git would refuse such a path as matching nothing.
    QStringList staged, committed;
    for (const GitChange& c : changes) {
        committed.append(c.path);
        // "D." is a deletion the index already has, so it is only named in the commit; ".D" is
        // still unknown to the index and is staged here.
        if (!c.code.startsWith(QLatin1Char('D')))
            staged.append(c.path);
        // A staged rename "R." from old to new stages only new, but commits both new and old.
        // Without old in the commit, its deletion would stay behind in the index.
        if (c.orig) {
            committed.append(*c.orig);
            if (!c.code.startsWith(QLatin1Char('R')))
                staged.append(*c.orig);
        }
    }
    // With -A and no path at all git takes the whole working tree, so the command is skipped when
    // only staged deletions were chosen.
    if (!staged.isEmpty()) {
        const Git::Result added = Git::run(repo,
                                           {QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--pathspec-from-file=-"),
                                            QStringLiteral("--pathspec-file-nul")},
                                           nulList(staged), kQueryTimeout);
        if (!added.ok)
            return added;
    }
    // A merge or cherry-pick being concluded records the whole index, and git refuses a
    // commit of some paths only while one is under way: the chosen paths are staged above,
    // and the commit takes the index as the merge left it.
    for (const char* head : {"MERGE_HEAD", "CHERRY_PICK_HEAD"})
        if (Git::run(repo, {QStringLiteral("rev-parse"), QStringLiteral("--quiet"), QStringLiteral("--verify"),
                            QLatin1String(head)},
                     kQueryTimeout)
                .ok)
            return Git::run(repo, {QStringLiteral("commit"), QStringLiteral("-m"), message}, kCommitTimeout);
    // With --only, other staged changes stay out of the commit and remain staged: choosing a.txt
    // while b.txt is staged but unchecked commits a.txt alone.
    return Git::run(repo,
                    {QStringLiteral("commit"), QStringLiteral("-m"), message, QStringLiteral("--only"),
                     QStringLiteral("--pathspec-from-file=-"), QStringLiteral("--pathspec-file-nul")},
                    nulList(committed), kCommitTimeout);
}

void GitPanelModel::commit(bool andPush)
{
    if (!canCommit())
        return;
    // The choice, message and status are fixed here, so edits made in the panel while git runs do
    // not alter this commit.
    const std::vector<GitChange> changes = chosen();
    const QString message = m_message.trimmed();
    const std::optional<GitStatus> seen = m_status;
    const QString repo = m_repo;
    act(
        andPush ? QStringLiteral("Commit & Push…") : QStringLiteral("Committing…"),
        [repo, changes, message, seen, andPush] {
            const Git::Result committed = commitChanges(repo, changes, message);
            // A failed commit is returned as it is and nothing is pushed. The status from before
            // the commit is good enough for push(), which reads only its upstream.
            if (!committed.ok || !andPush || !seen)
                return committed;
            return push(repo, *seen);
        },
        [this](bool ok) {
            // The text is kept on failure so the user can try again without retyping it.
            if (ok)
                setMessage(QString());
        });
}

// --- Branches tab --------------------------------------------------------------------------

std::optional<QString> GitPanelModel::currentBranch() const
{
    // Absent both without a status and on a detached HEAD, so switchTo() goes ahead in either
    // case.
    return m_status ? m_status->branch : std::nullopt;
}

void GitPanelModel::switchTo(const QString& branch)
{
    if (currentBranch() == branch)
        return;
    const QString repo = m_repo;
    act(QStringLiteral("Switching…"), [repo, branch] {
        // Without --no-guess git could create a local branch from a remote one of the same name
        // when no local branch matches.
        return Git::run(repo, {QStringLiteral("switch"), QStringLiteral("--no-guess"), QStringLiteral("--end-of-options"), branch},
                        kQueryTimeout);
    });
}

void GitPanelModel::createBranch()
{
    const QString name = trimmedBlanks(m_newBranch);
    if (name.isEmpty())
        return;
    const QString repo = m_repo;
    act(
        QStringLiteral("Branch…"),
        [repo, name] {
            // The check runs git and blocks, so it belongs in the worker. It also refuses a
            // leading dash, which is why the name can follow -c directly.
            if (!Git::validBranch(repo, name)) {
                Git::Result refused;
                refused.err = QStringLiteral("Invalid branch name");
                return refused;
            }
            return Git::run(repo, {QStringLiteral("switch"), QStringLiteral("-c"), name}, kQueryTimeout);
        },
        [this](bool ok) {
            if (ok)
                setNewBranch(QString());
        });
}

} // namespace vesk

#include "moc_git_panel_model.cpp"

/*
 * Turns the blocking BranchList functions into asynchronous calls: the work handed to
 * GitBackground::run uses copies of its inputs, and the callback stores the answer in the members
 * and emits a signal. Lists are read by a poll that renews itself or by refresh(), which a
 * finished merge or removal also calls. m_busy admits one merge or removal at a time, while list
 * reads and diffs may run beside it.
 */
#include "git/branches_card_model.h"

#include "git/background.h"

namespace vesk {

BranchesCardModel::BranchesCardModel(QString repo, QObject* parent) : QObject(parent), m_repo(std::move(repo))
{
    // Single shot, so the pause is counted from the end of a read: with reads that take 2 s, a new
    // one starts every 7 s and slow reads do not pile up.
    m_poll.setSingleShot(true);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_active)
            read(true);
        else
            m_polling = false;
    });
}

void BranchesCardModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        m_poll.stop();
        m_polling = false;
        return;
    }
    if (!m_polling) {
        m_polling = true;
        read(true);
    }
}

void BranchesCardModel::refresh() { read(false); }

void BranchesCardModel::read(bool poll)
{
    const QString repo = m_repo;
    GitBackground::run(this, [repo] { return BranchList::load(repo); }, [this, poll](BranchList::Listing listing) {
        // Has to be worked out before the members are overwritten. The test of m_loaded makes the
        // first answer emit even when it is empty and so equal to the initial state.
        const bool differs = listing.base != m_base || listing.items != m_items || !m_loaded;
        m_base = listing.base;
        if (listing.items != m_items)
            m_items = std::move(listing.items);
        m_loaded = true;
        if (differs)
            Q_EMIT listChanged();
        // Only the poll's own read schedules the next one.
        if (poll && m_active)
            m_poll.start();
        else if (poll)
            m_polling = false;
    });
}

void BranchesCardModel::run(const QString& label, std::function<std::optional<QString>(const QString&)> work)
{
    m_busy = label;
    m_message.reset();
    Q_EMIT stateChanged();
    const QString repo = m_repo;
    GitBackground::run(this, [repo, work = std::move(work)] { return work(repo); },
                       [this](std::optional<QString> sentence) {
                           // Busy is cleared before the signal, so a listener may start the next
                           // action at once. On success the sentence is absent, which leaves no
                           // message.
                           m_busy.reset();
                           m_message = std::move(sentence);
                           Q_EMIT stateChanged();
                           refresh();
                       });
}

void BranchesCardModel::merge(const QString& branch)
{
    if (m_busy)
        return;
    run(branch, [branch](const QString& repo) { return BranchList::merge(repo, branch); });
}

void BranchesCardModel::remove(const BranchList::Item& item)
{
    if (m_busy)
        return;
    run(item.branch, [item](const QString& repo) { return BranchList::remove(repo, item); });
}

void BranchesCardModel::showDiff(const QString& branch)
{
    const QString repo = m_repo;
    GitBackground::run(this, [repo, branch] { return BranchList::diff(repo, branch); }, [this, branch](QString text) {
        m_diff = Diff{branch, std::move(text)};
        Q_EMIT stateChanged();
    });
}

void BranchesCardModel::closeDiff()
{
    if (!m_diff)
        return;
    m_diff.reset();
    Q_EMIT stateChanged();
}

// The file part is left out at 0 files and the last part at 0 uncommitted entries: ahead 0, files
// 0, dirty 2 gives "merged · 2 uncommitted".
QString BranchesCardModel::summary(const BranchList::Item& item)
{
    QStringList parts;
    parts << (item.ahead != 0 ? QString::number(item.ahead) + (item.ahead == 1 ? QStringLiteral(" commit") : QStringLiteral(" commits"))
                              : QStringLiteral("merged"));
    if (item.files > 0)
        parts << QString::number(item.files) + (item.files == 1 ? QStringLiteral(" file") : QStringLiteral(" files"))
                + QStringLiteral(" +") + QString::number(item.added) + QStringLiteral(" −") + QString::number(item.removed);
    if (item.dirty > 0)
        parts << QString::number(item.dirty) + QStringLiteral(" uncommitted");
    return parts.join(QStringLiteral(" · "));
}

QString BranchesCardModel::mergeTitle(const QString& branch) const
{
    return QStringLiteral("Merge ") + branch + QStringLiteral(" into ") + m_base.value_or(QStringLiteral("the current branch"));
}

} // namespace vesk

#include "moc_branches_card_model.cpp"

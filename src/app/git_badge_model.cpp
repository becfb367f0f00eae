#include "app/git_badge_model.h"

#include "git/git.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace vesk {

namespace {

// One git at a time for every badge; owned by the application object, which waits for a
// read still running when it goes (git ends by its own deadline).
QThreadPool& pool()
{
    static QPointer<QThreadPool> p;
    if (!p) {
        p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
    }
    return *p;
}

} // namespace

GitBadgeModel::GitBadgeModel(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GitBadgeModel::refresh);
}

void GitBadgeModel::setRepo(const std::optional<QUrl>& repo)
{
    if (repo == m_repo)
        return;
    m_repo = repo;
    if (active()) {
        m_timer.start();  // the next pass 5 s after this one
        refresh();
    }
}

void GitBadgeModel::setActive(bool on)
{
    if (on == active())
        return;
    if (!on) {
        m_timer.stop();
        store({});
        return;
    }
    m_timer.start();
    refresh();
}

void GitBadgeModel::refresh()
{
    if (!m_repo) {
        store({std::nullopt, m_state.changes});
        return;
    }
    if (m_reading)
        return;
    m_reading = true;
    const QUrl repo = *m_repo;
    QPointer<GitBadgeModel> self(this);
    pool().start([self, repo] {
        const Chrome::BadgeState state = Chrome::badgeState(Git::status(repo.toLocalFile()));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, repo, state] {
                if (!self)
                    return;
                self->m_reading = false;
                if (self->m_repo != repo) {
                    // Another folder took its place meanwhile: read that one now.
                    if (self->active())
                        self->refresh();
                    return;
                }
                self->store(state);
            },
            Qt::QueuedConnection);
    });
}

void GitBadgeModel::store(const Chrome::BadgeState& state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}

} // namespace vesk

#include "app/git_badge_model.h"

#include "git/git.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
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

GitBadgeModel::GitBadgeModel(QObject* parent, int interval) : QObject(parent)
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &GitBadgeModel::refresh);
    connect(&m_gitFolder, &QFileSystemWatcher::directoryChanged, this, &GitBadgeModel::wake);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

GitBadgeModel::~GitBadgeModel()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void GitBadgeModel::setRepo(const std::optional<QUrl>& repo)
{
    if (repo == m_repo)
        return;
    m_repo = repo;
    watchGitFolder();
    if (active()) {
        m_quiet = 0;
        m_timer.start();  // the next pass 5 s after this one
        refresh();
    }
}

void GitBadgeModel::setActive(bool on)
{
    if (on == active())
        return;
    m_active = on;
    watchGitFolder();
    if (!on) {
        m_timer.stop();
        store({});
        return;
    }
    m_quiet = 0;
    m_timer.start();
    refresh();
}

void GitBadgeModel::wake()
{
    if (!m_active || m_timer.isActive())
        return;
    m_quiet = 0;
    m_timer.start();
    refresh();
}

void GitBadgeModel::watchGitFolder()
{
    if (const QStringList watched = m_gitFolder.directories(); !watched.isEmpty())
        m_gitFolder.removePaths(watched);
    if (!m_active || !m_repo || !m_repo->isLocalFile())
        return;
    // Git writes its index, HEAD and refs by renaming files into this folder.
    const QString git = QDir(m_repo->toLocalFile()).filePath(QStringLiteral(".git"));
    if (QFileInfo(git).isDir())
        m_gitFolder.addPath(git);
}

bool GitBadgeModel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::ApplicationActivate:
        wake();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void GitBadgeModel::refresh()
{
    if (!m_repo) {
        store({std::nullopt, m_state.changes});
        if (++m_quiet >= quietPasses)
            m_timer.stop();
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
                // Passes that find nothing new while nothing reaches the application pause
                // the reading.
                if (state == self->m_state) {
                    if (++self->m_quiet >= quietPasses)
                        self->m_timer.stop();
                } else {
                    self->m_quiet = 0;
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

#include "moc_git_badge_model.cpp"

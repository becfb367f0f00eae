#pragma once
// The git badge's state: the open repository's branch and number of changed paths, read every
// 5 s while the badge is on screen and the application is in use. After a few passes that found
// nothing new with no input meanwhile, reading pauses (an idle window runs no git) until a key,
// click or wheel reaches the application, the application is activated, or the repository's
// git folder changes (a commit, a checkout, staging); then it reads at once and goes on. Git
// runs on a worker; a pass is skipped while the previous read still runs, and an answer for a
// folder no longer shown (or after the model is gone) is dropped. Main thread only.
#include "app/chrome_rules.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace vesk {

class GitBadgeModel : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMs = 5000;
    // Passes in a row that found nothing new before reading pauses.
    static constexpr int quietPasses = 3;

    // Reads every `interval` ms while in use.
    explicit GitBadgeModel(QObject* parent = nullptr, int interval = intervalMs);
    ~GitBadgeModel() override;

    // The folder to read; a change reads the new one at once (when active).
    void setRepo(const std::optional<QUrl>& repo);
    const std::optional<QUrl>& repo() const { return m_repo; }

    // Reads at once and then every 5 s while active; inactive the state starts afresh.
    void setActive(bool active);
    bool active() const { return m_active; }
    // Whether passes follow (false while active but paused).
    bool polling() const { return m_timer.isActive(); }
    // Something may have changed the folder: when paused, reads at once and goes on.
    void wake();

    const Chrome::BadgeState& state() const { return m_state; }
    bool reading() const { return m_reading; }

    // One pass: no repository clears the branch; else one read unless one runs already.
    void refresh();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void store(const Chrome::BadgeState& state);
    void watchGitFolder();

    std::optional<QUrl> m_repo;
    Chrome::BadgeState m_state;
    bool m_reading = false;
    bool m_active = false;
    int m_quiet = 0;  // passes in a row that found nothing new
    QTimer m_timer;
    QFileSystemWatcher m_gitFolder;
};

} // namespace vesk

#pragma once
// The git badge's state: the open repository's branch and number of changed paths, read every
// 5 s while the badge is on screen. Git runs on a worker; a pass is skipped while the previous
// read still runs, and an answer for a folder no longer shown (or after the model is gone) is
// dropped. Main thread only.
#include "app/chrome_rules.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace vesk {

class GitBadgeModel : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMs = 5000;

    explicit GitBadgeModel(QObject* parent = nullptr);

    // The folder to read; a change reads the new one at once (when active).
    void setRepo(const std::optional<QUrl>& repo);
    const std::optional<QUrl>& repo() const { return m_repo; }

    // Reads at once and then every 5 s while active; inactive the state starts afresh.
    void setActive(bool active);
    bool active() const { return m_timer.isActive(); }

    const Chrome::BadgeState& state() const { return m_state; }
    bool reading() const { return m_reading; }

    // One pass: no repository clears the branch; else one read unless one runs already.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    void store(const Chrome::BadgeState& state);

    std::optional<QUrl> m_repo;
    Chrome::BadgeState m_state;
    bool m_reading = false;
    QTimer m_timer;
};

} // namespace vesk

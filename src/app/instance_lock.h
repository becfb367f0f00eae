#pragma once
// One running Vesk per data root: two windows on the same data root would save over each
// other's boards. The lock is an flock on "vesk.lock" in the data root, held for the life of
// the object; the kernel drops it when the process ends in any way, so a crash leaves no stale
// lock behind.
#include <QString>

#include <optional>
#include <sys/types.h>

namespace vesk {

class InstanceLock {
public:
    // Takes the lock of `dataRoot` (created when missing). See held() and problem().
    explicit InstanceLock(const QString& dataRoot);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Another process holds the lock (rather than the lock file being out of reach).
    bool heldElsewhere() const { return m_elsewhere; }
    // The process that holds the lock when another one does (as it wrote it), else none.
    std::optional<pid_t> holder() const { return m_holder; }
    // Why the lock is not held, in one sentence for the user; empty when it is held.
    const QString& problem() const { return m_problem; }

    static QString fileName() { return QStringLiteral("vesk.lock"); }

private:
    int m_fd = -1;
    bool m_elsewhere = false;
    std::optional<pid_t> m_holder;
    QString m_problem;
};

} // namespace vesk

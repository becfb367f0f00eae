/*
 * Takes an exclusive, non-blocking flock while constructing and keeps its descriptor open until
 * destruction. Each failure returns early with a problem text and no descriptor, so the caller
 * must check held() afterwards.
 */
#include "app/instance_lock.h"

#include "common/paths.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace vesk {

namespace {
// Gives none when the file is empty, as when the holder has locked it but not yet written, or
// doesn't start with a positive number; "4312\n" gives 4312.
std::optional<pid_t> readHolder(int fd)
{
    char buffer[32] = {};
    // One byte less than the buffer keeps a terminating zero for strtol.
    const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return std::nullopt;
    char* end = nullptr;
    const long pid = std::strtol(buffer, &end, 10);
    if (end == buffer || pid <= 0)
        return std::nullopt;
    return pid_t(pid);
}
} // namespace

InstanceLock::InstanceLock(const QString& dataRoot)
{
    if (!Paths::makeDataDir(dataRoot)) {
        m_problem = QStringLiteral("Vesk cannot create its data folder «%1».").arg(dataRoot);
        return;
    }
    const QByteArray path = QFile::encodeName(QDir(dataRoot).filePath(fileName()));
    // Never follow a link planted in place of the lock file.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_problem = QStringLiteral("Vesk cannot open its lock file in «%1»: %2.")
                        .arg(dataRoot, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since readHolder() and close() may overwrite errno.
        const int error = errno;
        m_holder = readHolder(fd);
        ::close(fd);
        m_elsewhere = error == EWOULDBLOCK;
        m_problem = m_elsewhere
                        ? QStringLiteral("Another Vesk already uses the data folder «%1». "
                                         "Switch to its window, or quit it before starting another.")
                              .arg(dataRoot)
                        : QStringLiteral("Vesk cannot lock its data folder «%1»: %2.")
                              .arg(dataRoot, QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    // The holder's process id, for the message a second start shows (and for people).
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Done only under the lock, so a refused start leaves the holder's id intact. A failed write
    // costs just the id, not the lock.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    m_fd = fd;
}

InstanceLock::~InstanceLock()
{
    // Closing releases the lock; the file itself stays.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace vesk

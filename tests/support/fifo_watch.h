#pragma once
// A named pipe that notices when someone opens it for reading.
//
// A blocking open of a pipe for reading waits for a writer. A thread here keeps trying to
// open the write end without blocking, which succeeds only while a reader has it open; it
// then records the open and closes again, so the reader sees the end of the data instead of
// hanging the test. A test asserts `opened()` is false to show that code never opened it.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::test {

class FifoWatch {
public:
    explicit FifoWatch(std::string path) : m_path(std::move(path))
    {
        if (::mkfifo(m_path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo " + m_path);
        struct stat st {};
        ::stat(m_path.c_str(), &st);
        m_inode = st.st_ino;
        m_thread = std::thread([this] {
            while (!m_stop) {
                // Whatever stands at the path may no longer be the pipe (moved away, replaced).
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
                if (fd >= 0) {
                    struct stat st {};
                    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_ino == m_inode)
                        m_opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~FifoWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    const std::string& path() const { return m_path; }
    bool opened() const { return m_opened; }

    // Still the same pipe at the same place.
    bool untouched() const
    {
        struct stat st {};
        return ::lstat(m_path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) && st.st_ino == m_inode;
    }

private:
    std::string m_path;
    ino_t m_inode = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};

} // namespace vesk::test

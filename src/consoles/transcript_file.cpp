/*
 * Reads byte ranges from a descriptor with positioned reads, which leave its file offset alone,
 * looping because one read may return less than asked.
 */
#include "consoles/transcript_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vesk::TranscriptFile {

Fd::Fd(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool readAt(int fd, uint64_t offset, size_t length, std::string& out)
{
    out.resize(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // End of file: asking for 100 bytes at offset 950 of a 1000-byte file gives 50 and true.
        if (n == 0)
            break;
        done += size_t(n);
    }
    out.resize(done);
    return true;
}

bool readExactly(int fd, uint64_t offset, size_t length, std::string& out)
{
    return readAt(fd, offset, length, out) && out.size() == length;
}

} // namespace vesk::TranscriptFile

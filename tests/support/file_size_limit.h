#pragma once
// Makes writes past a few bytes fail for as long as it lives, even for root: a file size limit
// with SIGXFSZ ignored, so the write reports an error instead of ending the process.
#include <csignal>
#include <sys/resource.h>

namespace vesk::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes = 8)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_previous);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::sigaction(SIGXFSZ, &m_previous, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit took hold.
    bool active() const { return m_active; }

private:
    struct sigaction m_previous {};
    rlimit m_saved {};
    bool m_active = false;
};

} // namespace vesk::test

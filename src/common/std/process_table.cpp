#include "common/std/process_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vesk {

namespace {

// Reads /proc/<name>/stat: "pid (name) state ppid pgrp session tty tpgid flags minflt cminflt
// majflt cmajflt utime stime cutime cstime priority nice threads itrealvalue starttime ...". The
// name may hold blanks and parentheses, so the fields are read after its last ")".
std::optional<ProcessEntry> readEntry(pid_t pid, const char* name)
{
    const std::string path = std::string("/proc/") + name + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    buf[n] = '\0';
    const char* close = std::strrchr(buf, ')');
    if (!close)
        return std::nullopt;
    ProcessEntry p;
    p.pid = pid;
    int ppid = 0;
    int pgid = 0;
    int sid = 0;
    if (std::sscanf(close + 1, " %c %d %d %d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &p.state, &ppid, &pgid, &sid, &p.start)
        != 5)
        return std::nullopt;
    p.ppid = ppid;
    p.pgid = pgid;
    p.sid = sid;
    return p;
}

} // namespace

std::vector<ProcessEntry> processTable()
{
    std::vector<ProcessEntry> out;
    DIR* d = ::opendir("/proc");
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        if (auto p = readEntry(pid_t(pid), e->d_name))
            out.push_back(*p);
    }
    ::closedir(d);
    return out;
}

std::optional<ProcessEntry> processEntry(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    return readEntry(pid, std::to_string(pid).c_str());
}

} // namespace vesk

#include "common/std/process_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vesk {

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
        const std::string path = std::string("/proc/") + e->d_name + "/stat";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buf[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses, so the
        // fields are read after its last ")".
        const char* close = std::strrchr(buf, ')');
        if (!close)
            continue;
        ProcessEntry p;
        p.pid = pid_t(pid);
        int ppid = 0;
        int pgid = 0;
        if (std::sscanf(close + 1, " %c %d %d", &p.state, &ppid, &pgid) != 3)
            continue;
        p.ppid = ppid;
        p.pgid = pgid;
        out.push_back(p);
    }
    ::closedir(d);
    return out;
}

} // namespace vesk

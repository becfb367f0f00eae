#pragma once
// Standard error of this process (where the log goes too) while `fn` runs.
#include "support/test_env.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace vesk::test {

template <class F>
std::string capturedStderr(F&& fn)
{
    TempDir tmp;
    const std::string path = tmp.file("stderr");
    const int saved = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    fn();
    ::dup2(saved, 2);
    ::close(saved);
    return readFile(path);
}

} // namespace vesk::test

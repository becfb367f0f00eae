#include "common/std/log.h"

#include <mutex>
#include <string>
#include <syslog.h>
#include <unistd.h>

namespace vesk {

void log(std::string_view message)
{
    static std::once_flag once;
    std::call_once(once, [] { openlog("vesk", LOG_PID, LOG_USER); });
    std::string line = "Vesk: ";
    line.append(message);
    syslog(LOG_NOTICE, "%s", line.c_str());
    line.push_back('\n');
    // One write so lines from several threads do not interleave.
    ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    (void)n;
}

} // namespace vesk

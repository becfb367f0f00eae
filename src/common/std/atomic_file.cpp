#include "common/std/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

std::string errorText(const char* what, const std::string& path, int err)
{
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

mode_t currentUmask()
{
    // Read without setting it: changing the umask, even for an instant, would race with a
    // socket bind on another thread that relies on its own umask.
    static const mode_t mask = [] {
        mode_t m = 022;
        if (FILE* f = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                unsigned value = 0;
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    m = static_cast<mode_t>(value);
                    break;
                }
            }
            std::fclose(f);
        }
        return m;
    }();
    return mask;
}

} // namespace

bool writeFileAtomic(const std::string& pathIn, std::string_view bytes, std::string* error,
                     AtomicWriteOptions options)
{
    std::string path = pathIn;
    struct stat st {};
    if (!options.replace && ::lstat(path.c_str(), &st) == 0) {
        if (error) *error = errorText("cannot create", path, EEXIST);
        return false;
    }
    if (options.followSymlink && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            path = resolved;
    }
    // Only a regular file is ever replaced (or a link itself, when it is not followed or
    // leads nowhere). Anything else standing at the target (a named pipe, a device, a socket,
    // a folder), directly or at the end of a link, is left alone and the write fails: it is
    // not a file this process keeps.
    mode_t mode = options.mode ? *options.mode : (0666 & ~currentUmask());
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            if (error) *error = "cannot replace " + path + ": not a regular file";
            return false;
        }
        if (S_ISREG(st.st_mode) && (options.keepMode || !options.mode))
            mode = st.st_mode & 07777;
    }

    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmp = dir + "/." + base + ".tmp-XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errorText("cannot create a temporary file for", path, errno);
        return false;
    }
    auto fail = [&](const char* what) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        if (error) *error = errorText(what, path, err);
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    if (::fchmod(fd, mode) != 0)
        return fail("cannot set the mode of");
    if (::fsync(fd) != 0)
        return fail("cannot flush");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        if (error) *error = errorText("cannot close", path, err);
        return false;
    }
    if (!options.replace) {
        // Made under the new name only when nothing took it meanwhile. A file system without
        // renameat2's flag gets a hard link, which fails the same way on a taken name.
        int moved = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) {
            moved = ::link(tmp.c_str(), path.c_str());
            if (moved == 0)
                ::unlink(tmp.c_str());
        }
        if (moved != 0) {
            const int err = errno;
            ::unlink(tmp.c_str());
            if (error) *error = errorText("cannot create", path, err);
            return false;
        }
        return true;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        if (error) *error = errorText("cannot replace", path, err);
        return false;
    }
    return true;
}

std::optional<std::string> moveAside(const std::string& path, std::int64_t at, std::string* error, std::string_view label)
{
    const std::time_t when = static_cast<std::time_t>(at);
    std::tm utc {};
    ::gmtime_r(&when, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string aside = path + "." + std::string(label) + "-" + stamp;
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        if (error && errno != ENOENT) *error = errorText("cannot move aside", path, errno);
        return std::nullopt;
    }
    return aside;
}

std::optional<std::string> readFile(const std::string& path, bool followSymlink)
{
    // Regular files only. A named pipe would block the open (and the read) until some other
    // process writes to it, and a device may never end. The first check keeps such a thing
    // from being opened at all; the open itself cannot block, and what was opened is checked
    // again in case the name was swapped in between.
    struct stat st {};
    if ((followSymlink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followSymlink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return std::nullopt;
    std::string out;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

} // namespace vesk

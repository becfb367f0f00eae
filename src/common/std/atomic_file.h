#pragma once
// The one atomic file write: the new bytes go to a temporary file in the same folder, are
// flushed to disk and then renamed over the target, so a reader sees the whole old file or
// the whole new one. The mode of an existing target is kept. A symbolic link at the path is
// replaced like a file, never written through: a link planted in the data folder cannot make a
// write land elsewhere. Only the user's own files (ones they open and save, whose link is theirs)
// are written through a link, and say so with followSymlink.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vesk {

struct AtomicWriteOptions {
    std::optional<mode_t> mode;   // mode of a new file (default: 0666 less the umask)
    bool keepMode = true;         // false: an existing file takes `mode` too
    bool followSymlink = false;   // write through a symbolic link to its target (the user's
                                  // own files only)
    bool replace = true;          // false: fails when anything stands at the path already, so
                                  // a new file is made but an existing one never replaced
};

// The options for the files Vesk keeps for the user alone (boards, presets, drawings,
// snapshots, memory): 0600, also when an older file had another mode.
inline AtomicWriteOptions privateFile() { return AtomicWriteOptions{.mode = 0600, .keepMode = false}; }

// The options for a file of the user's own that they opened and save (a file of their
// repository, a calendar, their agent settings): a link there is theirs and is written through.
inline AtomicWriteOptions usersOwnFile()
{
    AtomicWriteOptions options;
    options.followSymlink = true;
    return options;
}

// Returns true on success; on failure the old file is untouched and `error` (when given)
// describes what failed. Only a regular file is replaced: a named pipe, device, socket or
// folder at the path (or at the end of a followed link) fails the write and stays as it was.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     AtomicWriteOptions options = {});

// Moves a file out of the way before a new one is written in its place: renames it to
// "<path>.<label>-<UTC time of `at`>" ("bad" for an unreadable file; `at` in seconds since 1970).
// Returns the new name, or nothing when it cannot (error says why; a missing file is no error and
// gives nothing too).
std::optional<std::string> moveAside(const std::string& path, std::int64_t at, std::string* error = nullptr,
                                     std::string_view label = "bad");

// Reads a whole regular file (a symbolic link to one is followed, unless `followSymlink` is
// false: then a link at the path reads as nothing, so a link planted where a file of ours
// belongs cannot make us read another file). Nothing when it cannot be read or is anything else
// (a named pipe, a device, a folder): those are never opened in a way that could block.
std::optional<std::string> readFile(const std::string& path, bool followSymlink = true);

} // namespace vesk

#pragma once
// Reading the agents' transcript files by byte ranges, as the usage index and the session
// reader do: they read a file's head, its tail, or what was appended since the last read.
// Any thread.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk::TranscriptFile {

// A read-only descriptor, closed with the object; negative when the file could not be opened.
// Opened non-blocking, so that a pipe put in a transcript's place never holds a reader up.
class Fd {
public:
    explicit Fd(const std::string& path);
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Up to `length` bytes at `offset` into `out`: fewer only at the end of the file. False on an
// error.
bool readAt(int fd, uint64_t offset, size_t length, std::string& out);
// Exactly `length` bytes at `offset`, or false.
bool readExactly(int fd, uint64_t offset, size_t length, std::string& out);

} // namespace vesk::TranscriptFile

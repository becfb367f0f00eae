#include "consoles/usage_transcripts.h"

#include "common/date.h"
#include "consoles/transcript_file.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::UsageIndex::detail {

namespace {

constexpr size_t kChunk = 4 << 20;
// Bytes kept to tell a transcript that was appended to from one that was rewritten: its start,
// and the bytes just before the line where the last read stopped.
constexpr size_t kHeadBytes = 4096;
constexpr size_t kBeforeBytes = 64;

using TranscriptFile::Fd;
using TranscriptFile::readAt;

std::atomic<uint64_t> g_bytesRead {0};

// Seconds since 2001-01-01 00:00:00 UTC of the modification time.
double mtimeOf(const struct stat& st)
{
    return double(st.st_mtim.tv_sec - int64_t(Date::referenceOffset)) + double(st.st_mtim.tv_nsec) / 1e9;
}

} // namespace

std::vector<Listed> listTranscripts(const QString& folder)
{
    namespace fs = std::filesystem;
    std::vector<Listed> out;
    std::error_code ec;
    const fs::path root = fs::absolute(fs::path(QFile::encodeName(folder).toStdString()) / "projects", ec);
    if (ec)
        return out;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return out;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::path& p = it->path();
        if (p.extension() != ".jsonl")
            continue;
        Listed l;
        l.path = p.string();
        struct stat st {};
        if (::stat(l.path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            l.size = int64_t(st.st_size);
            l.mtime = mtimeOf(st);
        }
        out.push_back(std::move(l));
    }
    return out;
}

char* Scratch::hold(size_t keep, size_t size)
{
    if (size > m_capacity) {
        const size_t capacity = std::max(size, m_capacity * 2);
        auto bigger = std::make_unique<char[]>(capacity);
        if (keep)
            std::memcpy(bigger.get(), m_data.get(), keep);
        m_data = std::move(bigger);
        m_capacity = capacity;
    }
    return m_data.get();
}

Known readTranscript(const Listed& listed, Known* old, Scratch& scratch)
{
    Known k;
    k.entry.size = listed.size;
    k.entry.mtime = listed.mtime;
    Fd fd(listed.path);
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return k; // unreadable: empty until it changes
    k.entry.size = int64_t(st.st_size);
    k.entry.mtime = mtimeOf(st);
    const uint64_t size = uint64_t(st.st_size);

    Resume r;
    r.dev = st.st_dev;
    r.ino = st.st_ino;
    if (old && old->resume && old->resume->dev == st.st_dev && old->resume->ino == st.st_ino
        && old->entry.size <= st.st_size && old->resume->end <= size) {
        Resume& o = *old->resume;
        std::string bytes;
        if (readAt(fd.get(), 0, o.head.size(), bytes) && bytes == o.head
            && readAt(fd.get(), o.end - o.before.size(), o.before.size(), bytes) && bytes == o.before) {
            // Taken over, not copied: the old entry is replaced by this read.
            r.end = o.end;
            r.committed = std::move(o.committed);
            r.seen = std::move(o.seen);
            old->resume.reset();
        }
    }

    // The read buffer holds the bytes [bufStart, bufStart + len) of the file: whole lines are
    // scanned as soon as they are in, the unfinished last one waits for the next read.
    DayKeys keys;
    uint64_t bufStart = r.end;
    size_t len = 0;
    uint64_t pos = r.end;
    while (pos < size) {
        const size_t want = size_t(std::min<uint64_t>(kChunk, size - pos));
        char* buf = scratch.hold(len, len + want);
        ssize_t n = 0;
        do
            n = ::pread(fd.get(), buf + len, want, off_t(pos));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return Known{k.entry, std::nullopt}; // counted as empty until it changes
        if (n == 0)
            break;
        pos += uint64_t(n);
        g_bytesRead += uint64_t(n);
        const void* lf = ::memrchr(buf + len, '\n', size_t(n));
        len += size_t(n);
        if (!lf)
            continue;
        const size_t complete = size_t(static_cast<const char*>(lf) - buf) + 1;
        countLines(std::string_view(buf, complete), r.seen, true, r.committed, keys);
        std::memmove(buf, buf + complete, len - complete);
        len -= complete;
        bufStart += complete;
    }
    r.end = bufStart;

    k.entry.days = r.committed;
    if (len > 0) {
        // A last line without its line feed counts, but may still be growing: it is read
        // again next time.
        UsageDays tail;
        countLines(std::string_view(scratch.hold(len, len), len), r.seen, false, tail, keys);
        for (const auto& [day, usage] : tail)
            k.entry.days[day] += usage;
    }
    const size_t headLen = size_t(std::min<uint64_t>(kHeadBytes, r.end));
    const size_t beforeLen = size_t(std::min<uint64_t>(kBeforeBytes, r.end));
    if (readAt(fd.get(), 0, headLen, r.head) && r.head.size() == headLen
        && readAt(fd.get(), r.end - beforeLen, beforeLen, r.before) && r.before.size() == beforeLen)
        k.resume = std::move(r);
    return k;
}

UsageDays scan(const std::string& path)
{
    struct stat st {};
    Listed l;
    l.path = path;
    if (::stat(path.c_str(), &st) == 0) {
        l.size = int64_t(st.st_size);
        l.mtime = mtimeOf(st);
    }
    Scratch scratch;
    return readTranscript(l, nullptr, scratch).entry.days;
}

uint64_t bytesRead() { return g_bytesRead.load(); }

} // namespace vesk::UsageIndex::detail

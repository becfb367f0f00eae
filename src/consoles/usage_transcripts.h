#pragma once
// The transcripts of a configuration folder ("<folder>/projects/**/*.jsonl") and their
// incremental reads: a transcript that only grew since this process read it is read from the
// line where that read stopped; one that shrank, was replaced, or whose first bytes (or the
// bytes before that line) changed is read again from its start. Any thread; the caller keeps
// what a read returns and hands it to the next read of the same file.
#include "consoles/usage_cache.h"
#include "consoles/usage_lines.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vesk::UsageIndex::detail {

// A transcript as listed: its size and modification time (distantPast when unreadable).
struct Listed {
    std::string path;
    int64_t size = 0;
    double mtime = distantPast; // seconds since 2001-01-01 00:00:00 UTC
};

// Every "*.jsonl" below "<folder>/projects", at any depth, hidden entries included; links to
// folders are not followed.
std::vector<Listed> listTranscripts(const QString& folder);

// Where the last read of a transcript in this process stopped, to go on from there when the
// file only grew.
struct Resume {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t end = 0;          // the byte after the last line feed read
    std::string head;          // bytes [0, min(end, 4096))
    std::string before;        // bytes [end - n, end), n at most 64
    UsageDays committed;       // usage of the lines before `end`
    SeenIds seen;              // message ids of the lines before `end`
};

// What one read of a transcript learnt: its cache entry and, when it can be gone on from,
// where it stopped.
struct Known {
    Entry entry;
    std::optional<Resume> resume;
};

// A read buffer kept from one transcript to the next of a scan.
class Scratch {
public:
    // At least `size` bytes, the first `keep` of them as they were.
    char* hold(size_t keep, size_t size);

private:
    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0;
};

// Reads the transcript at `listed.path`: from where `old` stopped when the file only grew
// since (taking over what `old` knew, which is left without its resume point), else whole.
Known readTranscript(const Listed& listed, Known* old, Scratch& scratch);

// The per-day usage of one transcript, read whole.
UsageDays scan(const std::string& path);

// How many transcript bytes the reads took since the process started (tests, bench).
uint64_t bytesRead();

} // namespace vesk::UsageIndex::detail

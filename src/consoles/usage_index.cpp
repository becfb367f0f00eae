#include "consoles/usage_index.h"

#include "common/paths.h"
#include "common/std/atomic_file.h"
#include "common/std/json_parse.h"
#include "consoles/transcript_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace vesk {

namespace {

int64_t addClamped(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r))
        return r;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

} // namespace

int64_t Usage::counted() const { return addClamped(addClamped(input, output), cacheWrite); }

Usage& Usage::operator+=(const Usage& o)
{
    input = addClamped(input, o.input);
    output = addClamped(output, o.output);
    cacheRead = addClamped(cacheRead, o.cacheRead);
    cacheWrite = addClamped(cacheWrite, o.cacheWrite);
    return *this;
}

namespace UsageIndex {

namespace {

constexpr std::string_view kMarker = R"("usage":{"input_tokens")";
constexpr std::string_view kTimestampKey = R"("timestamp":")";
constexpr int64_t kReferenceMs = 978307200000; // 2001-01-01 in ms since 1970
constexpr size_t kChunk = 4 << 20;
constexpr size_t kBackChunk = 256 << 10;
// Bytes kept to tell a transcript that was appended to from one that was rewritten: its start,
// and the bytes just before the line where the last read stopped.
constexpr size_t kHeadBytes = 4096;
constexpr size_t kBeforeBytes = 64;

using Clock = std::chrono::system_clock;

// ---------------------------------------------------------------------------------------------
// Day keys

QString keyOf(const QDate& d)
{
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

// The day key of a moment, remembering the local day last asked for: a transcript's lines
// mostly fall on a few days.
class DayKeys {
public:
    const QString& of(int64_t ms)
    {
        if (ms >= m_from && ms < m_to)
            return m_key;
        const QDate d = QDateTime::fromMSecsSinceEpoch(ms).date();
        m_key = keyOf(d);
        m_from = QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch();
        m_to = QDateTime(d.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
        if (!(ms >= m_from && ms < m_to)) { // a day that does not start at midnight
            m_from = ms;
            m_to = ms + 1;
        }
        return m_key;
    }

private:
    int64_t m_from = 1;
    int64_t m_to = 0;
    QString m_key;
};

// ---------------------------------------------------------------------------------------------
// One transcript line

// Reads one line as JSON without building it: keeps the fields a usage line needs and checks
// that the whole line is one well-formed object. A member given twice counts by its last value,
// as when the line is decoded into a map.
class UsageLineSax {
public:
    using Json = nlohmann::json;

    bool typeIsAssistant = false;
    std::optional<std::string> timestamp;
    bool messageIsObject = false;
    std::optional<std::string> id;
    bool usageIsObject = false;
    int64_t tokens[4] = {0, 0, 0, 0}; // input, output, cache read, cache write

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t v) { return integer(v); }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        return v <= uint64_t(INT64_MAX) ? integer(int64_t(v)) : scalar();
    }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
    bool binary(Json::binary_t&) { return scalar(); }
    bool string(Json::string_t& v)
    {
        if (m_stack.empty())
            return fail();
        const Ctx here = m_stack.back();
        if (here == Ctx::Top && m_key == Key::Type)
            typeIsAssistant = v == "assistant";
        else if (here == Ctx::Top && m_key == Key::Timestamp)
            timestamp = std::move(v);
        else if (here == Ctx::Message && m_key == Key::Id)
            id = std::move(v);
        else
            return scalar();
        return true;
    }
    bool key(Json::string_t& k)
    {
        m_key = Key::None;
        switch (m_stack.back()) {
        case Ctx::Top:
            if (k == "type")
                m_key = Key::Type;
            else if (k == "timestamp")
                m_key = Key::Timestamp;
            else if (k == "message")
                m_key = Key::Message;
            break;
        case Ctx::Message:
            if (k == "id")
                m_key = Key::Id;
            else if (k == "usage")
                m_key = Key::Usage;
            break;
        case Ctx::Usage:
            if (k == "input_tokens")
                m_key = Key::Input;
            else if (k == "output_tokens")
                m_key = Key::Output;
            else if (k == "cache_read_input_tokens")
                m_key = Key::CacheRead;
            else if (k == "cache_creation_input_tokens")
                m_key = Key::CacheWrite;
            break;
        case Ctx::Other:
            break;
        }
        return true;
    }
    bool start_object(std::size_t)
    {
        if (int(m_stack.size()) >= kJsonMaxDepth)
            return fail();
        Ctx next = Ctx::Other;
        if (m_stack.empty()) {
            next = Ctx::Top;
        } else {
            const Ctx here = m_stack.back();
            const Key k = m_key;
            scalar(); // whatever the member held before, it is no longer a string or a number
            if (here == Ctx::Top && k == Key::Message) {
                next = Ctx::Message;
                messageIsObject = true;
                id.reset();
                usageIsObject = false;
                std::fill(std::begin(tokens), std::end(tokens), 0);
            } else if (here == Ctx::Message && k == Key::Usage) {
                next = Ctx::Usage;
                usageIsObject = true;
                std::fill(std::begin(tokens), std::end(tokens), 0);
            }
        }
        m_stack.push_back(next);
        m_key = Key::None;
        return true;
    }
    bool end_object()
    {
        m_stack.pop_back();
        m_key = Key::None;
        return true;
    }
    bool start_array(std::size_t)
    {
        if (m_stack.empty() || int(m_stack.size()) >= kJsonMaxDepth)
            return fail();
        scalar();
        m_stack.push_back(Ctx::Other);
        m_key = Key::None;
        return true;
    }
    bool end_array()
    {
        m_stack.pop_back();
        m_key = Key::None;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return fail(); }

    bool failed() const { return m_failed; }

private:
    enum class Ctx : unsigned char { Top, Message, Usage, Other };
    enum class Key : unsigned char { None, Type, Timestamp, Message, Id, Usage, Input, Output, CacheRead, CacheWrite };

    bool fail()
    {
        m_failed = true;
        return false;
    }

    // A value that is not a string (or, for token counts, not an integer) replaces the member.
    bool scalar()
    {
        if (m_stack.empty())
            return fail();
        switch (m_stack.back()) {
        case Ctx::Top:
            if (m_key == Key::Type)
                typeIsAssistant = false;
            else if (m_key == Key::Timestamp)
                timestamp.reset();
            else if (m_key == Key::Message) {
                messageIsObject = false;
                usageIsObject = false;
                id.reset();
            }
            break;
        case Ctx::Message:
            if (m_key == Key::Id)
                id.reset();
            else if (m_key == Key::Usage)
                usageIsObject = false;
            break;
        case Ctx::Usage:
            if (m_key >= Key::Input)
                tokens[int(m_key) - int(Key::Input)] = 0;
            break;
        case Ctx::Other:
            break;
        }
        return true;
    }

    bool integer(int64_t v)
    {
        if (m_stack.empty())
            return fail();
        if (m_stack.back() == Ctx::Usage && m_key >= Key::Input) {
            tokens[int(m_key) - int(Key::Input)] = v;
            return true;
        }
        return scalar();
    }

    std::vector<Ctx> m_stack;
    Key m_key = Key::None;
    bool m_failed = false;
};

// Message ids seen in one transcript, by a 64-bit hash of the id.
using Seen = std::unordered_set<uint64_t>;

uint64_t idHash(std::string_view id) { return std::hash<std::string_view>{}(id); }

// Adds one line's usage to `out`. With `remember` false the line's id is looked up but not
// kept (a last line that may still be growing).
void countLine(std::string_view line, Seen& seen, bool remember, UsageDays& out, DayKeys& keys)
{
    UsageLineSax sax;
    const bool ok = nlohmann::json::sax_parse(line.begin(), line.end(), &sax, nlohmann::json::input_format_t::json, true);
    if (!ok || sax.failed() || !sax.typeIsAssistant || !sax.timestamp || !sax.messageIsObject || !sax.usageIsObject)
        return;
    const auto ms = detail::parseTimestamp(*sax.timestamp);
    if (!ms)
        return;
    if (sax.id) {
        const uint64_t h = idHash(*sax.id);
        if (remember ? !seen.insert(h).second : seen.count(h) != 0)
            return;
    }
    out[keys.of(*ms)] += Usage{sax.tokens[0], sax.tokens[1], sax.tokens[2], sax.tokens[3]};
}

// Every line of `text` (which starts at a line start) that holds the usage marker.
void scanLines(std::string_view text, Seen& seen, bool remember, UsageDays& out, DayKeys& keys)
{
    const char* base = text.data();
    const size_t size = text.size();
    size_t p = 0;
    while (p < size) {
        const void* hit = ::memmem(base + p, size - p, kMarker.data(), kMarker.size());
        if (!hit)
            return;
        const size_t m = size_t(static_cast<const char*>(hit) - base);
        const void* lf = ::memrchr(base + p, '\n', m - p);
        const size_t lineStart = lf ? size_t(static_cast<const char*>(lf) - base) + 1 : p;
        const void* nl = std::memchr(base + m, '\n', size - m);
        const size_t lineEnd = nl ? size_t(static_cast<const char*>(nl) - base) : size;
        countLine(text.substr(lineStart, lineEnd - lineStart), seen, remember, out, keys);
        p = lineEnd;
    }
}

// ---------------------------------------------------------------------------------------------
// Files

using TranscriptFile::Fd;
using TranscriptFile::readAt;

double mtimeOf(const struct stat& st)
{
    return double(st.st_mtim.tv_sec - kReferenceMs / 1000) + double(st.st_mtim.tv_nsec) / 1e9;
}

struct Listed {
    std::string path;
    int64_t size = 0;
    double mtime = distantPast;
};

// Every "*.jsonl" below "<folder>/projects", at any depth, hidden entries included; links to
// folders are not followed.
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

// ---------------------------------------------------------------------------------------------
// The cache

// Where the last read of a transcript in this process stopped, to go on from there when the
// file only grew.
struct Resume {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t end = 0;          // the byte after the last line feed read
    std::string head;          // bytes [0, min(end, kHeadBytes))
    std::string before;        // bytes [end - n, end)
    UsageDays committed;       // usage of the lines before `end`
    Seen seen;                 // message ids of the lines before `end`
};

struct Known {
    Entry entry;
    std::optional<Resume> resume;
};

struct State {
    std::mutex lock;
    std::optional<std::unordered_map<std::string, Known>> cache;
    std::atomic<uint64_t> bytesRead {0};
};

State& state()
{
    static State* s = new State; // never destroyed: a worker may still run at exit
    return *s;
}

// A read buffer kept from one transcript to the next of a scan.
class Scratch {
public:
    // At least `size` bytes, the first `keep` of them as they were.
    char* hold(size_t keep, size_t size)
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

private:
    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0;
};

// Reads the transcript at `path`: from where `old` stopped when the file only grew since (taking
// over what `old` knew), else whole.
Known readTranscript(const std::string& path, const Listed& listed, Known* old, Scratch& scratch)
{
    Known k;
    k.entry.size = listed.size;
    k.entry.mtime = listed.mtime;
    Fd fd(path);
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
        state().bytesRead += uint64_t(n);
        const void* lf = ::memrchr(buf + len, '\n', size_t(n));
        len += size_t(n);
        if (!lf)
            continue;
        const size_t complete = size_t(static_cast<const char*>(lf) - buf) + 1;
        scanLines(std::string_view(buf, complete), r.seen, true, r.committed, keys);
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
        scanLines(std::string_view(scratch.hold(len, len), len), r.seen, false, tail, keys);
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

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

QString keyOfMs(int64_t ms) { return keyOf(QDateTime::fromMSecsSinceEpoch(ms).date()); }

} // namespace

QString file() { return Paths::dataRoot() + QStringLiteral("/usage-cache.json"); }

std::optional<UsageDays> days(const QString& folder)
{
    State& s = state();
    std::unique_lock lock(s.lock, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    const std::string cachePath = QFile::encodeName(file()).toStdString();

    if (!s.cache) {
        s.cache.emplace();
        if (const auto bytes = readFile(cachePath))
            if (auto entries = detail::decode(*bytes))
                for (auto& [path, entry] : *entries)
                    s.cache->emplace(path, Known{std::move(entry), std::nullopt});
    }
    auto& cache = *s.cache;

    bool changed = false;
    Scratch scratch;
    UsageDays result;
    std::unordered_set<std::string> listedPaths;
    for (const Listed& l : listTranscripts(folder)) {
        listedPaths.insert(l.path);
        auto it = cache.find(l.path);
        if (it == cache.end() || it->second.entry.size != l.size || it->second.entry.mtime != l.mtime) {
            Known fresh = readTranscript(l.path, l, it == cache.end() ? nullptr : &it->second, scratch);
            it = cache.insert_or_assign(l.path, std::move(fresh)).first;
            changed = true;
        }
        for (const auto& [day, usage] : it->second.entry.days)
            result[day] += usage;
    }

    for (auto it = cache.begin(); it != cache.end();) {
        if (!listedPaths.count(it->first) && !exists(it->first)) {
            it = cache.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }

    if (changed) {
        std::map<std::string, Entry> entries;
        for (const auto& [path, known] : cache)
            entries.emplace(path, known.entry);
        writeFileAtomic(cachePath, detail::encode(entries));
    }
    return result;
}

std::optional<QDateTime> blockEnd(std::vector<QDateTime> times, const QDateTime& now)
{
    std::sort(times.begin(), times.end());
    std::optional<QDateTime> end;
    for (const QDateTime& t : times) {
        if (end && t < *end)
            continue;
        // The start of the local clock hour that holds t.
        const QTime local = t.toLocalTime().time();
        const int64_t intoHour = int64_t(local.minute()) * 60000 + int64_t(local.second()) * 1000 + local.msec();
        end = t.addMSecs(-intoHour).addSecs(5 * 3600);
    }
    if (end && *end > now)
        return end;
    return std::nullopt;
}

std::optional<QDateTime> sessionReset(const QString& folder, const QDateTime& now)
{
    const int64_t sinceMs = now.toMSecsSinceEpoch() - 36000 * 1000;
    const double since = double(sinceMs - kReferenceMs) / 1000.0;
    std::vector<QDateTime> times;
    for (const Listed& l : listTranscripts(folder)) {
        if (!(l.mtime > since))
            continue;
        for (int64_t ms : detail::responseTimes(l.path, sinceMs))
            times.push_back(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    return blockEnd(std::move(times), now);
}

QString dayKey(const QDateTime& moment) { return keyOfMs(moment.toMSecsSinceEpoch()); }

// ---------------------------------------------------------------------------------------------
// Requests from the main thread

namespace {

QThreadPool& pool()
{
    static QThreadPool* p = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(2);
        pool->setObjectName(QStringLiteral("vesk.usage"));
        return pool;
    }();
    return *p;
}

template <class Result>
struct Waiter {
    QPointer<QObject> context;
    std::function<void(const Result&)> done;
};

template <class Result>
void deliver(std::vector<Waiter<Result>>& waiters, const Result& result)
{
    for (auto& w : waiters)
        if (w.context)
            w.done(result);
}

// Lives on the main thread: which scans run and who waits for them.
class Requests : public QObject {
public:
    static Requests& shared()
    {
        static Requests* r = new Requests;
        return *r;
    }

    void days(const QString& folder, QObject* context, std::function<void(const UsageDays&)> done)
    {
        Waiter<UsageDays> w{context, std::move(done)};
        if (m_daysRunning && *m_daysRunning == folder) {
            m_daysWaiters.push_back(std::move(w));
            return;
        }
        for (auto& [pendingFolder, waiters] : m_daysPending)
            if (pendingFolder == folder) {
                waiters.push_back(std::move(w));
                return;
            }
        m_daysPending.emplace_back(folder, std::vector<Waiter<UsageDays>>{});
        m_daysPending.back().second.push_back(std::move(w));
        startDays();
    }

    void reset(const QString& folder, QObject* context, std::function<void(const std::optional<QDateTime>&)> done)
    {
        auto& waiters = m_resets[folder];
        waiters.push_back({context, std::move(done)});
        if (waiters.size() > 1)
            return;
        QPointer<Requests> self(this);
        pool().start([self, folder] {
            const auto result = UsageIndex::sessionReset(folder, QDateTime::currentDateTime());
            QMetaObject::invokeMethod(
                self.data(),
                [self, folder, result] {
                    if (!self)
                        return;
                    auto waiters = std::move(self->m_resets[folder]);
                    self->m_resets.erase(folder);
                    deliver(waiters, result);
                },
                Qt::QueuedConnection);
        });
    }

private:
    void startDays()
    {
        if (m_daysRunning || m_daysPending.empty())
            return;
        m_daysRunning = m_daysPending.front().first;
        m_daysWaiters = std::move(m_daysPending.front().second);
        m_daysPending.erase(m_daysPending.begin());
        const QString folder = *m_daysRunning;
        pool().start([this, folder] {
            auto result = UsageIndex::days(folder);
            QMetaObject::invokeMethod(this, [this, result = std::move(result)] { finishDays(result); },
                                      Qt::QueuedConnection);
        });
    }

    void finishDays(const std::optional<UsageDays>& result)
    {
        if (!result) {
            // Another caller's scan held the index: try again shortly, without a thread waiting.
            m_daysPending.insert(m_daysPending.begin(), {*m_daysRunning, std::move(m_daysWaiters)});
            m_daysRunning.reset();
            m_daysWaiters.clear();
            QTimer::singleShot(200, this, [this] { startDays(); });
            return;
        }
        auto waiters = std::move(m_daysWaiters);
        m_daysWaiters.clear();
        m_daysRunning.reset();
        deliver(waiters, *result);
        startDays();
    }

    std::optional<QString> m_daysRunning;
    std::vector<Waiter<UsageDays>> m_daysWaiters;
    std::vector<std::pair<QString, std::vector<Waiter<UsageDays>>>> m_daysPending;
    std::map<QString, std::vector<Waiter<std::optional<QDateTime>>>> m_resets;
};

} // namespace

void daysAsync(const QString& folder, QObject* context, std::function<void(const UsageDays&)> done)
{
    Requests::shared().days(folder, context, std::move(done));
}

void sessionResetAsync(const QString& folder, QObject* context,
                       std::function<void(const std::optional<QDateTime>&)> done)
{
    Requests::shared().reset(folder, context, std::move(done));
}

// ---------------------------------------------------------------------------------------------

namespace detail {

namespace {

bool digits(std::string_view s, size_t at, size_t n, int& out)
{
    if (at + n > s.size())
        return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

} // namespace

std::optional<int64_t> parseTimestamp(std::string_view s)
{
    int year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-'
        || !digits(s, 8, 2, day) || s[10] != 'T' || !digits(s, 11, 2, hour) || s[13] != ':'
        || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second) || s[19] != '.')
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    size_t i = 20;
    int64_t ms = 0;
    int fractionDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (fractionDigits < 3)
            ms = ms * 10 + (s[i] - '0');
        ++fractionDigits;
        ++i;
    }
    if (fractionDigits == 0)
        return std::nullopt;
    for (int k = fractionDigits; k < 3; ++k)
        ms *= 10;
    int64_t offsetMinutes = 0;
    if (i < s.size() && s[i] == 'Z') {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh, om;
        if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om) || oh > 23
            || om > 59)
            return std::nullopt;
        offsetMinutes = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    const int64_t seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60
        + second - offsetMinutes * 60;
    return seconds * 1000 + ms;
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
    return readTranscript(path, l, nullptr, scratch).entry.days;
}

std::vector<int64_t> responseTimes(const std::string& path, int64_t sinceMs)
{
    std::vector<int64_t> out;
    Fd fd(path);
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return out;
    // buf holds the bytes [bufStart, e) of the file; lines are taken from its end.
    uint64_t bufStart = uint64_t(st.st_size);
    uint64_t e = bufStart;
    std::string buf;
    std::string chunk;
    for (;;) {
        // The line that ends at e.
        const void* lf = buf.empty() ? nullptr : ::memrchr(buf.data(), '\n', size_t(e - bufStart));
        while (!lf && bufStart > 0) {
            const size_t n = size_t(std::min<uint64_t>(kBackChunk, bufStart));
            if (!readAt(fd.get(), bufStart - n, n, chunk) || chunk.size() != n)
                return out;
            bufStart -= n;
            buf.insert(0, chunk);
            lf = ::memrchr(buf.data(), '\n', n); // the rest was searched before
        }
        const size_t lineStart = lf ? size_t(static_cast<const char*>(lf) - buf.data()) + 1 : 0;
        const std::string_view line(buf.data() + lineStart, size_t(e - bufStart) - lineStart);
        if (line.find(kMarker) != std::string_view::npos) {
            const size_t at = line.rfind(kTimestampKey);
            if (at != std::string_view::npos) {
                std::string_view value = line.substr(at + kTimestampKey.size());
                value = value.substr(0, value.find('"'));
                if (const auto ms = parseTimestamp(value)) {
                    if (*ms < sinceMs)
                        return out;
                    out.push_back(*ms);
                }
            }
        }
        if (!lf)
            return out;
        e = bufStart + lineStart - 1; // the line feed before this line ends the next one
        buf.resize(size_t(e - bufStart));
    }
}

std::string encode(const std::map<std::string, Entry>& entries)
{
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [path, entry] : entries) {
        nlohmann::json days = nlohmann::json::object();
        for (const auto& [day, u] : entry.days)
            days[day.toStdString()] = {{"input", u.input}, {"output", u.output}, {"cacheRead", u.cacheRead},
                                       {"cacheWrite", u.cacheWrite}};
        root[path] = {{"size", entry.size}, {"mtime", entry.mtime}, {"days", std::move(days)}};
    }
    // A path that is not valid UTF-8 is written with replacement characters: it then matches no
    // file and that transcript is read again, which is all the harm.
    return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::map<std::string, Entry>> decode(std::string_view bytes)
{
    const auto doc = parseJson(bytes);
    if (!doc || !doc->is_object())
        return std::nullopt;
    const auto integer = [](const nlohmann::json& obj, const char* key) -> std::optional<int64_t> {
        const auto it = obj.find(key);
        if (it == obj.end() || !(it->is_number_integer()))
            return std::nullopt;
        if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX))
            return std::nullopt;
        return it->get<int64_t>();
    };
    std::map<std::string, Entry> out;
    for (const auto& [path, value] : doc->items()) {
        if (!value.is_object())
            return std::nullopt;
        Entry e;
        const auto size = integer(value, "size");
        const auto mtime = value.find("mtime");
        const auto days = value.find("days");
        if (!size || mtime == value.end() || !mtime->is_number() || days == value.end() || !days->is_object())
            return std::nullopt;
        e.size = *size;
        e.mtime = mtime->get<double>();
        for (const auto& [day, u] : days->items()) {
            if (!u.is_object())
                return std::nullopt;
            const auto input = integer(u, "input"), output = integer(u, "output"),
                       cacheRead = integer(u, "cacheRead"), cacheWrite = integer(u, "cacheWrite");
            if (!input || !output || !cacheRead || !cacheWrite)
                return std::nullopt;
            e.days[QString::fromStdString(day)] = Usage{*input, *output, *cacheRead, *cacheWrite};
        }
        out.emplace(path, std::move(e));
    }
    return out;
}

void forget()
{
    std::lock_guard lock(state().lock);
    state().cache.reset();
}

uint64_t bytesRead() { return state().bytesRead.load(); }

} // namespace detail

} // namespace UsageIndex

// -------------------------------------------------------------------------------------------------

namespace UsageFormat {

QString shortCount(int64_t v)
{
    if (v < 1000)
        return QString::number(v);
    if (v < 1000000) {
        const QString k = QString::asprintf("%.1fk", double(v) / 1000.0);
        if (k != QStringLiteral("1000.0k"))
            return k;
    }
    return QString::asprintf("%.1fM", double(v) / 1000000.0);
}

std::pair<int, int> streaks(const std::set<QString>& active, const QDate& today)
{
    int best = 0;
    int run = 0;
    std::optional<QDate> previous;
    for (const QString& key : active) { // a std::set of keys is in text order: date order
        if (key.size() < 8)
            continue;
        bool okY = false, okM = false, okD = false;
        const int y = key.left(4).toInt(&okY);
        const int m = key.mid(5, 2).toInt(&okM);
        const int d = key.right(2).toInt(&okD);
        const QDate date(y, m, d);
        if (!okY || !okM || !okD || !date.isValid())
            continue;
        run = previous && previous->daysTo(date) == 1 ? run + 1 : 1;
        best = std::max(best, run);
        previous = date;
    }
    QDate d = today;
    if (!active.count(UsageIndex::keyOf(d)))
        d = d.addDays(-1);
    int current = 0;
    while (active.count(UsageIndex::keyOf(d))) {
        ++current;
        d = d.addDays(-1);
    }
    return {current, best};
}

Summary summary(const std::optional<UsageDays>& days, const QDate& today)
{
    Summary s;
    if (!days) {
        const QString ellipsis(QChar(0x2026));
        s.today = s.outputToday = s.total = s.peak = s.streak = s.activeDays = ellipsis;
        return s;
    }
    const auto todayIt = days->find(UsageIndex::keyOf(today));
    const Usage t = todayIt == days->end() ? Usage{} : todayIt->second;
    s.today = shortCount(t.counted());
    s.todaySub = QStringLiteral("+ ") + shortCount(t.cacheRead) + QStringLiteral(" from cache");
    s.outputToday = shortCount(t.output);

    Usage total;
    std::optional<std::pair<QString, int64_t>> peak;
    std::set<QString> active;
    for (const auto& [key, usage] : *days) {
        total += usage;
        const int64_t c = usage.counted();
        if (!peak || c > peak->second)
            peak = {key, c};
        if (c > 0)
            active.insert(key);
    }
    s.total = shortCount(total.counted());
    s.peak = peak ? shortCount(peak->second) + QStringLiteral(" · ") + peak->first : QStringLiteral("—");
    const auto [current, best] = streaks(active, today);
    s.streak = QStringLiteral("%1 d (longest %2)").arg(current).arg(best);
    s.activeDays = QString::number(active.size());
    return s;
}

std::vector<HeatCell> heatCells(const QDate& today)
{
    std::vector<HeatCell> cells;
    cells.reserve(53 * 7);
    const int back = today.dayOfWeek() - 1; // days since Monday
    for (int c = 0; c < 53; ++c)
        for (int r = 0; r < 7; ++r) {
            const int offset = 7 * c + r - back - 364;
            if (offset > 0)
                continue;
            const QDate d = today.addDays(offset);
            cells.push_back({c, r, UsageIndex::keyOf(d)});
        }
    return cells;
}

int64_t heatScale(const std::map<QString, int64_t>& values)
{
    int64_t most = 0;
    for (const auto& [key, v] : values)
        most = std::max(most, v);
    return most >= 2 ? most : 1;
}

std::optional<double> heatOpacity(int64_t value, int64_t scale)
{
    if (value == 0)
        return std::nullopt;
    return std::sqrt(double(value) / double(scale)) * 0.75 + 0.25;
}

} // namespace UsageFormat

} // namespace vesk

/*
 * Finds a session's transcript on disk, turns its lines into final replies, and lets a caller wait
 * for a reply that has not been written yet. A lookup goes from session id to path, then either
 * forwards through an index kept in memory or backwards from the end when just the newest reply is
 * wanted; both judge a line with the same function. A wait repeats the forward read on a small
 * worker pool until the reply, the deadline or a cancellation ends it. The index is shared between
 * threads under one mutex.
 */
#include "consoles/claude_sessions.h"

#include "common/std/json_parse.h"
#include "consoles/claude_config.h"
#include "consoles/transcript_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace vesk::ClaudeSessions {

namespace {

constexpr size_t kChunk = 1 << 20;     // forward reads
constexpr size_t kBackChunk = 256 << 10; // backward reads
constexpr size_t kCheckBytes = 64;     // bytes compared to tell an appended file from a replaced one
constexpr size_t kCachedFiles = 256;  // above the consoles of a busy board: a loop reads each pass

// Reads exactly [offset, offset + length) or fails.
bool readAt(int fd, off_t offset, size_t length, std::string& out)
{
    return offset >= 0 && TranscriptFile::readExactly(fd, uint64_t(offset), length, out);
}

// What is known of one transcript: its replies up to `end`, the byte after the last line feed
// read. `check` holds the bytes just before `end`, so a file that was replaced rather than
// appended to is read afresh.
struct Index {
    // Device and inode together identify the file, so a new file put at the same path is noticed
    // even when it is longer than the old one.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t end = 0;
    std::string check;
    // Holds replies from complete lines only; one from an unfinished last line is returned to the
    // caller but not stored here.
    QStringList replies;
    // The value of g_clock when this entry was last stored; the entry with the smallest value is
    // dropped first.
    uint64_t used = 0;
};

// Guards g_index and g_clock. It is held just to copy an entry out or in, not while a file is
// read, so a long transcript does not hold up readers of others.
std::mutex g_mutex;
std::unordered_map<std::string, Index> g_index;
uint64_t g_clock = 0;

// The names a session's transcript may have. The CLI names the file after the session id
// exactly as it was given: lower case when the CLI made the id itself, upper case when a console
// passed it (consoles write ids in upper case). The file system tells the two apart.
std::array<std::string, 2> sessionFileNames(const QUuid& session)
{
    const QString id = session.toString(QUuid::WithoutBraces);
    return {id.toLower().toStdString() + ".jsonl", id.toUpper().toStdString() + ".jsonl"};
}

// Seconds on the clock that keeps running while the machine sleeps.
double continuousNow()
{
    timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs on a worker. Replies count from 0, so with three replies present, n = 3 finds nothing until
// the fourth is written. A negative n finds nothing at all.
std::optional<QString> replyAt(const std::optional<QUuid>& session, int n)
{
    const auto path = transcript(session);
    if (!path)
        return std::nullopt;
    const QStringList all = detail::repliesOfFile(*path);
    if (n >= 0 && n < all.size())
        return all[n];
    return std::nullopt;
}

QThreadPool& pollPool()
{
    // The pool is created on first use and not deleted, so no destructor waits for a running read
    // at process exit. With two threads, further polls queue up instead of taking threads from the
    // global pool.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("vesk.transcripts"));
        return p;
    }();
    return *pool;
}

// One wait for a reply. Lives on the main thread; each poll reads on a worker.
class ReplyWait final : public QObject {
public:
    // The timer and both watchers are children of this object, so moveToThread takes them along.
    // Without a parent they would stay on the creating thread, and the timer could not be started
    // from the main one.
    ReplyWait(std::optional<QUuid> session, int after, double timeout, std::chrono::milliseconds interval)
        : m_session(session), m_after(after), m_deadline(continuousNow() + timeout), m_interval(interval),
          m_timer(this), m_cancel(this), m_job(this)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReplyWait::poll);
        connect(&m_cancel, &QFutureWatcherBase::canceled, this, [this] { finish(std::nullopt, false); });
        connect(&m_job, &QFutureWatcherBase::finished, this, &ReplyWait::polled);
    }

    QPromise<std::optional<QString>> promise;

    // Must run on the thread the object finally lives on, as it starts the watchers. A future
    // cancelled before this point is caught by the check after start(), so no read is begun for
    // it.
    void begin()
    {
        promise.start();
        m_cancel.setFuture(promise.future());
        if (promise.isCanceled())
            return finish(std::nullopt, false);
        poll();
    }

private:
    void poll()
    {
        if (m_done)
            return;
        // The deadline is tested before a read and not after it, so a reply found by a read
        // already under way still counts. With a timeout of 5 seconds and an interval of 2, reads
        // start at about 0, 2 and 4 seconds, and the wait ends at about 6.
        if (continuousNow() >= m_deadline)
            return finish(std::nullopt, true);
        // Copies go to the worker, because a cancellation may delete this object while the read is
        // still running.
        const auto session = m_session;
        const int after = m_after;
        m_job.setFuture(QtConcurrent::run(&pollPool(), [session, after] { return replyAt(session, after); }));
    }

    void polled()
    {
        if (m_done)
            return;
        if (auto reply = m_job.result())
            return finish(reply, true);
        // The next poll is timed from the end of this one, so two reads of one wait do not
        // overlap.
        m_timer.start(m_interval);
    }

    // The single way out. m_done makes later calls do nothing, as a cancellation, a timer and a
    // finished read may arrive one after another. A time-out adds a result that holds nothing; a
    // cancellation adds no result, which is how the two can be told apart.
    void finish(std::optional<QString> reply, bool withResult)
    {
        if (m_done)
            return;
        m_done = true;
        m_timer.stop();
        if (withResult && !promise.isCanceled())
            promise.addResult(reply);
        promise.finish();
        // Deferred, since this runs inside a signal from one of the object's own members.
        deleteLater();
    }

    std::optional<QUuid> m_session;
    int m_after;
    // In seconds on the scale of continuousNow(), so time spent asleep counts towards the
    // time-out.
    double m_deadline;
    std::chrono::milliseconds m_interval;
    bool m_done = false;
    QTimer m_timer;
    QFutureWatcher<std::optional<QString>> m_cancel;
    QFutureWatcher<std::optional<QString>> m_job;
};

} // namespace

// Searches the disk afresh on each call, so a transcript created since the last call is found. The
// order of folders decides when several match: configuration folders first, then directory order,
// then the lower-case name before the upper-case one.
std::optional<QString> transcript(const std::optional<QUuid>& session)
{
    if (!session || session->isNull())
        return std::nullopt;
    const auto files = sessionFileNames(*session);
    for (const QString& config : ClaudeConfig::allDirs()) {
        const QByteArray projects = QFile::encodeName(config) + "/projects";
        DIR* d = ::opendir(projects.constData());
        // A configuration folder without readable projects is passed over, not treated as a
        // failure.
        if (!d)
            continue;
        std::optional<QString> found;
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            if (name == "." || name == "..")
                continue;
            for (const std::string& file : files) {
                const std::string candidate = projects.toStdString() + '/' + e->d_name + '/' + file;
                if (::access(candidate.c_str(), F_OK) == 0) {
                    found = QFile::decodeName(QByteArray::fromStdString(candidate));
                    break;
                }
            }
            if (found)
                break;
        }
        ::closedir(d);
        if (found)
            return found;
    }
    return std::nullopt;
}

bool exists(const std::optional<QUuid>& session) { return transcript(session).has_value(); }

QString transcriptId(const QUuid& session)
{
    if (const auto path = transcript(session)) {
        const QString name = QFileInfo(*path).fileName();
        // The name found on disk carries the spelling: 42 characters less the 6 of the ending
        // leave the 36 of the id.
        return name.left(name.size() - int(std::strlen(".jsonl")));
    }
    return session.toString(QUuid::WithoutBraces).toUpper();
}

QStringList replies(const std::optional<QUuid>& session)
{
    const auto path = transcript(session);
    return path ? detail::repliesOfFile(*path) : QStringList();
}

// Does not touch the index, so asking for the newest reply of a long transcript does not cause a
// full read.
std::optional<QString> lastReply(const std::optional<QUuid>& session)
{
    const auto path = transcript(session);
    return path ? detail::lastReplyOfFile(*path) : std::nullopt;
}

QFuture<std::optional<QString>> nextReply(const std::optional<QUuid>& session, int after, double timeoutSeconds)
{
    return detail::nextReply(session, after, timeoutSeconds, std::chrono::seconds(2));
}

namespace detail {

// The text search is only a filter, as both words may also occur inside a message. The parsed
// fields decide, and a line cut off in the middle fails to parse and gives nothing.
std::optional<QString> replyOfLine(std::string_view line)
{
    // Most lines (tool output, user turns) are not final replies; skip them before parsing.
    if (line.find("\"end_turn\"") == std::string_view::npos || line.find("\"assistant\"") == std::string_view::npos)
        return std::nullopt;
    const nlohmann::json doc = parseJson(line).value_or(nlohmann::json());
    if (!doc.is_object())
        return std::nullopt;
    const auto type = doc.find("type");
    if (type == doc.end() || !type->is_string() || type->get_ref<const std::string&>() != "assistant")
        return std::nullopt;
    const auto message = doc.find("message");
    if (message == doc.end() || !message->is_object())
        return std::nullopt;
    const auto stop = message->find("stop_reason");
    if (stop == message->end() || !stop->is_string() || stop->get_ref<const std::string&>() != "end_turn")
        return std::nullopt;
    const auto content = message->find("content");
    if (content == message->end() || !content->is_array())
        return std::nullopt;
    // One part that is not an object rejects the whole line; the loop below relies on this when it
    // looks up keys in each part.
    for (const auto& part : *content)
        if (!part.is_object())
            return std::nullopt;
    std::string joined;
    bool first = true;
    // Parts other than text are skipped without leaving a gap: text "a", a tool call and text "b"
    // give "a", a line feed and "b".
    for (const auto& part : *content) {
        const auto partType = part.find("type");
        const auto text = part.find("text");
        if (partType == part.end() || !partType->is_string() || partType->get_ref<const std::string&>() != "text"
            || text == part.end() || !text->is_string())
            continue;
        if (!first)
            joined.push_back('\n');
        joined += text->get_ref<const std::string&>();
        first = false;
    }
    if (joined.empty())
        return std::nullopt;
    return QString::fromStdString(joined);
}

QStringList repliesOfFile(const QString& path)
{
    TranscriptFile::Fd fd(QFile::encodeName(path).toStdString());
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const std::string key = QFile::encodeName(path).toStdString();

    // Work is done on a private copy. Two threads may read the same file at once; the last to
    // finish stores its entry, and either entry is complete in itself.
    Index index;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_index.find(key);
        if (it != g_index.end())
            index = it->second;
    }
    // A file shorter than the indexed part was cut or rewritten. For one that is long enough, the
    // bytes before the end are compared: with end 1000 and 64 bytes kept, bytes 936 to 999 must be
    // unchanged.
    bool reuse = index.dev == st.st_dev && index.ino == st.st_ino && index.end <= st.st_size && index.end > 0;
    if (reuse) {
        std::string check;
        reuse = readAt(fd.get(), index.end - off_t(index.check.size()), index.check.size(), check)
            && check == index.check;
    }
    if (!reuse)
        index = Index{st.st_dev, st.st_ino, 0, {}, {}, 0};

    // Read what follows the indexed part, line by line.
    std::string pending;
    off_t offset = index.end;
    // Not cleared first: most reads find nothing appended, and the clearing would cost more.
    const std::unique_ptr<char[]> buf(new char[kChunk]);
    for (;;) {
        const ssize_t n = ::pread(fd.get(), buf.get(), kChunk, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A failed read returns no replies and leaves the stored entry as it was.
        if (n < 0)
            return {};
        if (n == 0)
            break;
        offset += n;
        std::string_view chunk(buf.get(), size_t(n));
        size_t start = 0;
        for (size_t nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n', start)) {
            std::string_view line = chunk.substr(start, nl - start);
            // The line began in an earlier chunk. The view then points into pending, so pending
            // may be cleared only after the line has been parsed.
            if (!pending.empty()) {
                pending.append(line);
                line = pending;
            }
            if (!line.empty())
                if (auto r = replyOfLine(line))
                    index.replies.append(*r);
            pending.clear();
            start = nl + 1;
            // The file position just after this line feed. If 100 bytes were read at 1000 and the
            // feed is at index 59, offset is 1100, start is 60 and end becomes 1060. An unfinished
            // line after it is read again in full next time.
            index.end = offset - off_t(chunk.size() - start);
        }
        pending.append(chunk.substr(start));
    }

    const size_t checkLen = std::min<size_t>(kCheckBytes, size_t(index.end));
    if (!readAt(fd.get(), index.end - off_t(checkLen), checkLen, index.check))
        index.check.clear();
    QStringList out = index.replies;
    // A last line without its line feed counts, but may still be growing: not remembered.
    if (!pending.empty())
        if (auto r = replyOfLine(pending))
            out.append(*r);

    std::lock_guard lock(g_mutex);
    index.used = ++g_clock;
    // Room is made only for a new key; refreshing a known file does not push another out.
    if (g_index.size() >= kCachedFiles && !g_index.count(key)) {
        auto oldest = g_index.begin();
        for (auto it = g_index.begin(); it != g_index.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        g_index.erase(oldest);
    }
    g_index[key] = std::move(index);
    return out;
}

// Walks back from line feed to line feed and stops at the first line that is a reply. For "A",
// feed, "B", feed (size 4), the feed at 3 only sets lineEnd to 3, the feed at 1 yields "B" from
// byte 2, and "A" is left for the step after the loop. The size is taken once, so bytes appended
// meanwhile are not considered.
std::optional<QString> lastReplyOfFile(const QString& path)
{
    TranscriptFile::Fd fd(QFile::encodeName(path).toStdString());
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    off_t lineEnd = st.st_size; // end (exclusive) of the line being looked for
    off_t pos = st.st_size;
    std::string buf;
    std::string line;
    while (pos > 0) {
        const size_t n = size_t(std::min<off_t>(pos, off_t(kBackChunk)));
        pos -= off_t(n);
        if (!readAt(fd.get(), pos, n, buf))
            return std::nullopt;
        for (size_t i = n; i-- > 0;) {
            if (buf[i] != '\n')
                continue;
            const off_t lineStart = pos + off_t(i) + 1;
            if (lineEnd > lineStart) {
                if (lineStart >= pos && lineEnd <= pos + off_t(n))
                    line.assign(buf.data() + (lineStart - pos), size_t(lineEnd - lineStart));
                else if (!readAt(fd.get(), lineStart, size_t(lineEnd - lineStart), line))
                    return std::nullopt;
                if (auto r = replyOfLine(line))
                    return r;
            }
            lineEnd = pos + off_t(i);
        }
    }
    // The first line of the file has no line feed before it, so the loop cannot deliver it.
    if (lineEnd > 0) {
        if (!readAt(fd.get(), 0, size_t(lineEnd), line))
            return std::nullopt;
        return replyOfLine(line);
    }
    return std::nullopt;
}

QFuture<std::optional<QString>> nextReply(const std::optional<QUuid>& session, int after, double timeoutSeconds,
                                          std::chrono::milliseconds interval)
{
    auto* wait = new ReplyWait(session, after, timeoutSeconds, interval);
    // Taken before begin() is queued: once that runs, the object may finish and delete itself at
    // any time.
    QFuture<std::optional<QString>> future = wait->promise.future();
    if (auto* app = QCoreApplication::instance())
        wait->moveToThread(app->thread());
    QMetaObject::invokeMethod(wait, [wait] { wait->begin(); }, Qt::QueuedConnection);
    return future;
}

} // namespace detail

} // namespace vesk::ClaudeSessions

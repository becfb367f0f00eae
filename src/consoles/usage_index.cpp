/*
 * Sums a folder's usage per day from an in-memory index of transcripts, and queues the main
 * thread's requests for it. The index sits in one State behind a mutex that days() holds for a
 * whole scan. Requests belongs to the main thread and touches its lists only there: workers get
 * copies of what they need and send results back as queued calls. Day scans run one after another,
 * while reset estimates bypass that queue, one at a time per folder.
 */
#include "consoles/usage_index.h"

#include "common/clock.h"
#include "consoles/usage_cache.h"
#include "consoles/usage_transcripts.h"
#include "consoles/usage_window.h"

#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vesk::UsageIndex {

namespace {

using detail::Known;
using detail::Listed;

// `lock` guards `cache`. An unset cache means the cache file has not been loaded yet, which
// differs from a loaded but empty one.
struct State {
    std::mutex lock;
    std::optional<std::unordered_map<std::string, Known>> cache;
};

State& state()
{
    static State* s = new State; // never destroyed: a worker may still run at exit
    return *s;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

std::optional<UsageDays> days(const QString& folder)
{
    State& s = state();
    // Held until the function returns, through the reads and the save, so that two scans in this
    // process cannot mix their changes to the index or the cache file.
    std::unique_lock lock(s.lock, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    const std::string cachePath = QFile::encodeName(file()).toStdString();

    if (!s.cache) {
        s.cache.emplace();
        for (auto& [path, entry] : detail::loadCache(cachePath))
            s.cache->emplace(path, Known{std::move(entry), std::nullopt});
    }
    auto& cache = *s.cache;

    bool changed = false;
    detail::Scratch scratch;
    UsageDays result;
    std::unordered_set<std::string> listedPaths;
    for (const Listed& l : detail::listTranscripts(folder)) {
        listedPaths.insert(l.path);
        auto it = cache.find(l.path);
        // Any difference counts, not only a newer time or a larger size, so a transcript replaced
        // by an older copy is read again too.
        if (it == cache.end() || it->second.entry.size != l.size || it->second.entry.mtime != l.mtime) {
            Known fresh = detail::readTranscript(l, it == cache.end() ? nullptr : &it->second, scratch);
            it = cache.insert_or_assign(l.path, std::move(fresh)).first;
            changed = true;
        }
        for (const auto& [day, usage] : it->second.entry.days)
            result[day] += usage;
    }

    // The index covers the transcripts of every folder asked for so far. A path missing from this
    // listing may belong to another folder, so it is dropped only when its file is gone as well.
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
        detail::saveCache(cachePath, entries);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Requests from the main thread

namespace {

QThreadPool& pool()
{
    static QThreadPool* p = [] {
        auto* pool = new QThreadPool;
        // startDays keeps at most one scan running, so the second thread lets a reset estimate run
        // beside a long scan.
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

// The context is checked right before each call, because an earlier callback may have destroyed
// the context of a later waiter.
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
        // Created by the first request, which must therefore come from the main thread: queued
        // results are delivered on the thread the object was created on.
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
        // Only the first waiter starts a worker. Those who join get the estimate for the first
        // caller's moment, not for their own.
        if (waiters.size() > 1)
            return;
        QPointer<Requests> self(this);
        pool().start([self, folder, now = Clock::system().now().toLocalTime()] {
            const auto result = UsageIndex::sessionReset(folder, now);
            QMetaObject::invokeMethod(
                self.data(),
                [self, folder, result] {
                    if (!self)
                        return;
                    // The entry is removed before the callbacks run, so a callback that asks for
                    // the same folder again starts a new estimate instead of joining a finished
                    // one.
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
            // Nothing counts as running during the delay, so a new request may start the queue
            // earlier. The timer's startDays then returns at once if a scan is running or nothing
            // is pending.
            m_daysRunning.reset();
            m_daysWaiters.clear();
            QTimer::singleShot(200, this, [this] { startDays(); });
            return;
        }
        // The running state is cleared before delivery so that a callback may request days again,
        // even for this folder. If that already started a scan, the startDays at the end does
        // nothing.
        auto waiters = std::move(m_daysWaiters);
        m_daysWaiters.clear();
        m_daysRunning.reset();
        deliver(waiters, *result);
        startDays();
    }

    std::optional<QString> m_daysRunning;
    std::vector<Waiter<UsageDays>> m_daysWaiters;
    // In order of arrival, with one element per folder, since days() adds a waiter to an existing
    // element first.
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

void detail::forget()
{
    // Waits for a running scan to finish, unlike days(). The next days() then loads the cache file
    // again.
    std::lock_guard lock(state().lock);
    state().cache.reset();
}

} // namespace vesk::UsageIndex

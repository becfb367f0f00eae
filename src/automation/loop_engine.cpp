#include "automation/loop_engine.h"

#include "automation/goal_command.h"
#include "common/clock.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "orders/orders.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <functional>
#include <time.h>

namespace vesk {

namespace {

// Seconds on the clock that keeps counting while the computer sleeps.
double continuousNow()
{
    timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Where the loops read their consoles' transcripts.
QThreadPool& readers()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("vesk.loops"));
        return p;
    }();
    return *pool;
}

double secondsSince(const Clock& clock, const QDateTime& start)
{
    return double(start.msecsTo(clock.now())) / 1000.0;
}

} // namespace

// One loop's task: passes one after the other, each a run of tests on the main thread followed
// by one wait. Cancelled by Loops::stop, which ends every wait at once; a goal command that is
// running then finishes on its worker and its result is dropped with the task.
class LoopTask : public QObject {
public:
    LoopTask(Loops& loops, Orders& orders, int id) : QObject(&loops), m_loops(loops), m_orders(orders), m_id(id)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &LoopTask::wake);
    }

    void begin() { QTimer::singleShot(0, this, [this] { pass(); }); }

    void cancel()
    {
        m_cancelled = true;
        m_timer.stop();
        m_reply.cancel();
        deleteLater();
    }

private:
    void end()
    {
        m_timer.stop();
        deleteLater();
    }

    // Steps 1 to 3: the loop as it is now, then its goal.
    void pass()
    {
        const Loops::Loop* loop = m_cancelled ? nullptr : m_loops.find(m_id);
        if (!loop)
            return end();
        if (loop->goal) {
            const QString goal = *loop->goal;
            whenDone(GoalCommand::start(goal, loop->tile.cwd), [this, goal](bool passed) {
                const Loops::Loop* now = m_cancelled ? nullptr : m_loops.find(m_id);
                if (!now)
                    return end();
                if (passed) {
                    m_loops.stop(m_id, QStringLiteral("goal reached (%1)").arg(goal));
                    return end();
                }
                afterGoal();
            });
            return;
        }
        afterGoal();
    }

    // Steps 4 to 14: limits, console, busy test, send, then the wait of the trigger.
    void afterGoal()
    {
        const Loops::Loop* found = m_loops.find(m_id);
        if (!found)
            return end();
        const Loops::Loop loop = *found;
        const Loops::Timing& timing = m_loops.timing();
        Orders& orders = m_orders;
        if (loop.runs >= loop.maxRuns) {
            m_loops.stop(m_id, QStringLiteral("run limit (%1)").arg(loop.maxRuns));
            return end();
        }
        const double limit = loop.maxMinutes * timing.minuteSeconds;
        if (secondsSince(orders.clock(), loop.started) >= limit) {
            m_loops.stop(m_id, QStringLiteral("time limit (%1 min)").arg(loop.maxMinutes));
            return end();
        }
        const QUuid tile = loop.tile.id;
        if (!orders.terminals().running(tile)) {
            m_loops.stop(m_id, loop.tile.title + QStringLiteral(" is not running"));
            return end();
        }
        // The baseline, the replies already in the transcript, is read on a worker: the event
        // loop never waits for a file. The tests and the send follow at once on the main
        // thread, without another wait in between.
        const std::optional<QUuid> session = sessionOf(loop);
        // The reader is taken here, on the main thread; the worker only calls it.
        const auto replies = orders.delivery().transcripts().replies;
        whenDone(QtConcurrent::run(&readers(), [replies, session] { return session && replies ? int(replies(session).size()) : 0; }),
                 [this, session](int baseline) { send(session, baseline); });
    }

    std::optional<QUuid> sessionOf(const Loops::Loop& loop) const
    {
        if (const auto s = m_orders.consoles().session(loop.tile.id))
            return s;
        return loop.tile.sessionID;
    }

    // Steps 6 to 14 again from the console test, now with the baseline.
    void send(const std::optional<QUuid>& session, int baseline)
    {
        const Loops::Loop* found = m_cancelled ? nullptr : m_loops.find(m_id);
        if (!found)
            return end();
        const Loops::Loop loop = *found;
        const Loops::Timing& timing = m_loops.timing();
        Orders& orders = m_orders;
        const QUuid tile = loop.tile.id;
        if (!orders.terminals().running(tile)) {
            m_loops.stop(m_id, loop.tile.title + QStringLiteral(" is not running"));
            return end();
        }
        // The console took up another conversation while the baseline was read: read again.
        if (sessionOf(loop) != session)
            return afterGoal();
        m_passStart = continuousNow();
        const double limit = loop.maxMinutes * timing.minuteSeconds;

        bool busy = orders.consoles().status().value(tile, AgentStatus::idle) == AgentStatus::working;
        for (std::size_t i = 0; !busy && i < loop.team.size(); ++i)
            busy = orders.consoles().status().value(loop.team[i], AgentStatus::idle) == AgentStatus::working;
        if (loop.waitFirst) {
            if (Loops::Loop* e = m_loops.entry(m_id))
                e->waitFirst = false;
        } else if (busy && !loop.team.empty()) {
            return sleep(timing.holdSeconds, [this] { pass(); });
        } else if (orders.consoles().status().value(tile, AgentStatus::idle) == AgentStatus::needsYou) {
            orders.thread().note(QStringLiteral("Loop #%1: %2 is waiting for permission — skipping run").arg(QString::number(m_id), loop.tile.title));
        } else {
            orders.delivery().deliver(loop.prompt, tile, loop.tile.title);
            if (Loops::Loop* e = m_loops.entry(m_id))
                ++e->runs;
            orders.thread().note(QStringLiteral("Loop #%1: run %2/%3").arg(m_id).arg(loop.runs + 1).arg(loop.maxRuns));
            Q_EMIT m_loops.activeChanged();
        }
        if (m_cancelled)
            return;

        if (loop.trigger.kind == Loops::Trigger::Kind::every)
            return sleep(loop.trigger.minutes * timing.minuteSeconds, [this] { pass(); });
        const double timeout = std::max(0.0, limit - secondsSince(orders.clock(), loop.started));
        const std::optional<QString> marker = loop.doneMarker;
        const QString title = loop.tile.title;
        m_reply = orders.delivery().nextReply(session, baseline, timeout);
        whenDone(m_reply, [this, marker, title](const std::optional<QString>& reply) {
            if (m_cancelled)
                return;
            if (marker && reply && reply->contains(*marker, Qt::CaseSensitive)) {
                m_loops.stop(m_id, title + QStringLiteral(" reported the work is done"));
                return end();
            }
            const double gap = m_loops.timing().spacingSeconds - (continuousNow() - m_passStart);
            sleep(std::max(0.0, gap), [this] { pass(); });
        });
    }

    // Runs `then` with the future's result on the main thread once it has finished, unless the
    // task is gone by then or the future was cancelled (a cancelled reply wait carries nothing).
    template <class T, class Fn> void whenDone(const QFuture<T>& future, Fn then)
    {
        auto* watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, then = std::move(then)] {
            watcher->deleteLater();
            if (watcher->isCanceled() || watcher->future().resultCount() == 0)
                return;
            then(watcher->result());
        });
        watcher->setFuture(future);
    }

    // Sleeps on the continuous clock; the timer is re-armed in steps so that a sleep of the
    // computer counts towards it.
    void sleep(double seconds, std::function<void()> then)
    {
        m_wakeAt = continuousNow() + seconds;
        m_then = std::move(then);
        arm();
    }

    void arm()
    {
        const double left = m_wakeAt - continuousNow();
        const double step = std::clamp(left, 0.0, 10.0);
        m_timer.start(int(std::ceil(step * 1000)));
    }

    void wake()
    {
        if (m_cancelled)
            return;
        if (continuousNow() < m_wakeAt)
            return arm();
        auto then = std::move(m_then);
        m_then = nullptr;
        if (then)
            then();
    }

    Loops& m_loops;
    Orders& m_orders;
    const int m_id;
    bool m_cancelled = false;
    QTimer m_timer;
    double m_wakeAt = 0;
    double m_passStart = 0;
    std::function<void()> m_then;
    QFuture<std::optional<QString>> m_reply;
};

Loops::Loops(QObject* parent) : QObject(parent) {}

Loops::Loops(const Timing& timing, QObject* parent) : QObject(parent), m_timing(timing) {}

Loops::~Loops()
{
    for (Loop& loop : m_active)
        if (auto* task = static_cast<LoopTask*>(loop.task.data()))
            task->cancel();
}

const Loops::Loop* Loops::find(int id) const
{
    auto it = std::find_if(m_active.cbegin(), m_active.cend(), [id](const Loop& l) { return l.id == id; });
    return it == m_active.cend() ? nullptr : &*it;
}

Loops::Loop* Loops::entry(int id)
{
    auto it = std::find_if(m_active.begin(), m_active.end(), [id](const Loop& l) { return l.id == id; });
    return it == m_active.end() ? nullptr : &*it;
}

void Loops::start(Orders& orders, const Tile& tile, const QString& prompt, Trigger trigger, std::optional<QString> goal, int maxRuns,
                  int maxMinutes, std::vector<QUuid> team, std::optional<QString> doneMarker, bool waitFirst)
{
    const int id = m_nextID++;
    Loop loop;
    loop.id = id;
    loop.orders = &orders;
    loop.tile = tile;
    loop.prompt = prompt;
    loop.trigger = trigger;
    loop.goal = std::move(goal);
    loop.maxRuns = maxRuns;
    loop.maxMinutes = maxMinutes;
    loop.team = std::move(team);
    loop.doneMarker = std::move(doneMarker);
    loop.waitFirst = waitFirst;
    loop.started = orders.clock().now();
    m_active.append(loop);
    orders.thread().note(QStringLiteral("Loop #%1 for %2 started").arg(QString::number(id), tile.title));
    auto* task = new LoopTask(*this, orders, id);
    if (Loop* e = entry(id))
        e->task = task;
    // The loop goes, without a note, with the orders it works through.
    connect(&orders.thread(), &QObject::destroyed, task, [this, id] { drop(id); });
    task->begin();
    Q_EMIT activeChanged();
}

void Loops::stop(int id, const QString& reason)
{
    auto it = std::find_if(m_active.begin(), m_active.end(), [id](const Loop& l) { return l.id == id; });
    if (it == m_active.end())
        return;
    if (auto* task = static_cast<LoopTask*>(it->task.data()))
        task->cancel();
    Orders& orders = *it->orders;
    m_active.erase(it);
    orders.thread().note(QStringLiteral("Loop #%1 stopped: %2").arg(QString::number(id), reason));
    Q_EMIT activeChanged();
}

void Loops::drop(int id)
{
    auto it = std::find_if(m_active.begin(), m_active.end(), [id](const Loop& l) { return l.id == id; });
    if (it == m_active.end())
        return;
    if (auto* task = static_cast<LoopTask*>(it->task.data()))
        task->cancel();
    m_active.erase(it);
    Q_EMIT activeChanged();
}

void Loops::clear()
{
    for (Loop& loop : m_active)
        if (auto* task = static_cast<LoopTask*>(loop.task.data()))
            task->cancel();
    m_active.clear();
    Q_EMIT activeChanged();
}

} // namespace vesk

#include "moc_loop_engine.cpp"

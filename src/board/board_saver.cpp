#include "board/board_saver.h"

#include "board/board_document.h"
#include "board/board_store.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace vesk {

// The saver's writer thread: one copy of the board waits at most (a newer one replaces it);
// each write's outcome goes back to the saver on the main thread.
class BoardSaver::Writer {
public:
    explicit Writer(BoardSaver* saver) : m_saver(saver), m_thread([this] { run(); }) {}
    ~Writer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
            m_waiting.reset();
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void post(Board board, qint64 revision)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_waiting = Job{std::move(board), revision};
        }
        m_wake.notify_all();
    }

    // Drops the copy that waits and returns once no write is in progress: the caller writes
    // something newer itself.
    void settle()
    {
        std::unique_lock lock(m_mutex);
        m_waiting.reset();
        m_wake.wait(lock, [this] { return !m_busy; });
    }

private:
    struct Job {
        Board board;
        qint64 revision = 0;
    };

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_waiting; });
                if (m_stop)
                    return;
                job = std::move(*m_waiting);
                m_waiting.reset();
                m_busy = true;
            }
            std::string error;
            const bool ok = BoardStore::save(job.board, &error);
            // Posted before the writer counts as idle: the saver, which joins this thread before
            // it goes, is still there.
            QMetaObject::invokeMethod(m_saver, [saver = m_saver, revision = job.revision, ok, error] {
                saver->written(revision, ok, error);
            }, Qt::QueuedConnection);
            {
                const std::lock_guard lock(m_mutex);
                m_busy = false;
            }
            m_wake.notify_all();
        }
    }

    BoardSaver* m_saver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_waiting;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;  // last: it starts once the rest is there
};

BoardSaver::BoardSaver(BoardDocument* document, QObject* parent)
    : QObject(parent), m_document(document), m_writer(std::make_unique<Writer>(this))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelay);
    m_limit.setSingleShot(true);
    m_limit.setInterval(kMaxWait);
    connect(&m_timer, &QTimer::timeout, this, &BoardSaver::writeLater);
    connect(&m_limit, &QTimer::timeout, this, &BoardSaver::writeLater);
    if (document)
        connect(document, &BoardDocument::changed, this, &BoardSaver::onChanged);
}

BoardSaver::~BoardSaver()
{
    flush();
    m_writer.reset();
}

void BoardSaver::onChanged()
{
    // Each change restarts the short wait, so a burst of edits is written once, after it
    // ends; the long limit starts with the first unsaved change and is not restarted.
    m_timer.start();
    if (!m_limit.isActive())
        m_limit.start();
}

void BoardSaver::schedule() { onChanged(); }

void BoardSaver::flush()
{
    if (!m_timer.isActive())
        return;
    write();
}

bool BoardSaver::saveNow() { return write(); }

bool BoardSaver::upToDate() const
{
    return m_document && !m_failing && !m_timer.isActive() && m_written == m_document->revision();
}

void BoardSaver::writeLater()
{
    m_timer.stop();
    m_limit.stop();
    if (m_document)
        m_writer->post(m_document->board(), m_document->revision());
}

bool BoardSaver::write()
{
    m_timer.stop();
    m_limit.stop();
    if (!m_document)
        return false;
    m_writer->settle();
    std::string error;
    const bool ok = BoardStore::save(m_document->board(), &error);
    written(m_document->revision(), ok, error);
    return ok;
}

void BoardSaver::written(qint64 revision, bool ok, const std::string& error)
{
    // The writer's outcome for a copy older than what the caller's thread has written since.
    if (revision < m_written)
        return;
    if (!ok) {
        if (!m_failing) {
            m_failing = true;
            Q_EMIT failing(QString::fromStdString(error));
        }
        return;
    }
    m_written = revision;
    if (m_failing) {
        m_failing = false;
        Q_EMIT recovered();
    }
    Q_EMIT saved(revision);
}

} // namespace vesk

#include "moc_board_saver.cpp"

#pragma once
// Saves an open board a short while after it changes: every `changed()` of the document
// (the viewport included, it is part of the file) restarts a 0.3 s wait, and when the wait
// runs out the board is written once through BoardStore. While changes keep coming the wait
// would never run out, so a second limit holds: a board is written at the latest 2 s after
// its first unsaved change. A pending save is written at once by `flush()` and when the saver
// goes away, so closing a board never loses its last edit: the owner destroys the saver
// before the document.
//
// The writes the waits start are made off the main thread: the main thread takes a copy of the
// board as it is, and the saver's own writer thread encodes and writes it. A copy taken while
// an older one still waits for the writer replaces it (the last one wins). `flush()` and
// `saveNow()` write on the caller's thread, after the writer's write in progress, so what they
// write is on disk when they return and nothing older lands after it.
//
// A save that fails is reported once through `failing()` (a window shows it); the saver keeps
// trying on the next change, and `recovered()` follows the first save that works again.
// Main thread only (the writer thread is the saver's own).
#include "board/board_fwd.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vesk {

class BoardSaver : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelay{300};
    static constexpr std::chrono::milliseconds kMaxWait{2000};

    explicit BoardSaver(BoardDocument* document, QObject* parent = nullptr);
    ~BoardSaver() override;

    // True while a change waits to be written.
    bool pending() const { return m_timer.isActive(); }
    // Starts the wait as a change would (the board is written 0.3 s later): used when a board
    // has just been opened, so the board on screen becomes the newest board file.
    void schedule();
    // Writes a waiting change now; nothing when none waits.
    void flush();
    // Writes the board now, waiting or not. False when the write failed.
    bool saveNow();

    // Whether the last write failed.
    bool failed() const { return m_failing; }
    // Whether the file holds the board as it is now: the newest write, which worked, was of the
    // document's current revision, and no change waits.
    bool upToDate() const;

Q_SIGNALS:
    // After each successful write, with the revision written.
    void saved(qint64 revision);
    // The first failed write after a working one (or the first ever), with the reason.
    void failing(const QString& reason);
    // The first working write after a failed one.
    void recovered();

private:
    class Writer;

    void onChanged();
    void writeLater();
    bool write();
    void written(qint64 revision, bool ok, const std::string& error);

    QPointer<BoardDocument> m_document;
    QTimer m_timer;
    QTimer m_limit;
    bool m_failing = false;
    qint64 m_written = -1;  // the newest revision written
    std::unique_ptr<Writer> m_writer;
};

} // namespace vesk

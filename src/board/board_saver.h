#pragma once
// Saves an open board a short while after it changes: every `changed()` of the document
// (the viewport included, it is part of the file) restarts a 0.3 s wait, and when the wait
// runs out the board is written once through BoardStore. A pending save is written at once
// by `flush()` and when the saver goes away, so closing a board never loses its last edit:
// the owner destroys the saver before the document. Every write goes through `write()`, the
// one place where a limit on the wait or a note about a failed save belongs.
// Main thread only.
#include "board/board_document.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>

namespace vesk {

class BoardSaver : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelay{300};

    explicit BoardSaver(BoardDocument* document, QObject* parent = nullptr);
    ~BoardSaver() override;

    // True while a change waits to be written.
    bool pending() const { return m_timer.isActive(); }
    // Writes a waiting change now; nothing when none waits.
    void flush();

Q_SIGNALS:
    // After each write, with the revision written.
    void saved(qint64 revision);

private:
    void onChanged();
    void write();

    QPointer<BoardDocument> m_document;
    QTimer m_timer;
};

} // namespace vesk

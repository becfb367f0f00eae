#include "tools/board_snapshot.h"

namespace vesk {

BoardSnapshot::BoardSnapshot(OpenBoard* open, QObject* parent) : QObject(parent), m_latest(std::make_shared<const Board>())
{
    follow(open);
}

void BoardSnapshot::follow(OpenBoard* open)
{
    QObject::disconnect(m_opened);
    m_open = open;
    if (open)
        m_opened = connect(open, &OpenBoard::documentChanged, this, [this](BoardDocument* document) {
            watch(document);
            take();
        });
    watch(open ? open->document() : nullptr);
    take();
}

void BoardSnapshot::watch(BoardDocument* document)
{
    QObject::disconnect(m_changed);
    QObject::disconnect(m_gone);
    if (!document)
        return;
    // Once per transaction, after its precise signals: the board is whole again.
    m_changed = connect(document, &BoardDocument::changed, this, [this] { take(); });
    // A document that goes away without another being registered leaves no board open.
    m_gone = connect(document, &QObject::destroyed, this, [this] {
        QObject::disconnect(m_changed);
        std::shared_ptr<const Board> none = std::make_shared<const Board>();
        const std::lock_guard lock(m_mutex);
        m_latest.swap(none);
    });
}

void BoardSnapshot::take()
{
    std::shared_ptr<const Board> copy =
        std::make_shared<const Board>(m_open && m_open->document() ? m_open->document()->board() : Board{});
    // The old copy is released outside the lock (a reader may still hold it).
    const std::lock_guard lock(m_mutex);
    m_latest.swap(copy);
}

std::shared_ptr<const Board> BoardSnapshot::latest() const
{
    const std::lock_guard lock(m_mutex);
    return m_latest;
}

} // namespace vesk

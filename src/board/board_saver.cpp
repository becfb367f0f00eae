#include "board/board_saver.h"

#include "board/board_store.h"

namespace vesk {

BoardSaver::BoardSaver(BoardDocument* document, QObject* parent) : QObject(parent), m_document(document)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelay);
    connect(&m_timer, &QTimer::timeout, this, &BoardSaver::write);
    if (document)
        connect(document, &BoardDocument::changed, this, &BoardSaver::onChanged);
}

BoardSaver::~BoardSaver() { flush(); }

void BoardSaver::onChanged()
{
    // Each change restarts the wait, so a burst of edits is written once, after it ends.
    m_timer.start();
}

void BoardSaver::flush()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    write();
}

void BoardSaver::write()
{
    if (!m_document)
        return;
    BoardStore::save(m_document->board());
    Q_EMIT saved(m_document->revision());
}

} // namespace vesk

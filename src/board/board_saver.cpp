#include "board/board_saver.h"

#include "board/board_store.h"

namespace vesk {

BoardSaver::BoardSaver(BoardDocument* document, QObject* parent) : QObject(parent), m_document(document)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelay);
    m_limit.setSingleShot(true);
    m_limit.setInterval(kMaxWait);
    connect(&m_timer, &QTimer::timeout, this, &BoardSaver::write);
    connect(&m_limit, &QTimer::timeout, this, &BoardSaver::write);
    if (document)
        connect(document, &BoardDocument::changed, this, &BoardSaver::onChanged);
}

BoardSaver::~BoardSaver() { flush(); }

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

bool BoardSaver::write()
{
    m_timer.stop();
    m_limit.stop();
    if (!m_document)
        return false;
    std::string error;
    if (!BoardStore::save(m_document->board(), &error)) {
        if (!m_failing) {
            m_failing = true;
            Q_EMIT failing(QString::fromStdString(error));
        }
        return false;
    }
    if (m_failing) {
        m_failing = false;
        Q_EMIT recovered();
    }
    Q_EMIT saved(m_document->revision());
    return true;
}

} // namespace vesk

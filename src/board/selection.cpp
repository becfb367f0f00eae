/*
 * Changes the selected ids first and emits `changed` afterwards, so a directly connected slot that
 * reads ids() already sees the new selection.
 */
#include "board/selection.h"

namespace vesk {

void Selection::set(const QSet<QUuid>& ids)
{
    if (ids == m_ids)
        return;
    m_ids = ids;
    Q_EMIT changed();
}

void Selection::toggle(const QUuid& id)
{
    if (!m_ids.remove(id))
        m_ids.insert(id);
    Q_EMIT changed();
}

void Selection::add(const QUuid& id)
{
    if (m_ids.contains(id))
        return;
    m_ids.insert(id);
    Q_EMIT changed();
}

void Selection::remove(const QSet<QUuid>& ids)
{
    bool removed = false;
    // One signal covers the whole batch; ids that were not selected cause none.
    for (const QUuid& id : ids)
        removed |= m_ids.remove(id);
    if (removed)
        Q_EMIT changed();
}

void Selection::clear()
{
    if (m_ids.isEmpty())
        return;
    m_ids.clear();
    Q_EMIT changed();
}

} // namespace vesk

#include "moc_selection.cpp"

/*
 * Looks terminals up by tile id; table() builds its snapshot from the two virtual lookups, so it
 * works for any subclass. TerminalTable holds QPointers and owns no terminal.
 */
#include "consoles/terminals.h"

#include "platform/terminal/terminal_session.h"

namespace vesk {

QHash<QUuid, QPointer<TerminalSession>> Terminals::table() const
{
    QHash<QUuid, QPointer<TerminalSession>> out;
    for (const QUuid& tile : tiles())
        out.insert(tile, terminal(tile));
    return out;
}

TerminalSession* TerminalTable::terminal(const QUuid& tile) const { return m_table.value(tile); }

QList<QUuid> TerminalTable::tiles() const
{
    QList<QUuid> out;
    // A deleted terminal leaves a null entry behind; skipping it keeps this list in step with
    // terminal().
    for (auto it = m_table.cbegin(); it != m_table.cend(); ++it)
        if (*it)
            out.append(it.key());
    return out;
}

void TerminalTable::insert(const QUuid& tile, TerminalSession* terminal)
{
    m_table.insert(tile, terminal);
    Q_EMIT changed();
}

void TerminalTable::remove(const QUuid& tile)
{
    // Removing an unlisted tile stays silent.
    if (m_table.remove(tile))
        Q_EMIT changed();
}

void TerminalTable::clear()
{
    if (m_table.isEmpty())
        return;
    m_table.clear();
    Q_EMIT changed();
}

} // namespace vesk

#include "moc_terminals.cpp"

#pragma once
// The orders owners of one test, handed to what the test builds. Their terminals are the ones
// the test lists by hand (`table`) and, when given, a console registry's; their console statuses
// follow the board open in the test's orchestration, when given.
#include "common/clock.h"
#include "consoles/terminals.h"
#include "orders/orders.h"

#include <QPointer>

namespace vesk::test {

// The terminals listed in `table` first, then those of `also`.
class StackedTerminals final : public Terminals {
public:
    StackedTerminals(TerminalTable& table, Terminals* also) : m_table(table), m_also(also)
    {
        connect(&table, &Terminals::changed, this, &Terminals::changed);
        if (also)
            connect(also, &Terminals::changed, this, &Terminals::changed);
    }
    TerminalSession* terminal(const QUuid& tile) const override
    {
        if (TerminalSession* t = m_table.terminal(tile))
            return t;
        return m_also ? m_also->terminal(tile) : nullptr;
    }
    QList<QUuid> tiles() const override
    {
        QList<QUuid> out = m_table.tiles();
        if (m_also)
            for (const QUuid& tile : m_also->tiles())
                if (!out.contains(tile))
                    out.append(tile);
        return out;
    }

private:
    TerminalTable& m_table;
    QPointer<Terminals> m_also;
};

class OrdersSet {
public:
    explicit OrdersSet(Terminals* consoles = nullptr, Clock& clock = Clock::system(),
                       Orchestration* orchestration = nullptr)
        : terminals(table, consoles), orders(terminals, clock, orchestration)
    {
    }

    Orders* operator->() { return &orders; }

    TerminalTable table;
    StackedTerminals terminals;
    Orders orders;
};

} // namespace vesk::test

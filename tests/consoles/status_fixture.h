#pragma once
// Consoles for status-pass tests: real terminal models fed with program output, registered
// as running consoles with the test's own orders owners, and a clock the test moves. Every status
// change the passes post is recorded.
#include "board/board_document.h"
#include "common/event_bus.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orders/orders.h"
#include "support/orders_set.h"
#include "platform/terminal/terminal_session.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <ostream>
#include <optional>
#include <vector>

namespace vesk {
// Readable failure messages.
inline void PrintTo(AgentStatus s, std::ostream* os) { *os << s.rawValue().toStdString(); }
} // namespace vesk

namespace vesk::test {

// The fake agent CLI's permission question as it draws it.
inline const QByteArray kPermissionQuestion = "Do you want to run Bash(true)?\r\n\xe2\x9d\xaf 1. Yes\r\n  2. No\r\n";

class StatusPassTest : public ::testing::Test {
protected:
    using Change = Events::TileStatusChanged::Payload;

    void SetUp() override
    {
        m_start = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        m_clock.set(m_start);
        m_set = std::make_unique<OrdersSet>(nullptr, m_clock);
        m_set->orders.consoles().follow(&m_board);
        m_token = EventBus::shared().observe<Events::TileStatusChanged>(nullptr, [this](const Change& c) {
            changes.push_back(c);
        });
    }
    void TearDown() override
    {
        ConsoleStatus& consoles = m_set->orders.consoles();
        m_set->table.clear();
        consoles.tick();
        EventBus::shared().remove(m_token);
        consoles.setNotifier(nullptr);
        m_set.reset();
    }

    // A console showing what `bytes` leave on its screen; a second call for the same tile
    // replaces its terminal, as a restart does.
    QUuid add(const QByteArray& bytes, const QString& title = QStringLiteral("Agent 1"), QUuid tile = {})
    {
        if (tile.isNull())
            tile = QUuid::createUuid();
        auto terminal = std::make_unique<TerminalSession>(80, 24);
        terminal->model()->feed(bytes);
        m_set->table.insert(tile, terminal.get());
        if (!m_board.tile(tile)) {
            Tile t;
            t.id = tile;
            t.title = title;
            m_board.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        }
        m_consoles.emplace_back(tile, std::move(terminal));
        return tile;
    }
    void show(const QUuid& tile, const QByteArray& bytes) { terminal(tile)->model()->feed(bytes); }
    void remove(const QUuid& tile)
    {
        m_set->table.remove(tile);
    }
    TerminalSession* terminal(const QUuid& tile) const
    {
        for (auto it = m_consoles.rbegin(); it != m_consoles.rend(); ++it)
            if (it->first == tile)
                return it->second.get();
        return nullptr;
    }

    // Moves the clock to `seconds` after the start.
    void setTime(double seconds) { m_clock.set(m_start.addMSecs(qint64(seconds * 1000))); }
    // A pass at `seconds` after the start.
    void passAt(double seconds)
    {
        setTime(seconds);
        m_set->orders.consoles().tick();
    }
    // A hook event at `seconds`, as the live-status server posts it.
    void hookAt(double seconds, const QUuid& tile, AgentStatus status)
    {
        setTime(seconds);
        EventBus::shared().post<Events::AgentStatusChanged>({tile, status, QString(), std::nullopt});
    }
    std::optional<AgentStatus> status(const QUuid& tile) const
    {
        const auto& s = m_set->orders.consoles().status();
        return s.contains(tile) ? std::optional(s.value(tile)) : std::nullopt;
    }

    // The test's orders owners.
    Orders& orders() const { return m_set->orders; }
    // The board the consoles are tiles of.
    BoardDocument& board() { return m_board; }

    std::vector<Change> changes;

private:
    BoardDocument m_board;
    QDateTime m_start;
    ManualClock m_clock;
    std::unique_ptr<OrdersSet> m_set;
    int m_token = 0;
    std::vector<std::pair<QUuid, std::unique_ptr<TerminalSession>>> m_consoles;
};

} // namespace vesk::test

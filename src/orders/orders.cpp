#include "orders/orders.h"

#include "board/board.h"
#include "common/text.h"
#include "orchestration/teams.h"
#include "orders/command_bar_model.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"
#include "orders/order_language.h"
#include "orders/order_thread.h"
#include "orchestration/orchestration.h"
#include "consoles/terminals.h"

namespace vesk {

Orders::Orders(Terminals& terminals, Clock& clock, Orchestration* orchestration)
    : m_terminals(terminals),
      m_clock(clock),
      m_thread(std::make_unique<OrderThread>(clock)),
      m_consoles(std::make_unique<ConsoleStatus>(terminals, clock, orchestration)),
      m_delivery(std::make_unique<Delivery>(terminals, *m_consoles, *m_thread, clock)),
      m_commandBar(std::make_unique<CommandBarModel>())
{
    // Orchestrators route their input lines with the order language. The names go to routing
    // as the user wrote them (its messages quote them so) and are matched by their keys.
    Teams::routeLanguage() = {
        [](const QString& line) -> std::optional<Teams::Mentions> {
            const std::optional<OrderCommands::Command> command = OrderLanguage::parse(line);
            const auto* order = command ? std::get_if<OrderCommands::Order>(&*command) : nullptr;
            if (!order)
                return std::nullopt;
            // The order's targets are the leading mention words, in the order written.
            const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            QStringList written;
            for (qsizetype i = 0; i < order->targets.size() && i < words.size(); ++i)
                written.append(words.at(i).mid(1));
            return Teams::Mentions{written, order->text};
        },
        [](const QString& name, const std::vector<Tile>& tiles, const std::vector<Board::Group>& groups) {
            return OrderLanguage::resolve({nameKey(name)}, tiles, groups);
        },
    };
}

Orders::~Orders()
{
    // Delivery follows the status passes and writes the thread: it goes first.
    m_delivery.reset();
    m_consoles.reset();
}

} // namespace vesk

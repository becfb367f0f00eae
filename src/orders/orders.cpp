#include "orders/orders.h"

#include "board/board.h"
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
    // Orchestrators route their input lines with the order language.
    Teams::routeLanguage() = {
        [](const QString& line) -> std::optional<Teams::Mentions> {
            const std::optional<OrderCommands::Command> command = OrderLanguage::parse(line);
            const auto* order = command ? std::get_if<OrderCommands::Order>(&*command) : nullptr;
            if (!order)
                return std::nullopt;
            return Teams::Mentions{order->targets, order->text};
        },
        [](const QString& name, const std::vector<Tile>& tiles, const std::vector<Board::Group>& groups) {
            return OrderLanguage::resolve({name}, tiles, groups);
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

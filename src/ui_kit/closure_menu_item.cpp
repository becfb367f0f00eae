#include "ui_kit/closure_menu_item.h"

#include "ui_kit/icons.h"

#include <utility>

namespace vesk {

ClosureMenuItem::ClosureMenuItem(const QString& title, const std::optional<QString>& symbol,
                                 std::function<void()> action, QObject* parent)
    : QAction(title, parent)
    , m_handler(std::move(action))
{
    if (symbol)
        setIcon(Icons::icon(*symbol));
    connect(this, &QAction::triggered, this, &ClosureMenuItem::fire);
}

void ClosureMenuItem::fire()
{
    // The action may close and delete the menu that owns this item: run a copy, so the
    // closure and what it captured outlive the call.
    const std::function<void()> handler = m_handler;
    if (handler)
        handler();
}

} // namespace vesk

#include "moc_closure_menu_item.cpp"

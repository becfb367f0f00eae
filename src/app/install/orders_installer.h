#pragma once
// Puts the orders views into the window: at the bottom of the board, top to bottom, the
// agent-team composer while the window's composing flag is on, the loops panel while its flag
// is on (the panel itself comes from the loops' installer), and the command bar always,
// with the window's hint chip in its top place.
#include "orders/command_actions.h"

#include <QWidget>

#include <functional>

namespace vesk {

class BoardLifecycle;
class CommandBar;
class ComposerCard;
class MainWindow;
class Orders;

class OrdersStack : public QWidget {
    Q_OBJECT
public:
    // Orders sent from the command bar go through `orders`, engage `autopilot` and ask the
    // canvas through `commands`, the channel to the open board (CommandActions).
    OrdersStack(MainWindow& window, BoardLifecycle& lifecycle, Orders& orders, CommandChannel& commands,
                CommandActions::Autopilot autopilot = {}, QWidget* parent = nullptr);

    CommandBar* commandBar() const { return m_bar; }
    // The composer while it shows (a new one each time it is opened), else null.
    ComposerCard* composer() const { return m_composer; }
    QWidget* loops() const { return m_loops; }

    // Makes the loops panel each time loops are shown (e.g. a BottomPanel); none: nothing shows.
    using LoopsPanel = std::function<QWidget*(std::function<void()> close)>;
    void setLoopsPanel(LoopsPanel make) { m_loopsPanel = std::move(make); }

    void follow();

private:
    MainWindow& m_window;
    BoardLifecycle& m_lifecycle;
    Orders& m_orders;
    CommandBar* m_bar = nullptr;
    ComposerCard* m_composer = nullptr;
    QWidget* m_loops = nullptr;
    LoopsPanel m_loopsPanel;
};

namespace OrdersInstaller {

// Builds the stack and puts it in the window's bottom layer. Returns it.
OrdersStack* install(MainWindow& window, BoardLifecycle& lifecycle, Orders& orders, CommandChannel& commands,
                     CommandActions::Autopilot autopilot = {});

} // namespace OrdersInstaller

} // namespace vesk

/*
 * Stacks the command bar with two panels that come and go above it. The bar's actions never touch
 * the panels: they set flags on the window, the window's change signals run follow, and follow
 * makes or removes panels until they match the flags. The callbacks that close a panel take the
 * same path, so the flags stay the one source of what shows.
 */
#include "app/install/orders_installer.h"

#include "app/board_lifecycle.h"
#include "board/board_document.h"
#include "shell/overlays.h"
#include "app/ui/content_layers.h"
#include "app/ui/hints.h"
#include "app/ui/main_window.h"
#include "orders/ui/command_bar.h"
#include "orders/orders.h"
#include "orders/order_thread.h"
#include "orders/ui/composer_card.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace vesk {

OrdersStack::OrdersStack(MainWindow& window, BoardLifecycle& lifecycle, Orders& orders, CommandChannel& commands,
                         CommandActions::Autopilot autopilot, QWidget* parent)
    : QWidget(parent), m_window(window), m_lifecycle(lifecycle), m_orders(orders)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    CommandBar::Actions actions;
    const auto hasRepo = [this] { return m_lifecycle.board().repo.has_value(); };
    actions.compose = [this, hasRepo] {
        if (!hasRepo())
            return;
        // Read before any flag changes, since this action toggles: a second use closes the
        // composer. The loops flag is cleared first, so the two panels are not opened together
        // from the bar.
        const bool on = !m_window.composing();
        m_window.setShowingLoops(false);
        m_window.setComposing(on);
    };
    actions.loops = [this, hasRepo] {
        if (!hasRepo())
            return;
        // Unlike compose this does not toggle; using it again leaves the loops panel open.
        m_window.setComposing(false);
        m_window.setShowingLoops(true);
    };
    // The window's action is looked up at each use, so it may be set after the bar is built, and
    // an unset one does nothing.
    actions.group = [this] {
        if (m_window.boardActions().group)
            m_window.boardActions().group();
    };
    actions.canGroup = [this] { return m_lifecycle.selection().size() >= 2; };
    actions.autopilot = std::move(autopilot);
    m_bar = new CommandBar(orders, lifecycle.document(), commands, std::move(actions));
    column->addWidget(m_bar, 0, Qt::AlignHCenter);

    connect(&window, &MainWindow::composingChanged, this, &OrdersStack::follow);
    connect(&window, &MainWindow::showingLoopsChanged, this, &OrdersStack::follow);
    connect(&lifecycle.selection(), &Selection::changed, m_bar, &CommandBar::refresh);
    // Picks up flags that were already on before the connections were made.
    follow();
}

// Compares each flag with its panel pointer and acts only where they differ, so calling it again
// without a change neither rebuilds nor loses a panel. Closing must set the pointer to null, or
// the next opening would be taken for one already showing.
void OrdersStack::follow()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (m_window.composing() && !m_composer) {
        // A fresh card each time: name, role and slots start over.
        m_composer = new ComposerCard(m_lifecycle.document(), m_orders.thread(), [this] { m_window.setComposing(false); });
        column->insertWidget(0, m_composer, 0, Qt::AlignHCenter);
        m_composer->nameField()->setFocus();
    } else if (!m_window.composing() && m_composer) {
        // The request to close can come from the composer's own callback, so deleting it at once
        // would destroy an object whose code is still running. Hiding takes it off the screen
        // until the deferred deletion happens.
        m_composer->hide();
        m_composer->deleteLater();
        m_composer = nullptr;
    }
    // Without a maker nothing is built, and setting one later does not call follow, so a flag
    // already on takes effect at the next change.
    if (m_window.showingLoops() && !m_loops && m_loopsPanel) {
        m_loops = m_loopsPanel([this] { m_window.setShowingLoops(false); });
        // Index 1 puts the loops below a showing composer, index 0 at the top; the command bar
        // stays last either way. A maker that returns null leaves the pointer null, and the next
        // follow tries again.
        if (m_loops)
            column->insertWidget(m_composer ? 1 : 0, m_loops, 0, Qt::AlignHCenter);
    } else if (!m_window.showingLoops() && m_loops) {
        m_loops->hide();
        m_loops->deleteLater();
        m_loops = nullptr;
    }
    updateGeometry();
}

namespace OrdersInstaller {

OrdersStack* install(MainWindow& window, BoardLifecycle& lifecycle, Orders& orders, CommandChannel& commands,
                     CommandActions::Autopilot autopilot)
{
    ContentLayers* layers = window.layers();
    if (!layers)
        return nullptr;
    auto* stack = new OrdersStack(window, lifecycle, orders, commands, std::move(autopilot));
    // The hint chip shows in the command bar's top place, under the bar's own conditions.
    HintChip* hint = layers->hintChip();
    stack->commandBar()->setHint(hint, [hint] { return hint->wanted(); });
    // The bar asks for the hint's wish through the function above, so it has to be refreshed when
    // that wish changes.
    QObject::connect(hint, &HintChip::wantedChanged, stack->commandBar(), &CommandBar::refresh);
    layers->setLayer(Layer::bottomStack, stack);
    return stack;
}

} // namespace OrdersInstaller

} // namespace vesk

#include "moc_orders_installer.cpp"

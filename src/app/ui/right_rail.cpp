/*
 * Builds a vertical panel of buttons that arm the spawner with a card, open a studio or call back
 * into the window. Popover buttons get a function that makes their menu, plain buttons get their
 * action directly, and both work on the window's state held by reference. The loops button also
 * carries a badge driven by setActiveLoops(). followEnabled() disables the whole panel unless the
 * open board has a repository, and runs again whenever the document is replaced.
 */
#include "app/ui/right_rail.h"

#include "app/board_lifecycle.h"
#include "app/chrome_rules.h"
#include "board/board_document.h"
#include "board/card_kind.h"
#include "shell/window_state.h"
#include "ui_kit/rail_button.h"
#include "ui_kit/theme.h"
#include "ui_kit/styles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

// An installed menu function gets the parent and `done` and replaces the built-in box completely.
// The built-in box offers nothing to choose, so it never calls `done`.
QWidget* RightRail::presetMenu(QWidget* parent, std::function<void()> done) const
{
    if (m_presetMenu)
        return m_presetMenu(parent, std::move(done));
    auto* box = new QWidget(parent);
    box->setFixedWidth(RailMenu::width);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(8, 8, 8, 8);
    QLabel* heading = Theme::sectionLabel(QStringLiteral("Presets"), box);
    heading->setContentsMargins(8, 0, 8, 4);
    l->addWidget(heading);
    QLabel* none = Theme::wrappedLabel(QStringLiteral("No team presets yet."), Theme::systemFont(12),
                                       Theme::textTertiary(), box);
    none->setContentsMargins(8, 4, 8, 4);
    l->addWidget(none);
    return box;
}

void RightRail::armPlanning(const QString& kind, const QString& title)
{
    // Arming places nothing on the board yet; it only hands the spawner the card to be placed.
    m_state.spawner.setArmed(Chrome::planningCard(kind, title));
}

RightRail::RightRail(WindowState& state, BoardLifecycle* lifecycle, ConnectMode* connectMode,
                     std::function<void()> compose, std::function<void()> loops, QWidget* parent)
    : QWidget(parent), m_state(state), m_lifecycle(lifecycle), m_connectMode(connectMode), m_compose(std::move(compose)),
      m_loopsAction(std::move(loops))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_panel = new RailPanel(this);
    outer->addWidget(m_panel);
    QVBoxLayout* stack = m_panel->stack();

    stack->addWidget(new RailPopoverButton(QStringLiteral("square.3.layers.3d"), QStringLiteral("Presets"),
                                           PopoverSide::leading,
                                           [this](QWidget* parent, std::function<void()> done) {
                                               // Goes through presetMenu() when the popover asks
                                               // for its content, so a menu installed after the
                                               // rail was built is still found.
                                               return presetMenu(parent, std::move(done));
                                           },
                                           m_panel));
    stack->addWidget(new RailPopoverButton(
        QStringLiteral("checklist"), QStringLiteral("Planning"), PopoverSide::leading,
        [this](QWidget* parent, std::function<void()> done) -> QWidget* {
            // Built from the card kinds with the planning flag, so a new planning kind appears
            // here without a change to the rail. Each action keeps its own copy of the id and
            // title, because it runs long after the loop variable is gone.
            std::vector<RailMenu::Item> items;
            for (const CardKind& kind : CardKinds::all())
                if (kind.planning)
                    items.push_back({kind.title, kind.symbol, std::nullopt,
                                     [this, id = kind.id, title = kind.title] { armPlanning(id, title); }});
            return new RailMenu(QStringLiteral("Planning"), std::move(items),
                                std::move(done), parent);
        },
        m_panel));
    stack->addWidget(new RailPopoverButton(
        QStringLiteral("circle.hexagongrid"), QStringLiteral("Agents"), PopoverSide::leading,
        [this](QWidget* parent, std::function<void()> done) -> QWidget* {
            // These actions capture copies or pointers into the window's state instead of the
            // rail. The state outlives the rail, so they stay valid as long as the window's state
            // does; `compose` is copied at the moment the menu is made.
            return new RailMenu(
                QStringLiteral("Agents"),
                {
                    {QStringLiteral("Agent team…"), QStringLiteral("person.3"), QStringLiteral("Ctrl+Shift+N"),
                     [compose = m_compose] {
                         // The callback may be empty; the item then does nothing.
                         if (compose)
                             compose();
                     }},
                    {QStringLiteral("Orchestrator"), QStringLiteral("point.3.connected.trianglepath.dotted"),
                     std::nullopt, [s = &m_state.spawner] { s->setArmed(Chrome::orchestratorCard()); }},
                    {QStringLiteral("Memory card"), QStringLiteral("brain"), std::nullopt,
                     [s = &m_state.spawner, mode = m_connectMode] { s->setArmed(Chrome::memoryCard(mode)); }},
                    {QStringLiteral("Project memory"), QStringLiteral("brain.head.profile"), QStringLiteral("M"),
                     [o = &m_state.overlays] { o->toggle(Overlays::Studio::memory); }},
                    {QStringLiteral("Mission Map"), QStringLiteral("map"), QStringLiteral("X"),
                     [o = &m_state.overlays] { o->toggle(Overlays::Studio::missionMap); }},
                },
                std::move(done), parent);
        },
        m_panel));
    Overlays* overlays = &m_state.overlays;
    // Makes the click action for a studio and opens nothing itself; the returned function hands
    // the actual opening to Overlays::show(). Pointer and studio are captured by value because the
    // action outlives this constructor.
    const auto open = [overlays](Overlays::Studio studio) {
        return [overlays, studio] { overlays->show([overlays, studio] { overlays->setOpen(studio, true); }); };
    };
    stack->addWidget(railButton(QStringLiteral("folder"), QStringLiteral("Code & files"), open(Overlays::Studio::code),
                                m_panel));
    stack->addWidget(railButton(QStringLiteral("doc.text"), QStringLiteral("Notes (Ctrl+Shift+O)"),
                                [open, overlays] {
                                    // With the notes already open the click does nothing, so
                                    // show() is not run a second time. The extra pair of
                                    // parentheses calls the action that open() returns.
                                    if (!overlays->isOpen(Overlays::Studio::notes))
                                        open(Overlays::Studio::notes)();
                                },
                                m_panel));
    stack->addWidget(railButton(QStringLiteral("doc.richtext"), QStringLiteral("Documents"),
                                open(Overlays::Studio::document), m_panel));
    m_loopsButton = railButton(QStringLiteral("repeat"), QStringLiteral("Loops (Ctrl+L)"),
                               [this] {
                                   // Read at the click through the rail's own member; an empty
                                   // callback makes the button do nothing.
                                   if (m_loopsAction)
                                       m_loopsAction();
                               },
                               m_panel);
    stack->addWidget(m_loopsButton);
    m_badge = new QLabel(m_loopsButton);
    // The badge is a child lying over the button, so without this it would swallow the clicks on
    // that corner.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFont(Theme::systemFont(9, QFont::Bold));
    Styles::countBadge(m_badge);
    m_badge->hide();

    // Without a lifecycle there is no document to follow, and followEnabled() leaves the panel
    // disabled for good.
    if (m_lifecycle)
        connect(&m_lifecycle->document(), &BoardDocument::replaced, this, &RightRail::followEnabled);
    followEnabled();
}

void RightRail::setActiveLoops(int count)
{
    m_loops = count;
    // At 0 the badge is hidden, though its text and size are still updated.
    m_badge->setVisible(count > 0);
    m_badge->setText(QString::number(count));
    m_badge->adjustSize();
    // Needs the adjusted width from the line before. A label 9 px wide becomes a 15 by 15 badge,
    // while one of 21 px keeps its width at 15 px high. The move that follows uses this final
    // width.
    m_badge->resize(std::max(15, m_badge->width()), 15);
    // Over the button's top-trailing corner, 3 right and 2 up (kept inside the button).
    m_badge->move(m_loopsButton->width() - m_badge->width(), 0);
}

// Finds a button by its exact tooltip among the panel's direct children, so changing a tooltip
// breaks the callers that look it up. Returns null when none matches.
RailPopoverButton* RightRail::popoverButton(const QString& title) const
{
    for (RailPopoverButton* b : m_panel->findChildren<RailPopoverButton*>(Qt::FindDirectChildrenOnly))
        if (b->toolTip() == title)
            return b;
    return nullptr;
}

RailButton* RightRail::button(const QString& help) const
{
    for (RailButton* b : m_panel->findChildren<RailButton*>(Qt::FindDirectChildrenOnly))
        if (b->toolTip() == help)
            return b;
    return nullptr;
}

void RightRail::followEnabled()
{
    // Both conditions are needed: the lifecycle is tested first because it may be null, and its
    // board may have no repository.
    m_panel->setDisabledPanel(!(m_lifecycle && m_lifecycle->board().repo.has_value()));
}

} // namespace vesk

#include "moc_right_rail.cpp"

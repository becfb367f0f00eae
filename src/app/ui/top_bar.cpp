/*
 * Lays out the window's top bar: the way home, the project group with its tabs, closing, and at
 * the right the waiting, live, usage and settings chips. Signals from the overlays, consoles,
 * terminals and document all lead to refresh(), which recomputes every changing chip from the
 * current state instead of applying single changes. Layout requests and resizes lead to fit(),
 * which decides whether the home and close chips keep their texts. refresh() also stores the
 * waiting tiles that cycleAttention() steps through. Both menus are built anew for each click and
 * delete themselves when closed.
 */
#include "app/ui/top_bar.h"

#include "app/board_lifecycle.h"
#include "app/chrome_rules.h"
#include "board/board_document.h"
#include "shell/overlays.h"
#include "ui_kit/chrome_chip.h"
#include "ui_kit/grain.h"
#include "ui_kit/panel_picture.h"
#include "ui_kit/theme.h"
#include "ui_kit/window_drag_area.h"
#include "app/ui/workspace_tabs.h"
#include "board/board_store.h"
#include "common/settings.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orders/orders.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

// The project group's background: grain in a rounded rectangle with the hairline edge.
class ProjectGroup : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintChromePanel(p, QRectF(rect()), 10, Grain::surface2(), Theme::border());
    }
};

} // namespace

// Pairs each covering widget with a function giving its solid region. The region is computed when
// asked for, not here, so it follows later changes of size; the captured pointers require the
// widgets to be alive at that time.
std::vector<std::pair<QWidget*, std::function<QRegion()>>> TopBar::covers() const
{
    std::vector<std::pair<QWidget*, std::function<QRegion()>>> out;
    // The project group is always drawn on the opaque grain.
    if (QWidget* group = m_group)
        out.emplace_back(group, [group] { return solidInside(group->size(), 10); });
    // The usage widget can be replaced by setUsageChip() with one that is no ChromeChip; the cast
    // then gives null and it is left out.
    for (ChromeChip* chip : {m_home, m_close, m_attention, m_live, m_settings, qobject_cast<ChromeChip*>(m_usage)})
        if (chip)
            out.emplace_back(chip, [chip] { return chip->solid(); });
    return out;
}

TopBar::TopBar(Overlays& overlays, BoardLifecycle* lifecycle, Orders& orders, Actions actions, WorkspaceTabs* tabs,
               QWidget* parent)
    : QWidget(parent), m_overlays(overlays), m_lifecycle(lifecycle), m_orders(orders), m_actions(std::move(actions)),
      m_tabs(tabs)
{
    setFixedHeight(height);
    // The drag area is not in the row: resizeEvent() stretches it over the whole bar and lowers
    // it, so the chips stay above it and get their own clicks.
    m_drag = new WindowDragArea(this);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 0, 14, 0);
    m_row->setSpacing(8);
    m_row->addSpacing(70);  // the window's own buttons

    m_home = new ChromeChip(std::nullopt, this);
    m_home->setParts({chipSymbol(QStringLiteral("arrow.left")), chipText(QStringLiteral("Back to home"))}, 6);
    m_home->setToolTip(QStringLiteral("Back to home (Ctrl+Shift+L) — consoles keep running"));
    connect(m_home, &QAbstractButton::clicked, this, [this] { m_overlays.setOpen(Overlays::Studio::home, true); });
    m_row->addWidget(m_home, 0, Qt::AlignVCenter);

    m_group = new ProjectGroup(this);
    auto* group = new QHBoxLayout(m_group);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    m_project = new ChromeChip(std::nullopt, m_group);
    m_project->setCapsule(false);
    connect(m_project, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = projectMenu();
        // The menu is a child of the bar, so without this flag every click would leave another one
        // behind until the bar is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_project->mapToGlobal(QPoint(0, m_project->height() + 4)));
    });
    group->addWidget(m_project);
    m_divider = new QWidget(m_group);
    m_divider->setFixedSize(1, 16);
    m_divider->setAutoFillBackground(true);
    QPalette dp = m_divider->palette();
    dp.setColor(QPalette::Window, Theme::border());
    m_divider->setPalette(dp);
    group->addWidget(m_divider, 0, Qt::AlignVCenter);
    // The tabs are made elsewhere and may be absent; when given, they move into the group and are
    // owned by it as a child.
    if (m_tabs) {
        m_tabs->setParent(m_group);
        group->addWidget(m_tabs, 0, Qt::AlignVCenter);
    }
    m_row->addWidget(m_group, 0, Qt::AlignVCenter);

    m_close = new ChromeChip(std::nullopt, this);
    m_close->setParts({chipSymbol(QStringLiteral("xmark"), std::nullopt, 11), chipText(QStringLiteral("Close"))}, 6);
    m_close->setToolTip(
        QStringLiteral("Close the board (stops agents) — sessions are kept and resume when you reopen it"));
    connect(m_close, &QAbstractButton::clicked, this, &TopBar::closeBoard);
    m_row->addWidget(m_close, 0, Qt::AlignVCenter);

    // Takes the spare width, which keeps the chips added before it at the left and those after it
    // at the right.
    m_row->addStretch(1);

    m_attention = new ChromeChip(Theme::amber(), this);
    m_attention->setToolTip(QStringLiteral("Go to the tile that needs you"));
    connect(m_attention, &QAbstractButton::clicked, this, &TopBar::cycleAttention);
    m_row->addWidget(m_attention, 0, Qt::AlignVCenter);

    m_live = new ChromeChip(std::nullopt, this);
    m_live->setToolTip(QStringLiteral("Live agents on the board"));
    m_row->addWidget(m_live, 0, Qt::AlignVCenter);

    // Stands in the row until setUsageChip() puts another widget in its place; it has no click
    // action.
    auto* usage = new ChromeChip(std::nullopt, this);
    usage->setParts({{ChromeChip::Part::Kind::logo, {}, {}, {}, 12},
                     chipText(QStringLiteral("Tokens"), Theme::textTertiary())},
                    6);
    usage->setToolTip(QStringLiteral("Token usage"));
    m_usage = usage;
    m_row->addWidget(m_usage, 0, Qt::AlignVCenter);

    m_settings = new ChromeChip(std::nullopt, this);
    m_settings->setParts({chipSymbol(QStringLiteral("gearshape"))}, 0);
    m_settings->setRowWidth(30);
    m_settings->setSidePadding(0);
    m_settings->setAccessibleName(QStringLiteral("Settings"));
    m_settings->setToolTip(QStringLiteral("Settings"));
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = settingsMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Lines up the menu's right edge with the chip's: a chip 30 px wide and a menu of 200 put
        // the menu's left edge at -170, so it opens towards the left.
        menu->popup(m_settings->mapToGlobal(QPoint(m_settings->width() - menu->sizeHint().width(),
                                                   m_settings->height() + 4)));
    });
    m_row->addWidget(m_settings, 0, Qt::AlignVCenter);

    connect(&m_overlays, &Overlays::openChanged, this, &TopBar::refresh);
    connect(&orders.consoles(), &ConsoleStatus::statusChanged, this, &TopBar::refresh);
    connect(&orders.terminals(), &Terminals::changed, this, &TopBar::refresh);
    if (m_lifecycle) {
        connect(&m_lifecycle->document(), &BoardDocument::changed, this, &TopBar::refresh);
        connect(&m_lifecycle->document(), &BoardDocument::replaced, this, &TopBar::refresh);
    }
    // The first fill has to come last, since refresh() touches the chips created above without
    // testing them.
    refresh();
}

void TopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_drag->setGeometry(rect());
    // Keeps the drag area under widgets added since the last resize as well, such as a new usage
    // chip.
    m_drag->lower();
    fit();
}

bool TopBar::event(QEvent* event)
{
    // The base class handles the event first, so fit() measures after the normal processing.
    const bool done = QWidget::event(event);
    // An item came, went or changed its width.
    if (event->type() == QEvent::LayoutRequest)
        fit();
    return done;
}

// Shows the texts of the home and close chips only when the row would fit with both in full.
// Comparing with the present, perhaps shortened, width instead would make the chips switch back
// and forth.
void TopBar::fit()
{
    // The row's width with both chips in full, whatever they show now.
    int full = m_row->sizeHint().width();
    // Adds what each shortened chip lacks: a row of 700 with a chip now 30 wide but 130 in full
    // counts as 800. Chips already in full add 0, and hidden ones are skipped because the layout
    // leaves them out of its hint.
    for (const ChromeChip* chip : {m_home, m_close})
        if (!chip->isHidden())
            full += chip->fullSizeHint().width() - chip->sizeHint().width();
    const bool roomy = full <= width();
    m_home->setTextsShown(roomy);
    m_close->setTextsShown(roomy);
}

void TopBar::setUsageChip(QWidget* chip)
{
    // Passing the current chip again must stop here, or it would be scheduled for deletion while
    // still in use.
    if (!chip || chip == m_usage)
        return;
    // replaceWidget() hands back the old layout item, which the caller has to delete; the old
    // widget itself is not deleted with it and goes separately.
    delete m_row->replaceWidget(m_usage, chip);
    m_usage->deleteLater();
    m_usage = chip;
    chip->show();
}

void TopBar::refresh()
{
    // Without a lifecycle an empty board stands in, so the rest needs no null test; it is static
    // because `board` is a reference to it.
    static const Board none;
    const Board& board = m_lifecycle ? m_lifecycle->board() : none;
    const bool homeOpen = m_overlays.isOpen(Overlays::Studio::home);
    const bool hasRepo = board.repo.has_value();

    m_home->setVisible(!homeOpen);
    // The close chip, divider and tabs need both a repository and a closed home screen. The home
    // chip needs only the latter, so a board without a repository still has its way back.
    m_close->setVisible(hasRepo && !homeOpen);
    m_divider->setVisible(hasRepo && !homeOpen);
    if (m_tabs)
        m_tabs->setVisible(hasRepo && !homeOpen);

    m_project->setParts({chipSymbol(QStringLiteral("folder.fill"), Theme::textSecondary()),
                         chipText(Chrome::projectTitle(board), Theme::text()),
                         chipSymbol(QStringLiteral("chevron.down"), Theme::textTertiary(), 9)},
                        7);
    m_project->setAccessibleName(Chrome::projectAccessibleName(board));

    // Kept as a member so that cycleAttention() visits the same tiles that were counted for the
    // chip.
    m_waiting = Chrome::waitingTiles(board, m_orders.consoles().status());
    m_attention->setParts({chipSymbol(QStringLiteral("exclamationmark.bubble.fill")),
                           chipText(QString::number(m_waiting.size()) + QStringLiteral(" waiting"))},
                          6);
    m_attention->setVisible(!m_waiting.empty());

    // The dot is green from one live agent on; at 0 the chip stays, with a grey dot.
    const int live = Chrome::liveCount(board, m_orders.terminals().table());
    m_live->setParts({{ChromeChip::Part::Kind::dot, {}, live > 0 ? Theme::green() : Theme::textTertiary(), {}, 7},
                      chipText(QString::number(live)),
                      chipText(QStringLiteral("live"), Theme::textTertiary())},
                     6);
}

void TopBar::loadBoards()
{
    // Read again only when another board is open than at the last reading.
    const QUuid id = m_lifecycle ? m_lifecycle->board().id : QUuid();
    // A null id never counts as already read: without an open board the store is read each time.
    if (id == m_boardsFor && !m_boardsFor.isNull())
        return;
    m_boardsFor = id;
    m_boards = BoardStore::all();
}

QMenu* TopBar::projectMenu()
{
    // Has to run first, since the entries below are made from m_boards.
    loadBoards();
    auto* menu = new QMenu(this);
    if (m_lifecycle) {
        for (const Board& b : Chrome::otherRepositories(m_boards, m_lifecycle->board())) {
            // The board is copied into the action because the loop variable is gone by the time an
            // entry is chosen.
            menu->addAction(Chrome::projectTitle(b), this, [this, b] { m_lifecycle->replace(b); });
        }
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Open repository…"), this, [this] {
        if (m_actions.openRepo)
            m_actions.openRepo();
    });
    return menu;
}

QMenu* TopBar::settingsMenu()
{
    auto* menu = new QMenu(this);
    QAction* live = menu->addAction(QStringLiteral("Live agent status (hooks)"));
    live->setCheckable(true);
    // Set before the connection is made, so showing the stored value does not count as a change by
    // the user. The same order holds for the translucent panels item below.
    live->setChecked(Settings::shared().boolValue(QStringLiteral("liveStatus")));
    connect(live, &QAction::toggled, this, [this](bool on) {
        // Stored before the callback runs, so code reading the setting from there already finds
        // the new value.
        Settings::shared().setValue(QStringLiteral("liveStatus"), on);
        if (m_actions.liveStatus)
            m_actions.liveStatus(on);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("New agent team…"), this, [this] {
        if (m_actions.compose)
            m_actions.compose();
    });
    menu->addAction(QStringLiteral("Loops…"), this, [this] {
        if (m_actions.loops)
            m_actions.loops();
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Export board drawings (PNG)…"), this,
                    &TopBar::exportDrawingRequested);
    QAction* glass = menu->addAction(QStringLiteral("Translucent panels"));
    glass->setCheckable(true);
    glass->setChecked(Settings::shared().boolValue(QStringLiteral("glassPanels")));
    connect(glass, &QAction::toggled, this,
            [](bool on) { Settings::shared().setValue(QStringLiteral("glassPanels"), on); });
    menu->addAction(QStringLiteral("Arrange tiles"), this, [this] {
        if (m_actions.arrange)
            m_actions.arrange();
    });
    menu->addAction(QStringLiteral("Show all"), this, [this] { Q_EMIT zoomRequested(QStringLiteral("fit")); });
    return menu;
}

// Each click moves on to the next waiting tile, provided that no overlay covers the board.
void TopBar::cycleAttention()
{
    // The list as the button showed it.
    const std::vector<QUuid> shown = m_waiting;
    // Closing an overlay can lead to refresh(), which replaces m_waiting; that is why the copy is
    // taken first. If another overlay is still open afterwards, the click ends here without moving
    // the index.
    m_overlays.closeTop();
    if (m_overlays.anyOpen())
        return;
    // Given the last index and the present number of tiles, since the list may have shrunk or
    // grown between clicks. No result means there is nothing to go to.
    const std::optional<int> next = Chrome::nextAttention(m_attentionIndex, int(shown.size()));
    if (!next)
        return;
    // Remembered so that the next click continues from this tile.
    m_attentionIndex = *next;
    Q_EMIT focusRequested(shown[size_t(*next)]);
}

void TopBar::closeBoard()
{
    if (!m_lifecycle)
        return;
    // Only the confirmed path runs the callback's work. The QPointer turns null if the lifecycle
    // is destroyed before then, and the home screen opens only after open() has succeeded, so a
    // refused close leaves the board on screen.
    m_lifecycle->confirmLeaving([this, life = QPointer<BoardLifecycle>(m_lifecycle)] {
        // open() writes the board on screen first and refuses when it cannot be written.
        if (life && life->open(BoardLifecycle::emptyBoard()))
            m_overlays.setOpen(Overlays::Studio::home, true);
    });
}

} // namespace vesk

#include "moc_top_bar.cpp"

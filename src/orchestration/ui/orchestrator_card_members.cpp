/*
 * Builds the members list of the card and the row behaviour that goes with it. buildMembers reads
 * the open board and turns the tile's lead and links into rows through groupRow and agentRow,
 * which pick their contents from m_hovered at the moment they are built. Hovering therefore works
 * by state: a row's enter and leave, or the hover moves of the canvas proxy, end in setHovered,
 * which schedules a refresh so that the row under the pointer comes back with buttons in place of
 * its status. Clicks and menu entries call the card's actions with ids, not with the tiles or
 * groups a row was built from.
 */
#include "board/board.h"
#include "orchestration/ui/orchestrator_card.h"
#include "orchestration/ui/orchestrator_card_parts.h"

#include "ui_kit/card_hover.h"
#include "ui_kit/claude_icon.h"
#include "ui_kit/floating.h"
#include "ui_kit/icons.h"
#include "ui_kit/look.h"
#include "ui_kit/status_color.h"
#include "ui_kit/theme.h"
#include "board/agent.h"
#include "consoles/profiles.h"
#include "orchestration/orchestration.h"
#include "orchestration/orchestrator_card_model.h"
#include "orchestration/ui/wire_layer.h"
#include "orchestration/wires.h"
#include "consoles/console_status.h"
#include "orders/orders.h"
#include "consoles/terminals.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneHoverEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace M = OrchestratorCardModel;
using OrchestratorCardParts::runningSet;
using OrchestratorCardParts::symbolButton;

namespace {

// No known status gets the tertiary text colour, so a console without one still has a dot and a
// pill.
QColor stateColor(const std::optional<AgentStatus>& s)
{
    if (!s)
        return Theme::textTertiary();
    return statusColor(*s);
}

// The group's place in `groups` goes into the palette choice along with the group itself: the
// third group passes position 2. A group that is not in the list passes 0.
QColor groupColor(const Board::Group& g, const std::vector<Board::Group>& groups)
{
    int position = 0;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].id == g.id) {
            position = int(i);
            break;
        }
    return WireLayer::color(Wires::groupPalette().at(std::size_t(Wires::paletteIndex(g, position))));
}

// Name of the dynamic property that marks a row and carries its id. HoverRow declares no Q_OBJECT,
// so rowAt recognises rows by this property and not by a cast.
constexpr char kHoverRow[] = "vesk.hoverRow";

// A row of the members list that reports the pointer to the card.
class HoverRow : public QWidget {
public:
    HoverRow(OrchestratorCard* card, const QUuid& id, QWidget* parent) : QWidget(parent), m_card(card), m_id(id)
    {
        setAttribute(Qt::WA_Hover);
        setProperty(kHoverRow, id);
    }
    // Stays empty unless the builder sets it: agentRow does, groupRow does not. The handler below
    // accepts the event either way, so a right click on a group row goes no further up.
    std::function<void(const QPoint&)> menu;

protected:
    void enterEvent(QEnterEvent*) override { m_card->setHovered(m_id); }
    void leaveEvent(QEvent*) override { m_card->leave(m_id); }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        if (menu)
            menu(e->globalPos());
    }

private:
    OrchestratorCard* m_card;
    QUuid m_id;
};

} // namespace

// --- Members list ----------------------------------------------------------------------------

QWidget* OrchestratorCard::buildMembers()
{
    // Everything below points into this board, so the pointers and references serve just this
    // call; what a click needs later is copied as an id.
    const Board& board = m_orchestration.openBoard().board();
    const auto& groups = groupsIn(board);
    const Tile* me = tile();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still does the scrolling, and its valueChanged signal drives the hover
    // update connected at the end.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("members"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(2);

    const Tile* lead = M::lead(me, board.tiles);
    // Kept so that the loops over links and group members can leave the lead out: it already has
    // its row at the top.
    const std::optional<QUuid> leadId = lead ? std::optional<QUuid>(lead->id) : std::nullopt;
    if (lead) {
        auto* header = new QWidget(body);
        header->setObjectName(QStringLiteral("leadSection"));
        header->setFixedHeight(30);
        auto* r = new QHBoxLayout(header);
        r->setContentsMargins(6, 8, 6, 0);
        r->setSpacing(6);
        auto* crown = new QLabel(header);
        crown->setPixmap(Icons::icon(QStringLiteral("crown.fill"), Theme::accent()).pixmap(9, 9));
        r->addWidget(crown);
        QFont f = Theme::systemFont(10.5, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        r->addWidget(Theme::plainLabel(QStringLiteral("LEAD"), f, Theme::text(), header));
        r->addStretch(1);
        col->addWidget(header);
        // Passed as not linked, so the lead's context menu looks for a wired group and has no
        // entry for disconnecting the tile itself.
        col->addWidget(agentRow(*lead, false));
    }
    if (me && me->links) {
        // Rows follow the order of the links. A link id may name a group or a tile, and groups are
        // tried first.
        for (const QUuid& id : *me->links) {
            if (leadId && id == *leadId)
                continue;
            const auto g = std::find_if(groups.begin(), groups.end(), [&](const Board::Group& x) { return x.id == id; });
            if (g != groups.end()) {
                col->addWidget(groupRow(*g));
                for (const QUuid& m : g->members) {
                    if (leadId && m == *leadId)
                        continue;
                    // A member id without a tile on the board, or a tile that is no member
                    // console, gets no row. With the lead A, a console B and a note C in a group,
                    // just B is listed under the group's header.
                    const Tile* t = board.tile(m);
                    if (t && M::isMemberConsole(*t))
                        col->addWidget(agentRow(*t, false));
                }
                continue;
            }
            // A direct link: the row is marked as linked so that its menu can disconnect this one
            // tile. An id that matches neither a group nor a tile is passed over.
            if (const Tile* t = board.tile(id))
                col->addWidget(agentRow(*t, true));
        }
    }
    // Takes the spare height, so a short list stays at the top.
    col->addStretch(1);
    // The scroll area takes ownership of the body here; its layout has to be set before this call
    // for the content to show.
    scroll->setWidget(body);
    // The rows move under a pointer at rest: the row now under it shows its actions.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { CardHover::refresh(this); });
    return scroll;
}

QWidget* OrchestratorCard::groupRow(const Board::Group& group)
{
    // Made without a parent: addWidget in buildMembers gives the row to the list's body, which
    // then owns it. The same holds for agentRow.
    auto* row = new HoverRow(this, group.id, nullptr);
    row->setObjectName(QStringLiteral("group:") + group.id.toString());
    row->setFixedHeight(30);
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(6, 8, 6, 0);
    r->setSpacing(8);
    auto* dot = new QLabel(row);
    dot->setFixedSize(7, 7);
    Look::setPanel(dot, {.fill = groupColor(group, groupsIn(m_orchestration.openBoard().board())), .radius = 3});
    r->addWidget(dot);
    QFont f = Theme::systemFont(11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    r->addWidget(Theme::plainLabel(group.name.toUpper(), f, Theme::text(), row));
    r->addStretch(1);
    // Decided once, when the row is built. A change of hover shows up because the list is built
    // again.
    if (m_hovered == group.id) {
        auto* b = symbolButton(QStringLiteral("minus.circle"), Theme::textSecondary(), 22, QStringLiteral("Disconnect"), row);
        // Copied because `group` refers to the board's data, which may have changed by the time of
        // the click. The row exists because the group is among the links, hence a toggle offered
        // as Disconnect.
        const QUuid id = group.id;
        connect(b, &QToolButton::clicked, this, [this, id] { toggleLink(id); });
        r->addWidget(b);
    } else {
        // Counts members whose status is ready or idle; one without a status is not counted. The
        // total is the whole group, including the lead and members without a row: one ready, one
        // working and one unknown give 1/3.
        int done = 0;
        const auto& status = m_orders.consoles().status();
        for (const QUuid& m : group.members)
            if (const auto it = status.constFind(m);
                it != status.constEnd() && (*it == AgentStatus::ready || *it == AgentStatus::idle))
                ++done;
        QFont digits = Theme::systemFont(11);
        digits.setStyleHint(QFont::Monospace);
        r->addWidget(Theme::plainLabel(QStringLiteral("%1/%2").arg(done).arg(group.members.size()), digits,
                                       Theme::textTertiary(), row));
    }
    return row;
}

QWidget* OrchestratorCard::agentRow(const Tile& tile, bool linked)
{
    auto* row = new HoverRow(this, tile.id, nullptr);
    row->setObjectName(QStringLiteral("agent:") + tile.id.toString());
    row->setFixedHeight(42);
    // The id is copied since `tile` may be gone when the menu opens; `linked` keeps the value it
    // had when the row was built.
    row->menu = [this, id = tile.id, linked](const QPoint& at) {
        // Built from the board as it is now; a real window of its own, parented to the card
        // (the row is rebuilt on every change), and it returns at once.
        const Tile* now = m_orchestration.openBoard().board().tile(id);
        // The tile may have been closed since the row was built; then no menu opens.
        if (!now)
            return;
        QMenu* menu = contextMenu(*now, linked, this);
        // The parent is the long-lived card, so without this each opened menu would stay in memory
        // until the card goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        Floating::popup(menu, at);
    };
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(6, 0, 6, 0);
    r->setSpacing(10);

    // Taken once and used twice: for the state shown and for the choice of buttons below.
    const QSet<QUuid> running = runningSet(m_orders.terminals());
    const auto state = M::shownState(tile.id, m_orders.consoles().status(), running);
    const QColor color = stateColor(state);

    auto* iconBox = new QWidget(row);
    iconBox->setFixedSize(28, 28);
    QColor tint = Theme::accent();
    tint.setAlphaF(0.12);
    Look::setPanel(iconBox, {.fill = tint, .radius = 7});
    auto* inner = new QHBoxLayout(iconBox);
    inner->setContentsMargins(0, 0, 0, 0);
    if (tile.kind == u"claude") {
        inner->addWidget(new ClaudeIcon(15, std::nullopt, iconBox), 0, Qt::AlignCenter);
    } else {
        auto* sym = new QLabel(iconBox);
        sym->setPixmap(Icons::icon(QStringLiteral("terminal"), Theme::textSecondary()).pixmap(13, 13));
        inner->addWidget(sym, 0, Qt::AlignCenter);
    }
    // Positioned by hand, outside the box's layout, so the icon stays centred while the dot sits
    // at the lower right corner.
    auto* dot = new QLabel(iconBox);
    dot->setGeometry(21, 21, 9, 9);
    Look::setPanel(dot, {.fill = color, .radius = 4, .edge = Theme::surface1(), .edgeWidth = 1.5});
    r->addWidget(iconBox);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(Theme::plainLabel(tile.title, Theme::systemFont(13, QFont::DemiBold), Theme::text(), row));
    // The kind's raw id is the fallback for a kind the catalog does not list.
    QString agent = tile.kind;
    for (const Agent& a : Agent::catalog())
        if (a.id == tile.kind)
            agent = a.name;
    const QString account = Profiles::shared().name(tile.profile).value_or(QStringLiteral("main account"));
    texts->addWidget(Theme::plainLabel(account + QStringLiteral(" · ") + agent, Theme::systemFont(11),
                                       Theme::textTertiary(), row));
    r->addLayout(texts);
    r->addStretch(1);

    if (m_hovered == tile.id) {
        const QUuid id = tile.id;
        // Captures by reference and is used just within this call; what outlives it is `perform`,
        // moved into the connection, and each of those holds its own copy of the id.
        const auto action = [&](const QString& symbol, const QString& label, std::function<void()> perform) {
            auto* b = symbolButton(symbol, Theme::textSecondary(), 22, label, row);
            connect(b, &QToolButton::clicked, this, std::move(perform));
            r->addWidget(b);
        };
        const bool runs = running.contains(id);
        action(QStringLiteral("scope"), QStringLiteral("Show"), [this, id] { showTile(id); });
        // A running console that is working can be interrupted; a running one in another state, or
        // with none, can be continued; one that is not running can be started. So an idle running
        // console shows Show, Continue and Stop session, a stopped one Show and Start.
        if (runs && state && *state == AgentStatus::working)
            action(QStringLiteral("pause"), QStringLiteral("Interrupt turn"), [this, id] { interrupt(id); });
        else if (runs)
            action(QStringLiteral("play"), QStringLiteral("Continue"), [this, id] { continueTurn(id); });
        else
            action(QStringLiteral("play"), QStringLiteral("Start"), [this, id] { start(id); });
        if (runs)
            action(QStringLiteral("stop"), QStringLiteral("Stop session"), [this, id] { stop(id); });
    } else {
        auto* pill = new QWidget(row);
        pill->setFixedHeight(20);
        // The pill's background is the state colour at a tenth of its opacity; its dot and label
        // use the full colour, the same as the dot on the icon.
        QColor bg = color;
        bg.setAlphaF(0.1);
        Look::setPanel(pill, {.fill = bg, .radius = 5});
        auto* p = new QHBoxLayout(pill);
        p->setContentsMargins(8, 0, 8, 0);
        p->setSpacing(5);
        auto* d = new QLabel(pill);
        d->setFixedSize(6, 6);
        Look::setPanel(d, {.fill = color, .radius = 3});
        p->addWidget(d);
        QFont mono = Theme::terminalFont();
        mono.setPixelSize(11);
        auto* label = Theme::plainLabel(M::stateLabel(state), mono, color, pill);
        label->setObjectName(QStringLiteral("state"));
        p->addWidget(label);
        r->addWidget(pill);
    }
    return row;
}

// Entries capture the id by value and use the card as their context, so the menu depends neither
// on `tile` nor on the row that opened it. Whether Stop session is offered is read from the
// terminals at this moment.
QMenu* OrchestratorCard::contextMenu(const Tile& tile, bool linked, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QUuid id = tile.id;
    menu->addAction(QStringLiteral("Show"), this, [this, id] { showTile(id); });
    // Goes through the same action as the Start button of a row, but is offered for a running
    // console too.
    menu->addAction(QStringLiteral("Restart session"), this, [this, id] { start(id); });
    if (m_orders.terminals().running(id))
        menu->addAction(QStringLiteral("Stop session"), this, [this, id] { stop(id); });
    menu->addSeparator();
    if (linked) {
        menu->addAction(QStringLiteral("Disconnect from orchestrator"), this, [this, id] { toggleLink(id); });
    } else if (const Tile* me = this->tile(); me && me->links) {
        // A tile that is not linked itself may be listed through a group, so the entry offered
        // cuts the whole group's link. The group must both contain the tile and be among this
        // card's links.
        for (const Board::Group& g : groupsIn(m_orchestration.openBoard().board())) {
            const bool member = std::find(g.members.begin(), g.members.end(), id) != g.members.end();
            const bool wired = std::find(me->links->begin(), me->links->end(), g.id) != me->links->end();
            if (member && wired) {
                const QUuid gid = g.id;
                menu->addAction(QStringLiteral("Disconnect group «") + g.name + QStringLiteral("»"), this,
                                [this, gid] { toggleLink(gid); });
                // The first match ends the search, so a tile in several wired groups gets one such
                // entry.
                break;
            }
        }
    }
    QAction* closing = menu->addAction(QStringLiteral("Close tile"), this, [this, id] { closeTile(id); });
    closing->setObjectName(QStringLiteral("destructive"));
    return menu;
}

void OrchestratorCard::setHovered(const std::optional<QUuid>& id)
{
    // Hover moves arrive continually on a canvas; without this check each move within one row
    // would build the list again.
    if (m_hovered == id)
        return;
    m_hovered = id;
    // Deferred on purpose: this may run inside a row's own enterEvent, and an immediate rebuild
    // would replace that row while it is still handling the event.
    scheduleRefresh();
}

void OrchestratorCard::leave(const QUuid& id)
{
    // A list going away (built again) says the pointer left its rows: it did not.
    if (m_replacing)
        return;
    // Clears the hover just for the row that still holds it, so a late leave from one row cannot
    // wipe out the next row's enter.
    if (m_hovered == id)
        setHovered(std::nullopt);
}

// Climbs from the deepest child at `at`, in the card's coordinates, to the first widget with a row
// id: from a state label through its pill to the row. Outside the rows it ends at the card and
// gives nothing, which clears the hover.
std::optional<QUuid> OrchestratorCard::rowAt(const QPoint& at) const
{
    for (const QWidget* w = childAt(at); w && w != this; w = w->parentWidget())
        if (const QVariant id = w->property(kHoverRow); id.isValid())
            return id.toUuid();
    return std::nullopt;
}

void OrchestratorCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Repeated on each show because the card may be placed in a proxy, or in another one, after
    // its construction.
    followHover();
}

void OrchestratorCard::followHover()
{
    QGraphicsProxyWidget* proxy = graphicsProxyWidget();
    // Off a canvas there is no proxy and the rows' own enter and leave events do the work. For a
    // proxy already followed there is nothing to install.
    if (!proxy || proxy == m_hoverSource)
        return;
    // Stops a former proxy from steering the hover. The guarded pointer is null if that proxy has
    // been destroyed.
    if (m_hoverSource)
        m_hoverSource->removeEventFilter(this);
    m_hoverSource = proxy;
    proxy->installEventFilter(this);
}

bool OrchestratorCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_hoverSource) {
        switch (event->type()) {
        case QEvent::GraphicsSceneHoverEnter:
        case QEvent::GraphicsSceneHoverMove:
            // The position is in the proxy's coordinates, which match the card's because the card
            // is the widget embedded in it.
            setHovered(rowAt(static_cast<QGraphicsSceneHoverEvent*>(event)->pos().toPoint()));
            break;
        case QEvent::GraphicsSceneHoverLeave:
            setHovered(std::nullopt);
            break;
        default:
            break;
        }
    }
    // Hover events are watched, not consumed: the base returns false, so the proxy still handles
    // them.
    return QWidget::eventFilter(watched, event);
}

} // namespace vesk

/*
 * Shows and drives the card of one orchestrator tile: a header, a middle area that is a picker, a
 * member list or an empty notice, and an input line. The card holds the tile's id and looks up the
 * tile, its team and the groups on the open board when it needs them. Signals from the board,
 * connect mode, consoles, terminals and profiles meet in scheduleRefresh, which folds a burst of
 * them into one refresh. That refresh updates the header each time but replaces the middle widget
 * only when a signature of its inputs differs. User actions go out as canvas commands, and their
 * effect on the card comes back through the same signals. Typed text goes to a running autopilot
 * lead if there is one, otherwise through routing to members of the team.
 */
#include "orchestration/ui/orchestrator_card.h"
#include "board/board_document.h"
#include "orchestration/canvas_command.h"
#include "orchestration/teams.h"
#include "orchestration/ui/orchestrator_card_parts.h"

#include "ui_kit/claude_icon.h"
#include "ui_kit/icons.h"
#include "ui_kit/look.h"
#include "ui_kit/orb.h"
#include "ui_kit/theme.h"
#include "board/agent.h"
#include "consoles/profiles.h"
#include "orchestration/orchestration.h"
#include "orchestration/orchestrator_card_model.h"
#include "orchestration/ui/wire_layer.h"
#include "orders/command_actions.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "consoles/terminals.h"
#include "platform/terminal/terminal_session.h"
#include "orders/orders.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace M = OrchestratorCardModel;
using OrchestratorCardParts::caption;
using OrchestratorCardParts::runningSet;
using OrchestratorCardParts::symbolButton;

// Builds the lasting parts once, then connects the signals, then fills everything with refresh().
// That call has to stay last, because it writes to the ring, the buttons, the input and
// m_middleBox without testing them for null.
OrchestratorCard::OrchestratorCard(Orchestration& orchestration, Orders& orders, const QUuid& id,
                                   CommandActions::Autopilot autopilot, QWidget* parent)
    : QWidget(parent), m_orchestration(orchestration), m_orders(orders), m_id(id), m_autopilot(std::move(autopilot))
{
    // The child widgets that also fill their background inherit this palette, so the header and
    // the input row are opaque in the same colour as the card.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setFixedHeight(44);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    m_ring = new ProgressRing(header);
    row->addWidget(m_ring);
    m_subtitle = Theme::plainLabel(QString(), Theme::systemFont(12, QFont::Medium), Theme::textSecondary(), header);
    // A label otherwise claims the full width of its text as its minimum. With 20 a long subtitle
    // gives way in a narrow card and the buttons to its right keep their place.
    m_subtitle->setMinimumWidth(20);
    row->addWidget(m_subtitle, 1);
    m_lead = new QToolButton(header);
    m_lead->setAutoRaise(true);
    m_lead->setPopupMode(QToolButton::InstantPopup);
    Look::setBareButton(m_lead);
    auto* leadMenu = new QMenu(m_lead);
    // The menu is filled at each opening rather than on refresh, so its candidates are those on
    // the board at that moment.
    connect(leadMenu, &QMenu::aboutToShow, this, [this, leadMenu] {
        // The crown's tooltip would otherwise stay over the card after a choice.
        QToolTip::hideText();
        // Without this the entries of earlier openings would pile up, as fillLeadMenu only
        // appends.
        leadMenu->clear();
        fillLeadMenu(*leadMenu);
    });
    m_lead->setMenu(leadMenu);
    row->addWidget(m_lead);
    m_plus = symbolButton(QStringLiteral("plus"), Theme::textSecondary(), 24, QStringLiteral("New agent, wired right away"),
                          header);
    connect(m_plus, &QToolButton::clicked, this, &OrchestratorCard::spawnLinked);
    row->addWidget(m_plus);
    m_connect = new QPushButton(header);
    m_connect->setFixedHeight(26);
    m_connect->setCursor(Qt::PointingHandCursor);
    m_connect->setFont(Theme::systemFont(12, QFont::DemiBold));
    connect(m_connect, &QPushButton::clicked, this, &OrchestratorCard::toggleConnect);
    row->addWidget(m_connect);
    column->addWidget(header);

    const auto divider = [this, column] {
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        Look::setBackground(line, Theme::border());
        column->addWidget(line);
    };
    divider();
    // Takes all the height left between the two dividers. It holds one widget at a time, which
    // refresh() swaps.
    m_middleBox = new QVBoxLayout;
    m_middleBox->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_middleBox, 1);
    divider();

    // Input.
    m_problem = Theme::wrappedLabel(QString(), Theme::systemFont(11), Theme::amber(), this);
    m_problem->setContentsMargins(12, 8, 12, 0);
    m_problem->setAutoFillBackground(true);
    m_problem->hide();
    column->addWidget(m_problem);
    auto* inputRow = new QWidget(this);
    inputRow->setAutoFillBackground(true);
    inputRow->setFixedHeight(44);
    auto* in = new QHBoxLayout(inputRow);
    in->setContentsMargins(12, 0, 12, 0);
    in->setSpacing(8);
    m_input = new QLineEdit(inputRow);
    m_input->setFrame(false);
    m_input->setFont(Theme::systemFont(13));
    Look::setBareField(m_input, Theme::text());
    // Runs for edits made by code as well as by typing: the clear() at the end of send() also
    // passes here, which is how the button is disabled again after an order.
    connect(m_input, &QLineEdit::textChanged, this, [this] {
        m_problem->clear();
        m_problem->hide();
        updateSend();
    });
    // Return calls send() whatever the state of the button, so send() has to check the text and
    // the team for itself.
    connect(m_input, &QLineEdit::returnPressed, this, &OrchestratorCard::send);
    in->addWidget(m_input, 1);
    m_send = symbolButton(QStringLiteral("arrow.up"), Theme::canvas(), 24, QStringLiteral("Send"), inputRow);
    connect(m_send, &QToolButton::clicked, this, &OrchestratorCard::send);
    in->addWidget(m_send);
    column->addWidget(inputRow);

    Orchestration& o = m_orchestration;
    followBoardEdits(o.openBoard(), this, [this] { scheduleRefresh(); });
    connect(&o.connectMode(), &ConnectMode::connectingChanged, this, &OrchestratorCard::scheduleRefresh);
    connect(&orders.consoles(), &ConsoleStatus::statusChanged, this, &OrchestratorCard::scheduleRefresh);
    connect(&orders.terminals(), &Terminals::changed, this, &OrchestratorCard::scheduleRefresh);
    connect(&Profiles::shared(), &Profiles::allChanged, this, &OrchestratorCard::scheduleRefresh);
    // Called directly, not scheduled, so that the card has its middle widget and texts before the
    // constructor returns.
    refresh();
}

// Looked up by id at each call. The result can be null, which callers must allow for, and it
// should not be kept across a command that edits the board.
const Tile* OrchestratorCard::tile() const
{
    return m_orchestration.openBoard().board().tile(m_id);
}

// The team is worked out from the tile's links, the board's tiles and its groups at each call and
// returned as copies, so makeLead can hold on to the team as it stood before its own edit.
std::vector<Tile> OrchestratorCard::agents() const
{
    const Board& board = m_orchestration.openBoard().board();
    return M::agents(tile(), board.tiles, groupsIn(board));
}

// Gives a lead only if autopilot is on, a lead is chosen, its terminal is running and its tile is
// on the board; an unset autopilot counts as off. With a lead whose terminal has stopped the
// result is empty, and send() falls back to routing among the team.
std::optional<Tile> OrchestratorCard::autopilotLead() const
{
    const Tile* o = tile();
    if (!o || !o->autopilot.value_or(false) || !o->lead || !m_orders.terminals().running(*o->lead))
        return std::nullopt;
    if (const Tile* lead = m_orchestration.openBoard().board().tile(*o->lead))
        return *lead;
    return std::nullopt;
}

QString OrchestratorCard::subtitle() const { return m_subtitle->text(); }
// isHidden() asks whether the label itself was hidden, not whether it is on screen, so a problem
// is still reported while the card's window is not showing.
QString OrchestratorCard::problem() const { return m_problem->isHidden() ? QString() : m_problem->text(); }
QWidget* OrchestratorCard::middleWidget() const { return m_middleWidget; }

// Any number of calls in one turn of the event loop lead to a single refresh on the next. The
// timer is bound to the card, so it does not fire once the card is destroyed.
void OrchestratorCard::scheduleRefresh()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change reported while it runs schedules another
        // one instead of being lost.
        m_pending = false;
        refresh();
    });
}

// Brings the whole card up to date from the board and the consoles. The header and the send button
// are set on each pass; the middle area goes through the signature test further down and may be
// left as it is.
void OrchestratorCard::refresh()
{
    Orchestration& o = m_orchestration;
    const Board& board = o.openBoard().board();
    const auto& groups = groupsIn(board);
    const Tile* me = tile();
    const std::vector<Tile> team = agents();
    const auto& status = m_orders.consoles().status();
    const QSet<QUuid> running = runningSet(m_orders.terminals());

    // Header.
    const int done = M::finished(team, status);
    m_ring->setVisible(!team.empty());
    // Also keeps the division from a team of zero. Two finished agents out of four set the ring to
    // 0.5.
    if (!team.empty()) {
        m_ring->setValue(double(done) / double(team.size()));
        m_ring->setToolTip(QStringLiteral("Finished their turn: %1 of %2").arg(done).arg(team.size()));
    }
    m_subtitle->setText(M::subtitle(me, team, groups));
    const Tile* lead = M::lead(me, board.tiles);
    const QColor leadColor = lead ? Theme::accent() : Theme::textTertiary();
    m_lead->setIcon(Icons::icon(lead ? QStringLiteral("crown.fill") : QStringLiteral("crown"), leadColor));
    m_lead->setToolTip(M::leadHelp(lead));
    // True only for the card that is connecting: while another orchestrator's card is, this one
    // goes on showing Connect.
    const bool connecting = o.connectMode().connecting() == m_id;
    m_connect->setText(connecting ? QStringLiteral("Done") : QStringLiteral("Connect"));
    m_connect->setIcon(Icons::icon(connecting ? QStringLiteral("checkmark") : QStringLiteral("powerplug"),
                                   connecting ? Theme::canvas() : Theme::accent()));
    QColor fill = Theme::accent();
    fill.setAlphaF(0.1);
    QColor outline = Theme::accent();
    outline.setAlphaF(0.6);
    // Padding 10 beside the content, and the 1 px edge when there is one.
    Look::setBareButton(m_connect, connecting ? Theme::canvas() : Theme::accent(), connecting ? 10 : 11);
    // The radius of 13 is half the button's fixed height of 26, which makes its ends round.
    Look::setPanel(m_connect, connecting ? Look::PanelLook{.fill = Theme::accent(), .radius = 13}
                                         : Look::PanelLook{.fill = fill, .radius = 13, .edge = outline});
    // Follows the same test that send() uses to choose between lead and team, so the hint matches
    // where the text will go. It can change when the lead's terminal starts or stops.
    m_input->setPlaceholderText(M::placeholder(autopilotLead().has_value(), team.size()));
    updateSend();

    // Middle: rebuilt only when what it shows changed.
    const bool anyAgent = std::any_of(board.tiles.begin(), board.tiles.end(),
                                      [](const Tile& t) { return Teams::isAgentKind(t.kind); });
    // The picker comes before the members, but only if there is an agent or a group to pick;
    // otherwise connect mode leaves the members or the empty notice in place. Members are chosen
    // by the links themselves, not by the team they resolve to.
    Middle middle = Middle::empty;
    if (connecting && (anyAgent || !groups.empty()))
        middle = Middle::picker;
    else if (me && me->links && !me->links->empty())
        middle = Middle::members;
    // Every field ends with a separator and the lead is marked as such, so that no two different
    // states read the same (links [G, C] without a lead against links [G] led by C).
    QString signature;
    const auto put = [&signature](const QString& field) {
        signature += field;
        signature += QChar(0x1f);
    };
    put(QString::number(int(middle)));
    // The hovered row is part of the state, so moving the pointer to another row builds the middle
    // again.
    put(m_hovered ? m_hovered->toString() : QString());
    if (me) {
        for (const QUuid& l : me->links.value_or(std::vector<QUuid>{}))
            put(l.toString());
        put(QStringLiteral("lead ") + (me->lead ? me->lead->toString() : QString()));
    }
    // All tiles count, not just the team, because the picker lists agents from the whole board.
    // Anything new that the middle area shows must be added to the signature too, or a change to
    // it will not appear until something else changes.
    for (const Tile& t : board.tiles) {
        put(t.id.toString());
        put(t.title);
        put(t.kind);
        put(t.profile ? t.profile->toString() : QString());
        put(M::stateLabel(M::shownState(t.id, status, running)));
        put(running.contains(t.id) ? QStringLiteral("r") : QStringLiteral("s"));
    }
    for (const Board::Group& g : groups) {
        put(QStringLiteral("group ") + g.id.toString());
        put(g.name);
        // Stands for no colour, so that it differs from a group whose colour is 0.
        put(QString::number(g.color.value_or(-1)));
        for (const QUuid& m : g.members)
            put(m.toString());
    }
    // The widget is tested as well: if it is gone, the middle is built even though the signature
    // has not changed.
    if (signature == m_signature && m_middleWidget)
        return;
    // A button of the list held down keeps its list until it is let go: built again under the
    // pressed button, the list would take the click it is in the middle of with it (the statuses
    // change at any time). The list is built once the button is released.
    if (m_middleWidget) {
        const auto buttons = m_middleWidget->findChildren<QAbstractButton*>();
        const auto held = std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); });
        if (held != buttons.end()) {
            // released is emitted before clicked, but scheduleRefresh waits for the next turn, so
            // the click is handled while the old button still exists. The unique connection keeps
            // several refreshes during one press from adding several connections.
            connect(*held, &QAbstractButton::released, this, &OrchestratorCard::scheduleRefresh, Qt::UniqueConnection);
            return;
        }
    }
    // Stored only after the early returns. Had the held-button case stored it, the refresh after
    // the release would find no difference and keep the outdated list.
    m_signature = signature;
    // The list built again keeps the place it was scrolled to; the old one leaves the layout at
    // once, so that the two never share the middle area for a moment.
    std::optional<int> scrolled;
    if (m_middleWidget) {
        // The place is kept only between two lists of the same kind, since an offset in the picker
        // means nothing in the member list.
        if (const auto* old = qobject_cast<QScrollArea*>(m_middleWidget.data()); old && m_middle == middle)
            scrolled = old->verticalScrollBar()->value();
        m_middleBox->removeWidget(m_middleWidget);
        // hide() can send events to the widget and its rows before it returns. The flag is up for
        // just that span and marks them as coming from the swap.
        m_replacing = true;
        m_middleWidget->hide();
        m_replacing = false;
        // Deleted later, not here, because a handler of the old list may still be on the call
        // stack.
        m_middleWidget->deleteLater();
    }
    m_middle = middle;
    QWidget* w = middle == Middle::picker ? buildPicker() : middle == Middle::members ? buildMembers() : buildEmpty();
    m_middleWidget = w;
    m_middleBox->addWidget(w);
    // Under the header and the input, which cover the card's width with its own surface: a
    // list drawn on a canvas never shows past its own area.
    w->lower();
    // Shown and laid out now, not on the next turn: the old list is gone already, and a click
    // that comes before then (a right click just as the pointer entered a row) or a paint finds
    // the new one in its place, its scroll range known.
    w->show();
    m_middleBox->activate();
    // The scroll range follows from the size of the body, so the body is sized first; with a range
    // still at 0, setValue would be cut to 0. If the old list stood at 120 and the new one reaches
    // only 80, it ends at 80.
    if (auto* list = qobject_cast<QScrollArea*>(w); list && scrolled && *scrolled > 0) {
        if (QWidget* body = list->widget())
            body->adjustSize();
        list->verticalScrollBar()->setValue(*scrolled);
    }
}

// Depends on both the text and the team, so it is called from the input's textChanged and from
// refresh().
void OrchestratorCard::updateSend()
{
    const bool enabled = !m_input->text().isEmpty() && !agents().empty();
    m_send->setEnabled(enabled);
    m_send->setIcon(Icons::icon(QStringLiteral("arrow.up"), enabled ? Theme::canvas() : Theme::textTertiary()));
    Look::setBareButton(m_send);
    // Half of the 24 the button was made with, so the fill is a circle.
    Look::setPanel(m_send, {.fill = enabled ? Theme::accent() : Theme::surface3(), .radius = 12});
}

void OrchestratorCard::fillLeadMenu(QMenu& menu)
{
    menu.addAction(QStringLiteral("No lead"), this, &OrchestratorCard::clearLead);
    const std::vector<Tile> candidates = M::leadCandidates(m_orchestration.openBoard().board().tiles);
    if (!candidates.empty())
        menu.addSeparator();
    for (const Tile& t : candidates) {
        QAction* a = menu.addAction(t.title);
        // The tile is captured by value, since the candidates are gone by the time an entry is
        // chosen.
        connect(a, &QAction::triggered, this, [this, t] { makeLead(t); });
    }
}

// Builds the list of link targets, groups first and then agent consoles, with those already linked
// shown as chosen. The caller puts the result in the layout.
QWidget* OrchestratorCard::buildPicker()
{
    const Board& board = m_orchestration.openBoard().board();
    const auto& groups = groupsIn(board);
    const Tile* me = tile();
    const std::vector<QUuid> links = me ? me->links.value_or(std::vector<QUuid>{}) : std::vector<QUuid>{};
    const auto on = [&](const QUuid& id) { return std::find(links.begin(), links.end(), id) != links.end(); };

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(3);
    auto* hint = Theme::wrappedLabel(QStringLiteral("Click a console or group — here or on the board."),
                                     Theme::systemFont(11.5), Theme::textTertiary(), body);
    col->addWidget(hint);
    col->addSpacing(6);

    // Makes one row for a group or a console. An empty symbol means a console and draws the Claude
    // icon instead; the count is given for groups only.
    const auto pickRow = [&](const QUuid& id, const QString& symbol, const QString& title, std::optional<int> count) {
        const bool isOn = on(id);
        auto* b = new QPushButton(body);
        b->setObjectName(QStringLiteral("pick"));
        b->setProperty("target", id.toString());
        b->setCheckable(true);
        // Check state, colours and mark are fixed from the links as the row is built. A click
        // changes the links on the board, which alters the signature, and refresh() then builds
        // the row in its new look.
        b->setChecked(isOn);
        b->setFixedHeight(28);
        b->setCursor(Qt::PointingHandCursor);
        const QColor fg = isOn ? Theme::canvas() : Theme::text();
        Look::setBareButton(b);
        Look::setPanel(b, {.fill = isOn ? Theme::accent() : Theme::surface2(), .radius = 7});
        auto* r = new QHBoxLayout(b);
        r->setContentsMargins(10, 0, 10, 0);
        r->setSpacing(8);
        if (symbol.isEmpty()) {
            r->addWidget(new ClaudeIcon(12, isOn ? std::optional<QColor>(Theme::canvas()) : std::nullopt, b));
        } else {
            auto* icon = new QLabel(b);
            icon->setPixmap(Icons::icon(symbol, fg).pixmap(10, 10));
            r->addWidget(icon);
        }
        auto* name = Theme::plainLabel(title, Theme::systemFont(12.5, QFont::Medium), fg, b);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->addWidget(name);
        if (count) {
            QColor c = fg;
            c.setAlphaF(0.7);
            r->addWidget(Theme::plainLabel(QString::number(*count), Theme::systemFont(11), c, b));
        }
        r->addStretch(1);
        auto* mark = new QLabel(b);
        mark->setPixmap(Icons::icon(isOn ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("plus.circle"), fg)
                            .pixmap(12, 12));
        r->addWidget(mark);
        // The labels lie on top of the button. Letting the mouse through them makes a press on the
        // text or an icon count as a press on the row.
        for (QLabel* l : b->findChildren<QLabel*>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The id is copied, as the reference leads into data that may be gone when the click
        // comes.
        connect(b, &QPushButton::clicked, this, [this, id] { toggleLink(id); });
        col->addWidget(b);
    };

    if (!groups.empty()) {
        col->addSpacing(2);
        col->addWidget(caption(QStringLiteral("Groups"), body));
        for (const Board::Group& g : groups)
            pickRow(g.id, QStringLiteral("square.grid.2x2.fill"), g.name, int(g.members.size()));
    }
    // The card's own tile is left out, so that the picker never offers an orchestrator a link to
    // itself.
    std::vector<Tile> candidates;
    for (const Tile& t : board.tiles)
        if (Teams::isAgentKind(t.kind) && t.id != m_id)
            candidates.push_back(t);
    if (!candidates.empty()) {
        col->addSpacing(8);
        col->addWidget(caption(QStringLiteral("Consoles"), body));
        for (const Tile& t : candidates)
            pickRow(t.id, QString(), t.title, std::nullopt);
    }
    if (groups.empty() && candidates.empty())
        col->addWidget(Theme::plainLabel(QStringLiteral("No agents on the board yet."), Theme::systemFont(12),
                                         Theme::textTertiary(), body));
    col->addStretch(1);
    // The scroll area takes ownership of the body here, so deleting the area in refresh() deletes
    // the rows with it.
    scroll->setWidget(body);
    return scroll;
}

QWidget* OrchestratorCard::buildEmpty()
{
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(6);
    col->addStretch(1);
    auto* orb = new QLabel(box);
    QPixmap pm = QPixmap::fromImage(Orb::image(34));
    // The pixmap is laid out at half its pixel size, so that it stays sharp on dense screens: 68
    // pixels would take up 34.
    pm.setDevicePixelRatio(2);
    orb->setPixmap(pm);
    orb->setAlignment(Qt::AlignHCenter);
    col->addWidget(orb);
    col->addSpacing(6);
    auto* title = Theme::plainLabel(QStringLiteral("No agents wired"), Theme::systemFont(13, QFont::DemiBold),
                                    Theme::text(), box);
    title->setAlignment(Qt::AlignHCenter);
    col->addWidget(title);
    auto* text = Theme::wrappedLabel(QStringLiteral("Add a new one below, or press Connect and pick consoles or groups "
                                                    "on the board."),
                                     Theme::systemFont(11.5), Theme::textTertiary(), box);
    text->setAlignment(Qt::AlignHCenter);
    col->addWidget(text);
    col->addSpacing(8);
    auto* add = new QPushButton(Icons::icon(QStringLiteral("plus"), Theme::accent()), QStringLiteral("Add agent"), box);
    add->setObjectName(QStringLiteral("addAgent"));
    add->setFixedHeight(26);
    add->setFont(Theme::systemFont(12, QFont::DemiBold));
    add->setCursor(Qt::PointingHandCursor);
    QColor fill = Theme::accent();
    fill.setAlphaF(0.1);
    QColor outline = Theme::accent();
    outline.setAlphaF(0.5);
    Look::setBareButton(add, Theme::accent(), 13);
    Look::setPanel(add, {.fill = fill, .radius = 13, .edge = outline});
    connect(add, &QPushButton::clicked, this, &OrchestratorCard::spawnLinked);
    col->addWidget(add, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return box;
}

// --- Actions -------------------------------------------------------------------------------

void OrchestratorCard::clearLead()
{
    // Resets the lead and nothing else: a direct link that makeLead took out when the lead was
    // chosen is not put back.
    m_orchestration.commands().send(Canvas::Command::update(
        m_id, [](Tile& t) { t.lead.reset(); }, BoardDocument::Part::links));
}

// Sets the lead on the board and, if its terminal is running, briefs it about the team. What the
// brief needs is read before the command goes out, because the command changes the links from
// which the team is worked out.
void OrchestratorCard::makeLead(const Tile& chosen)
{
    const Tile* me = tile();
    const bool wasWired = me && me->links
        && std::find(me->links->begin(), me->links->end(), chosen.id) != me->links->end();
    // The team as it was before the change.
    const std::vector<Tile> before = agents();
    const bool known = me != nullptr;
    const QString title = me ? me->title : QString();
    const QUuid leadId = chosen.id;
    m_orchestration.commands().send(Canvas::Command::update(
        m_id,
        [leadId, wasWired](Tile& t) {
            // The lead is held in its own field, so a direct link to it is dropped. With links [A,
            // B], choosing A gives lead A and links [B]. If A belongs only through a linked group,
            // the links stay as they are.
            t.lead = leadId;
            if (wasWired && t.links)
                std::erase(*t.links, leadId);
        },
        BoardDocument::Part::links));
    Orders& orders = m_orders;
    // A lead that is not running is still set on the board, but gets no brief, no note in the
    // thread and no flow on the wire.
    if (!orders.terminals().running(chosen.id))
        return;
    QStringList names;
    // The chosen tile may have been in the team before, and is skipped so that the brief does not
    // name the lead among its own agents.
    for (const Tile& t : before)
        if (t.id != chosen.id)
            names << t.title;
    const QString brief = M::leadBrief(known ? title : QStringLiteral("Orchestrator"), names);
    orders.thread().note(M::leadEntry(chosen.title, title), chosen.id);
    orders.delivery().deliver(brief, chosen.id, chosen.title);
    WireLayer::flow(m_id, chosen.id);
}

void OrchestratorCard::toggleConnect()
{
    ConnectMode& mode = m_orchestration.connectMode();
    // Connect mode holds a single id, so starting it here takes it over from any other card that
    // had it.
    mode.setConnecting(mode.connecting() == m_id ? std::nullopt : std::optional<QUuid>(m_id));
}

void OrchestratorCard::spawnLinked() { m_orchestration.commands().send(Canvas::Command::spawnLinked(m_id)); }

// Sends the typed text on one of two paths: to the autopilot lead alone, or to the members that
// routing picks. Both record the order in the thread before delivering it, and clear the input
// only once it has gone out.
void OrchestratorCard::send()
{
    // Input of nothing but spaces counts as empty on both paths.
    const QString text = M::trimmedInput(m_input->text());
    const Tile* me = tile();
    Orders& orders = m_orders;
    if (const auto lead = autopilotLead()) {
        if (text.isEmpty())
            return;
        orders.thread().append(OrderThread::Entry::Kind::order,
                               QStringLiteral("🎯 ") + lead->title + QStringLiteral(": ") + text, lead->id);
        orders.delivery().deliver(text, lead->id, lead->title);
        // The callback is optional and the board may have no document open; in either case the
        // order has already been delivered and only the autopilot step is left out.
        if (m_autopilot)
            if (BoardDocument* doc = m_orchestration.openBoard().document())
                m_autopilot(*lead, doc->board());
        if (me)
            WireLayer::flow(m_id, lead->id);
        m_input->clear();
        return;
    }
    const std::vector<Tile> team = agents();
    if (text.isEmpty() || team.empty())
        return;
    const Board& board = m_orchestration.openBoard().board();
    const Teams::Route route = Teams::route(text, team, board.tiles, groupsIn(board));
    // Nothing is recorded or delivered on an error. The text stays in the input to be corrected,
    // and the first edit hides the message.
    if (route.error) {
        m_problem->setText(*route.error);
        m_problem->show();
        return;
    }
    const QString title = me ? me->title : QStringLiteral("Orchestrator");
    orders.thread().append(OrderThread::Entry::Kind::order, M::routedEntry(title, route.members, route.text));
    // Each member gets route.text, the text as routing returned it, not the line as typed.
    for (const Tile& t : route.members)
        orders.delivery().deliver(route.text, t.id, t.title);
    if (me)
        for (const Tile& t : route.members)
            WireLayer::flow(m_id, t.id);
    m_input->clear();
}

void OrchestratorCard::showTile(const QUuid& tile) { Q_EMIT showTileRequested(tile); }

void OrchestratorCard::interrupt(const QUuid& tile)
{
    // Sends the single Escape byte, as if the key had been pressed in the console, and leaves the
    // session running. Without a terminal for the tile nothing happens.
    if (const auto terminal = m_orders.terminals().terminal(tile))
        terminal->send(QByteArray("\x1b", 1));
}

void OrchestratorCard::continueTurn(const QUuid& tile)
{
    const Tile* t = m_orchestration.openBoard().board().tile(tile);
    // A tile no longer on the board gives an empty title; the delivery goes by the id.
    const QString title = t ? t->title : QString();
    m_orders.delivery().deliver(QStringLiteral("Continue from where you stopped."), tile, title);
}

void OrchestratorCard::start(const QUuid& tile) { Q_EMIT restartRequested(tile); }

void OrchestratorCard::stop(const QUuid& tile) { m_orders.delivery().stopSession(tile); }

void OrchestratorCard::toggleLink(const QUuid& target)
{
    // The card does not touch its own rows here. The edited board reports the change, and the
    // refresh that follows shows it.
    m_orchestration.commands().send(Canvas::Command::toggleLink(m_id, target));
}

void OrchestratorCard::closeTile(const QUuid& tile) { m_orchestration.commands().send(Canvas::Command::close(tile)); }

} // namespace vesk

#include "moc_orchestrator_card.cpp"

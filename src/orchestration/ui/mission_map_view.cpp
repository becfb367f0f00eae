/*
 * Shows the board's orchestrators, groups and consoles as three columns of cards joined by lines,
 * with filters, a search field and an inspector for one group. Board edits and console changes go
 * through scheduleRefresh, which merges bursts into one refresh; that updates the header, the
 * canvas height and the inspector. The canvas keeps no model: painting and hit testing both ask
 * the view for the current columns, so they must use the same row geometry. A click either opens
 * the inspector or closes the map and then signals the board to move.
 */
#include "orchestration/ui/mission_map_view.h"

#include "board/board_document.h"
#include "shell/overlays.h"
#include "ui_kit/icons.h"
#include "ui_kit/status_color.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "orchestration/open_board.h"
#include "orchestration/teams.h"
#include "orchestration/ui/wire_layer.h"
#include "orchestration/wires.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orders/orders.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace MM = MissionMap;

namespace {

// Shared by card painting and clickAt. Rows are 42 apart, which leaves a gap of 8 between cards.
constexpr double kCardHeight = 34;

QColor dotColor(const std::optional<AgentStatus>& s)
{
    if (!s)
        return [] {
            QColor c = Theme::textTertiary();
            c.setAlphaF(0.4);
            return c;
        }();
    return statusColor(*s);
}

// Differs from dotColor only for a console without a status: the text keeps full opacity where the
// dot is faded to 0.4.
QColor labelColor(const std::optional<AgentStatus>& s)
{
    return s ? dotColor(s) : Theme::textTertiary();
}

// The canvas lines, the group card and the inspector title all take their colour from here, so one
// group looks the same in all three places.
QColor colorOf(const Board::Group& g, const Board& board)
{
    const auto& groups = groupsIn(board);
    const int index = MM::colorIndex(g, groups, int(Wires::groupPalette().size()));
    return WireLayer::color(Wires::groupPalette().at(std::size_t(index)));
}

// An id with no status entry counts as not working, so three ids of which one is working and one
// is unknown give 1.
int working(const std::vector<QUuid>& ids, const MM::Live& live)
{
    return int(std::count_if(ids.begin(), ids.end(), [&](const QUuid& id) {
        const auto it = live.status.constFind(id);
        return it != live.status.constEnd() && *it == AgentStatus::working;
    }));
}

// Going through commandedBy expands linked groups and counts a console once, so the counts on an
// orchestrator's row are about agents, not links.
std::vector<QUuid> teamIds(const Tile& orchestrator, const Board& board)
{
    std::vector<QUuid> out;
    for (const Tile& t : Teams::commandedBy(orchestrator, board.tiles, groupsIn(board)))
        out.push_back(t.id);
    return out;
}

void elided(QPainter& p, const QRectF& r, const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Measures with the painter's current font, so callers set the font before calling.
    p.drawText(r, int(align), p.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width())));
}

// One row of a card: what a card shows, drawn into `r`.
void paintOrchestratorRow(QPainter& p, const QRectF& r, const Tile& t, const MM::Live& live, const Board& board)
{
    const std::vector<QUuid> team = teamIds(t, board);
    const QString counts = QStringLiteral("%1/%2").arg(working(team, live)).arg(team.size());
    p.setFont(Theme::systemFont(11));
    // The counts are measured while their own font is still set, and the title gets what remains.
    // With a row 200 wide and counts 24 wide, the title has 148: 20 go to the icon and 8 to the
    // gap before the counts.
    const double cw = p.fontMetrics().horizontalAdvance(counts);
    p.setPen(Theme::textTertiary());
    p.drawText(QRectF(r.right() - cw, r.top(), cw, r.height()), Qt::AlignVCenter | Qt::AlignRight, counts);
    const QIcon icon = Icons::icon(QStringLiteral("point.3.connected.trianglepath.dotted"), Theme::accent());
    icon.paint(&p, QRect(int(r.left()), int(r.center().y() - 6), 12, 12));
    p.setFont(Theme::systemFont(12.5, QFont::Medium));
    p.setPen(Theme::text());
    elided(p, QRectF(r.left() + 20, r.top(), r.width() - 28 - cw, r.height()), t.title);
}

void paintGroupRow(QPainter& p, const QRectF& r, const Board::Group& g, const MM::Live& live, const Board& board)
{
    // The total is the raw member list, so an id without a tile on the board still counts here,
    // unlike in an orchestrator's row.
    const QString counts = QStringLiteral("%1/%2").arg(working(g.members, live)).arg(g.members.size());
    p.setFont(Theme::systemFont(11));
    const double cw = p.fontMetrics().horizontalAdvance(counts);
    p.setPen(Theme::textTertiary());
    p.drawText(QRectF(r.right() - cw, r.top(), cw, r.height()), Qt::AlignVCenter | Qt::AlignRight, counts);
    p.setPen(Qt::NoPen);
    p.setBrush(colorOf(g, board));
    p.drawEllipse(QRectF(r.left(), r.center().y() - 3.5, 7, 7));
    QFont f = Theme::systemFont(11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(f);
    p.setPen(Theme::text());
    elided(p, QRectF(r.left() + 15, r.top(), r.width() - 23 - cw, r.height()), g.name.toUpper());
}

void paintAgentRow(QPainter& p, const QRectF& r, const Tile& t, const MM::Live& live)
{
    const auto s = MM::status(t.id, live);
    const QString label = MM::label(s);
    QFont lf = Theme::systemFont(9.5, QFont::DemiBold);
    // The label font must be set before measuring, since the label's width decides where the title
    // is cut off.
    p.setFont(lf);
    const double lw = p.fontMetrics().horizontalAdvance(label);
    p.setPen(labelColor(s));
    p.drawText(QRectF(r.right() - lw, r.top(), lw, r.height()), Qt::AlignVCenter | Qt::AlignRight, label);
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor(s));
    p.drawEllipse(QRectF(r.left(), r.center().y() - 3.5, 7, 7));
    p.setFont(Theme::systemFont(12.5));
    p.setPen(Theme::text());
    elided(p, QRectF(r.left() + 15, r.top(), r.width() - 23 - lw, r.height()), t.title);
}

// A clickable row of the inspector that paints one map row.
class InspectorRow : public QWidget {
public:
    // Both functions are called without a check, so neither may be empty. They must own what they
    // use, because the row can outlive the board state it was built from.
    InspectorRow(std::function<void(QPainter&, const QRectF&)> paint, std::function<void()> click, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint)), m_click(std::move(click))
    {
        setFixedHeight(30);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, QRectF(rect()).adjusted(2, 0, -2, 0));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_click();
    }

private:
    std::function<void(QPainter&, const QRectF&)> m_paint;
    std::function<void()> m_click;
};

} // namespace

// --- View ----------------------------------------------------------------------------------

MissionMapView::MissionMapView(OpenBoard& board, const ConsoleStatus& consoles, Overlays& overlays, QWidget* parent)
    : QWidget(parent), m_board(board), m_consoles(consoles), m_overlays(overlays)
{
    // Lets the view itself hold the keyboard focus, which keyPressEvent needs to see Escape.
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("missionMapPanel"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new QWidget(m_panel);
    header->setFixedHeight(54);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 0, 16, 0);
    h->setSpacing(12);
    h->addWidget(Theme::plainLabel(QStringLiteral("Mission Map"), Theme::systemFont(15, QFont::DemiBold), Theme::text(), header));
    m_counts = Theme::plainLabel(QString(), Theme::systemFont(12), Theme::textTertiary(), header);
    m_counts->setMinimumWidth(0);
    // An ignored width hint lets the counts shrink in a narrow header instead of forcing the panel
    // wider.
    m_counts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(m_counts, 1);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    for (const MM::Filter f : MM::kFilters) {
        auto* chip = new QPushButton(header);
        chip->setFixedHeight(26);
        chip->setCursor(Qt::PointingHandCursor);
        // A click filters without taking the focus (and drawing a focus frame); Tab still reaches it.
        chip->setFocusPolicy(Qt::TabFocus);
        chip->setFont(Theme::systemFont(12, QFont::Medium));
        connect(chip, &QPushButton::clicked, this, [this, f] { setFilter(f); });
        chips->addWidget(chip);
        // Chips are stored in the order of kFilters; refresh and chipText pair the two by index.
        m_chips.push_back(chip);
    }
    h->addLayout(chips);
    m_search = new QLineEdit(header);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setFont(Theme::systemFont(13));
    m_search->setFixedHeight(28);
    m_search->setMinimumWidth(90);
    m_search->setMaximumWidth(180);
    Styles::searchField(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &MissionMapView::scheduleRefresh);
    h->addWidget(m_search);
    auto* closeButton = new QToolButton(header);
    closeButton->setObjectName(QStringLiteral("close"));
    closeButton->setAutoRaise(true);
    closeButton->setIcon(Icons::icon(QStringLiteral("xmark"), Theme::textTertiary()));
    closeButton->setToolTip(QStringLiteral("Close"));
    connect(closeButton, &QToolButton::clicked, this, &MissionMapView::closeMap);
    h->addWidget(closeButton);
    column->addWidget(header);

    auto* divider = new QWidget(m_panel);
    divider->setFixedHeight(1);
    Styles::divider(divider);
    column->addWidget(divider);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The canvas follows the width of the viewport, while its height comes from the minimum that
    // refresh sets. Once that exceeds the viewport, the area scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Styles::transparentScrollArea(m_scroll);
    m_canvas = new MissionMapCanvas(this);
    // The canvas is created without a parent; the scroll area takes ownership here.
    m_scroll->setWidget(m_canvas);
    body->addWidget(m_scroll, 1);
    m_inspectorBox = new QWidget(m_panel);
    // 1 for the divider line plus 280 for the inspector.
    m_inspectorBox->setFixedWidth(281);
    auto* ib = new QHBoxLayout(m_inspectorBox);
    ib->setContentsMargins(0, 0, 0, 0);
    ib->setSpacing(0);
    auto* vline = new QWidget(m_inspectorBox);
    vline->setFixedWidth(1);
    Styles::divider(vline);
    ib->addWidget(vline);
    m_inspectorBox->hide();
    body->addWidget(m_inspectorBox);
    column->addLayout(body, 1);

    followBoardEdits(m_board, this, [this] { scheduleRefresh(); });
    connect(&consoles, &ConsoleStatus::statusChanged, this, &MissionMapView::scheduleRefresh);
    connect(&consoles.terminals(), &Terminals::changed, this, &MissionMapView::scheduleRefresh);
    // Opening the map starts it afresh, with no filter, search text or inspected group left from
    // last time, and moves the focus here so that Escape works at once.
    connect(&m_overlays, &Overlays::openChanged, this, [this](Overlays::Studio s, bool open) {
        if (s == Overlays::Studio::missionMap && open) {
            reset();
            setFocus();
        }
    });
    // Comes last because refresh writes to the chips, the counts, the canvas and the inspector
    // box, which must all exist by now.
    refresh();
}

void MissionMapView::reset()
{
    m_filter = MM::Filter::all;
    m_inspected.reset();
    // Without the block, clearing the text would queue a second refresh through textChanged on top
    // of the direct one below.
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    refresh();
}

// Takes a snapshot: later status changes do not reach a copy already handed out, such as those
// held by inspector rows.
MM::Live MissionMapView::live() const
{
    MM::Live l;
    l.status = m_consoles.status();
    for (const QUuid& tile : m_consoles.terminals().tiles())
        l.running.insert(tile);
    return l;
}

const Board& MissionMapView::board() const { return m_board.board(); }

// Computed anew on each call from the board, the live state, the filter and the search text.
// Nothing is cached, so a click is tested against the current state even if a repaint is still
// pending.
MM::Columns MissionMapView::columns() const
{
    const Board& board = m_board.board();
    return MM::columns(board.tiles, groupsIn(board), live(), m_filter, m_search->text());
}

QString MissionMapView::query() const { return m_search->text(); }
// Typing refreshes on a later pass of the event loop; the direct call makes the counts and the
// canvas height current on return. It also runs when the text is unchanged and no signal is sent.
void MissionMapView::setQuery(const QString& query) { m_search->setText(query); refresh(); }

void MissionMapView::setFilter(MM::Filter filter)
{
    m_filter = filter;
    refresh();
}

void MissionMapView::inspect(const QUuid& group)
{
    // Inspecting the group already shown closes the inspector.
    if (m_inspected == group)
        m_inspected.reset();
    else
        m_inspected = group;
    refresh();
}

void MissionMapView::closeMap() { m_overlays.setOpen(Overlays::Studio::missionMap, false); }

// Takes the map away first and emits on the next pass of the event loop. The lambda holds copies
// of its arguments, because the caller's row or list may be gone by then.
void MissionMapView::leaveFor(const QList<QUuid>& ids, const std::optional<QUuid>& focus)
{
    closeMap();
    // The map is already closing when the canvas moves.
    QTimer::singleShot(0, this, [this, ids, focus] {
        // A focus id wins, and ids is then unused. Console clicks pass both, while orchestrators
        // and whole teams pass ids alone and are framed.
        if (focus)
            Q_EMIT focusRequested(*focus);
        else
            Q_EMIT frameRequested(ids);
    });
}

QString MissionMapView::counts() const { return m_counts->text(); }

// Returns the caption last written by refresh, including its number; a filter that is not in
// kFilters gives an empty string.
QString MissionMapView::chipText(MM::Filter filter) const
{
    for (std::size_t i = 0; i < MM::kFilters.size(); ++i)
        if (MM::kFilters[i] == filter)
            return m_chips[i]->text();
    return {};
}

QString MissionMapView::emptyNotice() const
{
    const MM::Columns c = columns();
    // Looks at consoles only, so the notice can appear beside orchestrator and group cards. The
    // two texts separate a board without agents from one whose agents are all filtered out.
    if (!c.visibleAgents.empty())
        return {};
    return c.agents.empty() ? QStringLiteral("No agents on the board yet — add Claude or an agent team.")
                            : QStringLiteral("Nobody matches this filter");
}

void MissionMapView::scheduleRefresh()
{
    // While the map is explicitly hidden, changes only mark it stale, and showEvent catches up
    // with one refresh. A view that has not yet been shown or hidden explicitly still refreshes,
    // since isHidden alone is also true for a new widget.
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        m_stale = true;
        return;
    }
    // Ten changes within one pass of the event loop lead to a single refresh. The flag is cleared
    // before refreshing, so a change arriving during the refresh can queue another.
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        refresh();
    });
}

void MissionMapView::showEvent(QShowEvent* event)
{
    if (m_stale)
        refresh();
    QWidget::showEvent(event);
}

// Safe to call directly at any time: it rebuilds from current state, and a queued refresh that
// follows just repeats the work.
void MissionMapView::refresh()
{
    m_stale = false;
    const MM::Columns c = columns();
    const MM::Live l = live();
    const auto& groups = groupsIn(m_board.board());
    // These totals use the full agent list and the board's groups, not the visible columns.
    m_counts->setText(QStringLiteral("agents: %1 · groups: %2").arg(c.agents.size()).arg(groups.size()));
    for (std::size_t i = 0; i < MM::kFilters.size(); ++i) {
        const MM::Filter f = MM::kFilters[i];
        const bool current = f == m_filter;
        m_chips[i]->setText(MM::title(f) + QStringLiteral("  ") + QString::number(MM::count(f, c.agents, l)));
        Styles::filterChip(m_chips[i], current);
    }
    m_canvas->updateGeometry();
    // Only the height is read from this geometry, so a width of 1 will do. The tallest content has
    // to fit, which is why the visible row counts are passed.
    m_canvas->setMinimumHeight(int(MM::Geometry::of(1, c.visibleOrchestrators.size(), c.visibleGroups.size(),
                                                    c.visibleAgents.size())
                                       .height));
    m_canvas->update();
    rebuildInspector();
}

// Rebuilds the inspector from nothing on each refresh. If the inspected group is no longer on the
// board, the box is hidden but m_inspected stays set, so the inspector returns if the group does.
void MissionMapView::rebuildInspector()
{
    const Board& board = m_board.board();
    const auto& groups = groupsIn(board);
    const auto g = m_inspected ? std::find_if(groups.begin(), groups.end(),
                                              [&](const Board::Group& x) { return x.id == *m_inspected; })
                               : groups.end();
    if (m_inspector) {
        // Deletion is deferred because this can run from inside a click on one of the inspector's
        // own rows, for instance when closing the map triggers a refresh.
        m_inspector->deleteLater();
        m_inspector = nullptr;
    }
    if (g == groups.end()) {
        m_inspectorBox->hide();
        return;
    }
    // A copy, so the rest of the build does not depend on the iterator into the board's list.
    const Board::Group group = *g;
    const MM::Live l = live();
    m_inspector = new QWidget(m_inspectorBox);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    auto* col = new QVBoxLayout(m_inspector);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(14);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    auto* dot = new QLabel(m_inspector);
    dot->setFixedSize(9, 9);
    Styles::roundedFill(dot, colorOf(group, board), 4);
    title->addWidget(dot);
    title->addWidget(Theme::plainLabel(group.name, Theme::systemFont(15, QFont::DemiBold), Theme::text(), m_inspector), 1);
    col->addLayout(title);
    auto* frame = new VeskButton(QStringLiteral("Frame the team on the board"), true, m_inspector);
    frame->setObjectName(QStringLiteral("frameTeam"));
    const QList<QUuid> members(group.members.begin(), group.members.end());
    connect(frame, &QPushButton::clicked, this, [this, members] { leaveFor(members, std::nullopt); });
    col->addWidget(frame, 0, Qt::AlignLeft);
    col->addWidget(Theme::sectionLabel(QStringLiteral("Members"), m_inspector));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(2);
    for (const QUuid& id : group.members) {
        // A member id without a tile gets no row, so the list can be shorter than the group's
        // total on its card.
        const Tile* t = board.tile(id);
        if (!t)
            continue;
        // The row keeps its own tile and live snapshot, since the board may change before the next
        // rebuild. The click captures just the id and passes it as the focus too.
        auto* row = new InspectorRow([t = *t, l](QPainter& p, const QRectF& r) { paintAgentRow(p, r, t, l); },
                                     [this, id] { leaveFor({id}, id); }, m_inspector);
        row->setObjectName(QStringLiteral("member"));
        rows->addWidget(row);
    }
    col->addLayout(rows);
    std::vector<Tile> commanders;
    // Looks for the group's own id among the links. An orchestrator linked to the members one by
    // one is not listed, even if it commands all of them.
    for (const Tile& t : board.tiles)
        if (t.kind == u"orchestrator" && t.links
            && std::find(t.links->begin(), t.links->end(), group.id) != t.links->end())
            commanders.push_back(t);
    if (!commanders.empty()) {
        col->addWidget(Theme::sectionLabel(QStringLiteral("Commanded by"), m_inspector));
        for (const Tile& o : commanders) {
            const QUuid id = o.id;
            // The orchestrator and the live state are snapshots, but the board is read at paint
            // time, so the team is resolved against current tiles.
            auto* row = new InspectorRow([this, o, l](QPainter& p, const QRectF& r) { paintOrchestratorRow(p, r, o, l, this->board()); },
                                         [this, id] { leaveFor({id}, std::nullopt); }, m_inspector);
            row->setObjectName(QStringLiteral("commander"));
            col->addWidget(row);
        }
    }
    col->addStretch(1);
    m_inspectorBox->layout()->addWidget(m_inspector);
    m_inspectorBox->show();
}

void MissionMapView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeMap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MissionMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // In a 1000 x 800 view the panel is 832 x 712 at (84, 64). The margin around it is where
    // paintEvent draws the shadow.
    m_panel->setGeometry(rect().adjusted(84, 64, -84, -24));
}

void MissionMapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-wide border on pixels, which keeps it sharp.
    const QRectF r = QRectF(m_panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shadow: a few soft rings under the panel.
    for (int i = 1; i <= 10; ++i) {
        // Alpha falls from 8 for the first ring to 2 for the tenth. The rings overlap, so the
        // shadow builds up towards the panel; the shift of 10 makes it reach further below than
        // above.
        QColor c(0, 0, 0, int(0.45 * 255 / 10 / (1 + i * 0.3)));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r.adjusted(-i * 1.5, -i * 1.5 + 10, i * 1.5, i * 1.5 + 10), 16 + i, 16 + i);
    }
    p.setBrush(Theme::surface1());
    p.setPen(QPen(Theme::border(), 1));
    p.drawRoundedRect(r, 16, 16);
}

// --- Map -----------------------------------------------------------------------------------

MissionMapCanvas::MissionMapCanvas(MissionMapView* view) : QWidget(nullptr), m_view(view)
{
    setCursor(Qt::PointingHandCursor);
}

// The height repeats the minimum set by refresh, so the hint changes along with the number of
// visible rows.
QSize MissionMapCanvas::sizeHint() const { return {400, minimumHeight()}; }

// Answers in canvas coordinates, and gives nothing for an id that is off the board or filtered
// out.
std::optional<QPointF> MissionMapCanvas::cardCentre(const QUuid& id) const
{
    const MM::Columns c = m_view->columns();
    // Only the column positions and width are needed here, so the row counts are left at zero.
    const MM::Geometry g = MM::Geometry::of(width(), 0, 0, 0);
    const auto find = [&](const auto& list, int column) -> std::optional<QPointF> {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return QPointF(g.left[std::size_t(column)] + g.column / 2, MM::Geometry::rowCentre(i));
        return std::nullopt;
    };
    if (auto p = find(c.visibleOrchestrators, 0))
        return p;
    if (auto p = find(c.visibleGroups, 1))
        return p;
    return find(c.visibleAgents, 2);
}

void MissionMapCanvas::clickAt(const QPointF& point)
{
    const MM::Columns c = m_view->columns();
    const MM::Geometry g = MM::Geometry::of(width(), 0, 0, 0);
    for (int column = 0; column < 3; ++column) {
        const double x = g.left[std::size_t(column)];
        // Points in the space between columns match no column, and the loop ends without doing
        // anything.
        if (point.x() < x || point.x() > x + g.column)
            continue;
        const double fromTop = point.y() - (MM::Geometry::rowCentre(0) - kCardHeight / 2);
        // Rejects the heading area before the conversion below, because a negative value has no
        // valid unsigned row.
        if (fromTop < 0)
            return;
        const std::size_t row = std::size_t(fromTop / 42);
        // At 70 below the first card's top, row is 1 and the remainder 28, which hits a card. At
        // 80 the remainder is 38, past the card's 34, so the click lands in the gap. The 42 must
        // match the spacing of Geometry::rowCentre.
        if (fromTop - double(row) * 42 > kCardHeight)
            return;  // between two cards
        // The size checks also cover clicks below the last card. An orchestrator is framed on the
        // board, a group opens in the inspector without leaving the map, and a console gets the
        // focus.
        if (column == 0 && row < c.visibleOrchestrators.size())
            m_view->leaveFor({c.visibleOrchestrators[row].id}, std::nullopt);
        else if (column == 1 && row < c.visibleGroups.size())
            m_view->inspect(c.visibleGroups[row].id);
        else if (column == 2 && row < c.visibleAgents.size())
            m_view->leaveFor({c.visibleAgents[row].id}, c.visibleAgents[row].id);
        return;
    }
}

void MissionMapCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        clickAt(event->position());
}

void MissionMapCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One set of columns serves the whole paint, so the row numbers used by the lines and by the
    // cards agree.
    const MM::Columns c = m_view->columns();
    const MM::Live live = m_view->live();
    const MM::Geometry g = MM::Geometry::of(width(), c.visibleOrchestrators.size(), c.visibleGroups.size(),
                                            c.visibleAgents.size());
    const auto y = [](std::size_t row) { return MM::Geometry::rowCentre(row); };
    const auto curve = [&](QPointF a, QPointF b, const QColor& color) {
        QPainterPath path(a);
        // Both control points sit halfway across, at the height of their own end: from x 100 to x
        // 200 they are at 150. The curve therefore leaves and arrives horizontally.
        const double mid = (b.x() - a.x()) / 2;
        path.cubicTo(QPointF(a.x() + mid, a.y()), QPointF(b.x() - mid, b.y()), b);
        QColor c2 = color;
        c2.setAlphaF(0.55);
        p.setPen(QPen(c2, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    const auto rowOf = [](const auto& list, const QUuid& id) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return i;
        return std::nullopt;
    };

    // Lines first.
    for (std::size_t i = 0; i < c.visibleOrchestrators.size(); ++i)
        for (const QUuid& id : c.visibleOrchestrators[i].links.value_or(std::vector<QUuid>{})) {
            const QPointF from(g.left[0] + g.column, y(i));
            // Links are looked up among the visible cards, groups first. One that points to
            // something hidden by the filter or missing from the board draws no line.
            if (const auto gr = rowOf(c.visibleGroups, id))
                curve(from, QPointF(g.left[1], y(*gr)), Theme::accent());
            else if (const auto a = rowOf(c.visibleAgents, id))
                curve(from, QPointF(g.left[2], y(*a)), Theme::accent());
        }
    // Membership lines take the group's colour, so they can be told from the accent-coloured links
    // of orchestrators.
    for (std::size_t i = 0; i < c.visibleGroups.size(); ++i)
        for (const QUuid& m : c.visibleGroups[i].members)
            if (const auto a = rowOf(c.visibleAgents, m))
                curve(QPointF(g.left[1] + g.column, y(i)), QPointF(g.left[2], y(*a)), colorOf(c.visibleGroups[i], m_view->board()));

    // Headings.
    QFont heading = Theme::systemFont(10.5, QFont::DemiBold);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    p.setFont(heading);
    p.setPen(Theme::textTertiary());
    const char* headings[] = {"ORCHESTRATORS", "GROUPS", "CONSOLES"};
    for (int i = 0; i < 3; ++i)
        p.drawText(QRectF(g.left[std::size_t(i)], 14, g.column, 16), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromLatin1(headings[i]));

    // Cards.
    const auto card = [&](int column, std::size_t row, bool selected, const std::function<void(const QRectF&)>& content) {
        // Uses the same row centre and card height as clickAt; changing one without the other
        // would shift clicks off the cards.
        const QRectF r(g.left[std::size_t(column)], y(row) - kCardHeight / 2, g.column, kCardHeight);
        p.setBrush(Theme::surface2());
        p.setPen(QPen(selected ? Theme::accent() : Theme::border(), 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        // The content is painted at once, before card returns, so the lambdas below may capture
        // locals by reference.
        content(r.adjusted(10, 0, -10, 0));
    };
    for (std::size_t i = 0; i < c.visibleOrchestrators.size(); ++i)
        card(0, i, false, [&](const QRectF& r) { paintOrchestratorRow(p, r, c.visibleOrchestrators[i], live, m_view->board()); });
    for (std::size_t i = 0; i < c.visibleGroups.size(); ++i)
        card(1, i, m_view->inspected() == c.visibleGroups[i].id,
             [&](const QRectF& r) { paintGroupRow(p, r, c.visibleGroups[i], live, m_view->board()); });
    for (std::size_t i = 0; i < c.visibleAgents.size(); ++i)
        card(2, i, false, [&](const QRectF& r) { paintAgentRow(p, r, c.visibleAgents[i], live); });

    // Drawn last and at a fixed height, across the full width of the canvas, so it lies over any
    // cards there.
    const QString notice = m_view->emptyNotice();
    if (!notice.isEmpty()) {
        p.setFont(Theme::systemFont(12.5));
        p.setPen(Theme::textTertiary());
        p.drawText(QRectF(0, 110, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, notice);
    }
}

} // namespace vesk

#include "moc_mission_map_view.cpp"

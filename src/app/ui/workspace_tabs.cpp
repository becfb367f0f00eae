/*
 * Shows the workspaces of the open board as a row of tabs with a "+" at the end. The model holds
 * the list and the selection; when it reports a change, rebuild() replaces the tab widgets and
 * place() lays them out. Clicks travel back to the model through queued connections, so a tab is
 * not replaced in the middle of its own mouse event. When room is short, place() first drops the
 * tabs farthest from the open one, then narrows the rest, and each tab elides its name to the
 * width it was given.
 */
#include "app/ui/workspace_tabs.h"

#include "board/board_document.h"
#include "ui_kit/icons.h"
#include "ui_kit/alert_prompts.h"
#include "ui_kit/theme.h"
#include "ui_kit/styles.h"
#include "board/workspace_list.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vesk {

namespace {

constexpr double kPad = 10;
constexpr double kGap = 5;
constexpr int kHeight = 24;
constexpr int kArchiveSize = 14;
// The strip: 4 px at both ends and between its items, "+" last.
constexpr int kStripHeight = 30;
constexpr int kSide = 4;
constexpr int kSpacing = 4;
constexpr int kPlusWidth = 22;
constexpr int kPlusHeight = 26;

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// The selected name is heavier and so usually wider; measuring and painting must both pass the
// same flag, or the elision and the badge position go wrong.
QFont nameFont(bool selected)
{
    return Theme::systemFont(12, selected ? QFont::DemiBold : QFont::Normal);
}

QFont badgeFont()
{
    // The system UI fonts draw digits at one fixed width already.
    return Theme::systemFont(9.5, QFont::Bold);
}

QToolButton* plainButton(const QString& symbol, int iconPx, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(Icons::icon(symbol, Theme::textTertiary()));
    b->setIconSize(QSize(iconPx, iconPx));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::ArrowCursor);
    Styles::flatToolButton(b, 0);
    return b;
}

} // namespace

// --- WorkspaceTab ------------------------------------------------------------------------------

WorkspaceTab::WorkspaceTab(const QString& name, int badge, bool selected, bool archivable, QWidget* parent)
    : QWidget(parent), m_name(name), m_badge(badge), m_selected(selected)
{
    setToolTip(QString());
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (selected && archivable) {
        m_archive = plainButton(QStringLiteral("xmark"), 8, QStringLiteral("Archive"), this);
        m_archive->setFixedSize(kArchiveSize, kArchiveSize);
        connect(m_archive, &QToolButton::clicked, this, &WorkspaceTab::archiveClicked);
    }
    // Comes after the archive button is made, because the hint counts its width.
    resize(sizeHint());
}

// The width taken by what follows the name. With digits 5 px wide the badge is max(16, 15) = 16,
// so badge and archive button together take 5 + 16 + 5 + 14 = 40 px. A badge of 0 or less takes
// nothing.
double WorkspaceTab::trailingWidth() const
{
    double w = 0;
    if (m_badge > 0) {
        const double digits = QFontMetricsF(badgeFont()).horizontalAdvance(QString::number(m_badge));
        w += kGap + std::max(16.0, digits + 10);
    }
    if (m_archive)
        w += kGap + kArchiveSize;
    return w;
}

// At a width of 120 with 40 px trailing, 120 - 20 - 40 = 60 px remain for the name. Never
// negative, however narrow the tab is.
double WorkspaceTab::nameRoom() const
{
    return std::max(0.0, width() - 2 * kPad - trailingWidth());
}

QString WorkspaceTab::shownName() const
{
    // The extra half pixel keeps a rounding error from eliding a name that just fits.
    return QFontMetricsF(nameFont(m_selected)).elidedText(m_name, Qt::ElideRight, nameRoom() + 0.5);
}

// The badge follows the name as shown, not the tab's right edge, so it moves left when the name is
// elided. Its width must match the one in trailingWidth(). Vertically it is centred: (24 - 16) / 2
// = 4.
QRectF WorkspaceTab::badgeRect() const
{
    const double nameWidth = QFontMetricsF(nameFont(m_selected)).horizontalAdvance(shownName());
    const double digits = QFontMetricsF(badgeFont()).horizontalAdvance(QString::number(m_badge));
    const double w = std::max(16.0, digits + 10);
    return QRectF(kPad + std::min(nameWidth, nameRoom()) + kGap, (kHeight - 16) / 2.0, w, 16);
}

QSize WorkspaceTab::sizeHint() const
{
    const double name = QFontMetricsF(nameFont(m_selected)).horizontalAdvance(m_name);
    // Rounded up, so the whole name still fits after the conversion to whole pixels.
    return QSize(int(std::ceil(kPad + name + trailingWidth() + kPad)), kHeight);
}

QSize WorkspaceTab::minimumSizeHint() const
{
    // A few letters and the ellipsis, or the whole name when it is that short.
    const QFontMetricsF fm(nameFont(m_selected));
    const double name = std::min(fm.horizontalAdvance(m_name), fm.horizontalAdvance(QStringLiteral("Wor…")));
    return QSize(int(std::ceil(kPad + name + trailingWidth() + kPad)), kHeight);
}

void WorkspaceTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Unlike the badge, the button is pinned to the right edge: in a tab 120 px wide it starts at
    // 120 - 10 - 14 = 96.
    if (m_archive)
        m_archive->move(width() - int(kPad) - kArchiveSize, (kHeight - kArchiveSize) / 2);
}

void WorkspaceTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        p.fillPath(path, withAlpha(Theme::accent(), 0.14));
        p.setPen(QPen(withAlpha(Theme::accent(), 0.55), 1));
        p.drawPath(path);
    }
    p.setFont(nameFont(m_selected));
    p.setPen(m_selected ? Theme::text() : Theme::textSecondary());
    // One spare pixel keeps the last letter from being clipped; the text is already elided to the
    // room.
    p.drawText(QRectF(kPad, 0, nameRoom() + 1, kHeight), Qt::AlignVCenter | Qt::AlignLeft, shownName());
    if (m_badge > 0) {
        const QColor c = m_selected ? Theme::accent() : Theme::textTertiary();
        const QRectF r = badgeRect();
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, withAlpha(c, 0.18));
        p.setFont(badgeFont());
        p.setPen(c);
        p.drawText(r, Qt::AlignCenter, QString::number(m_badge));
    }
}

// Acts on the press, not the release. The first press of a double click therefore sends clicked()
// before doubleClicked() follows.
void WorkspaceTab::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QWidget::mousePressEvent(event);
}

void WorkspaceTab::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

// --- WorkspaceTabs -----------------------------------------------------------------------------

WorkspaceTabs::WorkspaceTabs(OpenBoard& board, BoardSource source, QWidget* parent)
    : QWidget(parent), m_model(board, std::move(source))
{
    setFixedHeight(kStripHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_plus = plainButton(QStringLiteral("plus"), 10, QStringLiteral("New workspace"), this);
    m_plus->setFixedSize(kPlusWidth, kPlusHeight);
    // Queued like the tab signals below, so the button's click has returned before the model acts.
    connect(m_plus, &QToolButton::clicked, &m_model, &WorkspaceTabsModel::add, Qt::QueuedConnection);
    connect(&m_model, &WorkspaceTabsModel::changed, this, &WorkspaceTabs::rebuild);
    rebuild();
}

void WorkspaceTabs::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reads the list again each time the strip is shown, so changes made while it was hidden
    // appear.
    m_model.reload();
}

void WorkspaceTabs::rename()
{
    BoardDocument* doc = m_model.document();
    if (!doc)
        return;
    // The answer arrives in a callback, so the board is remembered by its id and the document is
    // looked up again, not kept as a pointer.
    const QUuid id = doc->board().id;
    alertPrompts().askText(QStringLiteral("Rename workspace"), QString(), BoardOps::displayName(doc->board()), this,
                           [this, id](const QString& name) {
                               // The open board may have changed while the question was open.
                               if (m_model.document() && m_model.document()->board().id == id)
                                   m_model.rename(name);
                           });
}

void WorkspaceTabs::rebuild()
{
    // A tab can be rebuilt from inside its own click: it goes once that has returned.
    for (WorkspaceTab* t : m_tabs) {
        // Deletion waits for the event loop, so the old tab is hidden now; otherwise it would stay
        // under the new ones until then.
        t->hide();
        t->deleteLater();
    }
    m_tabs.clear();
    const auto tabs = m_model.tabs();
    const auto selected = m_model.selected();
    // The last remaining workspace gets no archive button.
    const bool archivable = tabs.size() >= 2;
    for (const Board& b : tabs) {
        const bool isSelected = selected && b.id == *selected;
        auto* tab = new WorkspaceTab(BoardOps::displayName(b), Workspaces::badge(b), isSelected, archivable, this);
        // The handler keeps the id, not the tab, which may be gone by the time the queued call
        // runs.
        const QUuid id = b.id;
        // Queued: a switch, the rename prompt and archiving may ask a question and rebuild the
        // tabs meanwhile; the tab has returned from its mouse event by then.
        connect(tab, &WorkspaceTab::clicked, this, [this, id] { m_model.activate(id); }, Qt::QueuedConnection);
        if (isSelected) {
            connect(tab, &WorkspaceTab::doubleClicked, this, &WorkspaceTabs::rename, Qt::QueuedConnection);
            connect(tab, &WorkspaceTab::archiveClicked, &m_model, &WorkspaceTabsModel::archive, Qt::QueuedConnection);
        }
        m_tabs.push_back(tab);
    }
    // The hints depend on the tabs, so the parent layout is told. place() is still called
    // directly, because a strip that keeps its size gets no resize event, and it is also what
    // shows the new tabs.
    updateGeometry();
    place();
}

// Tabs of 80 and 100 px give 4 + 22 + 4 + 84 + 104 = 218 px.
QSize WorkspaceTabs::sizeHint() const
{
    int w = kSide + kPlusWidth + kSide;
    for (const WorkspaceTab* t : m_tabs)
        w += t->sizeHint().width() + kSpacing;
    return QSize(w, kStripHeight);
}

// Only the open tab counts, because place() can hide all the others.
QSize WorkspaceTabs::minimumSizeHint() const
{
    int w = kSide + kPlusWidth + kSide;
    for (const WorkspaceTab* t : m_tabs)
        if (t->isSelected())
            w += t->minimumSizeHint().width() + kSpacing;
    return QSize(w, kStripHeight);
}

void WorkspaceTabs::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void WorkspaceTabs::place()
{
    // The room for the tabs, each followed by the spacing.
    const int room = width() - kSide - kPlusWidth - kSide;
    const auto selected = std::find_if(m_tabs.begin(), m_tabs.end(), [](WorkspaceTab* t) { return t->isSelected(); });
    // With no open tab the distances are counted from the first one, so the strip empties from the
    // right.
    const long open = selected == m_tabs.end() ? 0 : long(selected - m_tabs.begin());

    // The tabs that stay: while even their narrowest widths are too wide, the one farthest
    // from the open tab leaves (on the right first).
    std::vector<WorkspaceTab*> kept(m_tabs.begin(), m_tabs.end());
    const auto narrowest = [&] {
        int w = 0;
        for (const WorkspaceTab* t : kept)
            w += t->minimumSizeHint().width() + kSpacing;
        return w;
    };
    while (narrowest() > room && kept.size() > 1) {
        long farthest = -1;
        long distance = -1;
        for (long i = 0; i < long(kept.size()); ++i) {
            if (kept[size_t(i)]->isSelected())
                continue;
            // The position in the full list, since indexes in `kept` shift once a tab on the left
            // has left.
            const long at = long(std::find(m_tabs.begin(), m_tabs.end(), kept[size_t(i)]) - m_tabs.begin());
            // The >= lets the later tab win a tie. With five tabs and the third open, the fifth
            // leaves first, then the first, the fourth and the second.
            if (std::abs(at - open) >= distance) {
                distance = std::abs(at - open);
                farthest = i;
            }
        }
        if (farthest < 0)
            break;
        kept.erase(kept.begin() + farthest);
    }

    // The widths: full when they fit; else the other tabs narrow first, the widest first down
    // to one common width, and the open one last.
    std::vector<int> widths;
    for (const WorkspaceTab* t : kept)
        widths.push_back(t->sizeHint().width());
    const auto total = [&] {
        int w = 0;
        for (int width : widths)
            w += width + kSpacing;
        return w;
    };
    // The first pass narrows the other tabs, the second the open one, and it changes nothing if
    // the first made enough room.
    for (const bool openTab : {false, true}) {
        if (widths.empty())
            break;
        // The cap drops a pixel at a time until the total fits. With others of 100 and 60, an open
        // tab of 80 and 222 px of room, the total is 252, and the cap stops at 70: 70 + 60 + 80 +
        // 12 = 222. No tab goes below its minimum, so a single tab left over keeps that width even
        // in less room.
        for (int cap = *std::max_element(widths.begin(), widths.end()); total() > room && cap > 0; --cap)
            for (size_t i = 0; i < kept.size(); ++i)
                if (kept[i]->isSelected() == openTab)
                    widths[i] = std::max(kept[i]->minimumSizeHint().width(), std::min(widths[i], cap));
    }

    int x = kSide;
    for (WorkspaceTab* t : m_tabs) {
        const auto it = std::find(kept.begin(), kept.end(), t);
        if (it == kept.end()) {
            t->hide();
            continue;
        }
        t->setGeometry(x, (kStripHeight - kHeight) / 2, widths[size_t(it - kept.begin())],
                       kHeight);
        t->show();
        x += t->width() + kSpacing;
    }
    // The "+" follows the last tab shown, or stands at the left margin when there is none.
    m_plus->move(x, (kStripHeight - kPlusHeight) / 2);
}

} // namespace vesk

#include "moc_workspace_tabs.cpp"

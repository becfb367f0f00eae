#include "app/ui/workspace_tabs.h"

#include "ui_kit/icons.h"
#include "ui_kit/prompt_text.h"
#include "ui_kit/theme.h"
#include "board/workspace_list.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vesk {

namespace {

constexpr double kPad = 10;
constexpr double kGap = 5;
constexpr int kHeight = 24;
constexpr int kArchiveSize = 14;

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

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
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    return b;
}

} // namespace

// --- WorkspaceTab ------------------------------------------------------------------------------

WorkspaceTab::WorkspaceTab(const QString& name, int badge, bool selected, bool archivable, QWidget* parent)
    : QWidget(parent), m_name(name), m_badge(badge), m_selected(selected)
{
    setToolTip(QString());
    setFixedHeight(kHeight);
    if (selected && archivable) {
        m_archive = plainButton(QStringLiteral("xmark"), 8, QStringLiteral("Archive"), this);
        m_archive->setFixedSize(kArchiveSize, kArchiveSize);
        connect(m_archive, &QToolButton::clicked, this, &WorkspaceTab::archiveClicked);
    }
    const QSize s = sizeHint();
    setFixedWidth(s.width());
    if (m_archive)
        m_archive->move(s.width() - int(kPad) - kArchiveSize, (kHeight - kArchiveSize) / 2);
}

QRectF WorkspaceTab::badgeRect() const
{
    const double nameWidth = QFontMetricsF(nameFont(m_selected)).horizontalAdvance(m_name);
    const double digits = QFontMetricsF(badgeFont()).horizontalAdvance(QString::number(m_badge));
    const double w = std::max(16.0, digits + 10);
    return QRectF(kPad + nameWidth + kGap, (kHeight - 16) / 2.0, w, 16);
}

QSize WorkspaceTab::sizeHint() const
{
    double w = kPad + QFontMetricsF(nameFont(m_selected)).horizontalAdvance(m_name);
    if (m_badge > 0)
        w = badgeRect().right();
    if (m_archive)
        w += kGap + kArchiveSize;
    return QSize(int(std::ceil(w + kPad)), kHeight);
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
    const double nameWidth = QFontMetricsF(p.font()).horizontalAdvance(m_name);
    p.drawText(QRectF(kPad, 0, nameWidth + 1, kHeight), Qt::AlignVCenter | Qt::AlignLeft, m_name);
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
    setFixedHeight(30);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 0, 4, 0);
    m_layout->setSpacing(4);
    m_plus = plainButton(QStringLiteral("plus"), 10, QStringLiteral("New workspace"), this);
    m_plus->setFixedSize(22, 26);
    connect(m_plus, &QToolButton::clicked, &m_model, &WorkspaceTabsModel::add, Qt::QueuedConnection);
    m_layout->addWidget(m_plus);
    m_layout->addStretch(1);
    connect(&m_model, &WorkspaceTabsModel::changed, this, &WorkspaceTabs::rebuild);
    rebuild();
}

void WorkspaceTabs::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.reload();
}

void WorkspaceTabs::rename()
{
    BoardDocument* doc = m_model.document();
    if (!doc)
        return;
    const QUuid id = doc->board().id;
    const auto name = promptText(QStringLiteral("Rename workspace"), QString(), BoardOps::displayName(doc->board()), this);
    // The question ran a nested event loop: the open board may have changed meanwhile.
    if (!name || !m_model.document() || m_model.document()->board().id != id)
        return;
    m_model.rename(*name);
}

void WorkspaceTabs::rebuild()
{
    // A tab can be rebuilt from inside its own click: it goes once that has returned.
    for (WorkspaceTab* t : m_tabs) {
        m_layout->removeWidget(t);
        t->hide();
        t->deleteLater();
    }
    m_tabs.clear();
    const auto tabs = m_model.tabs();
    const auto selected = m_model.selected();
    const bool archivable = tabs.size() >= 2;
    int index = 0;
    for (const Board& b : tabs) {
        const bool isSelected = selected && b.id == *selected;
        auto* tab = new WorkspaceTab(BoardOps::displayName(b), Workspaces::badge(b), isSelected, archivable, this);
        const QUuid id = b.id;
        // Queued: a switch, the rename prompt and archiving may ask a question and rebuild the
        // tabs meanwhile; the tab has returned from its mouse event by then.
        connect(tab, &WorkspaceTab::clicked, this, [this, id] { m_model.activate(id); }, Qt::QueuedConnection);
        if (isSelected) {
            connect(tab, &WorkspaceTab::doubleClicked, this, &WorkspaceTabs::rename, Qt::QueuedConnection);
            connect(tab, &WorkspaceTab::archiveClicked, &m_model, &WorkspaceTabsModel::archive, Qt::QueuedConnection);
        }
        m_layout->insertWidget(index++, tab);
        tab->show();
        m_tabs.push_back(tab);
    }
    m_layout->activate();
}

} // namespace vesk

#include "orders/ui/bottom_panel.h"

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/styles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int kPadding = 18;
constexpr int kSpacing = 14;

} // namespace

BottomPanel::BottomPanel(const QString& title, std::function<void()> close, QWidget* content, QWidget* parent)
    : Surface(Theme::surface2(), Theme::borderStrong(), 18, parent), m_closeAction(std::move(close)), m_content(content)
{
    setShadow(0.45, 24, 10);
    setFixedWidth(cardWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = Theme::plainLabel(title, Theme::systemFont(15, QFont::DemiBold), Theme::text());
    header->addWidget(m_title);
    header->addStretch(1);
    m_close = new QToolButton;
    m_close->setAutoRaise(true);
    m_close->setIcon(Icons::icon(QStringLiteral("xmark"), Theme::textTertiary()));
    m_close->setIconSize(QSize(12, 12));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setCursor(Qt::PointingHandCursor);
    Styles::flatToolButton(m_close);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_closeAction)
            m_closeAction();
    });
    header->addWidget(m_close);
    column->addLayout(header);

    // The rows: a plain stack that a scroll area carries only when it does not fit.
    if (auto* rows = qobject_cast<QVBoxLayout*>(m_content->layout()))
        rows->setSpacing(kSpacing);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll = new QScrollArea;
    m_scroll->setWidget(m_content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Styles::transparentScrollContents(m_scroll);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // Esc belongs to the panel only while the keyboard is in it: a console keeps its own. The
    // panel takes the keyboard when it appears (showEvent), so Esc closes a panel just opened.
    setFocusPolicy(Qt::ClickFocus);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] {
        if (m_closeAction)
            m_closeAction();
    });
}

void BottomPanel::showEvent(QShowEvent* event)
{
    Surface::showEvent(event);
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

bool BottomPanel::scrolls() const
{
    return m_scroll->verticalScrollBar()->maximum() > 0;
}

QSize BottomPanel::sizeHint() const
{
    // As tall as the whole content; whoever places the panel may give it less, and the rows scroll.
    const int header = std::max(m_title->sizeHint().height(), m_close->sizeHint().height());
    const int rows = m_content->sizeHint().height();
    return {cardWidth, 2 * kPadding + header + kSpacing + rows};
}

QSize BottomPanel::minimumSizeHint() const
{
    const int header = std::max(m_title->sizeHint().height(), m_close->sizeHint().height());
    return {cardWidth, 2 * kPadding + header + kSpacing + 40};
}

} // namespace vesk

#include "moc_bottom_panel.cpp"

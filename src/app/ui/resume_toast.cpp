/*
 * Offers to resume several waiting consoles at once. Each change of the waiting list, and the
 * cross, runs follow(), which rewrites the count, shows or hides the toast and announces it
 * through wantedChanged(). "Yes" only emits resumeAllRequested(): the toast stays until the list
 * falls below two or the cross is pressed.
 */
#include "app/ui/resume_toast.h"

#include "ui_kit/chrome_chip.h"
#include "ui_kit/grain.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "consoles/console_status.h"
#include "orders/orders.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

ResumeAllToast::ResumeAllToast(const ConsoleStatus& consoles, QWidget* parent) : QWidget(parent), m_consoles(consoles)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::icon(QStringLiteral("clock.arrow.circlepath"), Theme::accent()).pixmap(QSize(16, 16), devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(Theme::plainLabel(QStringLiteral("Continue all conversations?"),
                                       Theme::systemFont(13, QFont::DemiBold), Theme::text(), this));
    m_detail = Theme::plainLabel(QString(), Theme::systemFont(11.5), Theme::textTertiary(), this);
    texts->addWidget(m_detail);
    row->addLayout(texts);
    auto* yes = new VeskButton(QStringLiteral("Yes"), true, this);
    // Neither button takes the focus, so a click leaves the keyboard with the widget being typed
    // in.
    yes->setFocusPolicy(Qt::NoFocus);
    connect(yes, &QAbstractButton::clicked, this, &ResumeAllToast::resumeAllRequested);
    row->addWidget(yes);
    m_yes = yes;
    auto* hide = new QToolButton(this);
    hide->setAutoRaise(true);
    hide->setFocusPolicy(Qt::NoFocus);
    Styles::flatToolButton(hide);
    hide->setIcon(Icons::icon(QStringLiteral("xmark"), Theme::textTertiary()));
    hide->setIconSize(QSize(11, 11));
    hide->setAccessibleName(QStringLiteral("Hide"));
    connect(hide, &QToolButton::clicked, this, [this] {
        // The flag is set before follow() because wanted() reads it; nothing here clears it again.
        m_dismissed = true;
        follow();
    });
    row->addWidget(hide);
    m_hide = hide;

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 102));
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);

    connect(&consoles, &ConsoleStatus::awaitingResumeChanged, this, [this] { follow(); });
    // Consoles may be waiting already, and the signal reports only later changes.
    follow();
}

// One waiting console is not enough: a count of 1 keeps the toast hidden, 2 shows it.
bool ResumeAllToast::wanted() const { return !m_dismissed && m_consoles.awaitingResume().size() >= 2; }

QString ResumeAllToast::detailText() const { return m_detail->text(); }

void ResumeAllToast::follow()
{
    m_detail->setText(QString::number(m_consoles.awaitingResume().size()) +
                      QStringLiteral(" tiles can pick up their context"));
    setVisible(wanted());
    // The text's width changes with the count, so the toast is resized after the new text is set.
    adjustSize();
    // Emitted on every call, even when wanted() is the same as before; receivers must read the
    // current value.
    Q_EMIT wantedChanged();
}

void ResumeAllToast::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintChromePanel(p, QRectF(rect()), 12, Grain::surface2(), Theme::borderStrong());
}

} // namespace vesk

#include "moc_resume_toast.cpp"

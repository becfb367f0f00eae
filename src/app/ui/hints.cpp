/*
 * Keeps the chip's text and its wish to be seen in step with the board and the "hintsHidden"
 * setting. Every trigger (construction, a changed setting, a rotation step, the owner's call) ends
 * in follow(), which refreshes the text and announces a turn of wanted(). The chip never shows or
 * hides itself: that is left to whoever hears the signal. Being shown or hidden in turn starts and
 * stops the rotation.
 */
#include "app/ui/hints.h"

#include "ui_kit/panel_picture.h"

#include "app/chrome_rules.h"
#include "ui_kit/elided_label.h"
#include "ui_kit/grain.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/styles.h"
#include "board/board.h"
#include "common/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vesk {

bool HintChip::hintsHidden() { return Settings::shared().boolValue(QStringLiteral("hintsHidden")); }

HintChip::HintChip(std::function<const Board&()> board, QWidget* parent) : QWidget(parent), m_board(std::move(board))
{
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    auto* bulb = new QLabel(this);
    bulb->setPixmap(Icons::icon(QStringLiteral("lightbulb"), Theme::amber()).pixmap(QSize(12, 12), devicePixelRatioF()));
    row->addWidget(bulb);
    // Given less room than the hint needs (beside the mini map in a narrow window), the text
    // ends in "…".
    m_text = new ElidedLabel(QString(), this);
    m_text->setFont(Theme::systemFont(11.5));
    QPalette secondary = m_text->palette();
    secondary.setColor(QPalette::WindowText, Theme::textSecondary());
    m_text->setPalette(secondary);
    row->addWidget(m_text, 1);
    m_hide = new QToolButton(this);
    m_hide->setAutoRaise(true);
    m_hide->setFocusPolicy(Qt::NoFocus);
    Styles::flatToolButton(m_hide);
    m_hide->setIcon(Icons::icon(QStringLiteral("xmark"), Theme::textTertiary()));
    m_hide->setIconSize(QSize(9, 9));
    m_hide->setAccessibleName(QStringLiteral("Hide hints"));
    // The click only writes the setting; the chip learns of it through the changed signal
    // connected below, as it would of a change made elsewhere.
    connect(m_hide, &QToolButton::clicked, this, [] { Settings::shared().setValue(QStringLiteral("hintsHidden"), true); });
    row->addWidget(m_hide);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("hintsHidden"))
            follow();
    });
    m_rotation.setInterval(rotationMs);
    connect(&m_rotation, &QTimer::timeout, this, &HintChip::rotate);
    // m_wanted is still empty, so this call always emits wantedChanged(), before an owner can have
    // connected. The owner has to ask wanted() once itself.
    follow();
}

bool HintChip::wanted() const { return !hintsHidden() && !m_board().tiles.empty(); }

QString HintChip::hintText() const { return m_text->text(); }
QString HintChip::shownText() const { return m_text->shownText(); }

void HintChip::follow()
{
    // Without tiles the previous text stays in place; wanted() is false then.
    if (!m_board().tiles.empty())
        m_text->setText(Chrome::hintAt(m_board(), m_index));
    adjustSize();
    // The owners lay the whole chrome out again on this signal: only a real change sends it, so
    // a new hint or a board edit repaints the chip alone.
    const bool now = wanted();
    if (m_wanted && *m_wanted == now)
        return;
    // Stored before the signal goes out, so a receiver that calls follow() again returns early
    // instead of looping.
    m_wanted = now;
    Q_EMIT wantedChanged();
}

void HintChip::rotate()
{
    // The index only counts up here and is handed to Chrome::hintAt as it is, without wrapping.
    ++m_index;
    follow();
}

void HintChip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Starting anew gives the present hint a full interval after each show; the index is kept
    // while hidden.
    m_rotation.start();
}

void HintChip::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_rotation.stop();
}

void HintChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // At the fixed height of 26 the radius is (26 - 1) / 2 = 12.5, which makes the ends half
    // circles.
    paintRoundedPanel(p, QRectF(rect()), (height() - 1) / 2.0, Grain::surface2(), Theme::border());
}

} // namespace vesk

#include "moc_hints.cpp"

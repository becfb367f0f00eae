/*
 * Draws a rounded chip behind a content widget. VeskCapsule derives text colour, fill and edge
 * from an optional tint; VeskCapsuleFrame paints a capsule as its background and hands the
 * capsule's font and text colour to the content. Untinted capsules share one fill brush for the
 * whole process.
 */
#include "ui_kit/vesk_capsule.h"

#include "ui_kit/panel_picture.h"

#include "ui_kit/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace vesk {

namespace {
// Made on first use from the theme colour of that moment; setNeutralFill() overwrites it through
// the returned reference.
QBrush& neutralFill()
{
    static QBrush brush(Theme::surface2());
    return brush;
}

QColor withAlpha(QColor c, double alpha)
{
    // Replaces the colour's own alpha instead of multiplying it: a half-transparent tint still
    // gets a 0.10 fill.
    c.setAlphaF(float(alpha));
    return c;
}
} // namespace

VeskCapsule::VeskCapsule(std::optional<QColor> tint)
    : m_tint(std::move(tint))
{
}

QFont VeskCapsule::font() { return Theme::systemFont(12.5, QFont::Medium); }

QColor VeskCapsule::foreground() const { return m_tint ? *m_tint : Theme::text(); }

QBrush VeskCapsule::fill() const { return m_tint ? QBrush(withAlpha(*m_tint, 0.10)) : neutralFill(); }

QColor VeskCapsule::stroke() const { return m_tint ? withAlpha(*m_tint, 0.50) : Theme::border(); }

// Schedules no repaint; capsules already on screen show the new brush when they are next painted.
void VeskCapsule::setNeutralFill(const QBrush& brush) { neutralFill() = brush; }

void VeskCapsule::paint(QPainter& p, const QRectF& rect) const
{
    paintRoundedPanel(p, rect, cornerRadius, fill(), stroke());
}

VeskCapsuleFrame::VeskCapsuleFrame(QWidget* content, std::optional<QColor> tint, QWidget* parent)
    : QWidget(parent)
    , m_capsule(std::move(tint))
    , m_content(content)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(VeskCapsule::horizontalPadding, 0, VeskCapsule::horizontalPadding, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content, 0, Qt::AlignVCenter);
    setFixedHeight(VeskCapsule::height);
    // With a fixed policy the width stays at the layout's size hint, the content plus 12 px on
    // each side.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyToContent();
}

void VeskCapsuleFrame::setTint(std::optional<QColor> tint)
{
    // The capsule is replaced first because applyToContent() reads the text colour from it.
    m_capsule = VeskCapsule(std::move(tint));
    applyToContent();
    update();
}

void VeskCapsuleFrame::applyToContent()
{
    if (!m_content)
        return;
    m_content->setFont(VeskCapsule::font());
    QPalette p = m_content->palette();
    // Labels, buttons and text fields take their text colour from different palette roles, so all
    // three are set.
    p.setColor(QPalette::WindowText, m_capsule.foreground());
    p.setColor(QPalette::ButtonText, m_capsule.foreground());
    p.setColor(QPalette::Text, m_capsule.foreground());
    m_content->setPalette(p);
}

void VeskCapsuleFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_capsule.paint(p, QRectF(rect()));
}

VeskCapsuleFrame* veskCapsule(QWidget* content, std::optional<QColor> tint, QWidget* parent)
{
    return new VeskCapsuleFrame(content, std::move(tint), parent);
}

} // namespace vesk

#include "moc_vesk_capsule.cpp"

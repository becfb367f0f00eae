/*
 * Paints an icon button from two pieces of state, Qt's isDown() and its own m_hovering, which
 * together choose the background under a centred icon. Enter and leave events keep m_hovering up
 * to date and request a repaint. After a context menu event, syncHover() recomputes it from the
 * real cursor position, since the pointer may have moved while the menu held it.
 */
#include "ui_kit/rail_button_style.h"

#include "ui_kit/theme.h"

#include <QChildEvent>
#include <QCursor>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace vesk {

QColor RailButtonStyle::background(bool pressed, bool hovering)
{
    // Pressed is tested first, so a button held down under the pointer gets the full fill.
    if (pressed)
        return Theme::surface3();
    if (hovering) {
        QColor c = Theme::surface3();
        c.setAlphaF(0.7f);
        return c;
    }
    return QColor(Qt::transparent);
}

RailButton::RailButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

QSize RailButton::sizeHint() const
{
    if (layout())
        return layout()->sizeHint();
    return iconSize();
}

void RailButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bg = currentBackground();
    if (bg.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), RailButtonStyle::cornerRadius, RailButtonStyle::cornerRadius);
        p.fillPath(path, bg);
    }
    if (!icon().isNull()) {
        const QSize s = iconSize();
        // Integer division: a 15 px icon in a 36 px button starts at 10, leaving 11 on the far
        // side.
        const QRect r(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
        icon().paint(&p, r, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
}

bool RailButton::event(QEvent* event)
{
    // A context menu runs (and closes) inside the handling of its event.
    const bool contextMenu = event->type() == QEvent::ContextMenu;
    // A menu action may delete this button while its event is handled; the guard then skips
    // syncHover(), which would touch freed memory.
    QPointer<RailButton> self(this);
    const bool done = QAbstractButton::event(event);
    if (contextMenu && self)
        syncHover();
    return done;
}

void RailButton::syncHover()
{
    // A hidden button counts as not hovered, wherever the cursor is.
    const bool over = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    if (over == m_hovering)
        return;
    m_hovering = over;
    update();
}

void RailButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RailButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RailButton::childEvent(QChildEvent* event)
{
    // Labels and icons placed inside the button are only its picture: clicks belong to the button.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    QAbstractButton::childEvent(event);
}

} // namespace vesk

#include "moc_rail_button_style.cpp"

/*
 * Sets the attributes that let mouse events through to what lies beneath, and paints an image
 * stretched over the widget, whatever its proportions.
 */
#include "ink/ui/pass_through.h"

#include <QPainter>

namespace vesk {

PassThroughView::PassThroughView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

PassThroughImageView::PassThroughImageView(QWidget* parent) : PassThroughView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PassThroughImageView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void PassThroughImageView::paintEvent(QPaintEvent*)
{
    // True until an image is set; the view then stays fully transparent.
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), m_image);
}

} // namespace vesk

#include "moc_pass_through.cpp"

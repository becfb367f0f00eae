/*
 * Draws a widget over a cached picture of its blurred, tinted shadow. draw() rebuilds the picture
 * when there is none or the source's device size differs, then paints it and the source on top.
 * sourceChanged() drops it when the bounds change, so a repaint of the content alone reuses it.
 */
#include "ui_kit/shadow_effect.h"

#include <QPainter>
#include <QPixmap>

// Qt's own blur, the one its drop shadow uses (exported by Qt Widgets, not declared in a public
// header): the shadow looks as the stock effect's does.
void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly, int transposed = 0);

namespace vesk {

ShadowEffect::ShadowEffect(const QColor& color, double blurRadius, QPointF offset, QObject* parent)
    : QGraphicsEffect(parent), m_color(color), m_blur(blurRadius), m_offset(offset)
{
}

QRectF ShadowEffect::boundingRectFor(const QRectF& rect) const
{
    // The union keeps the source inside when the offset exceeds the blur: offset 40 with blur 10
    // starts the shadow 30 below the source's top.
    return rect.united(rect.translated(m_offset).adjusted(-m_blur, -m_blur, m_blur, m_blur));
}

void ShadowEffect::sourceChanged(ChangeFlags flags)
{
    if (flags & SourceBoundingRectChanged)
        m_shadow = QImage();
}

void ShadowEffect::draw(QPainter* painter)
{
    if (m_blur <= 0 && m_offset.isNull()) {
        drawSource(painter);
        return;
    }
    const QRectF source = sourceBoundingRect(Qt::DeviceCoordinates);
    if (m_shadow.isNull() || source.size() != m_sourceSize) {
        // As the stock effect draws it: the source's pixels moved by the offset, their alpha
        // blurred, coloured.
        QPoint at;
        // The padding comes from boundingRectFor(), leaving room for the moved and blurred pixels.
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &at, PadToEffectiveBoundingRect);
        if (pixmap.isNull())
            return;
        QImage moved(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
        moved.fill(0);
        QPainter mp(&moved);
        mp.setCompositionMode(QPainter::CompositionMode_Source);
        mp.drawPixmap(m_offset, pixmap);
        mp.end();
        QImage blurred(moved.size(), QImage::Format_ARGB32_Premultiplied);
        blurred.fill(0);
        QPainter bp(&blurred);
        qt_blurImage(&bp, moved, m_blur, false, true);
        bp.end();
        QPainter cp(&blurred);
        // SourceIn scales the colour by the blurred alpha: colour alpha 128 over blurred alpha 128
        // gives about 64.
        cp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        cp.fillRect(blurred.rect(), m_color);
        cp.end();
        m_shadow = blurred;
        // Stored relative to the source, so a moved widget reuses the picture: 82 - 100 = -18
        // stays right at any position.
        m_shadowAt = QPointF(at) - source.topLeft();
        m_sourceSize = source.size();
        ++m_made;
    }
    const QTransform restore = painter->worldTransform();
    // Picture and position are in device pixels, so the world transform must not apply to them
    // again; drawSource() needs it back.
    painter->setWorldTransform(QTransform());
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(source.topLeft() + m_shadowAt, m_shadow);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter->setWorldTransform(restore);
    drawSource(painter);
}

} // namespace vesk

#include "moc_shadow_effect.cpp"

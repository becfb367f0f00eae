#include "ui_kit/panel_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace vesk {

namespace {

int made = 0;

void drawPanel(QPainter& p, const QRectF& rect, double radius, const QBrush& fill, const QColor& border)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, fill);
    if (border.alpha() > 0) {
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// The brush as a cache key: a texture by its image and where its tiling starts in the picture.
QString brushKey(const QBrush& fill, QPointF pictureOrigin)
{
    QString key = QString::number(int(fill.style())) + QLatin1Char(':') + QString::number(fill.color().rgba(), 16);
    if (fill.style() == Qt::TexturePattern) {
        const QImage image = fill.textureImage();
        const qint64 id = image.isNull() ? fill.texture().cacheKey() : image.cacheKey();
        const QSizeF side = image.isNull() ? QSizeF(fill.texture().deviceIndependentSize())
                                           : QSizeF(image.deviceIndependentSize());
        const double px = side.width() > 0 ? std::fmod(pictureOrigin.x(), side.width()) : 0;
        const double py = side.height() > 0 ? std::fmod(pictureOrigin.y(), side.height()) : 0;
        key += QStringLiteral(":t%1@%2,%3").arg(id).arg(px).arg(py);
    }
    if (!fill.transform().isIdentity())
        return {};
    return key;
}

} // namespace

int panelPicturesMade() { return made; }

QRegion solidInside(QSize size, double radius)
{
    // The path lies half a pixel in and its hairline edge may be see-through: 2 px in from the
    // sides every pixel is the fill. Within a corner's square (the arc's centre radius + 0.5 in)
    // the fill covers a pixel wholly from radius + 0.5 - radius / sqrt(2) in along the diagonal;
    // one pixel more for safety.
    const int w = size.width(), h = size.height();
    const int r = int(std::ceil(radius)) + 1, edge = 2;
    const int corner = int(std::ceil(radius + 0.5 - radius / std::sqrt(2.0))) + 1;
    if (w <= 2 * r || h <= 2 * r)
        return {};
    QRegion inside(edge, r, w - 2 * edge, h - 2 * r);
    inside += QRect(r, edge, w - 2 * r, h - 2 * edge);
    inside += QRect(corner, corner, w - 2 * corner, h - 2 * corner);
    return inside;
}

void paintRoundedPanel(QPainter& p, const QRectF& rect, double radius, const QBrush& fill, const QColor& border)
{
    const QTransform t = p.deviceTransform();
    const QPointF at = t.map(rect.topLeft());
    const bool copy = t.type() <= QTransform::TxTranslate && whole(at.x()) && whole(at.y())
        && whole(rect.width()) && whole(rect.height()) && rect.width() >= 1 && rect.height() >= 1
        && p.opacity() >= 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver
        && (fill.style() == Qt::SolidPattern || fill.style() == Qt::TexturePattern || fill.style() == Qt::NoBrush);
    // The brush tiles from the painter's logical origin: the picture keeps where that falls.
    const QString brush = copy ? brushKey(fill, rect.topLeft() - p.brushOrigin()) : QString();
    if (brush.isEmpty()) {
        drawPanel(p, rect, radius, fill, border);
        return;
    }
    const QString key = QStringLiteral("vesk-panel:%1x%2:%3:%4:%5")
                            .arg(int(std::lround(rect.width())))
                            .arg(int(std::lround(rect.height())))
                            .arg(radius)
                            .arg(brush)
                            .arg(border.rgba(), 0, 16);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(int(std::lround(rect.width())), int(std::lround(rect.height())));
        picture.fill(Qt::transparent);
        QPainter q(&picture);
        q.translate(-rect.topLeft());
        q.setBrushOrigin(p.brushOrigin());
        drawPanel(q, rect, radius, fill, border);
        q.end();
        ++made;
        QPixmapCache::insert(key, picture);
    }
    copyUnfiltered(p, rect.topLeft(), picture);
}

void copyUnfiltered(QPainter& p, QPointF at, const QPixmap& picture)
{
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawPixmap(at, picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace vesk

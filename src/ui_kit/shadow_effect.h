#pragma once
// A drop shadow under a widget, as QGraphicsDropShadowEffect draws it (the widget's outline
// blurred by `blurRadius`, moved by `offset`, in `color`), kept as a picture. The stock effect
// renders the widget into a pixmap and blurs it again on every paint, and chrome over the board
// is painted with every canvas frame; this one makes the shadow once per size of the widget and
// paints the widget itself straight. The widget's outline is taken to change only with its size
// (a rounded panel, whatever its content shows).
#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointF>
#include <QSizeF>

namespace vesk {

class ShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    ShadowEffect(const QColor& color, double blurRadius, QPointF offset, QObject* parent = nullptr);

    QColor color() const { return m_color; }
    double blurRadius() const { return m_blur; }
    QPointF offset() const { return m_offset; }
    // How many times this effect has made its shadow picture.
    int picturesMade() const { return m_made; }

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    QColor m_color;
    double m_blur;
    QPointF m_offset;
    QImage m_shadow;       // in device pixels
    QPointF m_shadowAt;    // its top left from the source's top left, device pixels
    QSizeF m_sourceSize;   // the source's device size it was made for
    int m_made = 0;
};

} // namespace vesk

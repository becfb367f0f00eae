/*
 * Renders a shaded sphere into an image: a radial gradient body, then specks clipped to the
 * circle, then a soft highlight on top. The specks come from a generator constructed anew in each
 * call and read three times per attempt, in the order angle, radius, choice; changing that order
 * or count changes the picture.
 */
#include "ui_kit/orb.h"

#include "ui_kit/seeded_generator.h"
#include "ui_kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace vesk::Orb {

int speckleCount(double diameter) { return int(diameter * diameter * 1.6); }

std::vector<Speck> specks(double diameter)
{
    std::vector<Speck> out;
    const double r = diameter / 2;
    const int n = speckleCount(diameter);
    SeededGenerator generator;
    for (int i = 0; i < n; ++i) {
        const double angle = generator.unit() * 2 * M_PI;
        // The square root spreads the attempts evenly over the disc's area instead of crowding the
        // centre: a unit of 0.25 gives half the radius.
        const double radius = std::sqrt(generator.unit()) * r;
        const double nx = std::cos(angle) * radius / r;
        const double ny = std::sin(angle) * radius / r;
        const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        // A light from the upper left and the front.
        const double shade = std::max(0.0, -0.5 * nx + 0.55 * ny + 0.67 * nz);
        const double u = generator.unit();
        const QPointF centre(std::cos(angle) * radius, std::sin(angle) * radius);
        // Light specks gather where shade is high, dark ones where it is low. At shade 1 a light
        // speck needs u below 0.22; at shade 0 a dark one needs u above 0.62; at 0.5 the limits
        // are about 0.003 and 0.87, so nearly nine in ten draw nothing.
        if (u < 0.22 * std::pow(shade, 6))
            out.push_back({centre, true});
        else if (u > 1 - 0.38 * std::pow(1 - shade, 1.6))
            out.push_back({centre, false});
    }
    return out;
}

QImage image(double diameter, double devicePixelRatio)
{
    // Rounded up so that a fractional size is not cut: 15 points at ratio 1.5 take 23 pixels.
    const int pixels = std::max(1, int(std::ceil(diameter * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Draw with y growing upwards, as the design measures it.
    p.translate(0, diameter);
    p.scale(1, -1);
    const double r = diameter / 2;
    const QPointF mid(r, r);
    QPainterPath circle;
    circle.addEllipse(mid, r, r);

    // Body: the first stop up and to the left of the centre, the last one on the circle.
    QRadialGradient body(mid, r, mid + QPointF(-0.45 * r, 0.45 * r));
    body.setColorAt(0.0, Theme::amber());
    body.setColorAt(0.5, Theme::accent());
    body.setColorAt(1.0, QColor::fromRgbF(0.62f, 0.17f, 0.07f));
    p.fillPath(circle, body);

    p.save();
    p.setClipPath(circle);
    const QColor lightSpeck = QColor::fromRgbF(1.0f, 0.88f, 0.66f, 0.5f);
    const QColor darkSpeck = QColor::fromRgbF(0.36f, 0.08f, 0.03f, 0.4f);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Speck& s : specks(diameter))
        p.fillRect(QRectF(mid + s.centre, QSizeF(0.5, 0.5)), s.light ? lightSpeck : darkSpeck);
    p.setRenderHint(QPainter::Antialiasing);

    // With y upwards this lies in the upper left: for a diameter of 100 it spans 12 to 54 across
    // and 48 to 90 up.
    const QRectF oval(0.12 * diameter, 0.48 * diameter, 0.42 * diameter, 0.42 * diameter);
    QRadialGradient highlight(oval.center(), oval.width() / 2);
    highlight.setColorAt(0.0, QColor(255, 255, 255, 64));
    highlight.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(highlight);
    p.setPen(Qt::NoPen);
    p.drawEllipse(oval);
    p.restore();
    return image;
}

} // namespace vesk::Orb

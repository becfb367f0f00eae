/*
 * Turns a drawing's JSON text into a still: the board rectangles of its elements and one picture
 * of them with its place on the board. make first collects the live elements that have a finite
 * place and unites their bounds, then sizes the image from that union and paints the elements in
 * file order. Shapes go through a separate layer recoloured by darkTheme, while raster pictures
 * are painted straight onto the result. The helpers keep no state between calls, and bad or
 * missing values fall back to defaults or leave the element out.
 */
#include "ink/ui/drawing_still.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vesk::DrawingStill {

namespace {

// A missing key, a value that is not a JSON number (a number in quotes too) and a non-finite one
// all give the fallback, so callers can calculate with the result unchecked.
double number(const QJsonObject& e, const char* key, double fallback = 0)
{
    const QJsonValue v = e.value(QLatin1String(key));
    const double d = v.isDouble() ? v.toDouble() : fallback;
    return std::isfinite(d) ? d : fallback;
}

// Points are relative to the element's x and y. Malformed ones are skipped and the rest keep their
// order, so the result can be shorter than the array, or empty.
QPolygonF points(const QJsonObject& e)
{
    QPolygonF out;
    for (const QJsonValue& p : e.value(QLatin1String("points")).toArray()) {
        const QJsonArray xy = p.toArray();
        if (xy.size() < 2 || !xy[0].isDouble() || !xy[1].isDouble())
            continue;
        const double x = xy[0].toDouble(), y = xy[1].toDouble();
        if (std::isfinite(x) && std::isfinite(y))
            out << QPointF(x, y);
    }
    return out;
}

// The element's rectangle, and its bounds on the board with its points and rotation (as the
// editor page reports them); none without a finite place.
std::optional<QRectF> boundsOf(const QJsonObject& e)
{
    // Read without number(), whose fallback of 0 would put an element without a place at the
    // board's origin.
    const QJsonValue xv = e.value(QLatin1String("x")), yv = e.value(QLatin1String("y"));
    if (!xv.isDouble() || !yv.isDouble())
        return std::nullopt;
    const double x = xv.toDouble(), y = yv.toDouble();
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    QRectF r(x, y, number(e, "width"), number(e, "height"));
    const QPolygonF pts = points(e);
    if (!pts.isEmpty())
        r = pts.boundingRect().translated(x, y);
    const double angle = number(e, "angle");
    // The angle is in radians. mapRect gives the upright box round the turned one: (0, 0) sized
    // 100 x 20, turned a quarter, becomes (40, -40) sized 20 x 100.
    if (angle != 0) {
        QTransform t;
        t.translate(r.center().x(), r.center().y());
        t.rotateRadians(angle);
        t.translate(-r.center().x(), -r.center().y());
        r = t.mapRect(r);
    }
    return r;
}

// A name such as "transparent" is valid and comes back with alpha 0, not as the fallback; paint
// relies on that to tell that there is no fill.
QColor colour(const QJsonObject& e, const char* key, const QColor& fallback)
{
    const QString name = e.value(QLatin1String(key)).toString();
    if (name.isEmpty())
        return fallback;
    const QColor c = QColor::fromString(name);
    return c.isValid() ? c : fallback;
}

// Whether the editor shows `e` as a picture, untouched by its dark theme: a pasted picture that is
// not an SVG (vector pictures take the theme as shapes do).
bool isPicture(const QJsonObject& e, const QJsonObject& files)
{
    // An image whose file entry is missing counts as a picture too; paint then draws nothing for
    // it.
    return e.value(QLatin1String("type")).toString() == QLatin1String("image")
           && !files.value(e.value(QLatin1String("fileId")).toString())
                   .toObject()
                   .value(QLatin1String("dataURL"))
                   .toString()
                   .startsWith(QLatin1String("data:image/svg"));
}

std::optional<QImage> imageOf(const QJsonObject& e, const QJsonObject& files)
{
    const QString url = files.value(e.value(QLatin1String("fileId")).toString()).toObject().value(QLatin1String("dataURL")).toString();
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (!url.startsWith(QLatin1String("data:")) || comma < 0)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(url.mid(comma + 1).toLatin1());
    if (!decoded)
        return std::nullopt;
    QImage image = QImage::fromData(*decoded);
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Draws two strokes back from the tip, each 30 degrees off the shaft. They are 20 long but at most
// half the last segment, so a segment of 30 gets strokes of 15. Two equal points have no direction
// and get no head.
void arrowHead(QPainter& p, QPointF tip, QPointF from)
{
    const QPointF d = tip - from;
    const double length = std::hypot(d.x(), d.y());
    if (length <= 0)
        return;
    const double size = std::min(20.0, length / 2);
    const double a = std::atan2(d.y(), d.x());
    for (const double turn : {qDegreesToRadians(150.0), qDegreesToRadians(-150.0)})
        p.drawLine(tip, tip + QPointF(std::cos(a + turn), std::sin(a + turn)) * size);
}

// Draws one element in board coordinates; the caller has already set the painter's scale and
// offset. save and restore keep this element's opacity and rotation from reaching the next.
void paint(QPainter& p, const QJsonObject& e, const QJsonObject& files)
{
    const QString type = e.value(QLatin1String("type")).toString();
    const QRectF r(number(e, "x"), number(e, "y"), number(e, "width"), number(e, "height"));
    p.save();
    p.setOpacity(std::clamp(number(e, "opacity", 100) / 100, 0.0, 1.0));
    if (const double angle = number(e, "angle"); angle != 0) {
        p.translate(r.center());
        p.rotate(qRadiansToDegrees(angle));
        p.translate(-r.center());
    }
    const QColor stroke = colour(e, "strokeColor", QColor(0x1e, 0x1e, 0x1e));
    // The lower limit matters because Qt draws a pen of width 0 as a one-pixel line whatever the
    // scale.
    QPen pen(stroke, std::max(0.5, number(e, "strokeWidth", 1)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QString style = e.value(QLatin1String("strokeStyle")).toString();
    if (style == QLatin1String("dashed"))
        pen.setStyle(Qt::DashLine);
    else if (style == QLatin1String("dotted"))
        pen.setStyle(Qt::DotLine);
    QBrush brush(Qt::NoBrush);
    const QColor fill = colour(e, "backgroundColor", Qt::transparent);
    if (fill.alpha() > 0) {
        const QString fillStyle = e.value(QLatin1String("fillStyle")).toString();
        brush = QBrush(fill, fillStyle == QLatin1String("hachure")       ? Qt::BDiagPattern
                             : fillStyle == QLatin1String("cross-hatch") ? Qt::DiagCrossPattern
                                                                         : Qt::SolidPattern);
    }
    p.setPen(pen);
    p.setBrush(brush);

    if (type == QLatin1String("rectangle") || type == QLatin1String("frame")) {
        // The radius is a quarter of the shorter side, up to 32: 100 x 80 gives 20.
        if (e.value(QLatin1String("roundness")).isObject()) {
            const double radius = std::min(32.0, std::min(r.width(), r.height()) * 0.25);
            p.drawRoundedRect(r, radius, radius);
        } else {
            p.drawRect(r);
        }
    } else if (type == QLatin1String("ellipse")) {
        p.drawEllipse(r);
    } else if (type == QLatin1String("diamond")) {
        p.drawPolygon(QPolygonF{QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())});
    } else if (type == QLatin1String("line") || type == QLatin1String("arrow") || type == QLatin1String("freedraw")) {
        const QPolygonF pts = points(e).translated(r.topLeft());
        if (type == QLatin1String("freedraw")) {
            // The painter holds its own copy of the pen, so a changed pen has to be set again.
            pen.setWidthF(pen.widthF() * 1.5);
            p.setPen(pen);
        }
        if (pts.size() == 1) {
            p.drawPoint(pts.first());
        } else if (pts.size() > 1) {
            // Only a closed line with a fill is drawn as a polygon; without one the polyline
            // already ends where it began.
            const bool closed = pts.first() == pts.last() && pts.size() > 2;
            if (closed && brush.style() != Qt::NoBrush)
                p.drawPolygon(pts);
            else
                p.drawPolyline(pts);
            if (type == QLatin1String("arrow")) {
                // The heads stay solid even when the shaft is dashed or dotted.
                pen.setStyle(Qt::SolidLine);
                p.setPen(pen);
                // A missing key reads as undefined, which isNull does not catch, hence the
                // contains test as well.
                if (!e.value(QLatin1String("endArrowhead")).isNull() && e.contains(QLatin1String("endArrowhead")))
                    arrowHead(p, pts.last(), pts[pts.size() - 2]);
                if (!e.value(QLatin1String("startArrowhead")).isNull() && e.contains(QLatin1String("startArrowhead")))
                    arrowHead(p, pts.first(), pts[1]);
            }
        }
    } else if (type == QLatin1String("text")) {
        const double size = std::clamp(number(e, "fontSize", 20), 1.0, 1000.0);
        const double lineHeight = size * std::clamp(number(e, "lineHeight", 1.25), 0.5, 4.0);
        QFont font(number(e, "fontFamily", 1) == 3 ? QStringLiteral("monospace") : QStringLiteral("sans-serif"));
        font.setStyleHint(number(e, "fontFamily", 1) == 3 ? QFont::Monospace : QFont::SansSerif);
        font.setPixelSize(std::max(1, int(std::lround(size))));
        p.setFont(font);
        const QString align = e.value(QLatin1String("textAlign")).toString();
        const Qt::Alignment h = align == QLatin1String("center") ? Qt::AlignHCenter
                              : align == QLatin1String("right")  ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
        const QStringList lines = e.value(QLatin1String("text")).toString().split(QLatin1Char('\n'));
        const double width = std::max(r.width(), 1.0);
        for (qsizetype i = 0; i < lines.size(); ++i)
            p.drawText(QRectF(r.x(), r.y() + i * lineHeight, width, lineHeight), int(h | Qt::AlignVCenter), lines[i]);
    } else if (type == QLatin1String("image")) {
        if (const auto image = imageOf(e, files))
            p.drawImage(r, *image);
    }
    p.restore();
}

} // namespace

// Takes straight, not premultiplied, channels and keeps alpha. Each matrix row adds up to 1, so
// greys stay grey: white becomes 18 and black 237. Colours can leave the range, hence the clamp:
// pure red becomes (255, 144, 144).
QRgb darkTheme(QRgb light)
{
    // invert(93%): c' = 0.93 (1 - c) + 0.07 c; then hue-rotate(180deg), the filter's matrix.
    const auto inv = [](int c) { return 0.93 - 0.86 * (c / 255.0); };
    const double r = inv(qRed(light)), g = inv(qGreen(light)), b = inv(qBlue(light));
    const auto out = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return qRgba(out(-0.574 * r + 1.430 * g + 0.144 * b), out(0.426 * r + 0.430 * g + 0.144 * b),
                 out(0.426 * r + 1.430 * g - 0.856 * b), qAlpha(light));
}

Still make(const QString& text, double scale)
{
    Still out;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse ends here too, as the document is then null.
    if (!doc.isObject())
        return out;
    const QJsonObject files = doc.object().value(QLatin1String("files")).toObject();
    std::vector<QJsonObject> shown;
    QRectF all;
    for (const QJsonValue& v : doc.object().value(QLatin1String("elements")).toArray()) {
        const QJsonObject e = v.toObject();
        if (e.isEmpty() || e.value(QLatin1String("isDeleted")).toBool())
            continue;
        const std::optional<QRectF> bounds = boundsOf(e);
        if (!bounds)
            continue;
        // The shapes keep their exact bounds; the margin added below is for the picture only.
        out.shapes.append(*bounds);
        all = all.isNull() ? *bounds : all.united(*bounds);
        shown.push_back(e);
    }
    if (shown.empty())
        return out;

    // Room for strokes beyond the shapes' bounds.
    all.adjust(-8, -8, 8, 8);
    // The scale is image pixels per board point. Pixel count grows with its square, hence the
    // root: four times too many pixels halves it.
    double s = scale > 0 && std::isfinite(scale) ? scale : 1;
    const double pixels = all.width() * all.height() * s * s;
    if (pixels > kMaxPixels)
        s *= std::sqrt(kMaxPixels / pixels);
    const QSize size(std::max(1, int(std::ceil(all.width() * s))), std::max(1, int(std::ceil(all.height() * s))));
    // As the editor shows it: the shapes take the dark theme, pictures stay as they are. Each run
    // of shapes between two pictures is drawn on a layer of its own that takes the theme as a
    // whole, and the layers and pictures go onto the still in the drawing's order.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QImage shapes;
    std::optional<QPainter> onShapes;
    const auto begin = [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(s, s);
        // The painter applies the last call first, so a board point is moved and then scaled: with
        // the top left at (-8, -8) and s = 2, (0, 0) lands on (16, 16).
        p.translate(-all.topLeft());
    };
    const auto flush = [&] {
        if (!onShapes)
            return;
        // The painter has to end before the pixels are converted and rewritten. Its absence also
        // marks that no layer is open, so a second flush does nothing.
        onShapes.reset();
        // darkTheme would misread premultiplied pixels: half-transparent white is stored as about
        // 128 and would pass for grey.
        shapes.convertTo(QImage::Format_ARGB32);
        for (int y = 0; y < shapes.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(shapes.scanLine(y));
            for (int x = 0; x < shapes.width(); ++x)
                if (qAlpha(line[x]) > 0)
                    line[x] = darkTheme(line[x]);
        }
        QPainter(&image).drawImage(0, 0, shapes);
    };
    for (const QJsonObject& e : shown) {
        if (isPicture(e, files)) {
            // Puts the shapes that come earlier in the drawing beneath this picture.
            flush();
            QPainter p(&image);
            begin(p);
            paint(p, e, files);
            continue;
        }
        if (!onShapes) {
            shapes = QImage(size, QImage::Format_ARGB32_Premultiplied);
            shapes.fill(Qt::transparent);
            begin(onShapes.emplace(&shapes));
        }
        paint(*onShapes, e, files);
    }
    // The last run of shapes has no picture after it to flush it.
    flush();
    // The place is worked out from the rounded-up pixel size, not from all: 100.5 points at s = 1
    // make 101 pixels, shown 101 points wide, so the picture is not squeezed.
    out.picture = std::make_pair(std::move(image), QRectF(all.topLeft(), QSizeF(size) / s));
    return out;
}

} // namespace vesk::DrawingStill

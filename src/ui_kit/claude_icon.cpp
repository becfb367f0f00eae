/*
 * Renders one shared logo into pixmaps of the wanted size, pixel ratio and tint, and shows it in a
 * fixed-size widget. loaded() decides once between the resource and the symbol; image(),
 * fromResource() and pixmap() all read that result, so they cannot disagree, and a resource that
 * turns up later is not noticed.
 */
#include "ui_kit/claude_icon.h"

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_resources.h"

#include <QPainter>

namespace vesk {

namespace ClaudeLogo {

namespace {
struct Loaded {
    QIcon icon;
    bool fromResource = false;
};

const Loaded& loaded()
{
    static const Loaded value = [] {
        Loaded l;
        if (const std::optional<QUrl> url = VeskResources::url(QStringLiteral("claude.svg"))) {
            QIcon icon(url->toLocalFile());
            // An unreadable file gives an icon without any size to draw at.
            if (!icon.isNull() && !icon.pixmap(16, 16).isNull()) {
                l.icon = icon;
                l.fromResource = true;
                return l;
            }
        }
        l.icon = Icons::icon(QStringLiteral("asterisk"));
        return l;
    }();
    return value;
}
} // namespace

const QIcon& image() { return loaded().icon; }

bool fromResource() { return loaded().fromResource; }

QPixmap pixmap(int side, const std::optional<QColor>& tint, double devicePixelRatio)
{
    // A side of 16 at a ratio of 1.5 gives 24 device pixels. The minimum of 1 avoids a null
    // pixmap, which cannot be painted on.
    const int pixels = qMax(1, qRound(side * devicePixelRatio));
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    {
        // The block ends the painter before the ratio is set, so all drawing in it counts in
        // device pixels.
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRect(0, 0, pixels, pixels), image().pixmap(pixels, pixels));
        if (tint) {
            // SourceIn keeps the alpha already drawn and replaces the colour, so the tint takes
            // the logo's shape.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(out.rect(), *tint);
        }
    }
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

} // namespace ClaudeLogo

ClaudeIcon::ClaudeIcon(int size, std::optional<QColor> tint, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_tint(std::move(tint))
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Claude"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void ClaudeIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(rect(), ClaudeLogo::pixmap(m_size, m_tint, devicePixelRatioF()));
}

} // namespace vesk

#include "moc_claude_icon.cpp"

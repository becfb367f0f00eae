/*
 * Measures, lays out and paints a row of parts as one button. partWidth() is the common measure:
 * rowWidth() adds it up for the size hints, and paintEvent() steps through the row by it. When the
 * layout gives less than sizeHint(), shortage() is the gap and cutPart() names the one text that
 * gives up all of it; shownText() and paintEvent() both rely on that choice, so the reported and
 * the drawn text agree. The setters that change the wanted size call updateGeometry() so that the
 * layout asks again.
 */
#include "ui_kit/chrome_chip.h"

#include "ui_kit/claude_icon.h"
#include "ui_kit/icons.h"
#include "ui_kit/panel_picture.h"
#include "ui_kit/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {

ChromeChip::ChromeChip(std::optional<QColor> tint, QWidget* parent) : QAbstractButton(parent), m_capsule(std::move(tint))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChromeChip::setParts(std::vector<Part> parts, int spacing)
{
    m_parts = std::move(parts);
    m_spacing = spacing;
    // paintEvent() draws the parts and not text(); the base button gets the label for whatever
    // asks a button for its text, such as accessibility.
    setText(label());
    updateGeometry();
    update();
}

void ChromeChip::setTint(std::optional<QColor> tint)
{
    m_capsule = VeskCapsule(std::move(tint));
    update();
}

QRegion ChromeChip::solid() const
{
    return m_drawCapsule && m_capsule.fill().isOpaque() ? solidInside(size(), VeskCapsule::cornerRadius) : QRegion();
}

void ChromeChip::setCapsule(bool on)
{
    // The capsule takes no part in the size, so a repaint is enough.
    m_drawCapsule = on;
    update();
}

void ChromeChip::setRowWidth(int width)
{
    m_rowWidth = width;
    updateGeometry();
}

void ChromeChip::setSidePadding(int padding)
{
    m_padding = padding;
    updateGeometry();
}

void ChromeChip::setTextsShown(bool shown)
{
    if (shown == m_textsShown)
        return;
    m_textsShown = shown;
    updateGeometry();
    update();
}

int ChromeChip::shortage() const
{
    // With a hint of 100 px and a width of 80 the shortage is 20; a chip wider than its hint has
    // none.
    return std::max(0, sizeHint().width() - width());
}

// Null when the chip has room, and also when no text is drawn. Of equally wide texts the first is
// taken. The pointer goes into m_parts, so it holds only until setParts() replaces them.
const ChromeChip::Part* ChromeChip::cutPart() const
{
    if (shortage() == 0)
        return nullptr;
    const Part* longest = nullptr;
    for (const Part& part : m_parts)
        if (part.kind == Part::Kind::text && drawn(part, m_textsShown)
            && (!longest || partWidth(part) > partWidth(*longest)))
            longest = &part;
    return longest;
}

QString ChromeChip::shownText() const
{
    const Part* cut = cutPart();
    if (!cut) {
        // Nothing is cut here, so the longest text is returned whole, even while
        // setTextsShown(false) keeps it out of the row.
        const Part* longest = nullptr;
        for (const Part& part : m_parts)
            if (part.kind == Part::Kind::text && (!longest || partWidth(part) > partWidth(*longest)))
                longest = &part;
        return longest ? longest->text : QString();
    }
    // A text 90 px wide with a shortage of 20 is elided to 70; a shortage beyond the text's own
    // width stops at 0.
    const int w = std::max(0, partWidth(*cut) - shortage());
    return QFontMetrics(cut->font.value_or(VeskCapsule::font())).elidedText(cut->text, Qt::ElideRight, w);
}

QString ChromeChip::label() const
{
    QStringList texts;
    for (const Part& p : m_parts)
        if (p.kind == Part::Kind::text || p.kind == Part::Kind::count)
            texts << p.text;
    return texts.join(QLatin1Char(' '));
}

int ChromeChip::partWidth(const Part& p) const
{
    switch (p.kind) {
    case Part::Kind::symbol:
    case Part::Kind::dot:
    case Part::Kind::logo:
        return p.size;
    case Part::Kind::text:
        return QFontMetrics(p.font.value_or(VeskCapsule::font())).horizontalAdvance(p.text);
    case Part::Kind::count:
        // The text is centred in the pill, so the 12 px become 6 on either side of it.
        return QFontMetrics(p.font.value_or(VeskCapsule::font())).horizontalAdvance(p.text) + 12;
    }
    return 0;
}

bool ChromeChip::drawn(const Part& part, bool texts) const
{
    return texts || part.kind != Part::Kind::text;
}

int ChromeChip::rowWidth(bool texts) const
{
    // A fixed row width wins whether texts are shown or not, so sizeHint() and fullSizeHint() are
    // then equal.
    if (m_rowWidth > 0)
        return m_rowWidth;
    int w = 0;
    int count = 0;
    for (const Part& part : m_parts)
        if (drawn(part, texts))
            w += partWidth(part) + (count++ ? m_spacing : 0);
    return w;
}

QSize ChromeChip::sizeHint() const { return {rowWidth(m_textsShown) + 2 * m_padding, VeskCapsule::height}; }

QSize ChromeChip::fullSizeHint() const { return {rowWidth(true) + 2 * m_padding, VeskCapsule::height}; }

void ChromeChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_drawCapsule)
        m_capsule.paint(p, QRectF(rect()));
    const QColor fg = m_capsule.foreground();
    const int row = rowWidth(m_textsShown);
    int contentWidth = 0;
    int count = 0;
    for (const Part& part : m_parts)
        if (drawn(part, m_textsShown))
            contentWidth += partWidth(part) + (count++ ? m_spacing : 0);
    // Row and content differ only under a fixed row width, where the content is centred: a row of
    // 30 with 18 px of content starts 6 px after the padding.
    double x = m_padding + (row - contentWidth) / 2.0;
    const double mid = height() / 2.0;
    const Part* cut = cutPart();
    for (const Part& part : m_parts) {
        if (!drawn(part, m_textsShown))
            continue;
        // The cut part is found by address, so the loop must go by reference; a copy would never
        // match. Parts after it move left by the shortage, which keeps them inside the chip.
        const int w = &part == cut ? std::max(0, partWidth(part) - shortage()) : partWidth(part);
        const QString text = &part == cut ? shownText() : part.text;
        const QColor color = part.color.value_or(fg);
        switch (part.kind) {
        case Part::Kind::symbol:
            Icons::icon(part.text, color).paint(&p, QRect(int(x), int(mid - part.size / 2.0), part.size, part.size));
            break;
        case Part::Kind::logo:
            // The logo keeps its own colours, whatever the part's colour says. The empty source
            // rectangle means the whole pixmap, which is rendered at the device's pixel ratio to
            // stay sharp.
            p.drawPixmap(QRectF(x, mid - part.size / 2.0, part.size, part.size),
                         ClaudeLogo::pixmap(part.size, std::nullopt, devicePixelRatioF()), QRectF());
            break;
        case Part::Kind::dot:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(x, mid - part.size / 2.0, part.size, part.size));
            break;
        case Part::Kind::text:
            p.setPen(color);
            p.setFont(part.font.value_or(VeskCapsule::font()));
            // The extra pixel gives the glyphs slack against clipping; the next part still starts
            // from w.
            p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        case Part::Kind::count: {
            const QFont f = part.font.value_or(VeskCapsule::font());
            const double h = QFontMetrics(f).height() + 2;
            QPainterPath pill;
            // A radius of half the height makes the ends half circles.
            pill.addRoundedRect(QRectF(x, mid - h / 2, w, h), h / 2, h / 2);
            QColor fill = color;
            // Replaces the alpha of the fill's copy only, so the digits keep the full colour on a
            // faint pill.
            fill.setAlphaF(0.15f);
            p.fillPath(pill, fill);
            p.setPen(color);
            p.setFont(f);
            p.drawText(QRectF(x, mid - h / 2, w, h), Qt::AlignCenter, part.text);
            break;
        }
        }
        x += w + m_spacing;
    }
}

ChromeChip::Part chipSymbol(const QString& name, std::optional<QColor> color, int size)
{
    return {ChromeChip::Part::Kind::symbol, name, std::move(color), std::nullopt, size};
}

ChromeChip::Part chipText(const QString& text, std::optional<QColor> color, std::optional<QFont> font)
{
    // The size is only a filler here: a text is measured by its font in partWidth().
    return {ChromeChip::Part::Kind::text, text, std::move(color), std::move(font), 13};
}

void CapsulePanel::paintBackground(QPainter& p, const QRectF& rect) const
{
    VeskCapsule().paint(p, rect);
}

// Subclasses change the look through paintBackground(), which gets a painter that is already
// antialiased.
void CapsulePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackground(p, QRectF(rect()));
}

void paintChromePanel(QPainter& p, const QRectF& rect, double radius, const QBrush& fill, const QColor& border)
{
    paintRoundedPanel(p, rect, radius, fill, border);
    // As a direct paint leaves the painter.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
}

} // namespace vesk

#include "moc_chrome_chip.cpp"

/*
 * Holds the application's palette and builds its fonts, labels and style sheet colours from it.
 * Colours are made on first use and shared by reference afterwards, and css() turns them into text
 * for style sheets. Font helpers start from the system's fonts, append the symbol families, and
 * for the terminal measure faces until one fits a character grid. They rely on Qt's font database,
 * so they need the application object to exist first. applyFonts and applyDarkAppearance set
 * application-wide state, while the label functions colour one label through its palette.
 */
#include "ui_kit/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QStyleFactory>

#include <cmath>
#include <vector>

namespace vesk::Theme {

namespace {
// Channels run from 0 to 1 here, unlike the 0 to 255 of the pastel colours below.
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }
QColor white(double alpha) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, float(alpha)); }
} // namespace

// A static inside the function is built on the first call, so a colour can be used from another
// static's initialiser without depending on start-up order. The reference stays valid until the
// program ends. The commas in expr are harmless because they sit inside its parentheses.
#define VESK_COLOR(name, expr) \
    const QColor& name() { static const QColor c = expr; return c; }

// From canvas to surface3 each step is a little lighter (red 0.071, 0.098, 0.129, 0.165). The
// border and grid colours are translucent white instead, so they lighten whatever surface they lie
// on.
VESK_COLOR(canvas, rgb(0.071, 0.067, 0.063))
VESK_COLOR(surface1, rgb(0.098, 0.094, 0.090))
VESK_COLOR(surface2, rgb(0.129, 0.122, 0.114))
VESK_COLOR(surface3, rgb(0.165, 0.153, 0.145))
VESK_COLOR(text, rgb(0.929, 0.918, 0.902))
VESK_COLOR(textSecondary, rgb(0.659, 0.635, 0.620))
VESK_COLOR(textTertiary, rgb(0.435, 0.416, 0.400))
VESK_COLOR(accent, rgb(0.918, 0.373, 0.227))
VESK_COLOR(amber, rgb(0.949, 0.663, 0.231))
VESK_COLOR(green, rgb(0.298, 0.765, 0.541))
VESK_COLOR(red, rgb(0.937, 0.267, 0.267))
VESK_COLOR(border, white(0.08))
VESK_COLOR(borderStrong, white(0.16))
VESK_COLOR(gridDot, white(0.07))

#undef VESK_COLOR

bool hasEvenAdvances(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
    // Without this a face reporting zero widths would pass, all its advances being equal.
    if (cell <= 0)
        return false;
    // Covers 0x20 to 0x7e, the 95 printable characters; 0x7f is a control character.
    for (char c = 0x20; c < 0x7f; ++c) {
        const QLatin1Char ch(c);
        // inFont is asked as well because the advance of a missing character may come from a
        // fallback face and match by chance. The 0.01 px tolerance absorbs rounding in fractional
        // advances.
        if (!metrics.inFont(ch) || std::abs(metrics.horizontalAdvance(ch) - cell) > 0.01)
            return false;
    }
    return true;
}

QFont monospacedFace(const QFont& preferred)
{
    if (hasEvenAdvances(preferred))
        return preferred;
    const auto sized = [&](QFont font) {
        // A font sized in points reports a pixel size of -1, so the size is copied in whichever
        // unit preferred uses.
        if (preferred.pixelSize() > 0)
            font.setPixelSize(preferred.pixelSize());
        else
            font.setPointSizeF(preferred.pointSizeF());
        font.setWeight(preferred.weight());
        font.setStyleHint(QFont::Monospace);
        return font;
    };
    std::vector<QFont> candidates{sized(QFont(QStringLiteral("monospace")))};
    QStringList flagged, others;
    for (const QString& family : QFontDatabase::families())
        (QFontDatabase::isFixedPitch(family) ? flagged : others) << family;
    for (const QString& family : flagged + others)
        candidates.push_back(sized(QFont(family)));
    // The candidates' order is the preference, and measuring stops at the first that fits, so
    // later families cost no metrics.
    for (const QFont& candidate : candidates)
        if (hasEvenAdvances(candidate))
            return candidate;
    return preferred;
}

const QFont& terminalFont()
{
    static const QFont f = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Size and weight come before the search, since faces are measured at this size and a
        // substitute copies both.
        font.setPixelSize(12);
        font.setWeight(QFont::Normal);
        font.setStyleHint(QFont::Monospace);
        return monospacedFace(font);
    }();
    return f;
}

const QStringList& symbolFamilies()
{
    // Colour emoji before the monochrome symbol face, so pictographs keep their colours; the
    // fallback face only for what neither has (the fullwidth forms).
    static const QStringList families{QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji"),
                                      QStringLiteral("Symbola"), QStringLiteral("Droid Sans Fallback")};
    return families;
}

QFont withSymbols(QFont font)
{
    // setFamilies replaces the whole list, so the font's own family must lead it. The check avoids
    // duplicates: a DejaVu Sans font gets only the other three added.
    QStringList families{font.family()};
    for (const QString& family : symbolFamilies())
        if (!families.contains(family))
            families << family;
    font.setFamilies(families);
    return font;
}

void applyFonts()
{
    QApplication::setFont(withSymbols(QApplication::font()));
}

QFont systemFont(double pixelSize, QFont::Weight weight)
{
    QFont font = withSymbols(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // Pixel sizes are whole numbers above zero in Qt: 10.5 becomes 11, and 0.3 is raised to 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The default format guesses, and would render text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette p = label->palette();
    // With no group named, the colour applies to the active, inactive and disabled states alike,
    // so a disabled label does not dim.
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = plainLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    // Upper-casing happens once, here; text set on the label later is shown as given.
    auto* label = new QLabel(text.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = systemFont(10.5, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, textTertiary());
    label->setPalette(p);
    return label;
}

void applyDarkAppearance()
{
    // If Fusion cannot be created the current style stays and the palette is still applied. The
    // style goes first because switching it can reset the palette.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QPalette p;
    p.setColor(QPalette::Window, canvas());
    p.setColor(QPalette::WindowText, text());
    p.setColor(QPalette::Base, surface1());
    p.setColor(QPalette::AlternateBase, surface2());
    p.setColor(QPalette::ToolTipBase, surface3());
    p.setColor(QPalette::ToolTipText, text());
    p.setColor(QPalette::PlaceholderText, textTertiary());
    p.setColor(QPalette::Text, text());
    p.setColor(QPalette::Button, surface3());
    p.setColor(QPalette::ButtonText, text());
    p.setColor(QPalette::BrightText, red());
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, canvas());
    p.setColor(QPalette::Link, accent());
    p.setColor(QPalette::LinkVisited, accent());
    p.setColor(QPalette::Light, surface3());
    p.setColor(QPalette::Midlight, surface3());
    p.setColor(QPalette::Mid, surface2());
    p.setColor(QPalette::Dark, canvas());
    p.setColor(QPalette::Shadow, Qt::black);
    // Must follow the calls above, which set every group, or they would overwrite the dimmed
    // disabled text.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, textTertiary());
    QApplication::setPalette(p);
}

QString css(const QColor& c)
{
    // Opaque colours take the short form: Pastel::teal() (0, 191, 184) gives "#00bfb8".
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    // The alpha is a fraction with three decimals, so border() gives "rgba(255,255,255,0.080)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

} // namespace vesk::Theme

namespace vesk::Pastel {

// Built on first use like the theme colours, but from whole channels of 0 to 255 and fully opaque.
#define VESK_PASTEL(name, r, g, b) \
    const QColor& name() { static const QColor c(r, g, b); return c; }

VESK_PASTEL(sage, 103, 187, 107)
VESK_PASTEL(sky, 89, 170, 248)
VESK_PASTEL(lilac, 185, 140, 234)
VESK_PASTEL(peach, 215, 150, 40)
VESK_PASTEL(rose, 234, 124, 161)
VESK_PASTEL(butter, 192, 163, 32)
VESK_PASTEL(teal, 0, 191, 184)
VESK_PASTEL(periwinkle, 140, 156, 251)

#undef VESK_PASTEL

} // namespace vesk::Pastel

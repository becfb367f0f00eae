#pragma once
// The one dark look: palette, tints and fonts. 1 point of the design = 1 logical pixel.
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QString>

class QLabel;
class QWidget;

namespace vesk::Theme {

const QColor& canvas();
const QColor& surface1();
const QColor& surface2();
const QColor& surface3();
const QColor& text();
const QColor& textSecondary();
const QColor& textTertiary();
const QColor& accent();
const QColor& amber();
const QColor& green();
const QColor& red();
const QColor& border();
const QColor& borderStrong();
const QColor& gridDot();

// The system monospaced font at 12 px, regular (monospacedFace of the system's fixed font).
const QFont& terminalFont();

// Whether `font`'s own face (no fallback) has every printable ASCII character, each with the
// same advance: what a terminal's character grid needs. The font database's fixed-pitch flag
// is not asked: some monospaced faces do not set it, and some faces that set it lack the
// characters.
bool hasEvenAdvances(const QFont& font);
// `preferred` when its face has even advances; else, at the same size and weight, the first
// face that has them among the style-hinted monospace font and the font database's families
// (those flagged fixed-pitch first); `preferred` when no face has them.
QFont monospacedFace(const QFont& preferred);

// The faces asked for after a font's own for the symbols the views draw (arrows, marks, the
// fullwidth plus, emoji), in order; the packages that carry them are installed with the
// application. Without them a symbol could show as an empty box.
const QStringList& symbolFamilies();
// `font` with the symbol faces after its own family.
QFont withSymbols(QFont font);
// The application's default font with the symbol faces. Call once, after the QApplication.
void applyFonts();

// The system UI font at `pixelSize`, with `weight`, with the symbol faces.
QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal);

// A label of plain text (never read as markup) in `font` and `color`; the wrapped form breaks
// long lines at word boundaries.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// The section caption: upper-cased, 10.5 px semibold, letter spacing 1.3, textTertiary.
QLabel* sectionLabel(const QString& text, QWidget* parent = nullptr);

// The dark appearance for the whole application: the Fusion style with a palette made from the
// colours above, so menus, fields and dialogs match the board. Called once at start-up.
void applyDarkAppearance();

// "#rrggbb" or "rgba(r,g,b,a)" for style sheets.
QString css(const QColor& color);

} // namespace vesk::Theme

namespace vesk::Pastel {

const QColor& sage();
const QColor& sky();
const QColor& lilac();
const QColor& peach();
const QColor& rose();
const QColor& butter();
const QColor& teal();
const QColor& periwinkle();

} // namespace vesk::Pastel

/*
 * Draws a terminal's grid of cells with a QPainter, one view row after another. paint() fetches a
 * row from the live screen or the scrollback, then lays down backgrounds, text, decorations and
 * the cursor, with cell colours resolved through a 256-entry palette. Plain characters pass
 * through drawRun() and glyphIndex(), which put glyphs of the raw fonts straight on the grid and
 * fall back to laid-out text when one is lacking. setFont() fixes the cell size and empties the
 * glyph caches; the const painting methods fill them again, so one renderer must not paint from
 * two threads at once.
 */
#include "platform/terminal/ui/terminal_renderer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {

bool TerminalSelection::contains(int64_t line, int col) const
{
    if (empty() || line < startLine || line > endLine)
        return false;
    if (line == startLine && col < startCol)
        return false;
    if (line == endLine && col >= endCol)
        return false;
    return true;
}

TerminalRenderer::TerminalRenderer()
    : m_background(QColor(0x1e, 0x1e, 0x22))
    , m_foreground(QColor(0xe6, 0xe6, 0xe6))
    , m_caret(QColor(0x8a, 0xb4, 0xf8))
    , m_selection(QColor(0x3a, 0x5a, 0x8c))
{
    // The sixteen system colours, then the 6x6x6 cube and the grey ramp of xterm's 256.
    static const QRgb base[16] = {
        0x1d1f21, 0xcc6666, 0x8fbc6a, 0xe0c060, 0x6c9ef8, 0xb48ead, 0x5fb3b3, 0xc5c8c6,
        0x666666, 0xff7b7b, 0xb5e08a, 0xffe38a, 0x8ab4f8, 0xd7a9e3, 0x8ae0e0, 0xffffff,
    };
    // The table has no alpha bits; QColor ignores them in a QRgb and makes the colour opaque.
    for (int i = 0; i < 16; ++i)
        m_palette[size_t(i)] = QColor(base[i]);
    static const int steps[6] = { 0, 95, 135, 175, 215, 255 };
    // The index is read as three base-6 digits, red first. For i = 123 they are 3, 2 and 3, so
    // entry 139 becomes (175, 135, 175).
    for (int i = 0; i < 216; ++i)
        m_palette[size_t(16 + i)] = QColor(steps[i / 36], steps[(i / 6) % 6], steps[i % 6]);
    // Greys climb by 10, from 8 at entry 232 to 238 at entry 255.
    for (int i = 0; i < 24; ++i) {
        const int v = 8 + 10 * i;
        m_palette[size_t(232 + i)] = QColor(v, v, v);
    }
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(12);
    // The cell size, the raw fonts and the empty glyph caches are all set up by this call, so
    // nothing can be measured or painted before it.
    setFont(f);
}

// The cell is measured on the plain font alone; bold and italic text is placed in cells of that
// same size.
void TerminalRenderer::setFont(const QFont& font)
{
    m_font = font;
    // Set before the variants are copied so that they inherit it. Kerning would pull letters of
    // laid-out text away from their columns.
    m_font.setKerning(false);
    m_bold = m_font;
    m_bold.setBold(true);
    m_italic = m_font;
    m_italic.setItalic(true);
    m_boldItalic = m_bold;
    m_boldItalic.setItalic(true);
    const QFontMetricsF fm(m_font);
    qreal advance = fm.horizontalAdvance(QLatin1Char('M'));
    // The cell width has to stay above zero, because views divide by it to turn pixels into
    // columns.
    if (advance <= 0)
        advance = std::max<qreal>(1, fm.averageCharWidth());
    m_cell = QSizeF(advance, std::ceil(fm.height()));
    m_ascent = fm.ascent();
    for (int style = 0; style < 4; ++style) {
        m_raw[size_t(style)] = QRawFont::fromFont(fontOf(style));
        // Glyph indexes hold only within the font they came from, so the cached ones go with the
        // old font. UINT32_MAX marks a character not looked up yet, since 0 already means that the
        // font lacks it.
        m_asciiGlyphs[size_t(style)].fill(UINT32_MAX);
    }
    m_glyphs.clear();
}

const QFont& TerminalRenderer::fontOf(int style) const
{
    switch (style) {
    case 1: return m_bold;
    case 2: return m_italic;
    case 3: return m_boldItalic;
    default: return m_font;
    }
}

// Codes below 128 are cached in a flat table per style, the others in a hash. A miss asks the raw
// font once and keeps the answer, even when it is 0.
quint32 TerminalRenderer::glyphIndex(int style, char32_t code) const
{
    quint32* ascii = code < 128 ? &m_asciiGlyphs[size_t(style)][code] : nullptr;
    if (ascii && *ascii != UINT32_MAX)
        return *ascii;
    // The style sits above the 32 bits of the code, so two styles never share an entry: style 1
    // with U+00E9 gives 0x1000000E9.
    const quint64 key = (quint64(style) << 32) | code;
    if (!ascii)
        if (const auto it = m_glyphs.constFind(key); it != m_glyphs.cend())
            return *it;
    quint32 glyph = 0;
    const QRawFont& raw = m_raw[size_t(style)];
    if (raw.isValid() && raw.supportsCharacter(code)) {
        QChar text[2];
        int length = 0;
        if (QChar::requiresSurrogates(code)) {
            text[length++] = QChar(QChar::highSurrogate(code));
            text[length++] = QChar(QChar::lowSurrogate(code));
        } else {
            text[length++] = QChar(char16_t(code));
        }
        quint32 glyphs[2] = {0, 0};
        int count = 2;
        // A cell can take just one glyph directly. A failed lookup or another count is handled as
        // a missing glyph, which makes drawRun() use laid-out text.
        if (!raw.glyphIndexesForChars(text, length, glyphs, &count) || count != 1)
            glyphs[0] = 0;
        glyph = glyphs[0];
    }
    if (ascii)
        *ascii = glyph;
    else
        m_glyphs.insert(key, glyph);
    return glyph;
}

// A first pass collects glyphs and positions. One missing glyph abandons them, and the whole run
// is drawn as a single string, of which only the start is pinned to its column.
void TerminalRenderer::drawRun(QPainter& painter, int style, int col, qreal y, const char32_t* codes, int count) const
{
    const qreal cw = m_cell.width();
    m_runGlyphs.clear();
    m_runPositions.clear();
    bool shaped = false;
    for (int i = 0; i < count; ++i) {
        const char32_t code = codes[i];
        // Each position is computed from the column, so leaving out a blank shifts nothing after
        // it.
        if (code == U' ' || code == 0)
            continue;
        const quint32 glyph = glyphIndex(style, code);
        if (glyph == 0) {
            shaped = true;
            break;
        }
        m_runGlyphs.push_back(glyph);
        m_runPositions.push_back(QPointF((col + i) * cw, y + m_ascent));
    }
    if (shaped) {
        QString run;
        run.reserve(count);
        for (int i = 0; i < count; ++i) {
            const char32_t code = codes[i];
            // An empty cell must still take up room here, as the text layout places the characters
            // that follow.
            if (code == 0)
                run.append(QLatin1Char(' '));
            else if (QChar::requiresSurrogates(code)) {
                run.append(QChar(QChar::highSurrogate(code)));
                run.append(QChar(QChar::lowSurrogate(code)));
            } else
                run.append(QChar(char16_t(code)));
        }
        painter.setFont(fontOf(style));
        painter.drawText(QPointF(col * cw, y + m_ascent), run);
        return;
    }
    if (m_runGlyphs.empty())
        return;
    QGlyphRun glyphs;
    glyphs.setRawFont(m_raw[size_t(style)]);
    // setRawData() keeps pointers, not copies, so both vectors must stay untouched until the run
    // is drawn. As members they keep their memory from one run to the next.
    glyphs.setRawData(m_runGlyphs.data(), m_runPositions.data(), int(m_runGlyphs.size()));
    painter.drawGlyphRun(QPointF(), glyphs);
}

// Indexed values use their low 8 bits, direct ones their low 24 as red, green and blue: 0x336699
// in those bits gives (51, 102, 153).
QColor TerminalRenderer::color(uint32_t value, const QColor& fallback) const
{
    if (TerminalColor::isIndexed(value))
        return m_palette[value & 0xFF];
    if (TerminalColor::isRgb(value))
        return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return fallback;
}

int64_t TerminalRenderer::lineNumber(const TerminalModel& model, int row, int scrollOffset)
{
    return int64_t(model.linesScrolledOff()) - scrollOffset + row;
}

// The pen, brush and font of the painter are changed and not restored, so a caller that needs them
// must save them first.
void TerminalRenderer::paint(QPainter& painter, const TerminalModel& model, int firstRow, int lastRow,
                             int scrollOffset, const TerminalSelection& selection, bool focused) const
{
    const int cols = model.columns();
    const int rows = model.rows();
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, rows - 1);
    const qreal cw = m_cell.width();
    const qreal ch = m_cell.height();
    const int sbSize = model.scrollbackSize();
    const bool reverseScreen = model.reverseVideo();
    // Reverse video swaps the two defaults only; a cell with colours of its own keeps them.
    const QColor defaultFg = reverseScreen ? m_background : m_foreground;
    const QColor defaultBg = reverseScreen ? m_foreground : m_background;

    std::vector<TerminalCell> history;
    std::vector<char32_t> codes(size_t(std::max(cols, 1)));
    for (int r = firstRow; r <= lastRow; ++r) {
        const TerminalCell* cells;
        // Negative above the live screen: scrolled back by 3, view row 0 gives -3, the third line
        // from the end of the scrollback.
        const int screenRow = r - scrollOffset;
        if (screenRow >= 0) {
            cells = model.row(screenRow);
        } else {
            history = model.scrollbackCells(sbSize + screenRow);
            cells = history.data();
        }
        const qreal y = r * ch;
        const int64_t line = lineNumber(model, r, scrollOffset);
        const bool cursorRow = screenRow >= 0 && screenRow == model.cursor().row && model.cursorVisible();
        // A cursor standing past the last column is drawn on the last one.
        const int cursorCol = std::min(model.cursor().col, cols - 1);

        // Resolved colours of a cell, selection and inverse applied.
        auto colorsOf = [&](int c, QColor* fg, QColor* bg) {
            const TerminalCell& cell = cells[c];
            QColor f = color(cell.fg, defaultFg);
            // Bold lifts the first eight palette colours to their bright counterparts, so index 1
            // becomes 9. This precedes the inverse swap, so an inverse bold cell gets the bright
            // colour as its background.
            if (cell.bold() && TerminalColor::isIndexed(cell.fg) && (cell.fg & 0xFF) < 8)
                f = m_palette[(cell.fg & 0xFF) + 8];
            QColor b = color(cell.bg, defaultBg);
            if (cell.inverse())
                std::swap(f, b);
            // Applied after the swap, so an inverse cell also shows the selection colour behind
            // its text.
            if (selection.contains(line, c))
                b = m_selection;
            *fg = f;
            *bg = b;
        };

        painter.fillRect(QRectF(0, y, cols * cw, ch), defaultBg);
        // Backgrounds, as runs of one colour.
        for (int c = 0; c < cols;) {
            QColor f, b;
            colorsOf(c, &f, &b);
            int end = c + 1;
            while (end < cols) {
                QColor f2, b2;
                colorsOf(end, &f2, &b2);
                if (b2 != b)
                    break;
                ++end;
            }
            if (b != defaultBg)
                painter.fillRect(QRectF(c * cw, y, (end - c) * cw, ch), b);
            c = end;
        }
        // Text, as runs of one colour and style; wide and clustered glyphs on their own.
        for (int c = 0; c < cols;) {
            const TerminalCell& cell = cells[c];
            // A run cannot start on an empty cell but may cross one, where drawRun() leaves a gap.
            if ((cell.glyph & TerminalCell::CodeMask) == 0 || cell.continuation()) {
                ++c;
                continue;
            }
            QColor f, b;
            colorsOf(c, &f, &b);
            const uint32_t style = cell.glyph & (TerminalCell::Bold | TerminalCell::Italic);
            const int styleIndex = ((style & TerminalCell::Bold) ? 1 : 0) | ((style & TerminalCell::Italic) ? 2 : 0);
            const uint32_t decoration = cell.glyph & (TerminalCell::UnderlineMask | TerminalCell::Strike);
            int end = c;
            const bool single = cell.wide() || (cell.glyph & TerminalCell::Combining);
            painter.setPen(f);
            if (single) {
                // Wide characters and clusters are shaped as text.
                end = c + (cell.wide() ? 2 : 1);
                painter.setFont(fontOf(styleIndex));
                painter.drawText(QPointF(c * cw, y + m_ascent), model.glyphText(cell));
            } else {
                // The cell at c passes these tests against itself, so a run is at least one cell
                // long and the outer loop advances. Backgrounds are already painted, so a change
                // of background does not end the run.
                while (end < cols) {
                    const TerminalCell& n = cells[end];
                    if (n.wide() || (n.glyph & TerminalCell::Combining) || n.continuation())
                        break;
                    if ((n.glyph & (TerminalCell::Bold | TerminalCell::Italic)) != style
                        || (n.glyph & (TerminalCell::UnderlineMask | TerminalCell::Strike)) != decoration)
                        break;
                    QColor f2, b2;
                    colorsOf(end, &f2, &b2);
                    if (f2 != f)
                        break;
                    codes[size_t(end - c)] = n.codepoint();
                    ++end;
                }
                drawRun(painter, styleIndex, c, y, codes.data(), end - c);
            }
            if (decoration) {
                const qreal x0 = c * cw;
                const qreal x1 = end * cw;
                // Any underline value above 0 draws the lower line, and 2 adds another two units
                // higher. In a row 16 high they lie at 14 and 12, the strike at 8.
                if (cell.underline() > 0)
                    painter.fillRect(QRectF(x0, y + ch - 2, x1 - x0, 1), f);
                if (cell.underline() == 2)
                    painter.fillRect(QRectF(x0, y + ch - 4, x1 - x0, 1), f);
                if (cell.strike())
                    painter.fillRect(QRectF(x0, y + ch / 2, x1 - x0, 1), f);
            }
            c = end;
        }
        if (cursorRow && scrollOffset >= 0) {
            const int width = (cursorCol >= 0 && cells[cursorCol].wide()) ? 2 : 1;
            const QRectF box(cursorCol * cw, y, width * cw, ch);
            switch (model.cursorShape()) {
            case TerminalCursorShape::Underline:
                painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), m_caret);
                break;
            case TerminalCursorShape::Bar:
                painter.fillRect(QRectF(box.left(), box.top(), 2, box.height()), m_caret);
                break;
            case TerminalCursorShape::Block:
                if (focused) {
                    painter.fillRect(box, m_caret);
                    // The filled block hides the character, so it is drawn again on top in the
                    // default background colour.
                    const QString text = model.glyphText(cells[cursorCol]);
                    if (!text.isEmpty()) {
                        painter.setFont(m_font);
                        painter.setPen(defaultBg);
                        painter.drawText(QPointF(box.left(), y + m_ascent), text);
                    }
                } else {
                    painter.setPen(m_caret);
                    painter.setBrush(Qt::NoBrush);
                    // Half a unit inwards puts the one-unit outline inside the cell instead of
                    // across its edges.
                    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
                }
                break;
            }
        }
    }
}

} // namespace vesk

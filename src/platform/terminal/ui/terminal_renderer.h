#pragma once
// Paints a TerminalModel with a monospaced font: the scrollback view offset, the selection and
// the cursor. Shared by the terminal widget and anything else that draws a terminal (a scene
// item on the board), so both look the same.
#include "platform/terminal/terminal_model.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QRect>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <vector>

namespace vesk {

// A selection in stable line numbers (see TerminalRenderer::lineNumber), start before end in
// reading order, end exclusive in its column.
struct TerminalSelection {
    int64_t startLine = 0;
    int startCol = 0;
    int64_t endLine = 0;
    int endCol = 0;
    bool empty() const { return startLine == endLine && startCol == endCol; }
    bool contains(int64_t line, int col) const;
};

class TerminalRenderer {
public:
    TerminalRenderer();

    void setFont(const QFont& font);
    const QFont& font() const { return m_font; }
    void setBackground(const QColor& c) { m_background = c; }
    void setForeground(const QColor& c) { m_foreground = c; }
    void setCaret(const QColor& c) { m_caret = c; }
    void setSelectionColor(const QColor& c) { m_selection = c; }
    const QColor& background() const { return m_background; }
    const QColor& foreground() const { return m_foreground; }
    const QColor& caret() const { return m_caret; }

    // Size of one cell: the font's advance by its line height (the advance may be fractional;
    // runs of text then line up with the grid).
    QSizeF cellSize() const { return m_cell; }

    // The colour a cell colour value stands for (the default is `fallback`).
    QColor color(uint32_t value, const QColor& fallback) const;

    // Stable number of the line shown at visible `row` when the view is scrolled back by
    // `scrollOffset` lines: scrollback line i has number linesScrolledOff() - size + i, screen
    // row r has linesScrolledOff() + r.
    static int64_t lineNumber(const TerminalModel& model, int row, int scrollOffset);

    // Paints the rows `firstRow`..`lastRow` (view rows) into `painter` at the origin.
    void paint(QPainter& painter, const TerminalModel& model, int firstRow, int lastRow,
               int scrollOffset, const TerminalSelection& selection, bool focused) const;

private:
    // Draws `count` cells' characters from column `col` of a row at `y` in one style: glyphs
    // of the terminal font placed on the grid without shaping, or shaped text when the font
    // lacks one of them (the fallback fonts have it).
    void drawRun(QPainter& painter, int style, int col, qreal y, const char32_t* codes, int count) const;
    quint32 glyphIndex(int style, char32_t code) const;
    const QFont& fontOf(int style) const;

    QFont m_font;
    QFont m_bold;
    QFont m_italic;
    QFont m_boldItalic;
    QSizeF m_cell;
    qreal m_ascent = 0;
    QColor m_background;
    QColor m_foreground;
    QColor m_caret;
    QColor m_selection;
    std::array<QColor, 256> m_palette;
    // The four styles (plain, bold, italic, both) as raw fonts, and their glyph of each
    // character as found (0: the font has none).
    std::array<QRawFont, 4> m_raw;
    mutable std::array<std::array<quint32, 128>, 4> m_asciiGlyphs;
    mutable QHash<quint64, quint32> m_glyphs;
    mutable std::vector<quint32> m_runGlyphs;
    mutable std::vector<QPointF> m_runPositions;
};

} // namespace vesk

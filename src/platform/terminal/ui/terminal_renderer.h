#pragma once
// Paints a TerminalModel with a monospaced font: the scrollback view offset, the selection and
// the cursor. Shared by the terminal widget and anything else that draws a terminal (a scene
// item on the board), so both look the same.
#include "platform/terminal/terminal_model.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QSizeF>

#include <array>
#include <cstdint>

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
};

} // namespace vesk

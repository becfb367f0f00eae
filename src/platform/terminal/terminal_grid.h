#pragma once
// The terminal's grid: rows of cells, the visible screen as a ring of rows, and the range of
// rows changed since the view last looked.
#include "platform/terminal/terminal_model.h"

#include <algorithm>
#include <vector>

namespace vesk::term {

constexpr uint32_t BlankGlyph = 0;

// The bits of a cell's glyph that say what it shows (as opposed to how).
constexpr uint32_t CodeBits = TerminalCell::CodeMask | TerminalCell::Wide | TerminalCell::Continuation
    | TerminalCell::Combining;

// An empty cell that keeps a background colour.
constexpr TerminalCell blankOn(uint32_t bg) { return TerminalCell { BlankGlyph, TerminalColor::Default, bg }; }

struct Row {
    std::vector<TerminalCell> cells;
    // Cells at and after `used` are empty with default colours.
    int used = 0;
};

// The visible rows as a ring, so scrolling the whole screen moves an offset, not cells.
struct Screen {
    std::vector<Row> rows;
    int top = 0;

    Row& at(int r)
    {
        int i = top + r;
        if (i >= int(rows.size()))
            i -= int(rows.size());
        return rows[size_t(i)];
    }
    const Row& at(int r) const { return const_cast<Screen*>(this)->at(r); }
    void linearize()
    {
        std::rotate(rows.begin(), rows.begin() + top, rows.end());
        top = 0;
    }
};

// The first and last visible row changed since the last take().
class DamageRange {
public:
    void add(int first, int last, int rows)
    {
        first = std::max(first, 0);
        last = std::min(last, rows - 1);
        if (first > last)
            return;
        if (m_range.first < 0 || first < m_range.first)
            m_range.first = first;
        if (last > m_range.last)
            m_range.last = last;
    }
    // Most writes land on a row that is already damaged; this is the cheap test for it.
    bool covers(int row) const { return m_range.first >= 0 && row >= m_range.first && row <= m_range.last; }
    bool any() const { return m_range.any(); }
    void clear() { m_range = {}; }
    TerminalModel::Damage take()
    {
        const TerminalModel::Damage out = m_range;
        m_range = {};
        return out;
    }

private:
    TerminalModel::Damage m_range;
};

} // namespace vesk::term

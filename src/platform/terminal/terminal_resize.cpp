// Resizing: rows pushed into or pulled back from the scrollback, rows cut or padded to the new
// width, without splitting a wide character.
#include "platform/terminal/terminal_model_impl.h"

#include <algorithm>
#include <iterator>

namespace vesk {

// Called by the parser for each screen while it resizes; `delta` moves the cursor with the
// content of the active one.
void TerminalModel::Impl::resizeScreen(term::Screen& s, int newRows, int newCols, bool active, VTermPos* delta)
{
    s.linearize();
    const int oldRows = int(s.rows.size());
    if (newRows < oldRows) {
        const int excess = oldRows - newRows;
        // Drop empty rows below the cursor first, then push rows off the top.
        int dropBottom = 0;
        if (active) {
            for (int r = oldRows - 1; r > cursor.row && dropBottom < excess; --r) {
                if (s.rows[size_t(r)].used != 0)
                    break;
                ++dropBottom;
            }
        } else {
            dropBottom = excess;
        }
        const int dropTop = excess - dropBottom;
        for (int i = 0; i < dropTop; ++i)
            if (&s == &main)
                scrollback.push(s.rows[size_t(i)], cols);
        s.rows.erase(s.rows.end() - dropBottom, s.rows.end());
        s.rows.erase(s.rows.begin(), s.rows.begin() + dropTop);
        if (active && delta)
            delta->row -= dropTop;
    } else if (newRows > oldRows) {
        const int add = newRows - oldRows;
        int pulled = 0;
        std::vector<term::Row> back;
        if (active && &s == &main) {
            while (pulled < add) {
                term::Row r;
                if (!scrollback.pop(r, cols))
                    break;
                back.push_back(std::move(r));
                ++pulled;
            }
            std::reverse(back.begin(), back.end());
        }
        s.rows.insert(s.rows.begin(), std::make_move_iterator(back.begin()),
                      std::make_move_iterator(back.end()));
        for (int i = pulled; i < add; ++i) {
            term::Row r;
            r.cells.assign(size_t(cols), TerminalCell {});
            s.rows.push_back(std::move(r));
        }
        if (active && delta)
            delta->row += pulled;
    }
    for (term::Row& r : s.rows) {
        if (int(r.cells.size()) != newCols) {
            r.cells.resize(size_t(newCols), TerminalCell {});
            r.used = std::min(r.used, newCols);
            if (newCols > 0 && r.cells[size_t(newCols - 1)].wide())
                r.cells[size_t(newCols - 1)] = TerminalCell {};
        }
    }
}

void TerminalModel::resize(int columns, int rows)
{
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (columns == d->cols && rows == d->rows)
        return;
    vterm_set_size(d->vt, rows, columns);
    VTermPos pos;
    vterm_state_get_cursorpos(d->state, &pos);
    d->cursor = { pos.row, pos.col };
    d->otherChange = true;
    d->emitPending();
}

} // namespace vesk

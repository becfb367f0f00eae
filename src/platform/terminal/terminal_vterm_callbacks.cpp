// What the parser reports about the program's output, applied to the grid and the model's state.
#include "platform/terminal/terminal_model_impl.h"

#include <algorithm>
#include <cstring>

namespace vesk {

using term::BlankGlyph;

namespace {

uint32_t fromVTermColor(const VTermColor& c)
{
    // A default color also carries a type bit for indexed or RGB, so the default tests come first;
    // otherwise it would be stored as a fixed color.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
        return TerminalColor::Default;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalColor::indexed(c.indexed.idx);
    return TerminalColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

} // namespace

int TerminalModel::Impl::onPutglyph(VTermGlyphInfo* info, VTermPos pos, void* user)
{
    Impl* d = static_cast<Impl*>(user);
    if (pos.row < 0 || pos.row >= d->rows || pos.col < 0 || pos.col >= d->cols) [[unlikely]]
        return 1;
    term::Row& r = d->screen->at(pos.row);
    TerminalCell* cells = r.cells.data();
    TerminalCell& c = cells[pos.col];
    const int width = info->width > 1 ? 2 : 1;
    // Overwriting one half of a wide character must blank the other. A new wide glyph needs no
    // repair of the cell to its right here, since it writes that cell itself below.
    if (c.glyph & (TerminalCell::Wide | TerminalCell::Continuation)) [[unlikely]] {
        if (c.continuation() && pos.col > 0)
            cells[pos.col - 1] = term::blankOn(cells[pos.col - 1].bg);
        if (c.wide() && width == 1 && pos.col + 1 < d->cols)
            cells[pos.col + 1] = term::blankOn(cells[pos.col + 1].bg);
    }
    uint32_t glyph = uint32_t(info->chars[0]) & TerminalCell::CodeMask;
    // More than one code point does not fit the cell, so the cell holds a cluster id marked
    // Combining. If clusterId() gives UINT32_MAX, the base character alone is kept.
    if (info->chars[0] && info->chars[1]) [[unlikely]] {
        const uint32_t id = d->clusterId(info->chars);
        if (id != UINT32_MAX)
            glyph = id | TerminalCell::Combining;
    }
    glyph |= d->pen.attrs;
    int end = pos.col + 1;
    if (width == 2) [[unlikely]] {
        glyph |= TerminalCell::Wide;
        // In the last column there is no cell for the second half, so the glyph is stored there
        // without a continuation.
        if (pos.col + 1 < d->cols) {
            TerminalCell& right = cells[pos.col + 1];
            // The right half may land on the first half of another wide character: a wide glyph at
            // column 5 over one at 6 and 7 leaves 7 orphaned, so 7 is blanked.
            if (right.wide() && pos.col + 2 < d->cols)
                cells[pos.col + 2] = term::blankOn(cells[pos.col + 2].bg);
            right = TerminalCell { TerminalCell::Continuation | d->pen.attrs, d->pen.fg, d->pen.bg };
            end = pos.col + 2;
        }
    }
    c = TerminalCell { glyph, d->pen.fg, d->pen.bg };
    if (end > r.used)
        r.used = end;
    // Most glyphs land on a row that is already damaged.
    if (!d->damage.covers(pos.row)) [[unlikely]]
        d->damageRows(pos.row, pos.row);
    return 1;
}

int TerminalModel::Impl::onMovecursor(VTermPos pos, VTermPos oldpos, int visible, void* user)
{
    Impl* d = static_cast<Impl*>(user);
    d->cursor = { pos.row, pos.col };
    // The old row is damaged too, so that the cursor drawn there goes away. visible is not used;
    // visibility comes through onSettermprop().
    d->damageRows(oldpos.row, oldpos.row);
    d->damageRows(pos.row, pos.row);
    return 1;
}

int TerminalModel::Impl::onScrollrect(VTermRect rect, int downward, int rightward, void* user)
{
    Impl* d = static_cast<Impl*>(user);
    // scrollRows() takes rows but no columns, so only a vertical scroll over the full width can go
    // to it.
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != d->cols)
        return 0; // libvterm falls back to moverect + erase
    d->scrollRows(rect.start_row, rect.end_row, downward);
    return 1;
}

int TerminalModel::Impl::onMoverect(VTermRect dest, VTermRect src, void* user)
{
    Impl* d = static_cast<Impl*>(user);
    const int height = dest.end_row - dest.start_row;
    const int width = dest.end_col - dest.start_col;
    auto copyRow = [&](int i) {
        term::Row& to = d->screen->at(dest.start_row + i);
        const term::Row& from = d->screen->at(src.start_row + i);
        // Within one row source and destination may overlap, which memmove allows and copy_n does
        // not.
        if (&to == &from) {
            std::memmove(to.cells.data() + dest.start_col, from.cells.data() + src.start_col,
                         size_t(width) * sizeof(TerminalCell));
        } else {
            std::copy_n(from.cells.begin() + src.start_col, width, to.cells.begin() + dest.start_col);
        }
        // Only the used part of the source can extend the target: source columns 10 to 20 with
        // used 15 give 5 cells, so a target starting at 12 has used raised to at least 17.
        const int fromUsedEnd = std::min(from.used, src.end_col) - src.start_col;
        if (fromUsedEnd > 0)
            to.used = std::max(to.used, dest.start_col + fromUsedEnd);
    };
    // Moving up copies from the top, moving down from the bottom, so that no source row is
    // overwritten before it has been read.
    if (dest.start_row < src.start_row) {
        for (int i = 0; i < height; ++i)
            copyRow(i);
    } else {
        for (int i = height - 1; i >= 0; --i)
            copyRow(i);
    }
    d->damageRows(dest.start_row, dest.end_row - 1);
    return 1;
}

int TerminalModel::Impl::onErase(VTermRect rect, int selective, void* user)
{
    Impl* d = static_cast<Impl*>(user);
    for (int r = std::max(rect.start_row, 0); r < std::min(rect.end_row, d->rows); ++r)
        d->clearCells(d->screen->at(r), rect.start_col, rect.end_col, d->pen.bg);
    d->damageRows(rect.start_row, rect.end_row - 1);
    return 1;
}

int TerminalModel::Impl::onInitpen(void* user)
{
    static_cast<Impl*>(user)->pen = Pen {};
    return 1;
}

void TerminalModel::Impl::setBit(uint32_t& attrs, uint32_t bit, bool on)
{
    attrs = on ? (attrs | bit) : (attrs & ~bit);
}

int TerminalModel::Impl::onSetpenattr(VTermAttr attr, VTermValue* val, void* user)
{
    Pen& pen = static_cast<Impl*>(user)->pen;
    switch (attr) {
    case VTERM_ATTR_BOLD: setBit(pen.attrs, TerminalCell::Bold, val->boolean); break;
    case VTERM_ATTR_ITALIC: setBit(pen.attrs, TerminalCell::Italic, val->boolean); break;
    case VTERM_ATTR_BLINK: setBit(pen.attrs, TerminalCell::Blink, val->boolean); break;
    case VTERM_ATTR_REVERSE: setBit(pen.attrs, TerminalCell::Inverse, val->boolean); break;
    case VTERM_ATTR_STRIKE: setBit(pen.attrs, TerminalCell::Strike, val->boolean); break;
    case VTERM_ATTR_UNDERLINE:
        // Clears the old style before the new one goes in, as OR alone would mix them: 1 followed
        // by 2 would read as 3. The clamp keeps the value within 0 to 3.
        pen.attrs = (pen.attrs & ~uint32_t(TerminalCell::UnderlineMask))
            | ((uint32_t(std::clamp(val->number, 0, 3)) << TerminalCell::UnderlineShift)
               & TerminalCell::UnderlineMask);
        break;
    case VTERM_ATTR_FOREGROUND: pen.fg = fromVTermColor(val->color); break;
    case VTERM_ATTR_BACKGROUND: pen.bg = fromVTermColor(val->color); break;
    default: break;
    }
    return 1;
}

int TerminalModel::Impl::onSettermprop(VTermProp prop, VTermValue* val, void* user)
{
    Impl* d = static_cast<Impl*>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: d->cursorVisible = val->boolean; break;
    case VTERM_PROP_CURSORSHAPE:
        d->cursorShape = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? TerminalCursorShape::Underline
            : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT          ? TerminalCursorShape::Bar
                                                                      : TerminalCursorShape::Block;
        break;
    case VTERM_PROP_REVERSE: d->reverse = val->boolean; break;
    case VTERM_PROP_TITLE: {
        const QString t = QString::fromUtf8(val->string ? val->string : "");
        if (t != d->title) {
            d->title = t;
            d->titleChanged = true;
        }
        break;
    }
    case VTERM_PROP_ALTSCREEN: {
        const bool on = val->boolean;
        // Setting the mode again while it is on must not clear the alternate screen a second time.
        // It is cleared on entry, and main keeps its cells for the way back.
        if (on == d->altOn)
            break;
        d->altOn = on;
        d->screen = on ? &d->alt : &d->main;
        if (on)
            d->clearScreen(d->alt);
        d->altChanged = true;
        d->damageRows(0, d->rows - 1);
        break;
    }
    default: break;
    }
    // Reached for every property, also one not handled above or one whose value did not change.
    d->otherChange = true;
    d->damageRows(d->cursor.row, d->cursor.row);
    return 1;
}

int TerminalModel::Impl::onBell(void* user)
{
    static_cast<Impl*>(user)->rang = true;
    return 1;
}

int TerminalModel::Impl::onResize(int newRows, int newCols, VTermPos* delta, void* user)
{
    Impl* d = static_cast<Impl*>(user);
    // rows and cols still hold the old size during both calls. The flag passed is true for the
    // screen being shown.
    d->resizeScreen(d->main, newRows, newCols, !d->altOn, delta);
    d->resizeScreen(d->alt, newRows, newCols, d->altOn, delta);
    d->rows = newRows;
    d->cols = newCols;
    d->damage.clear();
    d->damageRows(0, newRows - 1);
    return 1;
}

int TerminalModel::Impl::onSetlineinfo(int, const VTermLineInfo*, const VTermLineInfo*, void*)
{
    return 1; // double-width and double-height lines are drawn at normal size
}

const VTermStateCallbacks* TerminalModel::Impl::callbacks()
{
    // Filled by position, so the order must match libvterm's struct. Static, because the parser
    // keeps the pointer rather than a copy.
    static const VTermStateCallbacks cb = {
        onPutglyph, onMovecursor, onScrollrect, onMoverect, onErase, onInitpen,
        onSetpenattr, onSettermprop, onBell, onResize, onSetlineinfo,
    };
    return &cb;
}

void TerminalModel::Impl::onOutput(const char* s, size_t len, void* user)
{
    Impl* d = static_cast<Impl*>(user);
    // atBottomOfWholeScreen() sets keepOutput around its own query, so the parser's reply is
    // compared there and not emitted as output to the program.
    if (d->keepOutput) {
        d->keptOutput.append(s, len);
        return;
    }
    Q_EMIT d->q->output(QByteArray(s, qsizetype(len)));
}

} // namespace vesk

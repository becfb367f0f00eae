// Plain ASCII written straight into the grid. The parser would take each byte through its
// decoder, its width and combining-character lookups and one putglyph callback; for a run of
// printable ASCII in ground state with a plain character set, no insert mode and no left/right
// margins, each byte is one cell at the cursor, so the model writes the cells itself and moves
// the parser's cursor past them.
//
// The parser still sees the first byte of a run, in the same write as what came before it (it
// settles a pending wrap, a single shift or an unfinished UTF-8 sequence); every byte that lands
// in a row's last column or wraps, so wrapping and scrolling stay its own; and the last byte,
// in the same write as what follows it (combining marks attach to it).
//
// Whole lines of plain ASCII, each ended by CR LF, at the bottom of a screen that scrolls whole
// (output flooding a shell: logs, listings, counters), go in without the parser at all: each
// line is written into the bottom row and the screen scrolled as the parser's CR LF would, and
// the parser's cursor, at the start of the bottom row before and after, need not move. The
// parser prints the glyph before the lines and the one after them, so that what it keeps of the
// last glyph (for combining marks and repeats) is what it would be.
#include "platform/terminal/terminal_model_impl.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace vesk {

namespace {
// Fewer cells than this go through the parser: moving its cursor costs about as much.
constexpr size_t MinDirectCells = 4;
} // namespace

void TerminalModel::Impl::writePlainRun(const char* p, size_t n)
{
    size_t i = 1; // the parser has had the first byte

    while (i + 1 < n) {
        VTermPos pos;
        vterm_state_get_cursorpos(state, &pos);
        const VTermLineInfo* info = vterm_state_get_lineinfo(state, pos.row);
        const int width = info && info->doublewidth ? cols / 2 : cols;
        // Cells left before the row's last column; the last one may set a pending wrap.
        const int room = width - 1 - pos.col;
        const size_t direct = std::min(n - 1 - i, size_t(std::max(room, 0)));
        if (direct < MinDirectCells || pos.row < 0 || pos.row >= rows) {
            const size_t step = std::max<size_t>(direct, 1);
            vterm_input_write(vt, p + i, step);
            i += step;
            continue;
        }
        putAscii(pos.row, pos.col, p + i, direct);
        // Cursor forward: relative, so origin mode does not matter, and it stays inside the row.
        char move[16] = "\x1b[";
        char* at = std::to_chars(move + 2, move + sizeof move - 1, direct).ptr;
        *at++ = 'C';
        vterm_input_write(vt, move, size_t(at - move));
        i += direct;
    }
}

void TerminalModel::Impl::putAscii(int row, int col, const char* p, size_t n)
{
    if (n == 0)
        return;
    const int end = col + int(n);
    term::Row& r = screen->at(row);
    TerminalCell* cells = r.cells.data();
    // Never leave half of a wide character behind.
    if (cells[col].continuation() && col > 0)
        cells[col - 1] = term::blankOn(cells[col - 1].bg);
    if (cells[end - 1].wide() && end < cols)
        cells[end] = term::blankOn(cells[end].bg);
    const uint32_t attrs = pen.attrs;
    const uint32_t fg = pen.fg;
    const uint32_t bg = pen.bg;
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    for (int c = col; c < end; ++c)
        cells[c] = TerminalCell { uint32_t(bytes[c - col]) | attrs, fg, bg };
    if (end > r.used)
        r.used = end;
    if (!damage.covers(row))
        damageRows(row, row);
}

bool TerminalModel::Impl::atBottomOfWholeScreen()
{
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    if (pos.row != rows - 1 || pos.col != 0)
        return false;
    for (int r = 0; r < rows; ++r) {
        const VTermLineInfo* info = vterm_state_get_lineinfo(state, r);
        if (!info || info->doublewidth || info->doubleheight)
            return false;
    }
    // The scroll region, as the parser reports it to a program that asks (and only to us here).
    static const char ask[] = "\x1bP$qr\x1b\\";
    keptOutput.clear();
    keepOutput = true;
    vterm_input_write(vt, ask, sizeof ask - 1);
    keepOutput = false;
    return keptOutput == "\x1bP1$r1;" + std::to_string(rows) + "r\x1b\\";
}

void TerminalModel::Impl::writePlainLines(const char* p, size_t n)
{
    const char* const end = p + n;
    // Each line is written into the bottom row and the screen scrolled. A flood brings many more
    // lines than the screen shows: those that scroll off within the same write go straight into
    // the history, never into a row.
    const auto lineEnd = [end](const char* at) {
        return static_cast<const char*>(std::memchr(at, '\r', size_t(end - at)));
    };
    size_t lines = 0;
    for (const char* at = p; at < end; ++lines)
        at = lineEnd(at) + 2;
    if (lines <= size_t(rows)) {
        while (p < end) {
            const char* cr = lineEnd(p);
            putAscii(rows - 1, 0, p, size_t(cr - p));
            scrollRows(0, rows, 1);
            p = cr + 2;
        }
        return;
    }
    // The first line joins what the bottom row holds, as the parser writes it.
    const char* cr = lineEnd(p);
    putAscii(rows - 1, 0, p, size_t(cr - p));
    scrollRows(0, rows, 1);
    p = cr + 2;
    // Every row above the bottom one scrolls off next, then the lines that follow up to the
    // last rows - 1, which stay on the screen above a cleared bottom row.
    term::Screen& s = *screen;
    const bool keep = screen == &main;
    if (keep)
        for (int i = 0; i + 1 < rows; ++i)
            scrollback.push(s.at(i), cols);
    for (size_t passing = lines - size_t(rows); passing > 0; --passing) {
        cr = lineEnd(p);
        if (keep)
            scrollback.pushText(p, int(cr - p), pen.attrs, pen.fg, pen.bg, cols);
        p = cr + 2;
    }
    for (int i = 0; i < rows; ++i)
        clearCells(s.at(i), 0, cols, pen.bg);
    for (int i = 0; p < end; ++i) {
        cr = lineEnd(p);
        putAscii(i, 0, p, size_t(cr - p));
        p = cr + 2;
    }
    damageRows(0, rows - 1);
}

} // namespace vesk

/*
 * Packs screen rows into compact lines and keeps them in a ring that forgets the oldest line once
 * full. A push picks a slot through next() and packs into it; pop() unpacks the newest line, so a
 * growing screen gets its rows back in reverse order of leaving. Head and count alone say which
 * slots are live, so a popped line stays in its slot until overwritten.
 */
#include "platform/terminal/terminal_scrollback.h"

#include <algorithm>
#include <cstring>

namespace vesk::term {

void PackedLine::pack(const Row& row, int columns)
{
    const TerminalCell* cells = row.cells.data();
    int len = std::min(row.used, columns);
    // A blank with a coloured background is visible, so it ends the trimming.
    while (len > 0 && cells[len - 1].glyph == 0 && cells[len - 1].bg == TerminalColor::Default)
        --len;
    length = uint16_t(len);
    runs.clear();

    // One pass writes one byte per cell and the attribute runs; a line with a character past
    // ASCII is written again with four bytes per cell.
    codes.resize(size_t(len));
    char* out = codes.data();
    uint32_t any = 0;
    // Zero is also TerminalColor::Default, so a line in the default pen adds no run. unpack()
    // starts from the same zeros.
    uint32_t attrs = 0, fg = 0, bg = 0;
    for (int i = 0; i < len; ++i) {
        const TerminalCell& c = cells[i];
        const uint32_t code = c.glyph & CodeBits;
        any |= code;
        out[i] = char(code);
        const uint32_t a = c.glyph & TerminalCell::AttrMask;
        if (a != attrs || c.fg != fg || c.bg != bg) [[unlikely]] {
            runs.push_back({ uint16_t(i), a, c.fg, c.bg });
            attrs = a;
            fg = c.fg;
            bg = c.bg;
        }
    }
    wideCodes = any >= 0x80;
    if (wideCodes) {
        codes.resize(size_t(len) * 4);
        // The resize may have moved the buffer, so the pointer is fetched again.
        out = codes.data();
        for (int i = 0; i < len; ++i) {
            const uint32_t code = cells[i].glyph & CodeBits;
            std::memcpy(out + size_t(i) * 4, &code, 4);
        }
    }
}

void PackedLine::packText(const char* text, int n, uint32_t attrs, uint32_t fg, uint32_t bg, int columns)
{
    n = std::clamp(n, 0, columns);
    // Printable text never ends in an empty cell; the blanks after it count when coloured.
    const int len = bg == TerminalColor::Default ? n : columns;
    length = uint16_t(len);
    wideCodes = false;
    runs.clear();
    codes.assign(text, size_t(n));
    codes.resize(size_t(len), '\0');
    const uint32_t a = attrs & TerminalCell::AttrMask;
    uint32_t runAttrs = 0, runFg = TerminalColor::Default, runBg = TerminalColor::Default;
    if (n > 0 && (a != 0 || fg != TerminalColor::Default || bg != TerminalColor::Default)) {
        runs.push_back({ 0, a, fg, bg });
        runAttrs = a;
        runFg = fg;
        runBg = bg;
    }
    // The blanks carry the background but not the pen's attributes or foreground. Bold "ls" on a
    // coloured background in 5 columns gives length 5 and runs at 0 and 2; without bold or a
    // foreground colour, the run at 0 covers all five. With n = 0 this adds the one run, at 0.
    if (len > n && (runAttrs != 0 || runFg != TerminalColor::Default || runBg != bg))
        runs.push_back({ uint16_t(n), 0, TerminalColor::Default, bg });
}

void PackedLine::unpack(std::vector<TerminalCell>& out, int columns) const
{
    out.assign(size_t(columns), TerminalCell {});
    const int len = std::min<int>(length, columns);
    size_t run = 0;
    uint32_t attrs = 0, fg = 0, bg = 0;
    for (int i = 0; i < len; ++i) {
        while (run < runs.size() && runs[run].start == i) {
            attrs = runs[run].attrs;
            fg = runs[run].fg;
            bg = runs[run].bg;
            ++run;
        }
        uint32_t code;
        if (wideCodes)
            std::memcpy(&code, codes.data() + size_t(i) * 4, 4);
        else
            code = uint8_t(codes[size_t(i)]);
        out[size_t(i)] = TerminalCell { code | attrs, fg, bg };
    }
    // A wide character cut by a narrower screen loses its right half.
    if (len > 0 && out[size_t(len - 1)].wide() && len == columns && length > columns)
        out[size_t(len - 1)] = blankOn(bg);
}

// Needs a capacity above zero for the modulo. Storage grows as slots are first reached. With
// capacity 3 and head 0, a fourth line overwrites slot 0 and head becomes 1. The slot may hold an
// old line, so the caller must replace every field.
PackedLine& Scrollback::next()
{
    PackedLine* slot;
    if (m_count < m_capacity) {
        const size_t index = (m_head + m_count) % m_capacity;
        if (index >= m_lines.size())
            m_lines.resize(index + 1);
        slot = &m_lines[index];
        ++m_count;
    } else {
        slot = &m_lines[m_head];
        m_head = (m_head + 1) % m_capacity;
    }
    ++m_pushed;
    return *slot;
}

void Scrollback::push(const Row& row, int columns)
{
    if (m_capacity == 0)
        return;
    next().pack(row, columns);
}

void Scrollback::pushText(const char* text, int n, uint32_t attrs, uint32_t fg, uint32_t bg, int columns)
{
    if (m_capacity == 0)
        return;
    next().packText(text, n, attrs, fg, bg, columns);
}

bool Scrollback::pop(Row& row, int columns)
{
    if (m_count == 0)
        return false;
    const PackedLine& line = m_lines[(m_head + m_count - 1) % m_capacity];
    line.unpack(row.cells, columns);
    row.used = std::min<int>(line.length, columns);
    --m_count;
    // Uncounting the line lets it take the same number when it is pushed again.
    --m_pushed;
    return true;
}

void Scrollback::setCapacity(size_t capacity)
{
    std::vector<PackedLine> kept;
    const size_t keep = std::min(m_count, capacity);
    kept.reserve(keep);
    // Moves the newest lines out oldest first, so head can restart at 0: of 5 lines cut to 3,
    // offsets 2 to 4 survive. The pushed count stays, keeping line numbers stable.
    for (size_t i = m_count - keep; i < m_count; ++i)
        kept.push_back(std::move(m_lines[(m_head + i) % m_capacity]));
    m_lines = std::move(kept);
    m_head = 0;
    m_count = keep;
    m_capacity = capacity;
}

} // namespace vesk::term

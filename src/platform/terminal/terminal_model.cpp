#include "platform/terminal/terminal_model.h"

#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace vesk {

namespace {

constexpr uint32_t BlankGlyph = 0;
// Beyond this many distinct clusters, new ones keep only their base character.
constexpr uint32_t MaxClusters = 1u << 16;

void appendCodepoint(QString& out, char32_t c)
{
    if (c == 0)
        return;
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

uint32_t fromVTermColor(const VTermColor& c)
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
        return TerminalColor::Default;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalColor::indexed(c.indexed.idx);
    return TerminalColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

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

// A scrollback line kept compactly: trailing blanks trimmed, one byte per cell when every
// character is ASCII, attributes as runs (none at all for plain text).
struct PackedLine {
    struct Run {
        uint16_t start;
        uint32_t attrs;
        uint32_t fg;
        uint32_t bg;
    };
    std::string codes;
    std::vector<Run> runs;
    uint16_t length = 0;
    bool wideCodes = false;

    size_t bytes() const
    {
        return sizeof(PackedLine) + (codes.capacity() > 15 ? codes.capacity() : 0)
            + runs.capacity() * sizeof(Run);
    }
};

constexpr uint32_t CodeBits = TerminalCell::CodeMask | TerminalCell::Wide | TerminalCell::Continuation
    | TerminalCell::Combining;

} // namespace

struct TerminalModel::Impl {
    TerminalModel* q = nullptr;
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    int cols = 80;
    int rows = 24;

    Screen main;
    Screen alt;
    Screen* screen = &main;
    bool altOn = false;

    struct Pen {
        uint32_t attrs = 0;
        uint32_t fg = TerminalColor::Default;
        uint32_t bg = TerminalColor::Default;
    } pen;

    TerminalPos cursor;
    bool cursorVisible = true;
    TerminalCursorShape cursorShape = TerminalCursorShape::Block;
    bool reverse = false;
    QString title;

    std::vector<PackedLine> scrollback;
    size_t sbHead = 0;
    size_t sbCount = 0;
    size_t sbCapacity = DefaultScrollback;
    uint64_t pushed = 0;

    std::vector<std::u32string> clusters;
    std::unordered_map<std::u32string, uint32_t> clusterIds;

    // Modes the program set, followed on the raw stream (the parser keeps mouse protocol and
    // X10 mode to itself).
    TerminalMouseMode mouse = TerminalMouseMode::Off;
    TerminalMouseEncoding encoding = TerminalMouseEncoding::Default;
    bool bracketed = false;
    bool focusReports = false;
    enum class Scan { Ground, Esc, CsiStart, Csi } scan = Scan::Ground;
    bool scanPrivate = false;
    int scanParam = -1;
    std::vector<int> scanParams;

    std::string held;

    TerminalModel::Damage damage;
    bool titleChanged = false;
    bool rang = false;
    bool altChanged = false;
    bool otherChange = false;

    // --- damage -------------------------------------------------------------------------------
    void damageRows(int first, int last)
    {
        first = std::max(first, 0);
        last = std::min(last, rows - 1);
        if (first > last)
            return;
        if (damage.first < 0 || first < damage.first)
            damage.first = first;
        if (last > damage.last)
            damage.last = last;
    }

    // --- rows -----------------------------------------------------------------------------------
    void initRow(Row& r) const
    {
        r.cells.assign(size_t(cols), TerminalCell {});
        r.used = 0;
    }

    void clearCells(Row& r, int from, int to, uint32_t bg)
    {
        from = std::max(from, 0);
        to = std::min(to, cols);
        if (from >= to)
            return;
        // Never leave half of a wide character behind.
        if (from > 0 && r.cells[size_t(from)].continuation())
            r.cells[size_t(from - 1)] = TerminalCell { BlankGlyph, TerminalColor::Default, r.cells[size_t(from - 1)].bg };
        if (to < cols && r.cells[size_t(to)].continuation())
            r.cells[size_t(to)] = TerminalCell { BlankGlyph, TerminalColor::Default, r.cells[size_t(to)].bg };
        if (bg == TerminalColor::Default) {
            const int end = std::min(to, r.used);
            if (from < end)
                std::fill(r.cells.begin() + from, r.cells.begin() + end, TerminalCell {});
            if (to >= r.used)
                r.used = std::min(r.used, from);
        } else {
            std::fill(r.cells.begin() + from, r.cells.begin() + to,
                      TerminalCell { BlankGlyph, TerminalColor::Default, bg });
            r.used = std::max(r.used, to);
        }
    }

    void clearScreen(Screen& s)
    {
        for (Row& r : s.rows)
            clearCells(r, 0, cols, TerminalColor::Default);
    }

    // --- clusters ---------------------------------------------------------------------------
    uint32_t clusterId(const uint32_t* chars)
    {
        std::u32string key;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && chars[i]; ++i)
            key.push_back(char32_t(chars[i]));
        auto it = clusterIds.find(key);
        if (it != clusterIds.end())
            return it->second;
        if (clusters.size() >= MaxClusters)
            return UINT32_MAX;
        const auto id = uint32_t(clusters.size());
        clusters.push_back(key);
        clusterIds.emplace(std::move(key), id);
        return id;
    }

    QString glyphText(const TerminalCell& c) const
    {
        QString out;
        if (c.continuation())
            return out;
        if (c.glyph & TerminalCell::Combining) {
            const uint32_t id = c.codepoint();
            if (id < clusters.size())
                for (char32_t ch : clusters[id])
                    appendCodepoint(out, ch);
            return out;
        }
        appendCodepoint(out, c.codepoint());
        return out;
    }

    // Cells as text: empty cells as blanks, right halves of wide characters skipped, trailing
    // blanks trimmed.
    QString text(const TerminalCell* cells, int count) const
    {
        QString out;
        out.reserve(count);
        for (int i = 0; i < count; ++i) {
            const TerminalCell& c = cells[i];
            if (c.continuation())
                continue;
            if ((c.glyph & CodeBits) == 0)
                out.append(QLatin1Char(' '));
            else
                out.append(glyphText(c));
        }
        qsizetype end = out.size();
        while (end > 0 && out.at(end - 1) == QLatin1Char(' '))
            --end;
        out.truncate(end);
        return out;
    }

    // --- scrollback -------------------------------------------------------------------------
    void pack(const Row& r, PackedLine& line)
    {
        int len = std::min(r.used, cols);
        while (len > 0) {
            const TerminalCell& c = r.cells[size_t(len - 1)];
            if (c.glyph != 0 || c.bg != TerminalColor::Default)
                break;
            --len;
        }
        line.length = uint16_t(len);
        bool wide = false;
        for (int i = 0; i < len && !wide; ++i)
            wide = (r.cells[size_t(i)].glyph & CodeBits) >= 0x80;
        line.wideCodes = wide;
        line.runs.clear();
        if (wide) {
            line.codes.resize(size_t(len) * 4);
            char* out = line.codes.data();
            for (int i = 0; i < len; ++i) {
                const uint32_t code = r.cells[size_t(i)].glyph & CodeBits;
                std::memcpy(out + size_t(i) * 4, &code, 4);
            }
        } else {
            line.codes.resize(size_t(len));
            char* out = line.codes.data();
            for (int i = 0; i < len; ++i)
                out[i] = char(r.cells[size_t(i)].glyph & CodeBits);
        }
        uint32_t attrs = 0, fg = 0, bg = 0;
        for (int i = 0; i < len; ++i) {
            const TerminalCell& c = r.cells[size_t(i)];
            const uint32_t a = c.glyph & TerminalCell::AttrMask;
            if (a != attrs || c.fg != fg || c.bg != bg) {
                line.runs.push_back({ uint16_t(i), a, c.fg, c.bg });
                attrs = a;
                fg = c.fg;
                bg = c.bg;
            }
        }
    }

    void unpack(const PackedLine& line, std::vector<TerminalCell>& out) const
    {
        out.assign(size_t(cols), TerminalCell {});
        const int len = std::min<int>(line.length, cols);
        size_t run = 0;
        uint32_t attrs = 0, fg = 0, bg = 0;
        for (int i = 0; i < len; ++i) {
            while (run < line.runs.size() && line.runs[run].start == i) {
                attrs = line.runs[run].attrs;
                fg = line.runs[run].fg;
                bg = line.runs[run].bg;
                ++run;
            }
            uint32_t code;
            if (line.wideCodes)
                std::memcpy(&code, line.codes.data() + size_t(i) * 4, 4);
            else
                code = uint8_t(line.codes[size_t(i)]);
            out[size_t(i)] = TerminalCell { code | attrs, fg, bg };
        }
        // A wide character cut by a narrower screen loses its right half.
        if (len > 0 && out[size_t(len - 1)].wide() && len == cols && line.length > cols)
            out[size_t(len - 1)] = TerminalCell { BlankGlyph, TerminalColor::Default, bg };
    }

    const PackedLine& scrollbackLine(size_t i) const
    {
        return scrollback[(sbHead + i) % sbCapacity];
    }

    void pushScrollback(const Row& r)
    {
        if (sbCapacity == 0)
            return;
        PackedLine* slot;
        if (sbCount < sbCapacity) {
            const size_t index = (sbHead + sbCount) % sbCapacity;
            if (index >= scrollback.size())
                scrollback.resize(index + 1);
            slot = &scrollback[index];
            ++sbCount;
        } else {
            slot = &scrollback[sbHead];
            sbHead = (sbHead + 1) % sbCapacity;
        }
        pack(r, *slot);
        ++pushed;
    }

    bool popScrollback(Row& r)
    {
        if (sbCount == 0)
            return false;
        const size_t index = (sbHead + sbCount - 1) % sbCapacity;
        unpack(scrollback[index], r.cells);
        r.used = std::min<int>(scrollback[index].length, cols);
        --sbCount;
        --pushed;
        return true;
    }

    void setCapacity(size_t capacity)
    {
        std::vector<PackedLine> kept;
        const size_t keep = std::min(sbCount, capacity);
        kept.reserve(keep);
        for (size_t i = sbCount - keep; i < sbCount; ++i)
            kept.push_back(std::move(scrollback[(sbHead + i) % sbCapacity]));
        scrollback = std::move(kept);
        sbHead = 0;
        sbCount = keep;
        sbCapacity = capacity;
    }

    // --- scrolling ------------------------------------------------------------------------------
    // Moves rows [top, bottom) by `n` (positive: content moves up), full width.
    void scrollRows(int top, int bottom, int n)
    {
        const int height = bottom - top;
        const int k = std::min(std::abs(n), height);
        if (k <= 0)
            return;
        Screen& s = *screen;
        if (n > 0) {
            if (top == 0 && screen == &main)
                for (int i = 0; i < k; ++i)
                    pushScrollback(s.at(i));
            if (top == 0 && bottom == rows) {
                s.top = (s.top + k) % rows;
            } else {
                for (int i = top; i + k < bottom; ++i)
                    std::swap(s.at(i), s.at(i + k));
            }
            for (int i = bottom - k; i < bottom; ++i)
                clearCells(s.at(i), 0, cols, pen.bg);
        } else {
            if (top == 0 && bottom == rows) {
                s.top = (s.top - k + rows) % rows;
            } else {
                for (int i = bottom - 1; i - k >= top; --i)
                    std::swap(s.at(i), s.at(i - k));
            }
            for (int i = top; i < top + k; ++i)
                clearCells(s.at(i), 0, cols, pen.bg);
        }
        damageRows(top, bottom - 1);
    }

    // --- resize ---------------------------------------------------------------------------------
    void resizeScreen(Screen& s, int newRows, int newCols, bool active, VTermPos* delta)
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
                    pushScrollback(s.rows[size_t(i)]);
            s.rows.erase(s.rows.end() - dropBottom, s.rows.end());
            s.rows.erase(s.rows.begin(), s.rows.begin() + dropTop);
            if (active && delta)
                delta->row -= dropTop;
        } else if (newRows > oldRows) {
            const int add = newRows - oldRows;
            int pulled = 0;
            std::vector<Row> back;
            if (active && &s == &main) {
                while (pulled < add) {
                    Row r;
                    if (!popScrollback(r))
                        break;
                    back.push_back(std::move(r));
                    ++pulled;
                }
                std::reverse(back.begin(), back.end());
            }
            s.rows.insert(s.rows.begin(), std::make_move_iterator(back.begin()),
                          std::make_move_iterator(back.end()));
            for (int i = pulled; i < add; ++i) {
                Row r;
                r.cells.assign(size_t(cols), TerminalCell {});
                s.rows.push_back(std::move(r));
            }
            if (active && delta)
                delta->row += pulled;
        }
        for (Row& r : s.rows) {
            if (int(r.cells.size()) != newCols) {
                r.cells.resize(size_t(newCols), TerminalCell {});
                r.used = std::min(r.used, newCols);
                if (newCols > 0 && r.cells[size_t(newCols - 1)].wide())
                    r.cells[size_t(newCols - 1)] = TerminalCell {};
            }
        }
    }

    // --- mode scanner -----------------------------------------------------------------------
    void resetModes()
    {
        mouse = TerminalMouseMode::Off;
        encoding = TerminalMouseEncoding::Default;
        bracketed = false;
        focusReports = false;
    }

    void applyMode(int mode, bool set)
    {
        switch (mode) {
        case 9: mouse = set ? TerminalMouseMode::X10 : TerminalMouseMode::Off; break;
        case 1000: mouse = set ? TerminalMouseMode::Normal : TerminalMouseMode::Off; break;
        case 1002: mouse = set ? TerminalMouseMode::ButtonEvent : TerminalMouseMode::Off; break;
        case 1003: mouse = set ? TerminalMouseMode::AnyEvent : TerminalMouseMode::Off; break;
        case 1006: encoding = set ? TerminalMouseEncoding::Sgr : TerminalMouseEncoding::Default; break;
        case 1004: focusReports = set; break;
        case 2004: bracketed = set; break;
        default: return;
        }
        otherChange = true;
    }

    void scanModes(const char* p, size_t n)
    {
        size_t i = 0;
        while (i < n) {
            if (scan == Scan::Ground) {
                const void* e = std::memchr(p + i, 0x1b, n - i);
                if (!e)
                    return;
                i = size_t(static_cast<const char*>(e) - p) + 1;
                scan = Scan::Esc;
                continue;
            }
            const auto c = static_cast<unsigned char>(p[i++]);
            if (scan == Scan::Esc) {
                if (c == '[') {
                    scan = Scan::CsiStart;
                    scanPrivate = false;
                    scanParam = -1;
                    scanParams.clear();
                } else if (c == 'c') {
                    resetModes();
                    otherChange = true;
                    scan = Scan::Ground;
                } else {
                    scan = c == 0x1b ? Scan::Esc : Scan::Ground;
                }
                continue;
            }
            if (scan == Scan::CsiStart) {
                scan = Scan::Csi;
                if (c == '?') {
                    scanPrivate = true;
                    continue;
                }
            }
            if (c >= '0' && c <= '9') {
                scanParam = std::min((scanParam < 0 ? 0 : scanParam) * 10 + (c - '0'), 1000000);
            } else if (c == ';') {
                if (scanParams.size() < 32)
                    scanParams.push_back(scanParam);
                scanParam = -1;
            } else if (c >= 0x40 && c <= 0x7e) {
                if (scanPrivate && (c == 'h' || c == 'l')) {
                    scanParams.push_back(scanParam);
                    for (int m : scanParams)
                        applyMode(m, c == 'h');
                }
                scan = Scan::Ground;
            } else {
                scan = c == 0x1b ? Scan::Esc : Scan::Ground;
            }
        }
    }

    // Length of the tail of `p` that is an OSC or DCS string not yet terminated (or a lone ESC);
    // the parser would lose the start of such a string if it were split across two writes.
    static size_t openStringTail(const char* p, size_t n)
    {
        const void* found = memrchr(p, 0x1b, n);
        if (!found)
            return 0;
        const size_t pos = size_t(static_cast<const char*>(found) - p);
        auto opensString = [&](size_t at, size_t end) {
            const char kind = p[at + 1];
            if (kind == ']')
                return std::memchr(p + at, 0x07, end - at) == nullptr;
            return kind == 'P';
        };
        if (pos + 1 == n) {
            // A lone ESC may begin the terminator of a string opened earlier.
            if (pos > 0) {
                const void* prev = memrchr(p, 0x1b, pos);
                if (prev) {
                    const size_t at = size_t(static_cast<const char*>(prev) - p);
                    if (at + 1 < pos && opensString(at, pos) && n - at <= MaxHeldTail)
                        return n - at;
                }
            }
            return 1;
        }
        if (opensString(pos, n) && n - pos <= MaxHeldTail)
            return n - pos;
        return 0;
    }

    // --- libvterm callbacks -----------------------------------------------------------------
    static Impl* self(void* user) { return static_cast<Impl*>(user); }

    static int onPutglyph(VTermGlyphInfo* info, VTermPos pos, void* user)
    {
        Impl* d = self(user);
        if (pos.row < 0 || pos.row >= d->rows || pos.col < 0 || pos.col >= d->cols) [[unlikely]]
            return 1;
        Row& r = d->screen->at(pos.row);
        TerminalCell* cells = r.cells.data();
        TerminalCell& c = cells[pos.col];
        const int width = info->width > 1 ? 2 : 1;
        if (c.glyph & (TerminalCell::Wide | TerminalCell::Continuation)) [[unlikely]] {
            if (c.continuation() && pos.col > 0)
                cells[pos.col - 1] = TerminalCell { BlankGlyph, TerminalColor::Default, cells[pos.col - 1].bg };
            if (c.wide() && width == 1 && pos.col + 1 < d->cols)
                cells[pos.col + 1] = TerminalCell { BlankGlyph, TerminalColor::Default, cells[pos.col + 1].bg };
        }
        uint32_t glyph = uint32_t(info->chars[0]) & TerminalCell::CodeMask;
        if (info->chars[0] && info->chars[1]) [[unlikely]] {
            const uint32_t id = d->clusterId(info->chars);
            if (id != UINT32_MAX)
                glyph = id | TerminalCell::Combining;
        }
        glyph |= d->pen.attrs;
        int end = pos.col + 1;
        if (width == 2) [[unlikely]] {
            glyph |= TerminalCell::Wide;
            if (pos.col + 1 < d->cols) {
                TerminalCell& right = cells[pos.col + 1];
                if (right.wide() && pos.col + 2 < d->cols)
                    cells[pos.col + 2] = TerminalCell { BlankGlyph, TerminalColor::Default, cells[pos.col + 2].bg };
                right = TerminalCell { TerminalCell::Continuation | d->pen.attrs, d->pen.fg, d->pen.bg };
                end = pos.col + 2;
            }
        }
        c = TerminalCell { glyph, d->pen.fg, d->pen.bg };
        if (end > r.used)
            r.used = end;
        // Most glyphs land on a row that is already damaged.
        if (pos.row < d->damage.first || pos.row > d->damage.last || d->damage.first < 0)
            d->damageRows(pos.row, pos.row);
        return 1;
    }

    static int onMovecursor(VTermPos pos, VTermPos oldpos, int visible, void* user)
    {
        Impl* d = self(user);
        d->cursor = { pos.row, pos.col };
        d->damageRows(oldpos.row, oldpos.row);
        d->damageRows(pos.row, pos.row);
        return 1;
    }

    static int onScrollrect(VTermRect rect, int downward, int rightward, void* user)
    {
        Impl* d = self(user);
        if (rightward != 0 || rect.start_col != 0 || rect.end_col != d->cols)
            return 0; // libvterm falls back to moverect + erase
        d->scrollRows(rect.start_row, rect.end_row, downward);
        return 1;
    }

    static int onMoverect(VTermRect dest, VTermRect src, void* user)
    {
        Impl* d = self(user);
        const int height = dest.end_row - dest.start_row;
        const int width = dest.end_col - dest.start_col;
        auto copyRow = [&](int i) {
            Row& to = d->screen->at(dest.start_row + i);
            const Row& from = d->screen->at(src.start_row + i);
            if (&to == &from) {
                std::memmove(to.cells.data() + dest.start_col, from.cells.data() + src.start_col,
                             size_t(width) * sizeof(TerminalCell));
            } else {
                std::copy_n(from.cells.begin() + src.start_col, width, to.cells.begin() + dest.start_col);
            }
            const int fromUsedEnd = std::min(from.used, src.end_col) - src.start_col;
            if (fromUsedEnd > 0)
                to.used = std::max(to.used, dest.start_col + fromUsedEnd);
        };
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

    static int onErase(VTermRect rect, int selective, void* user)
    {
        Impl* d = self(user);
        for (int r = std::max(rect.start_row, 0); r < std::min(rect.end_row, d->rows); ++r)
            d->clearCells(d->screen->at(r), rect.start_col, rect.end_col, d->pen.bg);
        d->damageRows(rect.start_row, rect.end_row - 1);
        return 1;
    }

    static int onInitpen(void* user)
    {
        self(user)->pen = Pen {};
        return 1;
    }

    static void setBit(uint32_t& attrs, uint32_t bit, bool on)
    {
        attrs = on ? (attrs | bit) : (attrs & ~bit);
    }

    static int onSetpenattr(VTermAttr attr, VTermValue* val, void* user)
    {
        Pen& pen = self(user)->pen;
        switch (attr) {
        case VTERM_ATTR_BOLD: setBit(pen.attrs, TerminalCell::Bold, val->boolean); break;
        case VTERM_ATTR_ITALIC: setBit(pen.attrs, TerminalCell::Italic, val->boolean); break;
        case VTERM_ATTR_BLINK: setBit(pen.attrs, TerminalCell::Blink, val->boolean); break;
        case VTERM_ATTR_REVERSE: setBit(pen.attrs, TerminalCell::Inverse, val->boolean); break;
        case VTERM_ATTR_STRIKE: setBit(pen.attrs, TerminalCell::Strike, val->boolean); break;
        case VTERM_ATTR_UNDERLINE:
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

    static int onSettermprop(VTermProp prop, VTermValue* val, void* user)
    {
        Impl* d = self(user);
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
        d->otherChange = true;
        d->damageRows(d->cursor.row, d->cursor.row);
        return 1;
    }

    static int onBell(void* user)
    {
        self(user)->rang = true;
        return 1;
    }

    static int onResize(int newRows, int newCols, VTermPos* delta, void* user)
    {
        Impl* d = self(user);
        d->resizeScreen(d->main, newRows, newCols, !d->altOn, delta);
        d->resizeScreen(d->alt, newRows, newCols, d->altOn, delta);
        d->rows = newRows;
        d->cols = newCols;
        d->damage = {};
        d->damageRows(0, newRows - 1);
        return 1;
    }

    static int onSetlineinfo(int, const VTermLineInfo*, const VTermLineInfo*, void*)
    {
        return 1; // double-width and double-height lines are drawn at normal size
    }

    static void onOutput(const char* s, size_t len, void* user)
    {
        Q_EMIT self(user)->q->output(QByteArray(s, qsizetype(len)));
    }

    static const VTermStateCallbacks* callbacks()
    {
        static const VTermStateCallbacks cb = {
            onPutglyph, onMovecursor, onScrollrect, onMoverect, onErase, onInitpen,
            onSetpenattr, onSettermprop, onBell, onResize, onSetlineinfo,
        };
        return &cb;
    }

    void emitPending()
    {
        if (titleChanged) {
            titleChanged = false;
            Q_EMIT q->titleChanged(title);
        }
        if (altChanged) {
            altChanged = false;
            Q_EMIT q->altScreenChanged(altOn);
        }
        if (rang) {
            rang = false;
            Q_EMIT q->bell();
        }
        if (damage.any() || otherChange) {
            otherChange = false;
            Q_EMIT q->damaged();
        }
    }
};

TerminalModel::TerminalModel(int columns, int rows, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->q = this;
    d->cols = std::max(columns, 1);
    d->rows = std::max(rows, 1);
    for (Screen* s : { &d->main, &d->alt }) {
        s->rows.resize(size_t(d->rows));
        for (Row& r : s->rows)
            d->initRow(r);
    }
    d->vt = vterm_new(d->rows, d->cols);
    vterm_set_utf8(d->vt, 1);
    vterm_output_set_callback(d->vt, &Impl::onOutput, d.get());
    d->state = vterm_obtain_state(d->vt);
    vterm_state_set_callbacks(d->state, Impl::callbacks(), d.get());
    vterm_state_set_bold_highbright(d->state, 0);
    vterm_state_reset(d->state, 1);
}

TerminalModel::~TerminalModel()
{
    vterm_free(d->vt);
}

void TerminalModel::feed(const char* data, size_t length)
{
    const char* p = data;
    size_t n = length;
    std::string joined;
    if (!d->held.empty()) {
        joined.reserve(d->held.size() + length);
        joined.append(d->held);
        joined.append(data, length);
        d->held.clear();
        p = joined.data();
        n = joined.size();
    }
    const size_t tail = Impl::openStringTail(p, n);
    if (tail > 0) {
        d->held.assign(p + n - tail, tail);
        n -= tail;
    }
    if (n > 0) {
        d->scanModes(p, n);
        vterm_input_write(d->vt, p, n);
    }
    d->emitPending();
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

int TerminalModel::columns() const { return d->cols; }
int TerminalModel::rows() const { return d->rows; }

const TerminalCell* TerminalModel::row(int row) const
{
    if (row < 0 || row >= d->rows)
        return nullptr;
    return d->screen->at(row).cells.data();
}

QString TerminalModel::glyphText(const TerminalCell& cell) const
{
    return d->glyphText(cell);
}

QString TerminalModel::cellText(int row, int col) const
{
    if (row < 0 || row >= d->rows || col < 0 || col >= d->cols)
        return {};
    return d->glyphText(d->screen->at(row).cells[size_t(col)]);
}


QString TerminalModel::lineText(int row) const
{
    if (row < 0 || row >= d->rows)
        return {};
    const Row& r = d->screen->at(row);
    return d->text(r.cells.data(), std::min(r.used, d->cols));
}

QStringList TerminalModel::visibleLines() const
{
    QStringList lines;
    lines.reserve(d->rows);
    for (int r = 0; r < d->rows; ++r)
        lines.append(lineText(r));
    return lines;
}

int TerminalModel::scrollbackSize() const { return int(d->sbCount); }
int TerminalModel::scrollbackCapacity() const { return int(d->sbCapacity); }

void TerminalModel::setScrollbackCapacity(int lines)
{
    d->setCapacity(size_t(std::max(lines, 0)));
    d->emitPending();
}

std::vector<TerminalCell> TerminalModel::scrollbackCells(int index) const
{
    std::vector<TerminalCell> out;
    if (index < 0 || size_t(index) >= d->sbCount) {
        out.assign(size_t(d->cols), TerminalCell {});
        return out;
    }
    d->unpack(d->scrollbackLine(size_t(index)), out);
    return out;
}

QString TerminalModel::scrollbackText(int index) const
{
    if (index < 0 || size_t(index) >= d->sbCount)
        return {};
    const std::vector<TerminalCell> cells = scrollbackCells(index);
    return d->text(cells.data(), int(cells.size()));
}

uint64_t TerminalModel::linesScrolledOff() const { return d->pushed; }

TerminalPos TerminalModel::cursor() const { return d->cursor; }
bool TerminalModel::cursorVisible() const { return d->cursorVisible; }
TerminalCursorShape TerminalModel::cursorShape() const { return d->cursorShape; }
bool TerminalModel::altScreen() const { return d->altOn; }
QString TerminalModel::title() const { return d->title; }
bool TerminalModel::reverseVideo() const { return d->reverse; }
TerminalMouseMode TerminalModel::mouseMode() const { return d->mouse; }
TerminalMouseEncoding TerminalModel::mouseEncoding() const { return d->encoding; }
bool TerminalModel::bracketedPasteMode() const { return d->bracketed; }

namespace {
VTermKey toVTermKey(TerminalKey key)
{
    switch (key) {
    case TerminalKey::Enter: return VTERM_KEY_ENTER;
    case TerminalKey::Tab: return VTERM_KEY_TAB;
    case TerminalKey::Backspace: return VTERM_KEY_BACKSPACE;
    case TerminalKey::Escape: return VTERM_KEY_ESCAPE;
    case TerminalKey::Up: return VTERM_KEY_UP;
    case TerminalKey::Down: return VTERM_KEY_DOWN;
    case TerminalKey::Left: return VTERM_KEY_LEFT;
    case TerminalKey::Right: return VTERM_KEY_RIGHT;
    case TerminalKey::Insert: return VTERM_KEY_INS;
    case TerminalKey::Delete: return VTERM_KEY_DEL;
    case TerminalKey::Home: return VTERM_KEY_HOME;
    case TerminalKey::End: return VTERM_KEY_END;
    case TerminalKey::PageUp: return VTERM_KEY_PAGEUP;
    case TerminalKey::PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    const int f = int(key) - int(TerminalKey::F1) + 1;
    return VTermKey(VTERM_KEY_FUNCTION(f));
}
} // namespace

void TerminalModel::key(TerminalKey key, int modifiers)
{
    vterm_keyboard_key(d->vt, toVTermKey(key), VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
}

void TerminalModel::character(char32_t c, int modifiers)
{
    vterm_keyboard_unichar(d->vt, uint32_t(c), VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
}

void TerminalModel::focusIn()
{
    if (d->focusReports)
        Q_EMIT output(QByteArrayLiteral("\x1b[I"));
}

void TerminalModel::focusOut()
{
    if (d->focusReports)
        Q_EMIT output(QByteArrayLiteral("\x1b[O"));
}

QString TerminalModel::filterPasteText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == 9 || u == 10 || (u >= 32 && (u < 127 || u > 159)))
            out.append(c);
    }
    return out;
}

QByteArray TerminalModel::bracketedPaste(const QString& text)
{
    return QByteArrayLiteral("\x1b[200~") + filterPasteText(text).toUtf8() + QByteArrayLiteral("\x1b[201~");
}

void TerminalModel::paste(const QString& text)
{
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body = filterPasteText(body);
    QByteArray bytes = body.toUtf8();
    bytes.replace('\n', '\r');
    if (d->bracketed)
        bytes = QByteArrayLiteral("\x1b[200~") + bytes + QByteArrayLiteral("\x1b[201~");
    if (!bytes.isEmpty())
        Q_EMIT output(bytes);
}

int TerminalModel::encodeMouseButton(int button, bool release, bool shift, bool meta, bool control) const
{
    int flags;
    if (button >= 4)
        flags = 64 + (button - 4);
    else if (release && d->encoding != TerminalMouseEncoding::Sgr)
        flags = 3;
    else
        flags = std::clamp(button, 0, 3);
    if (d->mouse != TerminalMouseMode::X10) {
        if (shift)
            flags |= 4;
        if (meta)
            flags |= 8;
        if (control)
            flags |= 16;
    }
    return flags;
}

QByteArray TerminalModel::mouseReport(int flags, int col, int row, bool release) const
{
    if (d->mouse == TerminalMouseMode::Off)
        return {};
    if (d->mouse == TerminalMouseMode::X10 && release)
        return {};
    col = std::max(col, 0);
    row = std::max(row, 0);
    if (d->encoding == TerminalMouseEncoding::Sgr) {
        return QByteArrayLiteral("\x1b[<") + QByteArray::number(flags) + ';' + QByteArray::number(col + 1)
            + ';' + QByteArray::number(row + 1) + (release ? 'm' : 'M');
    }
    // Each value travels as one byte offset by 32; positions past 223 cannot be encoded.
    if (flags + 32 > 255 || col + 33 > 255 || row + 33 > 255)
        return {};
    QByteArray out = QByteArrayLiteral("\x1b[M");
    out.append(char(32 + flags));
    out.append(char(33 + col));
    out.append(char(33 + row));
    return out;
}

void TerminalModel::sendMouseReport(int flags, int col, int row, bool release)
{
    const QByteArray bytes = mouseReport(flags, col, row, release);
    if (!bytes.isEmpty())
        Q_EMIT output(bytes);
}

TerminalModel::Damage TerminalModel::takeDamage()
{
    Damage out = d->damage;
    d->damage = {};
    return out;
}

} // namespace vesk

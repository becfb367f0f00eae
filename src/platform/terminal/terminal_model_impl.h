#pragma once
// The terminal model's inside, shared by the files that make it up: terminal_model.cpp (feeding,
// text and the public accessors), terminal_vterm_callbacks.cpp (what the parser reports),
// terminal_resize.cpp, terminal_text.cpp (plain ASCII written straight into the grid) and
// terminal_keys.cpp.
#include "platform/terminal/terminal_grid.h"
#include "platform/terminal/terminal_input_guard.h"
#include "platform/terminal/terminal_model.h"
#include "platform/terminal/terminal_scrollback.h"
#include "platform/terminal/terminal_stream_scanner.h"
#include "platform/terminal/terminal_string_tail.h"

#include <vterm.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace vesk {

struct TerminalModel::Impl {
    TerminalModel* q = nullptr;
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    int cols = 80;
    int rows = 24;

    term::Screen main;
    term::Screen alt;
    term::Screen* screen = &main;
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

    term::Scrollback scrollback { size_t(DefaultScrollback) };

    std::vector<std::u32string> clusters;
    std::unordered_map<std::u32string, uint32_t> clusterIds;

    term::StreamScanner scanner;
    bool directText = true;
    term::InputGuard guard;
    std::string guarded; // the last feed as the guard let it through
    term::StringTail tail;

    // Output of the parser kept rather than sent to the program (while asking it something).
    bool keepOutput = false;
    std::string keptOutput;

    term::DamageRange damage;
    bool titleChanged = false;
    bool rang = false;
    bool altChanged = false;
    bool otherChange = false;

    void damageRows(int first, int last) { damage.add(first, last, rows); }

    // --- grid (terminal_model.cpp) --------------------------------------------------------------
    void initRow(term::Row& r) const;
    void clearCells(term::Row& r, int from, int to, uint32_t bg);
    void clearScreen(term::Screen& s);
    // Moves rows [top, bottom) by `n` (positive: content moves up), full width.
    void scrollRows(int top, int bottom, int n);
    uint32_t clusterId(const uint32_t* chars);
    QString glyphText(const TerminalCell& c) const;
    QString text(const TerminalCell* cells, int count) const;

    // --- feeding (terminal_model.cpp, terminal_text.cpp) -----------------------------------
    void write(const char* p, size_t n);
    // Writes the printable ASCII run `p[0, n)` as the parser would, with most of it going
    // straight into the grid. The parser has had p[0] and gets p[n - 1] from the caller.
    void writePlainRun(const char* p, size_t n);
    // Writes whole lines `p[0, n)` (printable ASCII of at most `cols` bytes, each ended by CR LF)
    // as the parser would, with the cursor at the start of the bottom row of a screen that
    // scrolls whole (see atBottomOfWholeScreen); it stays there.
    void writePlainLines(const char* p, size_t n);
    // Whether the parser's cursor is at the start of the bottom row, on a screen whose every row
    // is single width and whose scroll region is the whole screen, so that each CR LF scrolls
    // the whole screen and leaves it there.
    bool atBottomOfWholeScreen();
    // Printable ASCII `p[0, n)` written into row `row` from column `col` with the pen, as the
    // parser prints it (the cells stay within the row).
    void putAscii(int row, int col, const char* p, size_t n);
    void emitPending();

    // --- resize (terminal_resize.cpp) ---------------------------------------------------------
    void resizeScreen(term::Screen& s, int newRows, int newCols, bool active, VTermPos* delta);

    // --- parser callbacks (terminal_vterm_callbacks.cpp) ----------------------------------------
    static const VTermStateCallbacks* callbacks();
    static void onOutput(const char* s, size_t len, void* user);
    static void setBit(uint32_t& attrs, uint32_t bit, bool on);
    static int onPutglyph(VTermGlyphInfo* info, VTermPos pos, void* user);
    static int onMovecursor(VTermPos pos, VTermPos oldpos, int visible, void* user);
    static int onScrollrect(VTermRect rect, int downward, int rightward, void* user);
    static int onMoverect(VTermRect dest, VTermRect src, void* user);
    static int onErase(VTermRect rect, int selective, void* user);
    static int onInitpen(void* user);
    static int onSetpenattr(VTermAttr attr, VTermValue* val, void* user);
    static int onSettermprop(VTermProp prop, VTermValue* val, void* user);
    static int onBell(void* user);
    static int onResize(int newRows, int newCols, VTermPos* delta, void* user);
    static int onSetlineinfo(int, const VTermLineInfo*, const VTermLineInfo*, void*);
};

} // namespace vesk

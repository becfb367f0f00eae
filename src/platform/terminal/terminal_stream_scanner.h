#pragma once
// Follows the program's byte stream beside the emulator's own parser, for two things the parser
// does not tell: the modes it keeps to itself (mouse protocol, X10 mouse, focus reports, bracketed
// paste), and where plain text starts, so that long runs of ASCII can be written to the grid
// without going through the parser glyph by glyph.
//
// It tracks the parser's states (ground, escape, control sequence, OSC/DCS string) the way the
// parser moves between them, and what decides how ASCII lands on the screen: the character set
// in GL, insert mode, left/right margin mode and origin mode. Where it cannot be sure (an odd parameter, an
// unknown designation) it assumes what keeps text off the fast path.
#include "platform/terminal/terminal_model.h"

#include <cstddef>
#include <cstdint>

namespace vesk::term {

class StreamScanner {
public:
    // Modes the program set.
    TerminalMouseMode mouse = TerminalMouseMode::Off;
    TerminalMouseEncoding encoding = TerminalMouseEncoding::Default;
    bool bracketed = false;
    bool focusReports = false;
    // Set when a sequence set or reset one of the modes above (the model clears it).
    bool modesTouched = false;

    // True when printable ASCII in ground state lands one cell per byte at the cursor.
    bool plainText() const
    {
        return m_plainSet[m_gl] && !m_insert && !m_lrMargins && !m_origin && !m_badUtf8;
    }

    // What next() looks for.
    struct Wanted {
        size_t minRun = 0; // a run of at least this many printable ASCII bytes
        // Whole lines: at least `minLines` lines of at most `maxLine` printable ASCII bytes, each
        // ended by CR LF, right after a glyph and its CR LF (0: none).
        size_t maxLine = 0;
        size_t minLines = 0;
    };
    // Scans `p[from, n)` up to the first run of at least `minRun` printable ASCII bytes in ground
    // state and returns where it starts, having scanned the run too; `*runEnd` is its end. Returns
    // `n` when there is no such run (everything was scanned).
    size_t next(const char* p, size_t from, size_t n, size_t minRun, size_t* runEnd)
    {
        bool lines = false;
        return next(p, from, n, Wanted { minRun, 0, 0 }, runEnd, &lines);
    }
    // The same, stopping also at whole lines (`*lines` is then true): the lines start right after
    // the CR LF that ends a printed glyph's line, and end where the text of a further line starts,
    // so that the parser prints a glyph just before them and right after them.
    size_t next(const char* p, size_t from, size_t n, const Wanted& wanted, size_t* runEnd, bool* lines);

    // Whether the text from `p[from]` up to the next control byte (or `n`) is valid UTF-8. The
    // parser decodes bad input differently depending on where its write began, so a run is only
    // split off when the text after it, which starts the next write, is clean.
    static bool cleanTextAhead(const char* p, size_t from, size_t n);

private:
    enum class State : uint8_t { Ground, Esc, CsiLeader, CsiArgs, CsiIntermed, String, EscInString };
    static constexpr int MaxArgs = 16;
    static constexpr int MaxIntermed = 4;
    // Argument values besides numbers.
    static constexpr int32_t Missing = -1;
    static constexpr int32_t Unknown = -2; // too long to be sure what the parser made of it

    void byte(unsigned char c);
    void control(unsigned char c);
    void escape(unsigned char final);
    void csi(unsigned char final);
    void reset();
    void applyMode(int mode, bool set);

    State m_state = State::Ground;
    char m_intermed[MaxIntermed] = {};
    int m_intermedLen = 0;
    char m_leader = 0;
    int m_leaderLen = 0;
    int32_t m_args[MaxArgs] = {};
    bool m_argColon[MaxArgs] = {};
    int m_argDigits = 0;
    int m_argc = 0;
    bool m_argsOverflow = false;

    // G0..G3: whether each set maps ASCII to itself; m_gl: the set in GL.
    bool m_plainSet[4] = { true, true, true, true };
    int m_gl = 0;
    bool m_insert = false;
    bool m_lrMargins = false;
    // Origin mode confines cursor moves to the scroll region. Restoring a saved cursor may turn
    // it back on unseen, so once set it counts as on until a full reset.
    bool m_origin = false;
    // Continuation bytes still due for the UTF-8 sequence in ground state, and whether text
    // broke that encoding: what the parser's decoder keeps from bad input depends on where its
    // writes end, so text stays on the parser's path after it, until a full reset.
    int m_utf8Due = 0;
    bool m_badUtf8 = false;
    // The last byte scanned was printable ASCII in ground state: the parser printed a glyph.
    bool m_afterGlyph = false;
};

} // namespace vesk::term

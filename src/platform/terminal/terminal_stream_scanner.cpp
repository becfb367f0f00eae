/*
 * Walks the program's output and reports where long runs of printable ASCII, or whole CR LF lines
 * of it, begin and end. next() handles ground text itself and passes control bytes and the bytes
 * of sequences to byte(), a state machine that hands finished ones to control(), escape() and
 * csi(). Those update the mode fields and the flags plainText() reads. next() does not consult
 * plainText(), so a run it returns still needs that check. State lasts between calls, so bytes
 * must be scanned once and in order: after a hit, go on from *runEnd, not from the returned start.
 */
#include "platform/terminal/terminal_stream_scanner.h"

#include <algorithm>

namespace vesk::term {

namespace {
constexpr bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }
constexpr bool isPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7f; }

// Where the whole lines from `from` end (see StreamScanner::next): at the text of the line after
// them; `from` when fewer than `wanted.minLines` are followed by text.
size_t wholeLinesEnd(const unsigned char* b, size_t from, size_t n, const StreamScanner::Wanted& wanted)
{
    size_t at = from;
    size_t count = 0;
    size_t end = from;
    while (at < n) {
        const size_t limit = std::min(n, at + wanted.maxLine);
        size_t j = at;
        while (j < limit && isPrintableAscii(b[j]))
            ++j;
        if (j + 1 >= n || b[j] != '\r' || b[j + 1] != '\n')
            break;
        at = j + 2;
        // An empty line counts, but end stops only where text follows. With minLines 2,
        // "a\r\nb\r\nc" gives 3 after the first line (too few), then 6, where 'c' stands, so 6 is
        // returned; without the 'c' the result is from.
        if (++count >= wanted.minLines && at < n && isPrintableAscii(b[at]))
            end = at;
    }
    return end;
}
} // namespace

size_t StreamScanner::next(const char* p, size_t from, size_t n, const Wanted& wanted, size_t* runEnd, bool* lines)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    *lines = false;
    size_t i = from;
    while (i < n) {
        if (m_state != State::Ground) {
            byte(b[i++]);
            continue;
        }
        const unsigned char c = b[i];
        // The byte that cuts the sequence short is still handled below as itself. m_badUtf8 stays
        // set, and plainText() false, until reset().
        if (m_utf8Due > 0 && (c & 0xC0) != 0x80) [[unlikely]] {
            m_badUtf8 = true; // a sequence cut short
            m_utf8Due = 0;
        }
        if (isPrintableAscii(c)) {
            size_t end = i + 1;
            while (end < n && isPrintableAscii(b[end]))
                ++end;
            m_afterGlyph = true;
            if (end - i >= wanted.minRun) {
                *runEnd = end;
                return i;
            }
            i = end;
            continue;
        }
        if (c == '\r' && m_afterGlyph && wanted.maxLine > 0 && i + 1 < n && b[i + 1] == '\n') {
            const size_t end = wholeLinesEnd(b, i + 2, n, wanted);
            if (end > i + 2) {
                // Nothing but printable ASCII, CR and LF up to `end`, which change no state
                // followed here; the last of them is a LF.
                m_afterGlyph = false;
                *runEnd = end;
                *lines = true;
                return i + 2;
            }
        }
        m_afterGlyph = false;
        if (c >= 0x80) {
            // Text past ASCII is the parser's business; only its encoding is checked.
            if ((c & 0xC0) == 0x80) {
                if (m_utf8Due > 0)
                    --m_utf8Due;
                else
                    m_badUtf8 = true;
            } else if (c >= 0xC2 && c <= 0xDF) {
                // The lead sets how many continuation bytes are owed: E2 82 AC goes 2, 1, 0. C0,
                // C1 and F5 upwards never begin valid UTF-8 and fall to the last branch.
                m_utf8Due = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                m_utf8Due = 2;
            } else if (c >= 0xF0 && c <= 0xF4) {
                m_utf8Due = 3;
            } else {
                m_badUtf8 = true;
            }
            ++i;
            continue;
        }
        byte(c);
        ++i;
    }
    *runEnd = n;
    return n;
}

// Keeps its own count and leaves the scanner's state alone, so it can look ahead at bytes that
// next() will scan later. It starts with nothing due, so from has to be a character boundary: C3
// A9 0A passes, A9 0A does not.
bool StreamScanner::cleanTextAhead(const char* p, size_t from, size_t n)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    int due = 0;
    for (size_t i = from; i < n; ++i) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            if (due > 0)
                return false;
            if (c < 0x20 || c == 0x7f)
                return true;
            continue;
        }
        if ((c & 0xC0) == 0x80) {
            if (due == 0)
                return false;
            --due;
        } else if (due > 0) {
            return false;
        } else if (c >= 0xC2 && c <= 0xDF) {
            due = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            due = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            due = 3;
        } else {
            return false;
        }
    }
    return true; // an unfinished sequence at the end waits for the next read
}

void StreamScanner::byte(unsigned char c)
{
    m_afterGlyph = false;
    if (c == 0x00 || c == 0x7f)
        return;
    if (c == 0x18 || c == 0x1a) { // CAN, SUB
        m_state = State::Ground;
        return;
    }
    if (c == 0x1b) {
        m_intermedLen = 0;
        // In a string, ESC may be the first half of the terminator ESC \, so that case is
        // remembered apart. From any other state, EscInString included, a fresh escape begins.
        m_state = m_state == State::String ? State::EscInString : State::Esc;
        return;
    }
    if (c == 0x07 && m_state == State::String) {
        m_state = State::Ground; // BEL ends an OSC or DCS string
        return;
    }
    if (c < 0x20) {
        control(c); // executed in any state, without leaving it
        return;
    }
    switch (m_state) {
    case State::Ground:
    case State::String:
        return;
    case State::EscInString:
        if (c == '\\') {
            m_state = State::Ground;
            return;
        }
        // Not a terminator after all: the string is given up and this byte is taken as the first
        // of a new escape, so ESC [ inside an OSC string opens a control sequence.
        m_state = State::Esc;
        [[fallthrough]];
    case State::Esc:
        if (c == '[') {
            m_state = State::CsiLeader;
            m_leader = 0;
            m_leaderLen = 0;
            m_argc = 0;
            m_args[0] = Missing;
            m_argColon[0] = false;
            m_argDigits = 0;
            m_argsOverflow = false;
            m_intermedLen = 0;
        } else if (c == ']' || c == 'P') {
            m_state = State::String;
        } else if (isIntermediate(c)) {
            if (m_intermedLen < MaxIntermed)
                m_intermed[m_intermedLen] = char(c);
            // Counts on past MaxIntermed although only the first four are stored, so that tests
            // for exactly zero or one intermediate stay right.
            ++m_intermedLen;
        } else if (m_intermedLen == 0 && c >= 0x40 && c < 0x60) {
            control(c + 0x40);
            m_state = State::Ground;
        } else if (c >= 0x30 && c < 0x7f) {
            escape(c);
            m_state = State::Ground;
        }
        return; // other bytes are dropped, still in the escape
    case State::CsiLeader:
        if (c >= 0x3c && c <= 0x3f) {
            m_leader = char(c);
            ++m_leaderLen;
            return;
        }
        m_state = State::CsiArgs;
        [[fallthrough]];
    case State::CsiArgs:
        if (c >= '0' && c <= '9') {
            if (m_argc < MaxArgs) {
                int32_t& arg = m_args[m_argc];
                // Seven digits fit int32_t; the eighth, leading zeros included, makes the argument
                // Unknown, and further digits leave it so. Missing is -1 and counts as 0 at the
                // first digit: "25" goes -1, 2, 25.
                if (++m_argDigits > 7)
                    arg = Unknown;
                else
                    arg = (arg < 0 ? 0 : arg) * 10 + (c - '0');
            }
            return;
        }
        if (c == ':' || c == ';') {
            if (m_argc < MaxArgs && c == ':')
                m_argColon[m_argc] = true;
            // m_argc is an index here. Fifteen separators bring it to 15, the last slot; the
            // sixteenth sets it to MaxArgs, past the array, and the digit and colon branches then
            // store nothing.
            if (m_argc + 1 < MaxArgs) {
                ++m_argc;
                m_args[m_argc] = Missing;
                m_argColon[m_argc] = false;
            } else {
                m_argsOverflow = true;
                m_argc = MaxArgs;
            }
            m_argDigits = 0;
            return;
        }
        // Turns the index of the last argument into a count: "1;2" goes from 1 to 2, and an empty
        // list becomes one Missing argument.
        if (m_argc < MaxArgs)
            ++m_argc;
        m_intermedLen = 0;
        m_state = State::CsiIntermed;
        [[fallthrough]];
    case State::CsiIntermed:
        if (isIntermediate(c)) {
            if (m_intermedLen < MaxIntermed)
                m_intermed[m_intermedLen] = char(c);
            ++m_intermedLen;
            return;
        }
        if (c >= 0x40 && c <= 0x7e)
            csi(c);
        m_state = State::Ground;
        return;
    }
}

void StreamScanner::control(unsigned char c)
{
    if (c == 0x0e) // SO
        m_gl = 1;
    else if (c == 0x0f) // SI
        m_gl = 0;
}

void StreamScanner::escape(unsigned char final)
{
    if (m_intermedLen == 0) {
        switch (final) {
        case 'c': reset(); break;
        case 'n': m_gl = 2; break; // LS2
        case 'o': m_gl = 3; break; // LS3
        default: break;
        }
        return;
    }
    // The intermediate picks the slot: ESC ( 0 clears m_plainSet[0], and with m_gl at 0 that makes
    // plainText() false until, say, ESC ( B.
    const char first = m_intermed[0];
    int set = first == '(' ? 0 : first == ')' ? 1 : first == '*' ? 2 : first == '+' ? 3 : -1;
    if (set < 0)
        return;
    // Only ESC ( B (and the same for G1..G3) is sure to leave ASCII as it is.
    m_plainSet[set] = m_intermedLen == 1 && final == 'B';
}

void StreamScanner::csi(unsigned char final)
{
    if (final != 'h' && final != 'l')
        return;
    const bool set = final == 'h';
    const int argc = m_argsOverflow ? MaxArgs : m_argc;
    if (m_leaderLen == 1 && m_leader == '?' && m_intermedLen == 0) {
        for (int i = 0; i < argc; ++i) {
            const int32_t mode = m_args[i];
            // Doubt leans towards on: an argument marked with a colon or too long to read sets the
            // flag, while only an exact 69 clears it.
            if (set && (mode == 69 || mode == Unknown || m_argColon[i]))
                m_lrMargins = true;
            else if (!set && mode == 69 && !m_argColon[i])
                m_lrMargins = false;
            if (set && (mode == 6 || mode == Unknown || m_argColon[i]))
                m_origin = true;
            if (!m_argColon[i])
                applyMode(mode, set);
        }
        return;
    }
    if (m_leaderLen != 0)
        return;
    // ANSI modes: insert mode (4) is the one that moves text. Assume it is on after anything
    // that might have set it; only a plain "4" resets it.
    for (int i = 0; i < argc; ++i) {
        const int32_t mode = m_args[i];
        if (set && (mode == 4 || mode == Unknown))
            m_insert = true;
        else if (!set && mode == 4 && !m_argColon[i] && m_intermedLen == 0)
            m_insert = false;
    }
}

void StreamScanner::applyMode(int mode, bool set)
{
    // The mouse modes share one field, so the last one wins and resetting any of them turns
    // reporting off: 1003 set, then 1000 reset, leaves Off.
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
    modesTouched = true;
}

// Runs on ESC c. m_state is not touched because byte() returns to Ground right after escape().
void StreamScanner::reset()
{
    mouse = TerminalMouseMode::Off;
    encoding = TerminalMouseEncoding::Default;
    bracketed = false;
    focusReports = false;
    modesTouched = true;
    for (bool& plain : m_plainSet)
        plain = true;
    m_gl = 0;
    m_insert = false;
    m_lrMargins = false;
    m_origin = false;
    m_utf8Due = 0;
    m_badUtf8 = false;
}

} // namespace vesk::term

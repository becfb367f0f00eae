#include "platform/terminal/terminal_input_guard.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vesk::term {

namespace {
constexpr unsigned char Esc = 0x1b;
constexpr unsigned char Bel = 0x07;
constexpr bool isCancel(unsigned char c) { return c == 0x18 || c == 0x1a; } // CAN, SUB
constexpr bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }
constexpr bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7e; }
constexpr bool isPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7f; }
} // namespace

void InputGuard::filter(const char* p, size_t n, std::string& out)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    out.reserve(out.size() + n);
    size_t i = 0;
    while (i < n) {
        if (m_state == State::Ground) {
            // Text goes through as it is, up to the next escape.
            const void* esc = std::memchr(b + i, Esc, n - i);
            const size_t end = esc ? size_t(static_cast<const unsigned char*>(esc) - b) : n;
            if (end > i) {
                out.append(p + i, end - i);
                m_canRepeat = isPrintableAscii(b[end - 1]);
                i = end;
                continue;
            }
            ground(b[i++], out);
            continue;
        }
        const unsigned char c = b[i++];
        switch (m_state) {
        case State::Ground:
            ground(c, out);
            break;
        case State::Esc:
        case State::EscIntermed:
            escape(c, out);
            break;
        case State::Csi:
            csi(c, out);
            break;
        case State::String:
            if (c == Esc) {
                m_state = State::StringEsc; // held: it may end the string
            } else if (c == Bel || isCancel(c)) {
                // Ended with the one terminator every string takes, so that the parser leaves
                // the string here too.
                out.append("\x1b\\");
                if (c != Bel)
                    out.push_back(char(c));
                m_state = State::Ground;
            } else {
                out.push_back(char(c));
            }
            break;
        case State::DcsHead:
        case State::DcsHeadEsc:
        case State::DcsDrop:
        case State::DcsDropEsc:
            dcs(c, out);
            break;
        case State::StringEsc:
            if (c == '\\') {
                out.append("\x1b\\");
                m_state = State::Ground;
            } else {
                // The string ends here for the parser too, and what follows is checked as a
                // new escape.
                out.append("\x1b\\");
                m_state = State::Esc;
                escape(c, out);
            }
            break;
        }
    }
}

void InputGuard::ground(unsigned char c, std::string& out)
{
    if (c == Esc) {
        m_state = State::Esc;
        return;
    }
    out.push_back(char(c));
    m_canRepeat = isPrintableAscii(c);
}

// The escape's ESC is held until its next byte tells what it starts; once an intermediate has
// been passed on (EscIntermed) the bytes go through until a final.
void InputGuard::escape(unsigned char c, std::string& out)
{
    bool held = m_state == State::Esc;
    if (!held && (c == '[' || c == ']' || c == 'P')) {
        // The parser starts a sequence or a string here even after intermediates: cancel the
        // escape passed on so far and read what follows as a fresh one.
        out.push_back(char(0x18));
        held = true;
    }
    if (held && c == '[') {
        startCsi();
        return;
    }
    m_canRepeat = false; // any other escape may leave nothing to repeat
    if (c == Esc) {
        // The parser starts over at the new ESC: a held one is dropped, and an escape passed on
        // in part is cancelled, so that nothing after it can complete it.
        if (!held)
            out.push_back(char(0x18));
        m_state = State::Esc;
        return;
    }
    if (isCancel(c)) {
        out.push_back(char(c));
        m_state = State::Ground;
        return;
    }
    if (c < 0x20) {
        out.push_back(char(c)); // executed inside the escape, which goes on
        return;
    }
    if (c == 0x7f)
        return;
    if (c >= 0x80) {
        // Not part of any escape: drop what was started, and end it for the parser too.
        if (!held)
            out.push_back(char(0x18));
        m_state = State::Ground;
        return;
    }
    if (held && c == 'P') {
        m_dcs.clear();
        m_state = State::DcsHead; // its ESC is held with it
        return;
    }
    if (held) {
        out.push_back(char(Esc));
        m_intermed.clear();
    }
    if (isIntermediate(c)) {
        if (m_intermed.size() < MaxIntermed) {
            m_intermed.push_back(char(c));
            out.push_back(char(c));
        }
        m_state = State::EscIntermed;
        return;
    }
    out.push_back(char(c));
    m_state = held && c == ']' ? State::String : State::Ground;
}

// A DCS string's start is held until it shows whether it is a status request ("$q"); a request
// is held whole (it is short) and passed on only when the parser answers it soundly.
void InputGuard::dcs(unsigned char c, std::string& out)
{
    const bool dropping = m_state == State::DcsDrop || m_state == State::DcsDropEsc;
    if (m_state == State::DcsHeadEsc || m_state == State::DcsDropEsc) {
        if (c == '\\') {
            if (!dropping)
                finishDcs(out, "\x1b\\");
            m_state = State::Ground;
            return;
        }
        // The string ends unfinished: what follows is checked as a new escape.
        m_state = State::Esc;
        escape(c, out);
        return;
    }
    if (c == Esc) {
        m_state = dropping ? State::DcsDropEsc : State::DcsHeadEsc;
        return;
    }
    if (c == Bel || isCancel(c)) {
        if (!dropping) {
            const char terminator[2] = { char(c), 0 };
            finishDcs(out, terminator);
        }
        m_state = State::Ground;
        return;
    }
    if (dropping)
        return;
    if (c < 0x20 || c == 0x7f) {
        m_state = State::DcsDrop; // a control inside a request: not passed on
        return;
    }
    m_dcs.push_back(char(c));
    const std::string_view head = std::string_view(m_dcs).substr(0, 2);
    if (std::string_view("$q").substr(0, head.size()) != head) {
        out.append("\x1bP");
        out.append(m_dcs);
        m_state = State::String;
    } else if (m_dcs.size() > 4) {
        m_state = State::DcsDrop; // longer than any request the parser knows
    }
}

void InputGuard::finishDcs(std::string& out, const char* terminator)
{
    if (m_dcs.rfind("$q", 0) == 0) {
        const std::string request = m_dcs.substr(2);
        if (request == "m" || request == "r" || request == "s" || request == " q" || request == "\"q")
            out.append("\x1bP" + m_dcs + "\x1b\\");
        return;
    }
    out.append("\x1bP");
    out.append(m_dcs);
    out.append(terminator);
}

void InputGuard::startCsi()
{
    m_state = State::Csi;
    m_leader.clear();
    m_intermed.clear();
    m_args.assign(1, Arg {});
    m_afterArgs = false;
    m_argsStarted = false;
    m_dropping = false;
}

void InputGuard::csi(unsigned char c, std::string& out)
{
    auto abandon = [&] { m_state = State::Ground; };
    if (c == Esc) {
        m_state = State::Esc;
        return;
    }
    if (isCancel(c)) {
        out.push_back(char(c));
        abandon();
        return;
    }
    if (c < 0x20) {
        out.push_back(char(c)); // executed before the sequence, as the parser does
        m_canRepeat = false;
        return;
    }
    if (c == 0x7f)
        return;
    if (isFinal(c)) {
        finishCsi(c, out);
        m_state = State::Ground;
        return;
    }
    if (isIntermediate(c)) {
        m_afterArgs = true;
        if (m_intermed.size() < MaxIntermed)
            m_intermed.push_back(char(c));
        return;
    }
    if (m_afterArgs || c >= 0x80) {
        abandon(); // not a sequence: the parser drops it too
        return;
    }
    if (c >= 0x3c && c <= 0x3f) {
        if (m_argsStarted) {
            abandon();
            return;
        }
        if (m_leader.size() < MaxLeader)
            m_leader.push_back(char(c));
        return;
    }
    m_argsStarted = true;
    if (c >= '0' && c <= '9') {
        if (m_dropping)
            return;
        Arg& arg = m_args.back();
        arg.value = std::min<uint32_t>((arg.missing ? 0 : arg.value) * 10 + uint32_t(c - '0'), MaxValue);
        arg.missing = false;
        return;
    }
    // ':' or ';'
    if (m_dropping)
        return;
    if (m_args.size() >= MaxHeldArgs) {
        m_dropping = true;
        return;
    }
    m_args.back().colon = c == ':';
    m_args.push_back(Arg {});
}

void InputGuard::appendCsi(std::string& out, size_t from, size_t to, unsigned char final) const
{
    out.append("\x1b[");
    out.append(m_leader);
    for (size_t i = from; i < to; ++i) {
        if (!m_args[i].missing)
            out.append(std::to_string(m_args[i].value));
        if (i + 1 < to)
            out.push_back(m_args[i].colon ? ':' : ';');
    }
    out.append(m_intermed);
    out.push_back(char(final));
}

void InputGuard::finishCsi(unsigned char final, std::string& out)
{
    const bool plain = m_leader.empty() && m_intermed.empty();
    if (final == 'b' && plain) {
        // REP: the parser repeats the last character it printed and never ends when there is none.
        if (m_canRepeat)
            appendCsi(out, 0, std::min(m_args.size(), MaxArgs), final);
        return;
    }
    if (!plain)
        m_canRepeat = false;
    const size_t count = m_args.size();
    if (count <= MaxArgs) {
        appendCsi(out, 0, count, final);
        return;
    }
    const bool sgr = final == 'm' && plain;
    const bool modes = (final == 'h' || final == 'l') && m_intermed.empty();
    if (!sgr && !modes) {
        appendCsi(out, 0, MaxArgs, final);
        return;
    }
    // Split into pieces of whole units: a parameter with its colon sub-parameters, and for SGR
    // 38/48/58 with the 5;n or 2;r;g;b that follows.
    size_t groupStart = 0;
    size_t i = 0;
    while (i < count) {
        size_t end = i + 1;
        while (end < count && m_args[end - 1].colon)
            ++end;
        if (sgr && end == i + 1 && !m_args[i].missing
            && (m_args[i].value == 38 || m_args[i].value == 48 || m_args[i].value == 58) && i + 1 < count) {
            const Arg& kind = m_args[i + 1];
            if (!kind.missing && kind.value == 5)
                end = std::min(i + 3, count);
            else if (!kind.missing && kind.value == 2)
                end = std::min(i + 5, count);
        }
        if (end - groupStart > MaxArgs && i > groupStart) {
            appendCsi(out, groupStart, i, final);
            groupStart = i;
        }
        if (end - groupStart > MaxArgs) {
            // One unit longer than the parser takes: its first MaxArgs parameters.
            appendCsi(out, groupStart, groupStart + MaxArgs, final);
            groupStart = end;
        }
        i = end;
    }
    if (groupStart < count)
        appendCsi(out, groupStart, count, final);
}

} // namespace vesk::term

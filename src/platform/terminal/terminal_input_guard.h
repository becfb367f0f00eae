#pragma once
// Stands between the program's output and the parser, so that no byte stream can reach the
// parser in a form it mishandles. The system's libvterm (0.1.4) writes past its argument array
// on a control sequence with more than 16 parameters (and then crashes), and loops forever on a
// repeat (REP) when nothing has been printed to repeat.
//
// The guard follows the stream as the parser does (ground, escape, control sequence, OSC/DCS
// string) and holds a control sequence until its final byte, across any number of feeds. It then
// hands the parser a rebuilt sequence: at most MaxArgs parameters, each at most MaxValue, at most
// MaxIntermed intermediates. A longer SGR or SM/RM (set/reset modes) is split into several
// sequences, which keeps its whole meaning (a true-colour triple or a colon group is never cut);
// any other sequence keeps its first MaxArgs parameters. A status request (DCS $ q) passes only
// when it is one the parser answers (m, r, s, " q", "q): it answers any other with a malformed
// format call. Where the guard cannot tell how the parser reads a byte, it takes the reading
// under which the byte is still checked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::term {

class InputGuard {
public:
    // The parser's own limit on parameters in one sequence.
    static constexpr size_t MaxArgs = 16;
    // Parameters beyond this are dropped while the sequence is read (an SGR split into pieces
    // keeps up to this many).
    static constexpr size_t MaxHeldArgs = 256;
    static constexpr uint32_t MaxValue = 65535;
    static constexpr size_t MaxLeader = 4;
    static constexpr size_t MaxIntermed = 4;

    // Appends to `out` what the parser may be given for `p[0, n)`; a sequence not yet complete is
    // held and finished by a later call.
    void filter(const char* p, size_t n, std::string& out);

private:
    enum class State : uint8_t {
        Ground, Esc, EscIntermed, Csi, String, StringEsc,
        DcsHead, DcsHeadEsc, // the start of a DCS string, held until it shows whether it asks for status
        DcsDrop, DcsDropEsc, // a DCS string that is not passed on, read to its end
    };
    struct Arg {
        uint32_t value = 0;
        bool missing = true;
        bool colon = false; // followed by ':' (a sub-parameter follows)
    };

    void ground(unsigned char c, std::string& out);
    void escape(unsigned char c, std::string& out);
    void csi(unsigned char c, std::string& out);
    void startCsi();
    void finishCsi(unsigned char final, std::string& out);
    void appendCsi(std::string& out, size_t from, size_t to, unsigned char final) const;
    void dcs(unsigned char c, std::string& out);
    void finishDcs(std::string& out, const char* terminator);

    State m_state = State::Ground;
    // Whether the parser has a character to repeat: set by printable ASCII in ground state.
    bool m_canRepeat = false;

    std::string m_dcs; // the held start of a DCS string

    // The control sequence being read.
    std::string m_leader;
    std::string m_intermed;
    std::vector<Arg> m_args;
    bool m_argsStarted = false; // a digit or separator came: no more leader bytes
    bool m_afterArgs = false;   // an intermediate came: only intermediates and a final may follow
    bool m_dropping = false;    // past MaxHeldArgs: further parameters are read and dropped
};

} // namespace vesk::term

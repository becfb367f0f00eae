#pragma once
// What the parser cannot take split across two writes is held back from the end of a read and
// parsed with the next one: an unterminated OSC or DCS string (it would lose its start) and an
// unfinished UTF-8 sequence (after other text in the same write, it would turn into replacement
// characters).
#include <cstddef>
#include <string>

namespace vesk::term {

// Length of the tail of `p` that is an OSC or DCS string not yet terminated (or a lone ESC),
// or 0; tails longer than `maxHeld` are not held.
size_t openStringTail(const char* p, size_t n, size_t maxHeld);
// Length of an unfinished UTF-8 sequence at the end of `p` (0 to 3).
size_t openUtf8Tail(const char* p, size_t n);

class StringTail {
public:
    // The bytes to parse now: what was held from the last read followed by `data`, less the
    // new unterminated tail, which is held for the next call. Valid until the next call.
    std::string_view take(const char* data, size_t length, size_t maxHeld);

private:
    std::string m_held;
    std::string m_joined;
};

} // namespace vesk::term

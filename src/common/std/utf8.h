#pragma once
// UTF-8 as it arrives from outside (a socket, a pipe, a file): pure C++, any thread.
#include <string>
#include <string_view>

namespace vesk {

// Replaces every invalid UTF-8 sequence with U+FFFD: a byte that cannot start a sequence, an
// overlong form, a surrogate, a value above U+10FFFF, and the longest valid start of a sequence
// that breaks off (one U+FFFD for it).
std::string sanitizeUtf8(std::string_view bytes);

} // namespace vesk

/*
 * Copies text byte by byte, passing well-formed UTF-8 through unchanged and putting U+FFFD in
 * place of what is broken.
 */
#include "common/std/utf8.h"

#include <cstddef>

namespace vesk {

std::string sanitizeUtf8(std::string_view in)
{
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        int need = 0;
        // The limits for the second byte; later bytes use 80 to BF. Raising the lower limit after
        // E0 and F0 refuses overlong forms, and lowering the upper one after F4 stops at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            // Stray continuation bytes, C0, C1 and F5 to FF end here, one replacement for each
            // byte.
            out += kReplacement;
            ++i;
            continue;
        }
        // Replace the maximal valid prefix of a broken sequence with one U+FFFD.
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            const unsigned char lower = k == 0 ? lo : 0x80;
            const unsigned char upper = k == 0 ? hi : 0xBF;
            if (j >= n || s[j] < lower || s[j] > upper) {
                ok = false;
                break;
            }
        }
        if (ok)
            out.append(in.substr(i, j - i));
        else
            out += kReplacement;
        // The byte that broke the sequence is not consumed: E2 82 41 gives one U+FFFD, then 41 is
        // read again as "A".
        i = j;
    }
    return out;
}

} // namespace vesk

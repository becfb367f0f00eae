#include "common/std/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

TEST(Utf8, KeepsValidTextAndReplacesEachBrokenSequenceOnce)
{
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\x80", r},                         // a continuation byte alone
        {"\xC0\xAF", r + r},                 // an overlong form: neither byte can start one
        {"\xE0\x80\xAF", r + r + r},         // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},         // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
        {"\xF5\x80", r + r},
        {"\xE2\x82", r},                     // cut off at the end: one replacement
        {"\xE2\x82x", r + "x"},              // cut off before a valid byte
        {"\xF0\x9F\x98" "ab", r + "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeUtf8(c.in), c.out) << c.in;
}

} // namespace
} // namespace vesk

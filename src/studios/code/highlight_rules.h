#pragma once
// The code editor's colouring as plain data: one set of passes for every file type. Each
// pass gives its matches a role; a later pass overrides an earlier one on the same
// characters. The passes, in order: keywords, numbers, comments and strings (one left-to-
// right scan, so whichever begins first wins), then "#" comments for the hash languages.
//
// Positions are UTF-16 offsets into the text, as a text document counts them.
#include <QString>

#include <cstdint>
#include <vector>

namespace vesk::HighlightRules {

enum Role : std::uint8_t { plain = 0, keyword, number, comment, string };

// Texts of this many UTF-8 bytes or more are left plain.
inline constexpr qsizetype kByteLimit = 300'000;

// Whether a file with extension `ext` (any letter case) is coloured at all.
bool colours(const QString& ext);
// Whether its "#" comments are coloured.
bool hashLanguage(const QString& ext);

// One role per UTF-16 unit of `text`; all plain when the text is too large or the extension
// gets no colouring.
std::vector<Role> roles(const QString& text, const QString& ext);

// A run of equal roles.
struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
    Role role = plain;
    friend bool operator==(const Span&, const Span&) = default;
};
// The non-plain runs of `roles` from `from` (inclusive) to `to` (exclusive).
std::vector<Span> spans(const std::vector<Role>& roles, qsizetype from, qsizetype to);

// The comment-and-string pass alone, as (start, length, isComment) matches, left to right.
// The block comment alternative finds its closing "*/" without rescanning the text for every
// opener, so an unclosed "/*" repeated many times stays linear.
struct Literal {
    qsizetype start = 0;
    qsizetype length = 0;
    bool comment = false;
    friend bool operator==(const Literal&, const Literal&) = default;
};
std::vector<Literal> literals(const QString& text);

// The comment-and-string pattern as one regular expression (comments in group 1, strings in
// group 2): the definition `literals` follows.
QString literalPattern();

} // namespace vesk::HighlightRules

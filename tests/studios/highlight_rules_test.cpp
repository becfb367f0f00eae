// The colouring passes: a table of snippets and the roles they give, the size and extension
// rules, and the comment-and-string scan checked against its regular expression.
#include "studios/code/highlight_rules.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::HighlightRules;

namespace {

// One letter per character: . plain, k keyword, n number, c comment, s string.
QString marks(const QString& text, const QString& ext)
{
    QString out;
    for (Role r : roles(text, ext))
        out += QLatin1Char(".kncs"[r]);
    return out;
}

} // namespace

TEST(HighlightRules, SnippetsAndTheirRoles)
{
    const struct {
        const char* ext;
        const char* text;
        const char* roles;
    } cases[] = {
        {"swift", "if gif", "kk...."},
        {"swift", "\"if\" // if", "ssss.ccccc"},
        {"js", "x = 3.14 + a1", "....nnnn....."},
        {"js", "v 1.2.3", "..nnn.n"},
        {"py", "None none True", "kkkk......kkkk"},
        // Whichever begins first wins: slashes in a string, quotes in a comment.
        {"js", "'a//b' /* \"x\" */", "ssssss.ccccccccc"},
        // An unclosed block comment is no comment; what is inside still counts.
        {"c", "/* 'a' // b", "...sss.cccc"},
        {"c", "/*/ x */", "cccccccc"},
        {"js", "`a\nb`", "sssss"},
        {"js", "\"a\nb\"", "....."},
        {"js", "'a\\'b'", "ssssss"},
        // Hash comments only in the hash languages: at a line start or after white space,
        // never "#!" and never after another character.
        {"py", "#!/bin/sh\nx#y # if 1", ".............ccccccc"},
        {"PY", "a // b", "..cccc"},
        {"yml", "k: 'a #b'", "...sscccc"},
        {"js", "a # b", "....."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marks(QString::fromUtf8(c.text), c.ext), QString::fromUtf8(c.roles)) << c.ext << ": " << c.text;
    }
}

TEST(HighlightRules, PlainForSomeExtensionsAndLargeTexts)
{
    for (const char* ext : {"md", "MD", "txt", "Txt", ""})
        EXPECT_EQ(marks("if 1", ext), "....") << ext;
    EXPECT_TRUE(roles(QString(), "swift").empty());

    // 300,000 UTF-8 bytes stay plain; one byte fewer is coloured.
    QString text = QStringLiteral("if ") + QString(kByteLimit - 3, QLatin1Char('a'));
    EXPECT_EQ(roles(text, "swift")[0], plain);
    text.chop(1);
    EXPECT_EQ(roles(text, "swift")[0], keyword);
    // The limit counts UTF-8 bytes, not characters: "é" is two bytes.
    const QString accents = QStringLiteral("if ") + QString((kByteLimit - 2) / 2, QChar(0xe9));
    ASSERT_GE(accents.toUtf8().size(), kByteLimit);
    EXPECT_EQ(roles(accents, "swift")[0], plain);
}

// The scan finds exactly the matches the pattern finds, on random texts made of the
// characters that matter, many unclosed openers included.
TEST(HighlightRules, ScanMatchesThePattern)
{
    const QRegularExpression re(literalPattern());
    const QString alphabet = QStringLiteral("/*\"'`\\\na #");
    QRandomGenerator rng(7);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int n = rng.bounded(1, 40);
        for (int i = 0; i < n; ++i)
            text += alphabet[rng.bounded(alphabet.size())];
        std::vector<Literal> expected;
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            expected.push_back({m.capturedStart(), m.capturedLength(), m.capturedStart(1) >= 0});
        }
        ASSERT_EQ(literals(text), expected) << text.toStdString();
    }
}

// Many unclosed "/*" with strings between them: every string is still found.
TEST(HighlightRules, UnclosedOpenersKeepTheRestOfTheScan)
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("/* 'x' ");
    const auto found = literals(text);
    ASSERT_EQ(found.size(), 20000u);
    EXPECT_FALSE(found.back().comment);
    EXPECT_EQ(found.back().start, text.size() - 4);
}

TEST(HighlightRules, SpansAreRunsOfRoles)
{
    const std::vector<Role> r{plain, keyword, keyword, plain, string, comment, comment};
    EXPECT_EQ(spans(r, 0, 7), (std::vector<Span>{{1, 2, keyword}, {4, 1, string}, {5, 2, comment}}));
    EXPECT_EQ(spans(r, 2, 6), (std::vector<Span>{{2, 1, keyword}, {4, 1, string}, {5, 1, comment}}));
}

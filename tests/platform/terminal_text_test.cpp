// Plain ASCII is written into the grid without the parser's per-glyph path; these tests hold
// that path to the parser's own result: a model with direct text off, fed the same reads.
#include "platform/terminal/terminal_model.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QObject>

#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace vesk;

namespace {

// A model that takes every byte through the parser.
struct ParserOnly : TerminalModel {
    ParserOnly(int cols, int rows)
        : TerminalModel(cols, rows)
    {
        setDirectText(false);
    }
};

void feedInReads(TerminalModel& m, const std::string& s, const std::vector<size_t>& cuts)
{
    size_t at = 0;
    for (size_t cut : cuts) {
        m.feed(s.data() + at, cut - at);
        at = cut;
    }
    m.feed(s.data() + at, s.size() - at);
}

// Everything a view can read from the model, cell by cell.
::testing::AssertionResult sameTerminal(const TerminalModel& a, const TerminalModel& b)
{
    if (a.cursor() != b.cursor())
        return ::testing::AssertionFailure() << "cursor " << a.cursor().row << "," << a.cursor().col << " vs "
                                             << b.cursor().row << "," << b.cursor().col;
    if (a.altScreen() != b.altScreen() || a.title() != b.title())
        return ::testing::AssertionFailure() << "screen or title differs";
    for (int r = 0; r < a.rows(); ++r) {
        for (int c = 0; c < a.columns(); ++c) {
            const TerminalCell x = a.row(r)[c];
            const TerminalCell y = b.row(r)[c];
            if (!(x == y) || a.cellText(r, c) != b.cellText(r, c))
                return ::testing::AssertionFailure()
                    << "cell " << r << "," << c << ": \"" << a.lineText(r).toStdString() << "\" vs \""
                    << b.lineText(r).toStdString() << "\"";
        }
    }
    if (a.scrollbackSize() != b.scrollbackSize() || a.linesScrolledOff() != b.linesScrolledOff())
        return ::testing::AssertionFailure() << "scrollback " << a.scrollbackSize() << " vs " << b.scrollbackSize();
    for (int i = 0; i < a.scrollbackSize(); ++i) {
        if (a.scrollbackCells(i) != b.scrollbackCells(i))
            return ::testing::AssertionFailure() << "scrollback line " << i << ": \""
                                                 << a.scrollbackText(i).toStdString() << "\" vs \""
                                                 << b.scrollbackText(i).toStdString() << "\"";
    }
    return ::testing::AssertionSuccess();
}

// Whether a model fed `stream` in the reads cut at `cuts` leaves what the parser alone leaves.
::testing::AssertionResult matchesParser(const std::string& stream, int cols, int rows, const std::vector<size_t>& cuts,
                                         int history)
{
    ParserOnly reference(cols, rows);
    reference.setScrollbackCapacity(history);
    feedInReads(reference, stream, cuts);
    TerminalModel model(cols, rows);
    model.setScrollbackCapacity(history);
    feedInReads(model, stream, cuts);
    return sameTerminal(model, reference);
}

} // namespace

TEST(TerminalText, WrappedLineWithWideAndCombiningCharactersSplitAnywhere)
{
    // Runs long enough for the direct path, wrapping across the margin of a 23-column screen,
    // with a wide character and a combining mark near the margin and right after a run, and a
    // colour change in the middle.
    std::string line;
    line += std::string(20, 'a') + "\xe4\xb8\xad" + std::string(12, 'b') + "e\xcc\x81" + std::string(9, 'c');
    line += "\x1b[1;32m" + std::string(30, 'd') + "\x1b[0m" + "\xe6\x96\x87\xe6\x96\x87" + std::string(25, 'e');
    line += "\r\n" + std::string(60, 'f') + "\xcc\x81" + "\r\nend";

    ParserOnly reference(23, 4);
    reference.feed(line.data(), line.size());
    EXPECT_EQ(reference.scrollbackSize(), 5);
    EXPECT_EQ(reference.lineText(3), "end");

    TerminalModel whole(23, 4);
    whole.feed(line.data(), line.size());
    EXPECT_TRUE(sameTerminal(whole, reference));
    TerminalModel bytewise(23, 4);
    for (char c : line)
        bytewise.feed(&c, 1);
    EXPECT_TRUE(sameTerminal(bytewise, reference));
    for (size_t cut = 1; cut < line.size(); ++cut) {
        SCOPED_TRACE(cut);
        TerminalModel split(23, 4);
        feedInReads(split, line, { cut });
        ASSERT_TRUE(sameTerminal(split, reference));
    }
}

TEST(TerminalText, ModesThatMoveTextAreFollowed)
{
    const std::string run = "0123456789abcdefghijklmnopqrstuvwxyz";
    struct Case {
        const char* name;
        std::string before;
    };
    const Case cases[] = {
        { "insert mode", "xyz\x1b[1G\x1b[4h" },
        { "insert mode among other modes", "xyz\x1b[1G\x1b[20;4h" },
        { "insert mode set then reset", "xyz\x1b[1G\x1b[4h\x1b[4l" },
        { "line drawing set in G0", "\x1b(0" },
        { "line drawing in G1, shifted in", "\x1b)0\x0e" },
        { "line drawing in G1, shifted in and out", "\x1b)0\x0e\x0f" },
        { "single shift to line drawing in G2", "\x1b*0\x1bN" },
        { "UK set", "\x1b(A" },
        { "line drawing then ASCII again", "\x1b(0\x1b(B" },
        { "saved and restored around a charset change", "\x1b" "7\x1b(0\x1b" "8" },
        { "reset after line drawing", "\x1b(0\x1b" "c" },
        { "soft reset after insert mode", "xyz\x1b[1G\x1b[4h\x1b[!p" },
        { "left and right margins", "\x1b[?69h\x1b[5;15s\x1b[1;5H" },
        { "origin mode in a region", "\x1b[2;3r\x1b[?6h" },
        { "autowrap off", "\x1b[?7l" },
        { "double-width line", "\x1b#6" },
        { "unfinished UTF-8 before the run", "\xe4\xb8" },
        { "UTF-8 right before the run, line drawing in GL", "\x1b(0\xce\xb1" },
        { "pending wrap after a wide character", "\x1b[1;18H\xe4\xb8\xad" },
        { "control inside a sequence", "\x1b[4\nh" },
        { "cancelled sequence", "\x1b[4\x18h" },
        { "title before the run", "\x1b]0;a title with text\x07" },
        { "DCS string before the run", "\x1bPq some data \x1b\\" },
        { "lone C1 controls (APC, PM)", "\x1b_x\x1b^y" },
    };
    // Bad UTF-8 after a run, in text that began before it.
    {
        const std::string stream = "\xcc\x81" + run + "\xe4\x1b[m" + run;
        ParserOnly reference(19, 6);
        reference.feed(stream.data(), stream.size());
        TerminalModel whole(19, 6);
        whole.feed(stream.data(), stream.size());
        EXPECT_TRUE(sameTerminal(whole, reference));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = c.before + run + "\r\n" + run + run;
        ParserOnly reference(19, 6);
        reference.feed(stream.data(), stream.size());
        TerminalModel whole(19, 6);
        whole.feed(stream.data(), stream.size());
        EXPECT_TRUE(sameTerminal(whole, reference));
    }
}

TEST(TerminalText, RandomStreamsMatchTheParser)
{
    const char* pieces[] = {
        "\r\n", "\r", "\n", "\t", "\b", "\x1b[K", "\x1b[2J", "\x1b[H", "\x1b[3;7H", "\x1b[5C", "\x1b[2D",
        "\x1b[31m", "\x1b[1;44m", "\x1b[0m", "\x1b[38;2;1;2;3m", "\x1b[4h", "\x1b[4l", "\x1b(0", "\x1b(B",
        "\x1b)0", "\x0e", "\x0f", "\x1b" "7", "\x1b" "8", "\x1b[?7l", "\x1b[?7h", "\x1b[2;5r", "\x1b[r",
        "\x1b[?6h", "\x1b[?6l", "\x1b#6", "\x1b#5", "\x1b[?69h", "\x1b[3;12s", "\x1b[?69l", "\x1b[2@",
        "\x1b[3P", "\x1b[L", "\x1b[M", "\x1bM", "\x1b]2;title\x07", "\xe4\xb8\xad", "\xcc\x81", "\xce\xb1",
        "\x1b[?1049h", "\x1b[?1049l", "\x1b" "c", "\x1b[!p", "\x1bN", "\x1b[4", "\x18", "\x1b[?1000h",
    };
    std::mt19937 rng(20261213);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::string stream;
        while (stream.size() < 3000) {
            if (rng() % 3 == 0) {
                stream += pieces[rng() % std::size(pieces)];
            } else if (round % 4 == 0 && rng() % 40 == 0) {
                stream += "\xe4"; // a UTF-8 sequence cut short
            } else {
                const size_t len = rng() % 4 == 0 ? rng() % 200 : rng() % 12;
                for (size_t i = 0; i < len; ++i)
                    stream += char(0x20 + rng() % 95);
            }
        }
        const int cols = 5 + int(rng() % 40);
        const int rows = 2 + int(rng() % 8);
        std::vector<size_t> cuts;
        for (size_t at = rng() % 700; at < stream.size(); at += 1 + rng() % 700)
            cuts.push_back(at);
        ASSERT_TRUE(matchesParser(stream, cols, rows, cuts, 50));
    }
}

namespace {

// `count` lines of plain ASCII, each ended by CR LF, from empty to `cols` wide, or to a little
// wider when they may wrap.
std::string plainLines(int count, int cols, unsigned seed, bool wrapping = true)
{
    std::mt19937 rng(seed);
    std::string s;
    for (int i = 0; i < count; ++i) {
        const int kind = int(rng() % (wrapping ? 6 : 5));
        const size_t len = kind == 0 ? 0
            : kind == 1              ? size_t(cols)
            : kind == 2              ? size_t(cols - 1)
            : kind == 5              ? size_t(cols + 1)
                                     : 1 + rng() % size_t(cols);
        std::string line = std::to_string(i);
        while (line.size() < len)
            line += char('a' + rng() % 26);
        line.resize(len);
        s += line + "\r\n";
    }
    return s;
}

} // namespace

TEST(TerminalText, WholeLinesMatchTheParserWhateverCameBefore)
{
    const int cols = 10;
    const int rows = 6;
    struct Case {
        const char* name;
        std::string before;
    };
    const Case cases[] = {
        { "cursor at the top", "" },
        { "cursor already at the bottom", "\x1b[6;1Hx\r\n" },
        { "scroll region", "\x1b[2;5r\x1b[5;1H" },
        { "scroll region, cursor below it", "\x1b[1;3r\x1b[6;1H" },
        { "scroll region as large as the screen", "\x1b[1;6r" },
        { "scroll region set and reset", "\x1b[2;4r\x1b[r\x1b[6;1H" },
        { "double-width line on the screen", "\x1b[3;1H\x1b#6dw\x1b[6;1H" },
        { "double-height line at the bottom", "\x1b[6;1H\x1b#3dh" },
        { "single shift pending over an empty line", "\x1b*0\x1bN" },
        { "line drawing in GL", "\x1b(0" },
        { "coloured background", "\x1b[44;1m" },
        { "alternate screen", "\x1b[?1049h" },
        { "newline mode", "\x1b[20h" },
        { "autowrap off", "\x1b[?7l" },
        { "origin mode in a region", "\x1b[2;5r\x1b[?6h" },
        { "insert mode", "\x1b[4h" },
        { "left and right margins", "\x1b[?69h\x1b[2;8s" },
        { "wide characters on the bottom row", "\x1b[6;1Hab\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\x1b[5;1H" },
        { "a wrap pending", "\x1b[6;1H0123456789" },
        { "unfinished UTF-8", "\xe4\xb8" },
    };
    // After the lines: a repeat of the last glyph, a combining mark, more lines.
    const std::string after = "ab\x1b[3b\r\n\r\n\x1b[2bc\xcc\x81\r\n" + plainLines(12, cols, 7) + "end";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = c.before + "x\r\n" + plainLines(40, cols, 1, false) + after;
        ParserOnly reference(cols, rows);
        reference.feed(stream.data(), stream.size());
        TerminalModel whole(cols, rows);
        QByteArray answered;
        QObject::connect(&whole, &TerminalModel::output, [&](const QByteArray& b) { answered += b; });
        whole.feed(stream.data(), stream.size());
        EXPECT_TRUE(sameTerminal(whole, reference));
        // The model's own questions to the parser are never answered to the program.
        EXPECT_EQ(answered, QByteArray());
        std::mt19937 rng(11);
        for (int round = 0; round < 20; ++round) {
            std::vector<size_t> cuts;
            for (size_t at = 1 + rng() % 90; at < stream.size(); at += 1 + rng() % 90)
                cuts.push_back(at);
            TerminalModel split(cols, rows);
            feedInReads(split, stream, cuts);
            ASSERT_TRUE(sameTerminal(split, reference)) << "round " << round;
        }
    }
    // Screens too narrow or too short for a line, and a history that keeps nothing.
    for (const auto& [w, h, kept] : { std::tuple { 1, 4, 100 }, { 2, 1, 100 }, { 3, 2, 0 } }) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << ", history " << kept);
        EXPECT_TRUE(matchesParser("x\r\n" + plainLines(30, w, 3, false) + after, w, h, {}, kept));
    }
}

TEST(TerminalText, FloodsLongerThanTheScreenMatchTheParserWhateverThePen)
{
    // Lines that scroll off within one read go into the history without a row: as many lines as
    // the screen has rows and one more, a few screens' worth, in the pens that give a history
    // line its colour runs (a coloured background keeps the blanks after the text).
    const int cols = 12;
    const int rows = 9; // fewer than eight lines take the parser's path
    const char* pens[] = { "", "\x1b[1;31m", "\x1b[44m", "\x1b[1;32;45m", "\x1b[7m" };
    for (const char* pen : pens) {
        for (int lines : { rows - 1, rows, rows + 1, rows + 2, 3 * rows + 4 }) {
            SCOPED_TRACE(testing::Message() << "pen \"" << pen + (*pen ? 1 : 0) << "\", " << lines << " lines");
            // Text on the bottom row first, which the first line joins; lines of every length.
            const std::string stream = std::string("\x1b[9;1Hleft over") + pen + "\r" + plainLines(lines, cols, 5, false)
                + "tail";
            EXPECT_TRUE(matchesParser(stream, cols, rows, {}, 100));
            EXPECT_TRUE(matchesParser(stream, cols, rows, {}, 3)) << "a history shorter than the flood";
        }
    }
}

TEST(TerminalText, RandomLineFloodsMatchTheParser)
{
    // Mostly plain lines, as a flood of output is, among the sequences that change how text lands.
    const char* pieces[] = {
        "\x1b[31m", "\x1b[0m", "\x1b[44m", "\x1b[2;5r", "\x1b[r", "\x1b[H", "\x1b[9;1H", "\x1b[3A", "\x1b#6", "\x1b#5",
        "\x1b(0", "\x1b(B", "\x1bN", "\x1b[4h", "\x1b[4l", "\x1b[?7l", "\x1b[?7h", "\x1b[?1049h", "\x1b[?1049l",
        "\x1b[?6h", "\x1b[?6l", "\x1b[2b", "\xcc\x81", "\xe4\xb8\xad", "\t", "\n", "\r", "\x1bM", "\x1b[L", "\x1b" "c",
        "\x1b[1;2s", "\x1b[?69h", "\x1b[?69l",
    };
    std::mt19937 rng(20261216);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        const int cols = 2 + int(rng() % 30);
        const int rows = 1 + int(rng() % 10);
        std::string stream;
        while (stream.size() < 6000) {
            if (rng() % 4 == 0)
                stream += pieces[rng() % std::size(pieces)];
            else
                stream += plainLines(1 + int(rng() % 30), cols, unsigned(rng()));
        }
        std::vector<size_t> cuts;
        for (size_t at = rng() % 2000; at < stream.size(); at += 1 + rng() % 2000)
            cuts.push_back(at);
        ASSERT_TRUE(matchesParser(stream, cols, rows, cuts, 40));
    }
}

// Hostile and over-long control sequences: what the guard hands the parser, and what the
// terminal model shows after them, whole and split at every byte.
#include "platform/terminal/terminal_input_guard.h"
#include "platform/terminal/terminal_model.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vesk;

namespace {

// Feeds long, broken and interrupted control sequences to term::InputGuard alone and to a whole
// TerminalModel. The table for the guard compares the exact bytes it hands on; the table for the
// model looks at cells, title, cursor and modes through a check function stored in the row. Table
// rows are replayed in two pieces at successive cuts, with a new guard or model for each cut, so
// the state carried from one call to the next is tested along with the rewriting itself.
std::string repeated(const std::string& part, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += part;
    return s;
}

std::string guarded(const std::string& in)
{
    // A new guard for each input, so a sequence left open by one string cannot change the result
    // of the next.
    term::InputGuard guard;
    std::string out;
    guard.filter(in.data(), in.size(), out);
    return out;
}

// Row and column count from zero, unlike the one-based positions in the control sequences; col
// must stay below the model's column count.
const TerminalCell& cellAt(const TerminalModel& m, int row, int col) { return m.row(row)[col]; }

// The underline style is a small number stored inside the glyph word; this is style 1, the plain
// underline that SGR 4 sets, already shifted to its place for comparison with the masked glyph.
constexpr uint32_t Underline = 1u << TerminalCell::UnderlineShift;

} // namespace

// The two lines that used to end the application: true colour plus attributes, and seventeen
// parameters of one.
TEST(TerminalInputGuard, LongSgrLinesApplyInFull)
{
    TerminalModel m(20, 4);
    // Five parameters for the foreground, five for the background and seven attributes make
    // seventeen, one more than a single sequence may carry to the parser.
    const std::string colourful = "\x1b[38;2;255;0;0;48;2;0;0;255;1;3;4;5;7;9;53mHi";
    m.feed(colourful.data(), colourful.size());
    EXPECT_EQ(m.lineText(0), "Hi");
    const TerminalCell& h = cellAt(m, 0, 0);
    EXPECT_EQ(h.fg, TerminalColor::rgb(255, 0, 0));
    EXPECT_EQ(h.bg, TerminalColor::rgb(0, 0, 255));
    EXPECT_TRUE(h.bold());
    EXPECT_TRUE(h.italic());
    EXPECT_EQ(h.underline(), 1);
    EXPECT_TRUE(h.inverse());
    EXPECT_TRUE(h.strike());
    EXPECT_TRUE(h.glyph & TerminalCell::Blink);

    // The reset comes first so that bold on the second line can only stem from the seventeen ones,
    // not from the pen the first line left behind.
    const std::string ones = "\r\n\x1b[0m\x1b[" + repeated("1;", 16) + "1mX";
    m.feed(ones.data(), ones.size());
    EXPECT_EQ(m.lineText(1), "X");
    EXPECT_TRUE(cellAt(m, 1, 0).bold());
}

// Some rows expect bytes that were not in the input. An escape already handed on with its
// intermediates is closed with \x18 before a new sequence starts, and a string that is broken off
// gets \x1b\\, so the parser never stays inside something the guard has left.
TEST(TerminalInputGuard, SequencesReachTheParserWithinItsLimits)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // Fifteen ones with separators and a last one: the largest count that passes unchanged.
    const std::string sixteen = repeated("1;", 15) + "1";
    // How a split is placed: thirteen ones and 38;2;1;2;3 are eighteen parameters. Cutting after
    // sixteen would leave 38;2;1 in the first sequence, so the cut moves back to before the 38 and
    // the colour opens the second one. A mode list has no such groups: eighteen entries become
    // sixteen and two, and the second sequence repeats the question mark.
    const Case cases[] = {
        { "sixteen parameters pass as they are", "\x1b[" + sixteen + "m", "\x1b[" + sixteen + "m" },
        { "text and short sequences pass", "ab\x1b[31mc\x1b]0;t\x1b\\\x1b(B", "ab\x1b[31mc\x1b]0;t\x1b\\\x1b(B" },
        { "strings end with ST", "\x1b]0;t\x07\x1b]2;u\x18x", "\x1b]0;t\x1b\\\x1b]2;u\x1b\\\x18x" },
        { "long SGR splits without cutting a colour",
          "\x1b[" + repeated("1;", 13) + "38;2;1;2;3m",
          "\x1b[" + repeated("1;", 12) + "1m\x1b[38;2;1;2;3m" },
        { "colon groups stay whole", "\x1b[" + repeated("4;", 14) + "38:2::1:2:3m",
          "\x1b[" + repeated("4;", 13) + "4m\x1b[38:2::1:2:3m" },
        { "long mode lists split", "\x1b[?" + repeated("1;", 17) + "2004h",
          "\x1b[?" + repeated("1;", 15) + "1h\x1b[?1;2004h" },
        { "other sequences keep their first sixteen", "\x1b[" + repeated("2;", 20) + "2H",
          "\x1b[" + repeated("2;", 15) + "2H" },
        { "huge numbers are capped", "\x1b[99999999999999999999999C", "\x1b[65535C" },
        { "repeat with nothing printed is dropped", "\x1b[5bx\x1b[3b", "x\x1b[3b" },
        { "repeat after a control is dropped", "x\r\x1b[3b", "x\r" },
        { "leaders and intermediates are capped", "\x1b[????????1$$$$$$$$p", "\x1b[????1$$$$p" },
        { "controls inside run first", "\x1b[3\n1m", "\n\x1b[31m" },
        { "cancel drops the sequence", "\x1b[1;1\x18X", "\x18X" },
        { "escape restarts", "\x1b[1;1\x1b[2J", "\x1b[2J" },
        { "a stray byte ends the sequence", "\x1b[1;\xc3\xa9X", "\xa9X" },
        { "intermediates before a sequence", "\x1b [" + repeated("1;", 20) + "1m",
          "\x1b \x18\x1b[" + repeated("1;", 15) + "1m\x1b[1;1;1;1;1m" },
        { "intermediates before a string", "\x1b(]1\x1b[5b", "\x1b(\x18\x1b]1\x1b\\" },
        { "an escape cut by another leaves nothing open", "\x1b\x1bP$q r\x1b\\s\x1b[b\x1b(\x1bP$q r\x1b\\t",
          "s\x1b[b\x1b(\x18t" },
        { "status requests the parser answers pass", "\x1bP$qm\x1b\\\x1bP$q\"q\x07", "\x1bP$qm\x1b\\\x1bP$q\"q\x1b\\" },
        { "other status requests are dropped", "\x1bP$q r\x1b\\x\x1bP$qqqqqqqqq\x1b\\y\x1bP$\nqm\x1b\\z", "xyz" },
        { "other DCS strings pass", "\x1bP1;2|abc\x1b\\", "\x1bP1;2|abc\x1b\\" },
        { "a string ends and a sequence after it is checked",
          "\x1b]0;a\x1b[" + repeated("1;", 20) + "1m",
          "\x1b]0;a\x1b\\\x1b[" + repeated("1;", 15) + "1m\x1b[1;1;1;1;1m" },
        { "a string ended by a dropped sequence ends for the parser", "\x1b]0;\x1b[4bss\x1b[2b", "\x1b]0;\x1b\\ss\x1b[2b" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guarded(c.in), c.out) << c.name;
        // The same bytes in two feeds, split anywhere, come out the same.
        for (size_t cut = 1; cut < c.in.size(); ++cut) {
            term::InputGuard guard;
            std::string out;
            guard.filter(c.in.data(), cut, out);
            // The same guard has to take both pieces, since it remembers the sequence the cut went
            // through; filter() appends, so out holds the result of both calls.
            guard.filter(c.in.data() + cut, c.in.size() - cut, out);
            // Stops at the first bad cut; one broken row would otherwise report a failure for
            // nearly every position.
            ASSERT_EQ(out, c.out) << c.name << " cut at " << cut;
        }
    }
}

// Through the model, as a console feeds it: each stream fed whole and in two pieces split at
// every byte leaves the same screen.
TEST(TerminalInputGuard, HostileStreamsLeaveTheExpectedScreen)
{
    struct Case {
        const char* name;
        std::string in;
        std::function<void(const TerminalModel&)> check;
    };
    // Several rows put the deciding parameter beyond the sixteenth: 2004 is the twentieth in its
    // list, and the 4 after twenty resets is the twenty-first. Their checks fail if the tail is
    // dropped instead of being sent on in a further sequence.
    const Case cases[] = {
        { "forty parameters", "\x1b[" + repeated("1;", 39) + "1mB",
          [](const TerminalModel& m) { EXPECT_TRUE(cellAt(m, 0, 0).bold()); } },
        { "true colour after thirteen attributes", "\x1b[" + repeated("4;", 13) + "38;2;10;20;30mC",
          [](const TerminalModel& m) {
              EXPECT_EQ(cellAt(m, 0, 0).fg, TerminalColor::rgb(10, 20, 30));
              EXPECT_EQ(cellAt(m, 0, 0).underline(), 1);
          } },
        { "seventeen colon parameters", "\x1b[" + repeated("1:", 16) + "1mD",
          [](const TerminalModel& m) { EXPECT_EQ(m.lineText(0), "D"); } },
        { "mode set at the end of a long list", "\x1b[?" + repeated("1;", 19) + "2004h",
          [](const TerminalModel& m) { EXPECT_TRUE(m.bracketedPasteMode()); } },
        { "long cursor position", "\x1b[3;5" + repeated(";7", 18) + "HE",
          [](const TerminalModel& m) { EXPECT_EQ(m.lineText(2), "    E"); } },
        { "huge count", "\x1b[99999999999999999999999999CF",
          [](const TerminalModel& m) { EXPECT_EQ(m.cursor().col, m.columns() - 1); } },
        { "repeat before any text, then after", "\x1b[5bx\x1b[3b",
          [](const TerminalModel& m) { EXPECT_EQ(m.lineText(0), "xxxx"); } },
        { "title with many separators", "\x1b]0;" + repeated("a;", 30) + "\x07",
          [](const TerminalModel& m) { EXPECT_EQ(m.title(), QString::fromStdString(repeated("a;", 30))); } },
        { "cut sequence, then colour", "\x1b[" + repeated("1;", 20) + "\x1b[31mR",
          [](const TerminalModel& m) {
              // The list of ones never got its final byte, so the new escape discards it: only the
              // 31 applies, and bold stays off.
              EXPECT_EQ(cellAt(m, 0, 0).fg, TerminalColor::indexed(1));
              EXPECT_FALSE(cellAt(m, 0, 0).bold());
          } },
        { "device status inside a long sequence", "\x1b[" + repeated("1;", 20) + "\x1b[6n" + "\x1b[" + repeated("0;", 30) + "0mZ",
          [](const TerminalModel& m) { EXPECT_EQ(m.lineText(0), "Z"); } },
        { "underline after many resets", "\x1b[" + repeated("0;", 20) + "4mU",
          [](const TerminalModel& m) { EXPECT_EQ(cellAt(m, 0, 0).glyph & TerminalCell::UnderlineMask, Underline); } },
    };
    for (const Case& c : cases) {
        // Cut 0 makes the first feed empty and the second the whole stream, which covers the
        // unsplit case.
        for (size_t cut = 0; cut < c.in.size(); ++cut) {
            TerminalModel m(20, 4);
            m.feed(c.in.data(), cut);
            m.feed(c.in.data() + cut, c.in.size() - cut);
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            c.check(m);
            // A failed EXPECT inside check() does not leave this function, so the result is asked
            // for here to end at the first failing cut.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

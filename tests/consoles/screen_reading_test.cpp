// Reading console screens: the visible rows of a real terminal model fed with program output,
// the questions that wait for the user, and the hash by which the status pass sees a change.
#include "consoles/screen_reading.h"
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vesk;

namespace {

// The screen a program leaves after writing `bytes` to a fresh 80 x 24 terminal.
QString screenAfter(const QByteArray& bytes, int columns = 80, int rows = 24)
{
    TerminalSession terminal(columns, rows);
    terminal.model()->feed(bytes);
    return ScreenReading::visibleText(terminal);
}

} // namespace

TEST(ScreenReading, QuestionsThatWaitForTheUser)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool prompt;
    };
    const std::vector<Case> cases{
        // Exactly what the fake agent CLI prints when it asks.
        {"fake CLI permission question", "fake claude ready\r\nDo you want to run Bash(true)?\r\n\xe2\x9d\xaf 1. Yes\r\n  2. No\r\n", true},
        {"question in a frame", "\xe2\x94\x82 Do you want to make this edit?  \xe2\x94\x82\r\n\xe2\x94\x82 \xe2\x9d\xaf 1. Yes  \xe2\x94\x82\r\n", true},
        {"question without the choice", "Do you want to continue?\r\n  2. No\r\n", false},
        {"choice without the question", "\xe2\x9d\xaf 1. Yes\r\n  2. No\r\n", false},
        {"choice above the question", "1. Yes\r\nDo you want to go on?\r\n", false},
        // A shell printing the words is not the program asking.
        {"shell echo on one row", "$ echo 'Do you want to go? 1. Yes'\r\nDo you want to go? 1. Yes\r\n$ ", false},
        {"grep through sources", "src/a.cpp:3: \"Do you want to\"\r\nsrc/a.cpp:9: \"1. Yes\"\r\n", false},
        {"trust question", "Do you trust the files in this folder?\r\n", true},
        {"trust phrase anywhere", "the agent says: trust this folder\r\n", true},
        {"trust phrase with a capital", "Trust this folder\r\n", false},
        {"phrase wrapped over two rows", QByteArray(70, 'x') + "trust this folder", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenReading::isPrompt(screenAfter(c.bytes)), c.prompt) << c.what;

    // Empty cells that come through as NUL count as blanks.
    QString nul = QStringLiteral("trust this folder");
    nul.replace(' ', QChar(0));
    EXPECT_TRUE(ScreenReading::isPrompt(nul));
}

TEST(ScreenReading, VisibleRowsAndTheirHash)
{
    // Scrolled-off rows are not read; empty rows at the bottom still give their lines.
    const QString text = screenAfter("one\r\ntwo\r\nthree   \r\nfour", 20, 3);
    EXPECT_EQ(text, "two\nthree\nfour");
    EXPECT_EQ(screenAfter("top", 20, 3), "top\n\n");

    const auto hash = [](const char* s) { return ScreenReading::hash(QString::fromUtf8(s)); };
    EXPECT_EQ(hash("build 1\n\xe2\x9d\xaf typed"), hash("build 1\n  \xe2\x9d\xaf typed more"));
    EXPECT_EQ(hash("build 1\n\xe2\x9d\xaf"), hash("build 1\n\t\xe2\x9d\xaf x"));
    EXPECT_NE(hash("build 1\n\xe2\x9d\xaf typed"), hash("build 2\n\xe2\x9d\xaf typed"));
    EXPECT_NE(hash("a\nb"), hash("a\n\nb"));
    EXPECT_NE(hash("a\nb"), hash("ab"));
}

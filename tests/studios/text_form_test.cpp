// The form of a text file on disk: an edited text written back keeps the line ends of the lines
// it did not change, its final line end or the lack of one, and its byte order mark.
#include "studios/code/text_form.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(TextForm, EditedTextKeepsTheFileForm)
{
    const struct {
        const char* what;
        QByteArray file;
        QString edited;  // with line feeds only, as the editor holds it
        QByteArray written;
    } cases[] = {
        {"LF untouched", "a\nb\n", "a\nb\n", "a\nb\n"},
        {"CRLF, a line typed into", "a\r\nb\r\n", "a\nbX\n", "a\r\nbX\r\n"},
        {"CRLF, lines added", "a\r\nb\r\n", "a\nnew\nb\nlast", "a\r\nnew\r\nb\r\nlast"},
        {"CRLF, no final end", "a\r\nb", "a\nb!", "a\r\nb!"},
        {"lone CR", "a\rb\r", "a\nb\nc", "a\rb\rc"},
        {"BOM", "\xEF\xBB\xBF" "a\r\n", "A\n", "\xEF\xBB\xBF" "A\r\n"},
        {"empty", "", "x", "x"},
        {"one line takes LF", "a", "a\nb", "a\nb"},
        // Mixed: the untouched lines keep theirs, wherever the edits are.
        {"mixed, one line typed into", "a\nb\r\nc\nd\r\n", "a\nbX\nc\nd\n", "a\nbX\r\nc\nd\r\n"},
        {"mixed, a line removed between edits", "a\r\nb\nc\r\nd\ne\r\n", "A\nb\nd\nE\n", "A\r\nb\nd\nE\r\n"},
        {"mixed, lines inserted in two places", "a\nb\r\nc\nd\r\n", "a\nnew1\nb\nc\nnew2\nd\n", "a\nnew1\nb\r\nc\nnew2\nd\r\n"},
        {"mixed, a line moved", "a\r\nb\nc\r\nd\n", "b\na\nc\nd\n", "b\na\r\nc\r\nd\n"},
    };
    for (const auto& c : cases) {
        const std::optional<TextForm> form = TextForm::decode(c.file);
        ASSERT_TRUE(form) << c.what;
        EXPECT_FALSE(form->text().contains(QLatin1Char('\r'))) << c.what;
        EXPECT_EQ(form->encode(form->text()), c.file) << c.what << ": the text as read goes back byte for byte";
        EXPECT_EQ(form->encode(c.edited), c.written) << c.what;
    }
}

TEST(TextForm, UsualEndAndWhatIsNotUtf8)
{
    EXPECT_EQ(TextForm::decode("a\r\nb\r\nc\n")->usualEnd(), TextForm::End::crlf);
    EXPECT_EQ(TextForm::decode("a\nb\r\n")->usualEnd(), TextForm::End::lf);  // a tie: the first
    EXPECT_TRUE(TextForm::decode("a\nb\r\n")->mixedEnds());
    EXPECT_FALSE(TextForm::decode("a\r\nb\r\n")->mixedEnds());
    EXPECT_FALSE(TextForm::decode(QByteArray("\xff\xfe" "a", 3)));
    EXPECT_FALSE(TextForm::decode("caf\xe9\n"));  // Latin-1
    // A second mark after the first is a character of the text.
    const auto twice = TextForm::decode("\xEF\xBB\xBF\xEF\xBB\xBFx");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->text(), QString(QChar(0xFEFF)) + "x");
    EXPECT_EQ(twice->encode(twice->text()), "\xEF\xBB\xBF\xEF\xBB\xBFx");
}

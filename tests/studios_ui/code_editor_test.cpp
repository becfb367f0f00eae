// The code editor: colouring kept right through edits, line numbers, and text replaced from
// outside.
#include "studios/ui/code_editor.h"
#include "studios/ui/code_highlighter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::HighlightRules;

namespace {

// The colour every character shows, read back from the layouts.
std::vector<QColor> shownColours(QTextDocument* doc)
{
    std::vector<QColor> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        std::vector<QColor> line(b.length(), QColor());
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            for (int i = r.start; i < r.start + r.length && i < static_cast<int>(line.size()); ++i)
                line[i] = r.format.foreground().color();
        out.insert(out.end(), line.begin(), line.end());
    }
    out.pop_back();  // the document's last block separator
    return out;
}

void expectColoursMatchTheRules(QTextDocument* doc, const QString& ext, const std::string& step)
{
    const QString text = doc->toPlainText();
    const std::vector<Role> want = roles(text, ext);
    const std::vector<QColor> shown = shownColours(doc);
    ASSERT_EQ(shown.size(), want.size()) << step;
    for (size_t i = 0; i < want.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            continue;  // a block separator carries no format
        const QColor expected = want[i] == plain ? QColor() : CodeHighlighter::colour(want[i]);
        ASSERT_EQ(shown[i], expected) << step << " at " << i << " in " << doc->toPlainText().toStdString();
    }
}

} // namespace

// Edits anywhere recolour whatever they change, above or below the edited line: an opener
// typed above a closer, a quote that closes a string begun earlier, deletions across lines.
TEST(CodeHighlighter, ColoursFollowEveryEdit)
{
    // Laid out as the editor lays it out: a document without a layout reports no changes.
    QTextDocument doc;
    doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
    doc.setPlainText("let a = 1\n\nx */ y\n'str\nfn f() {}\n");
    CodeHighlighter highlighter(&doc, "rs");
    highlighter.rehighlight();
    expectColoursMatchTheRules(&doc, "rs", "start");

    QTextCursor c(&doc);
    c.setPosition(0);
    c.insertText("/*");  // opens a comment closed two lines below
    expectColoursMatchTheRules(&doc, "rs", "opener");
    c.setPosition(doc.toPlainText().indexOf("'str") + 4);
    c.insertText("'");  // closes the string
    expectColoursMatchTheRules(&doc, "rs", "quote");

    const QString pieces[] = {"/*", "*/", "\"", "'", "`", "\n", "if ", "12 ", "// ", "x", "#"};
    QRandomGenerator rng(11);
    for (int step = 0; step < 300; ++step) {
        QTextCursor cur(&doc);
        const int size = doc.characterCount() - 1;
        cur.setPosition(rng.bounded(size + 1));
        if (rng.bounded(3) == 0 && size > 0) {
            cur.setPosition(std::min(size, cur.position() + rng.bounded(1, 6)), QTextCursor::KeepAnchor);
            cur.removeSelectedText();
        } else {
            cur.insertText(pieces[rng.bounded(int(std::size(pieces)))]);
        }
        expectColoursMatchTheRules(&doc, "rs", "step " + std::to_string(step));
    }
}

TEST(CodeEditor, LineNumbers)
{
    const struct {
        const char* text;
        std::vector<int> numbers;
    } cases[] = {
        {"", {}},
        {"a\nb\n", {1, 2}},
        {"a\r\nb\r\nc", {1, 2, 3}},
        {"one", {1}},
    };
    for (const auto& c : cases) {
        CodeEditor editor(c.text, "txt");
        editor.resize(500, 400);
        editor.show();
        std::vector<int> numbers;
        for (const auto& l : editor.textEdit()->visibleLabels())
            numbers.push_back(l.number);
        EXPECT_EQ(numbers, c.numbers) << c.text;
    }

    // A wrapped line has one number; scrolled down, the first line on screen has its own.
    QString text = QString(400, 'w') + "\n";
    for (int i = 2; i <= 2000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    CodeEditor editor(text, "txt");
    editor.resize(300, 300);
    editor.show();
    auto labels = editor.textEdit()->visibleLabels();
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0].number, 1);
    EXPECT_EQ(labels[1].number, 2);
    EXPECT_GT(labels[1].top - labels[0].top, 2 * labels[0].height);
    editor.textEdit()->verticalScrollBar()->setValue(1500);
    labels = editor.textEdit()->visibleLabels();
    ASSERT_FALSE(labels.empty());
    const QTextBlock first = editor.textEdit()->document()->findBlockByNumber(labels[0].number - 1);
    EXPECT_EQ(first.text(), QStringLiteral("line %1").arg(labels[0].number));
    EXPECT_GT(labels[0].number, 1000);
}

// Text set from outside keeps the cursor where it still fits, cannot be undone, and the same
// text set again changes nothing (the undo history stays).
TEST(CodeEditor, TextSetFromOutside)
{
    CodeEditor editor("first version of the text", "txt");
    QStringList edits;
    QObject::connect(&editor, &CodeEditor::edited, [&](const QString& t) { edits << t; });
    QTextCursor c = editor.textEdit()->textCursor();
    c.movePosition(QTextCursor::End);
    editor.textEdit()->setTextCursor(c);
    editor.textEdit()->insertPlainText("!");
    EXPECT_EQ(edits, QStringList({"first version of the text!"}));
    editor.setText("first version of the text!");
    EXPECT_TRUE(editor.textEdit()->document()->isUndoAvailable());

    editor.setText("short");
    EXPECT_EQ(editor.textEdit()->textCursor().position(), 5);
    EXPECT_FALSE(editor.textEdit()->document()->isUndoAvailable());
    EXPECT_EQ(edits.size(), 1);  // not reported as an edit
    editor.textEdit()->undo();
    EXPECT_EQ(editor.text(), "short");
}

// A long text is made into a document on a worker and coloured a slice at a time: the text
// arrives whole, counts as no edit, and every character ends with the colour the rules give,
// also after an edit made while the slices were still on their way.
TEST(CodeEditor, ALongTextLoadsAndColoursInTheBackground)
{
    QString text;
    for (int i = 0; text.size() < 150'000; ++i)
        text += QStringLiteral("/* note %1 */ let x%1 = \"s\" + 42; // end\nif (a > 3) { return b; }\n").arg(i);
    CodeEditor editor(text, QStringLiteral("ts"));
    int edits = 0;
    QObject::connect(&editor, &CodeEditor::edited, [&] { ++edits; });
    EXPECT_TRUE(editor.loading());
    EXPECT_EQ(editor.text(), text);
    editor.resize(800, 600);
    editor.show();
    QDeadlineTimer deadline(20000);
    while (editor.loading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ASSERT_FALSE(editor.loading());
    EXPECT_EQ(editor.textEdit()->toPlainText(), text);
    EXPECT_EQ(edits, 0);
    ASSERT_FALSE(editor.highlighter()->complete()) << "a text this long is coloured in slices";

    QTextCursor top(editor.textEdit()->document());
    top.insertText(QStringLiteral("\"open /* string\";\n"));
    EXPECT_EQ(edits, 1);
    while (!editor.highlighter()->complete() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ASSERT_TRUE(editor.highlighter()->complete());
    expectColoursMatchTheRules(editor.textEdit()->document(), QStringLiteral("ts"), "after the slices");
}

// The terminal widget offscreen: key mapping, selection and clipboard, history scrolling,
// mouse and focus reports, fitting the grid to the widget, damage-limited repaint and painting.
#include "platform/terminal/ui/terminal_view.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <ostream>
#include <string>

using namespace vesk;

namespace {

// A view sized to `cols` x `rows` cells, recording what it sends to the program.
struct Fixture {
    TerminalView view;
    // Holds the bytes the model has emitted since the last take().
    QByteArray out;
    // The spare pixel keeps a fractional cell size from costing a column or row: with cells 8.4
    // wide, 37 columns need 310.8 pixels and get 312. The recorder is connected last, so output
    // emitted while sizing and showing is not collected.
    Fixture(int cols = 20, int rows = 5)
    {
        const QSizeF cell = view.cellSize();
        view.resize(int(std::ceil(cols * cell.width())) + 1, int(rows * cell.height()) + 1);
        view.show();
        QObject::connect(view.model(), &TerminalModel::output, [this](const QByteArray& b) { out += b; });
    }
    void feed(const std::string& s) { view.model()->feed(s.data(), s.size()); }
    // Hands over the collected bytes and empties the buffer, so each check sees only what was sent
    // since the one before.
    QByteArray take()
    {
        QByteArray b = out;
        out.clear();
        return b;
    }
    // Takes row and column from 0 but returns x first: with cells of 8 x 16, row 2 and column 3
    // give (28, 40).
    QPointF cellCenter(int row, int col) const
    {
        const QSizeF c = view.cellSize();
        return { (col + 0.5) * c.width(), (row + 0.5) * c.height() };
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        // Qt's buttons() is the state after the event, so a release no longer lists its button
        // while a press or a drag does.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, view.mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(&view, &e);
    }
    void wheel(QPointF at, int angle, Qt::KeyboardModifiers mods = {})
    {
        // The angle is in eighths of a degree, so 120 is one notch of a common wheel; positive
        // turns away from the user. The pixel delta stays empty, as with a plain mouse.
        QWheelEvent e(at, view.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &e);
    }
    void key(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {})
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&view, &e);
    }
};

} // namespace

TEST(TerminalView, GridFitsTheWidget)
{
    // Enough columns for rounding errors to add up: cells of 8.4 taken as 9 would fit only 34
    // columns into this width.
    Fixture f(37, 11);
    EXPECT_EQ(f.view.model()->columns(), 37);
    EXPECT_EQ(f.view.model()->rows(), 11);
}

TEST(TerminalView, KeyPressesBecomeProgramInput)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        QByteArray bytes;
    };
    // Modified cursor keys carry 1 plus the modifier bits, so Ctrl (4) gives the 5 in "1;5C".
    // Backspace sends DEL rather than the "\b" Qt supplies as text. Cases with empty bytes are
    // keys the view handles itself. "\x1b" "b" is split because b is a hex digit and would be read
    // into the escape.
    const Case cases[] = {
        { "letter", Qt::Key_A, {}, "a", "a" },
        { "shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", "A" },
        { "ctrl c", Qt::Key_C, Qt::ControlModifier, "\x03", "\x03" },
        { "ctrl d", Qt::Key_D, Qt::ControlModifier, "\x04", "\x04" },
        { "alt b as meta", Qt::Key_B, Qt::AltModifier, "b", "\x1b" "b" },
        { "enter", Qt::Key_Return, {}, "\r", "\r" },
        { "backspace", Qt::Key_Backspace, {}, "\b", "\x7f" },
        { "tab stays in the terminal", Qt::Key_Tab, {}, "\t", "\t" },
        { "shift tab", Qt::Key_Backtab, Qt::ShiftModifier, {}, "\x1b[Z" },
        { "escape", Qt::Key_Escape, {}, "\x1b", "\x1b" },
        { "up", Qt::Key_Up, {}, {}, "\x1b[A" },
        { "ctrl right", Qt::Key_Right, Qt::ControlModifier, {}, "\x1b[1;5C" },
        { "home", Qt::Key_Home, {}, {}, "\x1b[H" },
        { "page down", Qt::Key_PageDown, {}, {}, "\x1b[6~" },
        { "delete", Qt::Key_Delete, {}, {}, "\x1b[3~" },
        { "f2", Qt::Key_F2, {}, {}, "\x1bOQ" },
        { "f10", Qt::Key_F10, {}, {}, "\x1b[21~" },
        { "unicode text", Qt::Key_unknown, {}, QString::fromUtf8("\xc3\xa9"), "\xc3\xa9" },
        { "copy is not input", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "\x03", {} },
        { "history paging is not input", Qt::Key_PageUp, Qt::ShiftModifier, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, so that scrolling or modes left by one key cannot change what
        // the next one sends.
        Fixture f;
        f.key(c.key, c.mods, c.text);
        EXPECT_EQ(f.take(), c.bytes);
    }
}

TEST(TerminalView, ShortcutOverrideKeepsInputKeysInTheTerminal)
{
    Fixture f;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool kept;
    };
    // Qt asks with a ShortcutOverride before it tries shortcuts; accepting it makes the key arrive
    // as an ordinary press. Plain Ctrl combinations are kept for the program, Ctrl+Shift+K is left
    // to the application, and Ctrl+Shift+C is kept because the view does the copying.
    const Case cases[] = {
        { Qt::Key_K, Qt::ControlModifier, true },
        { Qt::Key_1, Qt::ControlModifier, true },
        { Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, false },
        { Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, true },
    };
    for (const Case& c : cases) {
        QKeyEvent e(QEvent::ShortcutOverride, c.key, c.mods);
        // Cleared first, so that isAccepted() afterwards tells what the view decided.
        e.ignore();
        QApplication::sendEvent(&f.view, &e);
        EXPECT_EQ(e.isAccepted(), c.kept) << c.key << " " << int(c.mods);
    }
}

TEST(TerminalView, MouseSelectionCopiesTextAcrossHistoryAndScreen)
{
    Fixture f(20, 3);
    f.feed("first line\r\nsecond \xe4\xb8\xad line\r\nthird\r\nfourth");
    // Screen: "second 中 line", "third", "fourth"; history: "first line".
    f.mouse(QEvent::MouseButtonPress, f.cellCenter(0, 7) - QPointF(f.view.cellSize().width() / 2 - 1, 0),
            Qt::LeftButton);
    // The press lands one pixel inside the left edge of column 7, where the wide character begins,
    // and the drag ends one pixel inside the right edge of column 2, so both end cells are wholly
    // covered.
    f.mouse(QEvent::MouseMove, f.cellCenter(1, 2) + QPointF(f.view.cellSize().width() / 2 - 1, 0), Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, f.cellCenter(1, 2), Qt::LeftButton);
    // The first row's text ends at column 14 of 20; the blanks after it are left out and the row
    // break becomes one newline.
    EXPECT_EQ(f.view.selectedText(), QString::fromUtf8("\xe4\xb8\xad line\nthi"));
    f.key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("\xe4\xb8\xad line\nthi"));

    // Scrolled back one line, a selection reaches into the history.
    f.key(Qt::Key_PageUp, Qt::ShiftModifier);
    // Only one line has scrolled off, so a page back can go no further than 1.
    EXPECT_EQ(f.view.scrollOffset(), 1);
    f.mouse(QEvent::MouseButtonPress, QPointF(1, f.cellCenter(0, 0).y()), Qt::LeftButton);
    f.mouse(QEvent::MouseMove, QPointF(f.view.width() - 2, f.cellCenter(1, 0).y()), Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, QPointF(f.view.width() - 2, f.cellCenter(1, 0).y()), Qt::LeftButton);
    EXPECT_EQ(f.view.selectedText(), QString::fromUtf8("first line\nsecond \xe4\xb8\xad line"));
}

TEST(TerminalView, PasteFromClipboardFollowsBracketedPasteMode)
{
    Fixture f;
    // The clipboard text itself holds the sequence that ends a bracketed paste.
    QApplication::clipboard()->setText(QStringLiteral("ls\n\x1b[201~rm"));
    f.key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // Newlines become carriage returns, as Enter sends, and the ESC is dropped, leaving "[201~" as
    // plain text. Otherwise, in bracketed mode, the program would take the paste as ended there
    // and read "rm" as typed.
    EXPECT_EQ(f.take(), QByteArray("ls\r[201~rm"));
    f.feed("\x1b[?2004h");
    f.key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.take(), QByteArray("\x1b[200~ls\r[201~rm\x1b[201~"));
}

TEST(TerminalView, WheelScrollsHistoryOrReportsToTheProgram)
{
    Fixture f(20, 3);
    // Thirty lines and the empty one after them leave 28 in the history of a 3-row screen, so
    // there is room for the scrolling below.
    for (int i = 0; i < 30; ++i)
        f.feed("l" + std::to_string(i) + "\r\n");
    f.wheel(f.cellCenter(1, 1), 120);
    EXPECT_EQ(f.view.scrollOffset(), 3);
    EXPECT_TRUE(f.take().isEmpty());
    // Typing returns to the live screen.
    f.key(Qt::Key_X, {}, QStringLiteral("x"));
    EXPECT_EQ(f.view.scrollOffset(), 0);
    // Drops the typed "x", so that the next check sees mouse reports alone.
    f.take();

    f.feed("\x1b[?1000;1006h");
    f.wheel(f.cellCenter(2, 4), -120, Qt::AltModifier);
    // One notch is three lines here too, hence three reports. The button is 64 for the wheel, plus
    // 1 for down, plus 8 for Alt, which makes 73; column 4 and row 2 are sent counted from 1, as
    // 5;3.
    EXPECT_EQ(f.take(), QByteArray("\x1b[<73;5;3M\x1b[<73;5;3M\x1b[<73;5;3M"));
    EXPECT_EQ(f.view.scrollOffset(), 0);

    // The program's mouse mode is still on; the session's setting alone turns the wheel back to
    // the history.
    f.view.session()->setAllowMouseReporting(false);
    f.wheel(f.cellCenter(2, 4), 120);
    EXPECT_TRUE(f.take().isEmpty());
    EXPECT_EQ(f.view.scrollOffset(), 3);
}

TEST(TerminalView, ClicksAreReportedWhenAskedAndShiftSelects)
{
    Fixture f(20, 5);
    f.feed("\x1b[?1000h");
    f.mouse(QEvent::MouseButtonPress, f.cellCenter(2, 3), Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, f.cellCenter(2, 3), Qt::LeftButton);
    // Without mode 1006 each value is one byte with 32 added: button 0 is 0x20, column 4 is 0x24,
    // row 3 is 0x23. A release is sent as button 3, whichever button it was.
    EXPECT_EQ(f.take(), QByteArray("\x1b[M\x20\x24\x23\x1b[M\x23\x24\x23"));

    f.feed("hello");
    f.mouse(QEvent::MouseButtonPress, QPointF(1, f.cellCenter(0, 0).y()), Qt::LeftButton, Qt::ShiftModifier);
    f.mouse(QEvent::MouseMove, f.cellCenter(0, 4) + QPointF(f.view.cellSize().width() / 2 - 1, 0),
            Qt::LeftButton, Qt::ShiftModifier);
    f.mouse(QEvent::MouseButtonRelease, f.cellCenter(0, 4), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(f.take().isEmpty());
    EXPECT_EQ(f.view.selectedText(), QStringLiteral("hello"));
}

TEST(TerminalView, FocusIsReportedWhenAsked)
{
    Fixture f;
    // Turned on before the focus moves, since the reports tell of changes; events are processed
    // after each change so that it reaches the view before the next.
    f.feed("\x1b[?1004h");
    f.view.activateWindow();
    f.view.setFocus();
    QApplication::processEvents();
    f.view.clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.take(), QByteArray("\x1b[I\x1b[O"));
}

TEST(TerminalView, RepaintCoversOnlyDamagedRows)
{
    Fixture f(20, 6);
    f.view.flushDamage();
    f.feed("\x1b[4;3Hx");
    // The first write also moved the cursor down from the top row. Taking that damage straight
    // from the model leaves only what "y" causes.
    f.view.model()->takeDamage(); // only row 3 changes from here on
    f.feed("y");
    const QRegion region = f.view.flushDamage();
    const qreal ch = f.view.cellSize().height();
    // Rows may start between pixels, so the region rounds outwards: at a cell height of 17.5, row
    // 3 spans 52.5 to 70 and the region 52 to 70. QRect::bottom() is the last row of pixels
    // inside, hence the + 1.
    EXPECT_EQ(region.boundingRect().top(), int(std::floor(3 * ch)));
    EXPECT_EQ(region.boundingRect().bottom() + 1, int(std::ceil(4 * ch)));
    EXPECT_TRUE(f.view.flushDamage().isEmpty());
}

TEST(TerminalView, PaintsCellColoursAndCursor)
{
    Fixture f(10, 3);
    f.view.setBackgroundColor(QColor(10, 20, 30));
    f.view.setCaretColor(QColor(0, 255, 0));
    f.view.activateWindow();
    f.view.setFocus();
    QApplication::processEvents();
    // Two blanks on a red background, then the cursor to row 2, column 4 counted from 0. The
    // sampled cells hold no glyphs, so their centres show pure cell or cursor colour.
    f.feed("\x1b[48;2;200;0;0m  \x1b[0m\x1b[3;5H");
    QImage image(f.view.size(), QImage::Format_RGB32);
    f.view.render(&image);
    auto at = [&](int row, int col) { return QColor(image.pixel(f.cellCenter(row, col).toPoint())); };
    EXPECT_EQ(at(0, 0), QColor(200, 0, 0));
    EXPECT_EQ(at(0, 1), QColor(200, 0, 0));
    EXPECT_EQ(at(0, 3), QColor(10, 20, 30));
    EXPECT_EQ(at(2, 4), QColor(0, 255, 0)); // the focused block cursor
    f.feed("\x1b[?25l");
    f.view.render(&image);
    EXPECT_EQ(at(2, 4), QColor(10, 20, 30));
}

// A session owned elsewhere (a console's) is sized by the view the user sees, outlives every
// view, and a view whose session goes shows only its background and takes no input.
TEST(TerminalView, ShowsASessionOwnedElsewhere)
{
    auto session = std::make_unique<TerminalSession>(80, 24);
    const QSizeF cell = TerminalView().cellSize();
    auto sized = [&](TerminalView& v, int cols, int rows) {
        v.resize(int(std::ceil(cols * cell.width())) + 1, int(rows * cell.height()) + 1);
    };

    auto shown = std::make_unique<TerminalView>(session.get());
    TerminalView hidden(session.get());
    sized(*shown, 30, 6);
    sized(hidden, 50, 9);
    shown->show();
    // Only the visible view sets the grid; the 50 x 9 given to the other one has no effect until
    // it is shown.
    EXPECT_EQ(session->columns(), 30);
    EXPECT_EQ(session->rows(), 6);
    session->model()->feed("kept", 4);
    shown.reset();
    // Read through the session, as the view that displayed the text is already destroyed.
    EXPECT_TRUE(session->visibleLines().first().startsWith(QStringLiteral("kept")));

    // Showing the view is enough to apply the size it was given earlier, with no new resize.
    hidden.show();
    EXPECT_EQ(session->columns(), 50);
    EXPECT_EQ(session->rows(), 9);
    QByteArray out;
    QObject::connect(session->model(), &TerminalModel::output, [&](const QByteArray& b) { out += b; });
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, {}, QStringLiteral("a"));
    QApplication::sendEvent(&hidden, &a);
    EXPECT_EQ(out, QByteArray("a"));

    session.reset();
    // The view holds the session without owning it, and has to forget it when it is destroyed;
    // painting, typing and scrolling below all run with no session.
    EXPECT_EQ(hidden.session(), nullptr);
    hidden.setBackgroundColor(QColor(10, 20, 30));
    QImage image(hidden.size(), QImage::Format_RGB32);
    hidden.render(&image);
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(10, 20, 30));
    QApplication::sendEvent(&hidden, &a); // nothing to type into
    hidden.scrollBy(3);
    EXPECT_EQ(hidden.scrollOffset(), 0);
}

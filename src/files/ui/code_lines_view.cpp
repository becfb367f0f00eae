/*
 * Shows a read-only text with line numbers and a selection, and lays out only what is needed for
 * the screen or a click. The line index, built once on first use, turns line numbers into text
 * offsets; the scroll bars and these offsets decide what paintEvent draws and what offsetAt finds
 * under the mouse. Lines up to kWholeLine characters get a complete, cached layout, while for
 * longer ones a window of columns is laid out at each paint and positions follow a fixed character
 * width. The selection is the pair m_anchor and m_caret, in either order.
 */
#include "files/ui/code_lines_view.h"

#include "ui_kit/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Layouts kept beyond those on screen before the far ones are dropped.
constexpr int kKeptLayouts = 400;
// A line width no cached line should reach, so that the single QTextLine takes the whole text.
constexpr qreal kUnbounded = 1'000'000;

} // namespace

struct CodeLinesView::Index {
    std::vector<qsizetype> starts;  // the offset of each line's first character
    qsizetype longest = 0;          // the most characters on one line
};

CodeLinesView::CodeLinesView(const QString& text, const QFont& font, QWidget* parent)
    : QAbstractScrollArea(parent), m_text(text), m_font(font)
{
    const QFontMetrics fm(m_font);
    // Both sizes are used as divisors further down, so they are kept at 1 or more whatever the
    // font reports.
    m_lineHeight = std::max(1, fm.lineSpacing());
    m_charWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, Theme::surface1());
    p.setColor(QPalette::Window, Theme::surface1());
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(m_lineHeight);
    horizontalScrollBar()->setSingleStep(m_charWidth * 4);
}

// The cached layouts are raw pointers owned by m_layouts.
CodeLinesView::~CodeLinesView() { qDeleteAll(m_layouts); }

// A text with n newlines has n + 1 lines, so there is always at least one, even for an empty text;
// the clamps to lineCount() - 1 depend on that. For "a\nbc" the starts are 0 and 2 and the longest
// line is 2.
const CodeLinesView::Index& CodeLinesView::index() const
{
    if (!m_index) {
        m_index = std::make_unique<Index>();
        Index& ix = *m_index;
        ix.starts.push_back(0);
        const QStringView text(m_text);
        for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1)) {
            ix.longest = std::max(ix.longest, at - ix.starts.back());
            ix.starts.push_back(at + 1);
        }
        ix.longest = std::max(ix.longest, text.size() - ix.starts.back());
    }
    return *m_index;
}

int CodeLinesView::lineCount() const { return int(index().starts.size()); }

qsizetype CodeLinesView::lineStart(int line) const { return index().starts[std::size_t(line)]; }

// The newline is not counted: a line ends one before the next line's start, and the last one at
// the end of the text. `line` must be a valid line number, as for lineStart.
qsizetype CodeLinesView::lineLength(int line) const
{
    const Index& ix = index();
    const qsizetype end = std::size_t(line) + 1 < ix.starts.size() ? ix.starts[std::size_t(line) + 1] - 1 : m_text.size();
    return end - ix.starts[std::size_t(line)];
}

// The number column is as wide as the digits of the last line number, with a margin on either
// side; 1000 lines need four digits.
int CodeLinesView::textLeft() const
{
    const int digits = int(QString::number(lineCount()).size());
    return kMargin + digits * m_charWidth + kMargin;
}

int CodeLinesView::firstVisibleLine() const
{
    return std::clamp((verticalScrollBar()->value() - kMargin) / m_lineHeight, 0, lineCount() - 1);
}

QPoint CodeLinesView::linePosition(int line) const
{
    return {textLeft() - horizontalScrollBar()->value(), kMargin + line * m_lineHeight - verticalScrollBar()->value()};
}

// The content width is the larger of the widest layout measured so far and an estimate from the
// longest line, since tabs or wide characters can exceed the estimate. The sums are done in 64
// bits and cut to INT_MAX / 2, which leaves room for adding offsets to a scroll value.
void CodeLinesView::updateRanges()
{
    const qint64 height = 2 * qint64(kMargin) + qint64(lineCount()) * m_lineHeight;
    const qint64 width = textLeft() + std::max<qint64>(m_widest, index().longest * m_charWidth) + kMargin;
    const QSize shown = viewport()->size();
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - shown.height(), 0, INT_MAX / 2)));
    verticalScrollBar()->setPageStep(shown.height());
    horizontalScrollBar()->setRange(0, int(std::clamp<qint64>(width - shown.width(), 0, INT_MAX / 2)));
    horizontalScrollBar()->setPageStep(shown.width());
}

void CodeLinesView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRanges();
}

// Repaints everything instead of moving pixels; the line numbers scroll sideways along with the
// text.
void CodeLinesView::scrollContentsBy(int, int) { viewport()->update(); }

// Lays the text out as one unwrapped line at the origin, so callers place it by the point they
// pass to draw.
std::unique_ptr<QTextLayout> CodeLinesView::makeLayout(const QString& text) const
{
    auto layout = std::make_unique<QTextLayout>(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabColumns * m_charWidth);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(kUnbounded);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    ++m_layoutsMade;
    return layout;
}

// The returned pointer belongs to the cache and is valid until paintEvent drops the line.
// Measuring here is what makes m_widest grow.
QTextLayout* CodeLinesView::layoutOf(int line) const
{
    if (QTextLayout* kept = m_layouts.value(line))
        return kept;
    auto layout = makeLayout(m_text.mid(lineStart(line), lineLength(line)));
    if (layout->lineCount() > 0)
        m_widest = std::max(m_widest, int(std::ceil(layout->lineAt(0).naturalTextWidth())));
    QTextLayout* kept = layout.release();
    m_layouts.insert(line, kept);
    return kept;
}

// Lays out only the columns asked for, limited to the line. The first column returned may be one
// less than requested, when the cut would fall between the halves of a surrogate pair, so the
// caller must place the text by the returned column.
std::pair<qsizetype, std::unique_ptr<QTextLayout>> CodeLinesView::windowOf(int line, qsizetype fromColumn, qsizetype toColumn) const
{
    const qsizetype length = lineLength(line);
    const qsizetype from = std::clamp<qsizetype>(fromColumn, 0, length);
    qsizetype to = std::clamp<qsizetype>(toColumn, from, length);
    // Never split a surrogate pair.
    const qsizetype start = lineStart(line);
    const qsizetype first = from > 0 && m_text.at(start + from).isLowSurrogate() ? from - 1 : from;
    if (to < length && m_text.at(start + to).isLowSurrogate())
        ++to;
    return {first, makeLayout(m_text.mid(start + first, to - first))};
}

qsizetype CodeLinesView::offsetAt(const QPoint& pos) const
{
    const int y = pos.y() + verticalScrollBar()->value() - kMargin;
    const int line = std::clamp(y < 0 ? -1 : y / m_lineHeight, 0, lineCount() - 1);
    if (y < 0)
        return 0;
    if (y >= lineCount() * m_lineHeight)
        return m_text.size();
    const qreal x = pos.x() + horizontalScrollBar()->value() - textLeft();
    const qsizetype length = lineLength(line);
    qsizetype at = 0;
    if (length <= kWholeLine) {
        QTextLayout* layout = layoutOf(line);
        at = layout->lineCount() > 0 ? layout->lineAt(0).xToCursor(x) : 0;
    } else {
        // Long lines are treated as a grid, matching how paintEvent places them: with characters 8
        // wide, an x of 25 rounds to column 3.
        at = std::clamp<qsizetype>(qRound(x / m_charWidth), 0, length);
        if (at > 0 && at < length && m_text.at(lineStart(line) + at).isLowSurrogate())
            --at;
    }
    return lineStart(line) + std::clamp<qsizetype>(at, 0, length);
}

// Draws just the lines that touch the exposed rectangle, each with its number, its text and its
// part of the selection.
void CodeLinesView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), Theme::surface1());
    const int count = lineCount();
    const int vs = verticalScrollBar()->value();
    const int hs = horizontalScrollBar()->value();
    const int top = std::max(0, event->rect().top() + vs - kMargin);
    const int first = std::clamp(top / m_lineHeight, 0, count - 1);
    const int last = std::clamp((event->rect().bottom() + vs - kMargin) / m_lineHeight, 0, count - 1);
    const int left = textLeft();
    const int gutter = left - 2 * kMargin;
    const qsizetype selFrom = std::min(m_anchor, m_caret);
    const qsizetype selTo = std::max(m_anchor, m_caret);
    QTextLayout::FormatRange selected;
    selected.format.setBackground(Theme::accent().darker(160));
    selected.format.setForeground(Theme::text());
    const int widestBefore = m_widest;

    for (int line = first; line <= last; ++line) {
        const int y = kMargin + line * m_lineHeight - vs;
        p.setFont(m_font);
        p.setPen(Theme::textTertiary());
        p.drawText(QRect(kMargin - hs, y, gutter, m_lineHeight), Qt::AlignRight | Qt::AlignVCenter, QString::number(line + 1));
        p.setPen(Theme::text());
        const qsizetype start = lineStart(line);
        const qsizetype length = lineLength(line);
        QList<QTextLayout::FormatRange> ranges;
        // Clips the selection to the piece being drawn and makes it relative to that piece. For a
        // line starting at 100 with columns 40 to 90 shown, a selection from 150 to 400 becomes
        // start 10, length 40.
        const auto select = [&](qsizetype shownFrom, qsizetype shownLength) {
            const qsizetype a = std::max(selFrom, start + shownFrom), b = std::min(selTo, start + shownFrom + shownLength);
            if (b > a) {
                selected.start = int(a - start - shownFrom);
                selected.length = int(b - a);
                ranges.push_back(selected);
            }
        };
        if (length <= kWholeLine) {
            select(0, length);
            layoutOf(line)->draw(&p, QPointF(left - hs, y), ranges);
        } else {
            // Starts 8 columns left of the visible area and ends about 8 past its right edge, so
            // partly visible characters are drawn. With hs 1000, left 40, a width of 800 and
            // characters 8 wide, this asks for columns 112 to 228.
            const qsizetype fromColumn = std::max(0, (hs - left) / m_charWidth - 8);
            const qsizetype toColumn = fromColumn + viewport()->width() / m_charWidth + 16;
            const auto [from, layout] = windowOf(line, fromColumn, toColumn);
            select(from, layout->text().size());
            layout->draw(&p, QPointF(left - hs + from * m_charWidth, y), ranges);
        }
        // A selected line end shows as a narrow mark after the line.
        if (selFrom <= start + length && selTo > start + length && std::size_t(line) + 1 < index().starts.size()) {
            const qreal end = length <= kWholeLine ? layoutOf(line)->lineAt(0).naturalTextWidth() : qreal(length) * m_charWidth;
            p.fillRect(QRectF(left - hs + end, y, m_charWidth / 2.0, m_lineHeight), selected.format.background());
        }
    }

    // Keep the layouts of the lines about the screen; drop the far ones.
    if (m_layouts.size() > kKeptLayouts) {
        // Done after the drawing loop, when no layout is in use any more. Lines up to 100 above or
        // below the painted ones are kept.
        for (auto it = m_layouts.begin(); it != m_layouts.end();) {
            if (it.key() < first - kKeptLayouts / 4 || it.key() > last + kKeptLayouts / 4) {
                delete it.value();
                it = m_layouts.erase(it);
            } else {
                ++it;
            }
        }
    }
    // New ranges can move the scroll bars and trigger another repaint, so the update is queued
    // until this paint has finished.
    if (m_widest > widestBefore)
        QMetaObject::invokeMethod(this, &CodeLinesView::updateRanges, Qt::QueuedConnection);
}

void CodeLinesView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_caret = offsetAt(event->position().toPoint());
    // With Shift held the anchor stays, so the click extends the existing selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_caret;
    viewport()->update();
}

void CodeLinesView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = event->position().toPoint();
    m_caret = offsetAt(pos);
    // Dragging past an edge scrolls that way.
    if (pos.y() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + pos.y());
    else if (pos.y() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + pos.y() - viewport()->height());
    viewport()->update();
}

void CodeLinesView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The word under the pointer: letters, digits and underscores.
    const auto word = [this](qsizetype i) { return i >= 0 && i < m_text.size() && (m_text.at(i).isLetterOrNumber() || m_text.at(i) == QLatin1Char('_')); };
    // Grows both ways from the clicked offset: a click within "foo_1" in "a foo_1;" selects
    // "foo_1". With no word character on either side, the selection is empty.
    qsizetype from = offsetAt(event->position().toPoint());
    qsizetype to = from;
    while (word(from - 1))
        --from;
    while (word(to))
        ++to;
    m_anchor = from;
    m_caret = to;
    viewport()->update();
}

void CodeLinesView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Other keys go to the base class, which scrolls with the arrow and page keys.
    QAbstractScrollArea::keyPressEvent(event);
}

QString CodeLinesView::selectedText() const
{
    const qsizetype from = std::min(m_anchor, m_caret);
    return m_text.mid(from, std::max(m_anchor, m_caret) - from);
}

void CodeLinesView::selectAll()
{
    m_anchor = 0;
    m_caret = m_text.size();
    viewport()->update();
}

void CodeLinesView::copySelection() const
{
    // An empty selection leaves the clipboard as it was.
    if (m_anchor != m_caret)
        QApplication::clipboard()->setText(selectedText());
}

} // namespace vesk

#include "moc_code_lines_view.cpp"

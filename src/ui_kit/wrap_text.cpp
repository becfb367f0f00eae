/*
 * Shows text in a read-only QTextEdit whose height the surrounding layout sets from its width.
 * heightForWidth() lays out a copy of the document and caches the result for the last width asked;
 * changing the text or the line limit drops that cache and tells the layout to ask again.
 * sizeHint() and resizeEvent() both go through the same measurement.
 */
#include "ui_kit/wrap_text.h"

#include <QAbstractTextDocumentLayout>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace vesk {

WrapText::WrapText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    document()->setDocumentMargin(0);
    setFont(font);
    document()->setDefaultFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only when the policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void WrapText::setText(const QString& text)
{
    // Unchanged text keeps the measured height and costs no new layout pass.
    if (text == toPlainText())
        return;
    setPlainText(text);
    // No real width is -1, so the next heightForWidth() measures afresh.
    m_measuredWidth = -1;
    updateGeometry();
}

// Acts on the whole document, where QTextEdit's own version changes only the current paragraph.
// Line breaks stay where they are, so the cached height is kept.
void WrapText::setAlignment(Qt::Alignment alignment)
{
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

void WrapText::setMaxLines(int lines)
{
    m_maxLines = std::max(0, lines);
    m_measuredWidth = -1;
    updateGeometry();
}

int WrapText::heightForWidth(int width) const
{
    if (width == m_measuredWidth)
        return m_measuredHeight;
    const QMargins m = contentsMargins();
    const int textWidth = std::max(1, width - m.left() - m.right());
    // Measured on a copy: setting the width on the shown document would lay it out again on
    // screen.
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setTextWidth(textWidth);
    int height = int(std::ceil(measure->size().height()));
    if (m_maxLines > 0) {
        // Whole lines only, the first `m_maxLines` of them.
        int lines = 0;
        int bottom = 0;
        for (QTextBlock block = measure->begin(); block.isValid() && lines < m_maxLines; block = block.next()) {
            // Line rectangles are relative to their block, so the block's top is added. Wrapped
            // lines count singly across paragraphs: with a limit of 2 and three lines of 16
            // pixels, `bottom` ends at 32 and the height drops from 48 to 32.
            const QRectF box = measure->documentLayout()->blockBoundingRect(block);
            const QTextLayout* layout = block.layout();
            for (int i = 0; layout && i < layout->lineCount() && lines < m_maxLines; ++i, ++lines)
                bottom = int(std::ceil(box.top() + layout->lineAt(i).rect().bottom()));
        }
        // Text shorter than the limit keeps its own height.
        height = std::min(height, bottom);
    }
    m_measuredWidth = width;
    m_measuredHeight = height + m.top() + m.bottom();
    return m_measuredHeight;
}

int WrapText::naturalWidth() const
{
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setTextWidth(-1);
    const QMargins m = contentsMargins();
    return int(std::ceil(measure->idealWidth())) + m.left() + m.right() + 1;
}

QSize WrapText::sizeHint() const
{
    // Long text is offered about 60 average characters: at 7 pixels each, a natural width of 900
    // becomes 420, and the height is that of the text wrapped at 420.
    const int width = std::min(naturalWidth(), fontMetrics().averageCharWidth() * 60);
    return {width, heightForWidth(width)};
}

QSize WrapText::minimumSizeHint() const
{
    const int width = fontMetrics().horizontalAdvance(QLatin1Char('M')) * 2;
    return {width, fontMetrics().lineSpacing()};
}

void WrapText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // Only a new width can change the wrapping; reacting to height changes too could keep the
    // layout going round.
    if (event->oldSize().width() != event->size().width() && heightForWidth(event->size().width()) != event->size().height())
        updateGeometry();
    // Text cut off by the line limit can still scroll without a visible bar; this brings the first
    // line back to the top.
    verticalScrollBar()->setValue(0);
}

void WrapText::wheelEvent(QWheelEvent* event) { event->ignore(); }

} // namespace vesk

#include "moc_wrap_text.cpp"

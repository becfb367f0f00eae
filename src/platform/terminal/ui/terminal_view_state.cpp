/*
 * Turns model changes, pointer positions and wheel turns into view state: an offset into the
 * history, a selection and the rows to repaint. After reset sets the baseline, takeDamage compares
 * the model's count of scrolled-off lines with the last one seen to move the offset. Selection
 * points become line numbers through that same offset.
 */
#include "platform/terminal/ui/terminal_view_state.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk {

QRectF TerminalViewState::Repaint::area(double width, double rowHeight, const QRectF& whole) const
{
    if (all)
        return whole;
    if (first < 0)
        return {};
    // Rounded outward so fractional row heights leave no unpainted edge: rows 1 to 2 at height
    // 17.5 span 17.5 to 52.5 and give a band from 17 to 53.
    const double top = std::floor(first * rowHeight);
    const double bottom = std::ceil((last + 1) * rowHeight);
    return QRectF(0, top, width, bottom - top);
}

void TerminalViewState::reset(const TerminalModel* model)
{
    m_scrollOffset = 0;
    m_selection = {};
    m_selecting = false;
    m_wheelRemainder = 0;
    // Starting from the current count keeps lines that scrolled off earlier from being added to
    // the offset by the next takeDamage.
    m_seenScrolledOff = model ? model->linesScrolledOff() : 0;
}

bool TerminalViewState::scrollBy(const TerminalModel& model, int lines)
{
    const int next = std::clamp(m_scrollOffset + lines, 0, model.scrollbackSize());
    if (next == m_scrollOffset)
        return false;
    m_scrollOffset = next;
    return true;
}

TerminalViewState::Repaint TerminalViewState::takeDamage(TerminalModel& model)
{
    const TerminalModel::Damage damage = model.takeDamage();
    const uint64_t off = model.linesScrolledOff();
    // Adding the newly scrolled-off lines keeps the same text in view: 5 back with 3 more becomes
    // 8, capped at the history's size. Offset 0 stays live.
    if (m_scrollOffset > 0 && off > m_seenScrolledOff)
        m_scrollOffset = int(std::min<uint64_t>(uint64_t(m_scrollOffset) + (off - m_seenScrolledOff),
                                                uint64_t(model.scrollbackSize())));
    m_scrollOffset = std::min(m_scrollOffset, model.scrollbackSize());
    const bool shifted = off != m_seenScrolledOff;
    m_seenScrolledOff = off;

    Repaint r;
    if (m_scrollOffset > 0)
        r.all = damage.any() || shifted; // the history view moved as a whole
    else if (damage.any()) {
        r.first = damage.first;
        r.last = damage.last;
    }
    return r;
}

void TerminalViewState::selectionPoint(const TerminalModel& model, QSizeF cell, QPointF p, int64_t* line,
                                       int* col) const
{
    // The column is a boundary between cells, hence columns() is allowed: with cells 10 wide, x 14
    // gives 1 and x 16 gives 2.
    const int row = std::clamp(int(std::floor(p.y() / cell.height())), 0, model.rows() - 1);
    // A point in the right half of a cell selects up to and including that cell.
    *col = std::clamp(int(std::lround(p.x() / cell.width())), 0, model.columns());
    *line = TerminalRenderer::lineNumber(model, row, m_scrollOffset);
}

void TerminalViewState::beginSelection(const TerminalModel& model, QSizeF cell, QPointF p)
{
    selectionPoint(model, cell, p, &m_anchorLine, &m_anchorCol);
    m_selection = {};
    m_selecting = true;
}

void TerminalViewState::extendSelection(const TerminalModel& model, QSizeF cell, QPointF p)
{
    int64_t line;
    int col;
    selectionPoint(model, cell, p, &line, &col);
    // The earlier point goes first. The anchor itself stays put, so a drag can cross it and come
    // back.
    if (line < m_anchorLine || (line == m_anchorLine && col < m_anchorCol))
        m_selection = {line, col, m_anchorLine, m_anchorCol};
    else
        m_selection = {m_anchorLine, m_anchorCol, line, col};
}

bool TerminalViewState::endSelection()
{
    return std::exchange(m_selecting, false);
}

bool TerminalViewState::clearSelection()
{
    if (m_selection.empty())
        return false;
    m_selection = {};
    return true;
}

TerminalPos TerminalViewState::cellAt(const TerminalModel& model, QSizeF cell, QPointF p)
{
    const int col = std::clamp(int(p.x() / cell.width()), 0, model.columns() - 1);
    const int row = std::clamp(int(p.y() / cell.height()), 0, model.rows() - 1);
    return {row, col};
}

int TerminalViewState::wheelLines(double angleDelta)
{
    // Slow turns add up: at 30 a step, the first leaves 0.75 and returns 0, the second reaches 1.5
    // and returns 1, keeping 0.5.
    m_wheelRemainder += angleDelta / 120.0 * 3;
    const int lines = int(m_wheelRemainder);
    m_wheelRemainder -= lines;
    return lines;
}

} // namespace vesk

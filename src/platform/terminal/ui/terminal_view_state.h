#pragma once
// What every view of a terminal model keeps between paints, whether it is a widget or an item
// painted into a scene: how far it is scrolled back into the history (kept on the same lines
// while output arrives), which rows need painting after the model changed, the mouse selection
// and the wheel's fractional lines.
#include "platform/terminal/terminal_model.h"
#include "platform/terminal/ui/terminal_renderer.h"

#include <QPointF>

#include <cstdint>

namespace vesk {

class TerminalViewState {
public:
    // Rows of the view to paint again: none, `first`..`last`, or all of them.
    struct Repaint {
        int first = -1;
        int last = -1;
        bool all = false;
        bool any() const { return all || first >= 0; }
        // The rows as a band of a view `width` wide with rows `rowHeight` high, or `whole`.
        QRectF area(double width, double rowHeight, const QRectF& whole) const;
    };

    // A fresh view of `model` (none: detached): live screen, no selection.
    void reset(const TerminalModel* model);

    int scrollOffset() const { return m_scrollOffset; }
    // Moves the history view by `lines` (positive: back), clamped; false when it stayed.
    bool scrollBy(const TerminalModel& model, int lines);

    // Takes the model's damage. A scrolled-back view follows its lines as new ones scroll off
    // and is painted whole when anything moved; the live screen repaints the damaged rows.
    Repaint takeDamage(TerminalModel& model);

    // --- Selection ------------------------------------------------------------------------
    const TerminalSelection& selection() const { return m_selection; }
    bool selecting() const { return m_selecting; }
    // Starts a selection at a point of the view (cell coordinates from `cell`).
    void beginSelection(const TerminalModel& model, QSizeF cell, QPointF p);
    // Extends the selection being made to `p`.
    void extendSelection(const TerminalModel& model, QSizeF cell, QPointF p);
    // Ends the gesture (the selection stays); false when none was being made.
    bool endSelection();
    // Drops the selection; false when there was none.
    bool clearSelection();

    // The cell under a point of the view, clamped to the screen.
    static TerminalPos cellAt(const TerminalModel& model, QSizeF cell, QPointF p);

    // Whole lines a wheel turn of `angleDelta` scrolls (three a notch), keeping the remainder.
    int wheelLines(double angleDelta);

private:
    void selectionPoint(const TerminalModel& model, QSizeF cell, QPointF p, int64_t* line, int* col) const;

    uint64_t m_seenScrolledOff = 0;
    int m_scrollOffset = 0;
    TerminalSelection m_selection;
    bool m_selecting = false;
    int64_t m_anchorLine = 0;
    int m_anchorCol = 0;
    double m_wheelRemainder = 0;
};

} // namespace vesk

#pragma once
// A terminal's rows painted once into an image and blitted from there. Each row is kept with a
// key of everything that decides its look (cells, cursor, selection, focus); a row whose key
// is unchanged is not painted again, and a row whose content only moved (output scrolling the
// screen) is copied from where it was. Used by views that repaint a terminal often (the board
// repaints the whole view while it pans), so that a frame costs a blit and the rows that truly
// changed, not a glyph per cell.
#include "platform/terminal/terminal_model.h"
#include "platform/terminal/ui/terminal_renderer.h"

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <vector>

namespace vesk {

class TerminalRowCache {
public:
    // Paints view rows `firstRow`..`lastRow` of `model` into `painter` at the origin, as
    // TerminalRenderer::paint would. `scale` is the device pixels per point the rows are kept
    // at: when the painter maps points to device pixels at that scale, rows are copied pixel
    // for pixel; otherwise (a zoom in progress) they are drawn scaled.
    void paint(QPainter& painter, const TerminalRenderer& renderer, const TerminalModel& model, int firstRow,
               int lastRow, int scrollOffset, const TerminalSelection& selection, bool focused, double scale);
    // Forgets every row (after a change of font or colours, or to give the memory back).
    void clear();
    bool isEmpty() const { return m_image.isNull(); }
    double scale() const { return m_scale; }
    // Rows painted into the image since the cache was made (for measuring).
    uint64_t rowsPainted() const { return m_rowsPainted; }

private:
    uint64_t rowKey(const TerminalRenderer& renderer, const TerminalModel& model, int row, int scrollOffset,
                    const TerminalSelection& selection, bool focused) const;
    void prepare(const TerminalRenderer& renderer, const TerminalModel& model, double scale);

    QImage m_image;
    double m_scale = 0;
    int m_rowPixels = 0;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<uint64_t> m_keys; // per row; 0: not painted
    uint64_t m_rowsPainted = 0;
};

} // namespace vesk

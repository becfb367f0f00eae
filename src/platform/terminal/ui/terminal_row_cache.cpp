/*
 * Keeps the rows of a terminal as pixels in one image, a band per view row, and draws them to a
 * painter from there. paint() first has prepare() match the image to the grid and scale, then
 * compares a fresh rowKey() of each requested row with the key stored for its band. Bands that
 * differ are copied from another band with the wanted key or painted by the renderer, and at last
 * the bands are drawn. The stored keys must always describe the pixels in the image, as both
 * skipping and copying rely on them.
 */
#include "platform/terminal/ui/terminal_row_cache.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk {

namespace {

// The order of calls matters: mixing the same values in another order gives another key.
uint64_t mix(uint64_t h, uint64_t v)
{
    // 64-bit mixing (splitmix64's finaliser) of `v` into `h`.
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return h;
}

} // namespace

void TerminalRowCache::clear()
{
    m_image = QImage();
    m_scale = 0;
    m_keys.clear();
}

// The row number is left out, so a line keeps its key when it moves to another row. The font and
// colours of the renderer are left out too, so changing them does not change a key; clear() has to
// follow such a change.
uint64_t TerminalRowCache::rowKey(const TerminalRenderer& renderer, const TerminalModel& model, int row,
                                  int scrollOffset, const TerminalSelection& selection, bool focused) const
{
    const int cols = model.columns();
    const int screenRow = row - scrollOffset;
    std::vector<TerminalCell> history;
    const TerminalCell* cells;
    if (screenRow >= 0) {
        cells = model.row(screenRow);
    } else {
        history = model.scrollbackCells(model.scrollbackSize() + screenRow);
        // The hash below reads exactly cols cells, so the history line is cut or filled up to that
        // length.
        history.resize(size_t(cols));
        cells = history.data();
    }
    uint64_t h = mix(0x5eed, uint64_t(qHashBits(cells, size_t(cols) * sizeof(TerminalCell), 0x7e51)));
    // The text of a clustered cell is looked up through the model, so it is hashed in addition to
    // the cell itself.
    for (int c = 0; c < cols; ++c)
        if (cells[c].glyph & TerminalCell::Combining)
            h = mix(h, qHash(model.glyphText(cells[c])));
    // The cursor, when it is on this row.
    if (screenRow >= 0 && screenRow == model.cursor().row && model.cursorVisible())
        h = mix(h, 1 + uint64_t(model.cursor().col) * 8 + uint64_t(model.cursorShape()) * 2 + (focused ? 1 : 0));
    // The selected columns of this line.
    const int64_t line = TerminalRenderer::lineNumber(model, row, scrollOffset);
    // Just the selected columns go in, not the line number, so a selected line that scrolls can
    // still be copied from its old band.
    if (!selection.empty() && line >= selection.startLine && line <= selection.endLine) {
        const int from = line == selection.startLine ? selection.startCol : 0;
        const int to = line == selection.endLine ? selection.endCol : cols;
        h = mix(h, 0x51ull << 40 | uint64_t(uint32_t(from)) << 20 | uint32_t(to));
    }
    h = mix(h, model.reverseVideo() ? 2 : 3);
    (void)renderer;
    // 0 is kept for bands that hold nothing yet.
    return h == 0 ? 1 : h;
}

// A changed scale, grid or row height drops the image and sets all keys to 0, so every row is
// painted anew when next asked for.
void TerminalRowCache::prepare(const TerminalRenderer& renderer, const TerminalModel& model, double scale)
{
    const QSizeF cell = renderer.cellSize();
    const int cols = model.columns();
    const int rows = model.rows();
    // Rounded up so that a band holds the whole row: 15 points at scale 1.5 are 22.5 pixels and
    // get 23. The small subtraction stops a rounding error just above a whole number from adding a
    // pixel.
    const int rowPixels = std::max(1, int(std::ceil(cell.height() * scale - 1e-6)));
    const int width = std::max(1, int(std::ceil(cols * cell.width() * scale - 1e-6)));
    if (!m_image.isNull() && scale == m_scale && cols == m_columns && rows == m_rows && rowPixels == m_rowPixels)
        return;
    m_scale = scale;
    m_columns = cols;
    m_rows = rows;
    m_rowPixels = rowPixels;
    m_image = QImage(width, rowPixels * std::max(rows, 1), QImage::Format_RGB32);
    m_keys.assign(size_t(std::max(rows, 0)), 0);
}

void TerminalRowCache::paint(QPainter& painter, const TerminalRenderer& renderer, const TerminalModel& model,
                             int firstRow, int lastRow, int scrollOffset, const TerminalSelection& selection,
                             bool focused, double scale)
{
    if (scale <= 0 || model.rows() <= 0 || model.columns() <= 0)
        return;
    prepare(renderer, model, scale);
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, m_rows - 1);
    // An empty range would give the vector below a size of zero or less.
    if (firstRow > lastRow)
        return;
    const QSizeF cell = renderer.cellSize();
    const int width = m_image.width();

    // Bring the rows asked for up to date: copy a row whose content moved, paint the others.
    std::vector<int> stale;
    std::vector<uint64_t> wanted(size_t(lastRow - firstRow + 1));
    for (int r = firstRow; r <= lastRow; ++r) {
        wanted[size_t(r - firstRow)] = rowKey(renderer, model, r, scrollOffset, selection, focused);
        if (wanted[size_t(r - firstRow)] != m_keys[size_t(r)])
            stale.push_back(r);
    }
    if (!stale.empty()) {
        QHash<uint64_t, int> where;
        // Covers the bands outside the requested range as well, since their pixels still match
        // their keys and can be copied. If several bands share a key, any of them will do.
        for (int r = 0; r < m_rows; ++r)
            if (m_keys[size_t(r)] != 0)
                where.insert(m_keys[size_t(r)], r);
        std::vector<std::pair<int, int>> moves; // (row, where its content is now)
        std::vector<int> toPaint;
        for (int r : stale) {
            const uint64_t key = wanted[size_t(r - firstRow)];
            if (const auto it = where.constFind(key); it != where.cend())
                moves.emplace_back(r, *it);
            else
                toPaint.push_back(r);
            m_keys[size_t(r)] = key;
        }
        if (!moves.empty()) {
            // This copy shares its pixels until scanLine() detaches m_image, so it keeps the old
            // rows. Without it, shifting rows down by one would read bands already overwritten.
            const QImage before = m_image; // the rows as they were, while rows are moved
            const size_t rowBytes = size_t(m_image.bytesPerLine()) * size_t(m_rowPixels);
            for (const auto& [to, from] : moves)
                std::memcpy(m_image.scanLine(to * m_rowPixels), before.constScanLine(from * m_rowPixels), rowBytes);
        }
        if (!toPaint.empty()) {
            const QColor background = model.reverseVideo() ? renderer.foreground() : renderer.background();
            QPainter p(&m_image);
            for (int r : toPaint) {
                const QRect band(0, r * m_rowPixels, width, m_rowPixels);
                p.resetTransform();
                // Set while the transform is reset, so the clip is in image pixels. It keeps
                // glyphs that reach beyond their cell out of the neighbouring bands.
                p.setClipRect(band);
                p.fillRect(band, background);
                p.translate(0, band.top());
                p.scale(scale, scale);
                // The renderer draws row r at r times the cell height; this takes that offset
                // away. For row 3 at height 15, scale 1.5 and 23-pixel bands, y = 45 goes to 0 and
                // then to pixel 69.
                p.translate(0, -r * cell.height());
                renderer.paint(p, model, r, r, scrollOffset, selection, focused);
            }
            m_rowsPainted += toPaint.size();
        }
    }

    // Copy the rows to the painter.
    const QTransform t = painter.worldTransform();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rotation and shear rule out the direct copy, as does a scale other than the one the image
    // was made for.
    const bool exact = t.type() <= QTransform::TxScale && std::abs(t.m11() * dpr - scale) < 1e-6
        && std::abs(t.m22() * dpr - scale) < 1e-6;
    painter.save();
    // The rows are opaque: a copy, not a blend.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (exact) {
        // Pixel for pixel, each row at the device pixel its top falls on.
        const QPointF origin = t.map(QPointF(0, 0)) * dpr;
        // Undoes the device pixel ratio, so that coordinates from here on count device pixels.
        painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        // Unfiltered: a filter would make the engine blend the rows line by line instead of
        // copying them, and there is nothing to filter at one device pixel per pixel.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const int x = int(std::lround(origin.x()));
        const double rowHeight = cell.height() * scale;
        // Bands lie in the image just as rows do on the device only if the row height is whole,
        // and then one copy serves them all.
        if (std::abs(rowHeight - m_rowPixels) < 1e-6 && std::abs(origin.y() - std::round(origin.y())) < 1e-6) {
            const int y = int(std::lround(origin.y())) + firstRow * m_rowPixels;
            painter.drawImage(QPoint(x, y), m_image,
                              QRect(0, firstRow * m_rowPixels, width, (lastRow - firstRow + 1) * m_rowPixels));
        } else {
            for (int r = firstRow; r <= lastRow; ++r) {
                // Each bottom edge is rounded like the top of the next row, so no gaps open. With
                // rows of 22.5 pixels from 0, row 0 covers 0 to 23 and row 1 covers 23 to 45.
                const int top = int(std::lround(origin.y() + r * rowHeight));
                const int bottom = int(std::lround(origin.y() + (r + 1) * rowHeight));
                painter.drawImage(QPoint(x, top), m_image,
                                  QRect(0, r * m_rowPixels, width, std::clamp(bottom - top, 1, m_rowPixels)));
            }
        }
    } else {
        // Scaled while the magnification moves away from the one the rows were painted at.
        for (int r = firstRow; r <= lastRow; ++r)
            painter.drawImage(QRectF(0, r * cell.height(), width / scale, cell.height()), m_image,
                              QRectF(0, r * m_rowPixels, width, cell.height() * scale));
    }
    painter.restore();
}

} // namespace vesk

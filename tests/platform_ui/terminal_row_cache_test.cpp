// The rows a terminal keeps painted: whatever happens to the screen, a paint through them shows
// exactly what painting every glyph shows, and only rows whose look changed are painted again.
#include "platform/terminal/ui/terminal_row_cache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>

using namespace vesk;

namespace {

struct Screen {
    TerminalModel model{24, 6};
    TerminalRenderer renderer;
    TerminalRowCache rows;
    TerminalSelection selection;
    int scrollOffset = 0;
    bool focused = true;

    QSize pixels(double scale) const
    {
        const QSizeF cell = renderer.cellSize();
        return QSize(int(std::ceil(model.columns() * cell.width() * scale)),
                     int(std::ceil(model.rows() * cell.height() * scale)));
    }
    QImage paint(double scale, bool kept)
    {
        QImage image(pixels(scale), QImage::Format_RGB32);
        image.fill(renderer.background());
        QPainter p(&image);
        p.scale(scale, scale);
        if (kept)
            rows.paint(p, renderer, model, 0, model.rows() - 1, scrollOffset, selection, focused, scale);
        else
            renderer.paint(p, model, 0, model.rows() - 1, scrollOffset, selection, focused);
        return image;
    }
};

TEST(TerminalRowCache, PaintsWhatEveryGlyphPaintsAndRepaintsOnlyChangedRows)
{
    Screen s;
    s.model.feed(QByteArrayLiteral("\x1b[31mred\x1b[0m plain\r\n\x1b[1;44mbold on blue\x1b[0m\r\nthird"));
    const struct Step {
        const char* what;
        std::function<void(Screen&)> change;
        int repainted; // rows painted again at scale 1 (-1: not checked)
    } steps[] = {
        {"first paint", [](Screen&) {}, 6},
        {"nothing changed", [](Screen&) {}, 0},
        {"one row typed into", [](Screen& x) { x.model.feed(QByteArrayLiteral("\x1b[2;3HX")); }, -1},
        {"the screen scrolls a line",
         [](Screen& x) { x.model.feed(QByteArrayLiteral("\x1b[6;1H\r\nnew last line")); }, -1},
        {"a selection", [](Screen& x) { x.selection = {TerminalRenderer::lineNumber(x.model, 1, 0), 2, TerminalRenderer::lineNumber(x.model, 1, 0), 8}; }, 1},
        {"focus lost", [](Screen& x) { x.focused = false; }, 1},
        {"history shown", [](Screen& x) { x.scrollOffset = 1; }, -1},
        {"back to the screen", [](Screen& x) { x.scrollOffset = 0; }, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(s);
        const uint64_t before = s.rows.rowsPainted();
        const QImage kept = s.paint(1, true);
        EXPECT_EQ(kept, s.paint(1, false));
        if (step.repainted >= 0)
            EXPECT_EQ(s.rows.rowsPainted() - before, uint64_t(step.repainted));
    }
    // Scrolling moves the rows already painted: only the new line needs its glyphs.
    const uint64_t before = s.rows.rowsPainted();
    s.model.feed(QByteArrayLiteral("\r\nanother line"));
    EXPECT_EQ(s.paint(1, true), s.paint(1, false));
    EXPECT_LE(s.rows.rowsPainted() - before, 2u);
}

TEST(TerminalRowCache, KeepsRowsAtTheScaleAskedAndDrawsThemScaledElsewhere)
{
    Screen s;
    s.model.feed(QByteArrayLiteral("\x1b[42m  \x1b[0m zoomed"));
    // At another scale the rows are painted anew for it, and match the glyphs there too.
    EXPECT_EQ(s.paint(2, true), s.paint(2, false));
    EXPECT_EQ(s.rows.scale(), 2);
    // Asked for the rows at 2 while painting at 1 (a zoom in progress): drawn scaled, with the
    // cell colours where they belong and nothing painted again.
    const uint64_t before = s.rows.rowsPainted();
    QImage image(s.pixels(1), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        s.rows.paint(p, s.renderer, s.model, 0, s.model.rows() - 1, 0, s.selection, true, 2);
    }
    EXPECT_EQ(s.rows.rowsPainted(), before);
    const QSizeF cell = s.renderer.cellSize();
    EXPECT_EQ(QColor(image.pixel(QPointF(cell.width() * 0.5, cell.height() * 0.5).toPoint())),
              s.renderer.color(TerminalColor::indexed(2), Qt::black));
    EXPECT_EQ(QColor(image.pixel(QPointF(cell.width() * 10.5, cell.height() * 3.5).toPoint())), s.renderer.background());
}

} // namespace

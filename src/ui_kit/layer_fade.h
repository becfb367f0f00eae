#pragma once
// A layer's show or hide transition: a picture of the widget, drawn over its place, fades in or
// out while it scales from `from` about one of its corners (or its centre; a `from` of 1 is a
// plain fade). The widget itself is hidden while its picture fades in. Nothing runs while
// reduce-motion is on.
//
// A new fade replaces the fades still running on its stage that it covers (and those of its own
// layer): a layer switched on and off faster than its fades run keeps one picture on screen, never
// a pile of them, each new grab of the stage drawing every older one again.
#include <QEasingCurve>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace vesk {

class LayerFade : public QWidget {
public:
    // A fade's first frame is drawn this far into it, so that the first paint after the change
    // already shows it (a fade starting from nothing would repeat the old picture once).
    static constexpr int kFirstFrameMs = 33;
    // A layer that is not fit to be seen yet (its content still being read) holds this dynamic
    // property true. Coming in, it then stays hidden until the property turns false, at most
    // kPendingWaitMs, and its picture is taken after that.
    static constexpr char kPending[] = "vesk.layerPending";
    static constexpr int kPendingWaitMs = 600;

    // Call before the layer's visibility changes to `in`. The picture is drawn on `stage` (the
    // layer's parent when none), which must stay on screen while the layer goes away.
    static void run(QWidget* layer, bool in, double from, Qt::Alignment anchor, int ms,
                    QEasingCurve::Type easing = QEasingCurve::OutCubic, QWidget* stage = nullptr);
    // Call just before a layer is shown over `place` of `stage`: the layer shows at once (it is
    // visible and takes input from the start) while a picture of what `stage` showed there fades
    // away over it, so it appears to fade in. Raise the returned cover over the layer once the
    // layer is shown; none when nothing runs.
    static QWidget* reveal(QWidget* stage, const QRect& place, int ms, QEasingCurve::Type easing = QEasingCurve::OutCubic);
    // Where `layer` lies in `stage`'s coordinates.
    static QPoint offset(const QWidget* layer, const QWidget* stage);
    // Fades out a picture of `layer` taken now, on `stage`; for a layer about to be deleted.
    static void out(QWidget* layer, QWidget* stage, double from, Qt::Alignment anchor, int ms,
                    QEasingCurve::Type easing = QEasingCurve::OutCubic);
    // Fades out `picture` (taken earlier) at `at` of `stage`. Returns the fade; none when nothing
    // runs.
    static QWidget* fadeOut(QWidget* stage, const QPixmap& picture, QPoint at, double from, Qt::Alignment anchor,
                            int ms, QEasingCurve::Type easing = QEasingCurve::OutCubic);
    // The fades running on `stage` now.
    static int running(const QWidget* stage);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LayerFade(QWidget* layer, QWidget* stage, QPixmap picture, bool in, double from, Qt::Alignment anchor, QPoint at);
    static LayerFade* start(QWidget* layer, QWidget* stage, const QPixmap& picture, bool in, double from,
                      Qt::Alignment anchor, int ms, QEasingCurve::Type easing, QPoint at);
    // Ends the fade now, as if it had run out; its layer (coming in) is shown when `showLayer`.
    void finish(bool showLayer);

    QPointer<QWidget> m_layer;
    QPixmap m_picture;
    bool m_in;
    double m_from;
    Qt::Alignment m_anchor;
    double m_t = 0;
};

} // namespace vesk

#pragma once
// Holds a window's repaints to one per frame. Qt repaints a window on the first turn of the event
// loop after anything in it asked for an update, so a stream of small changes (an agent's edits
// arriving a millisecond apart, each touching a card, the minimap and the thread) would repaint
// and hand the whole window to the display for every one of them. With the pacer, an update
// asked for sooner than a frame after the last repaint waits until that frame is over, and
// everything asked for meanwhile is painted together then. An update after a quiet moment is
// painted at once, as before. A repaint() inside a frame waits too: code that forces frames on a
// pace of its own (a bench) turns the pacer off.
//
// A frame lasts 16 ms, or three times as long as the last repaint took when that is longer (a
// window composed by a software renderer, a busy machine): repaints then take at most a third
// of the main thread, and the rest stays free for what the window is asked (an agent's tool
// call, a console's output, a key), which would otherwise wait behind one repaint after another.
//
// What the user does is answered at once: the first repaint after a press or release of a mouse
// button or a key in the window is not held (a click's result waited behind the repaint of the
// button's pressed look), though the one after it is, so that held keys still leave the main
// thread its share.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
class QWindow;

namespace vesk {

class FramePacer : public QObject {
public:
    static constexpr int kFrameMs = 16;
    // A frame lasts at least this many times the last repaint.
    static constexpr int kPaintShare = 3;
    // ...but never longer than this: one very slow repaint (a page starting, a board opening)
    // must not hold every change after it for seconds.
    static constexpr int kMaxFrameMs = 250;

    // Paces `window` (a top-level widget), whose child the pacer becomes.
    explicit FramePacer(QWidget* window);

    // How many repaints were held to the end of their frame so far.
    int held() const { return m_held; }
    // How long the current frame lasts, in ms.
    qint64 frameMs() const;
    // On by default.
    void setActive(bool active) { m_active = active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QPointer<QWindow> m_handle;  // the window's native window, watched for input
    QElapsedTimer m_last;  // since the last repaint let through began
    qint64 m_paintMs = 0;  // how long that repaint took
    QTimer m_wait;
    int m_held = 0;
    bool m_active = true;
    bool m_painting = false;
    bool m_input = false;  // a press or release came since the last repaint let through
    bool m_early = false;  // the last repaint was let through early for one
};

} // namespace vesk

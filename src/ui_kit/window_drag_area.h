#pragma once
// A transparent area that moves its window when dragged: the window keeps no visible title
// bar over the board's top row, so the top bar puts this behind its row. Widgets above it
// (the bar's buttons) keep their clicks. A right click on it is not the window's: it goes to
// what lies under the strip the area is the background of (a tile's title bar on the board).
#include <QPoint>
#include <QWidget>

namespace vesk {

class WindowDragArea : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Set while the window follows the pointer by hand (a platform without system moves).
    bool m_manual = false;
    QPoint m_grabOffset;
};

} // namespace vesk

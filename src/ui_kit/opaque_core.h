#pragma once
// The opaque inside of a rounded panel over the board, made known to the window. The window
// repaints whatever lies over a part of the board that changed unless it is opaque; a rounded
// panel is not, as its antialiased corners and edge let the board show through, so a console's
// output under a rail repainted the rail and each of its buttons with every frame. The core is
// a child at the bottom of the panel that paints what the panel paints inside its edge and is
// declared opaque there (a rounded region two and a half pixels in): the board changing under
// the panel then repaints only the panel's edge, never its buttons.
#include <QWidget>

#include <functional>

class QPainter;

namespace vesk {

class OpaqueCore : public QWidget {
public:
    // `paint` paints the panel's own picture into `painter` for the panel's rectangle (the core
    // shares the panel's geometry); `radius` is the panel's corner radius.
    OpaqueCore(QWidget* panel, double radius, std::function<void(QPainter&, const QRectF&)> paint);

    // Follows the panel's size; the panel calls it when it is resized.
    void fit();
    // Whether the panel is drawn opaque now (not while translucent or under an effect); the
    // core shows only then, and only in a panel large enough to have an inside.
    void setWanted(bool wanted);
    // The region declared opaque, in the panel's coordinates.
    static QRegion inside(QSize size, double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    bool m_wanted = true;
    std::function<void(QPainter&, const QRectF&)> m_paint;
};

} // namespace vesk

#pragma once
// The rounded surfaces the orders views are drawn on: a fill (a colour or the grain paint), a
// 1 px outline and an optional drop shadow.
#include <QBrush>
#include <QColor>
#include <QWidget>

namespace vesk {

class Surface : public QWidget {
    Q_OBJECT
public:
    explicit Surface(QBrush fill, QColor outline, double radius, QWidget* parent = nullptr);

    void setFill(const QBrush& fill);
    void setOutline(const QColor& outline);
    // A black shadow at `opacity`, blurred by `radius`, moved `dy` down.
    void setShadow(double opacity, double radius, double dy);

    const QBrush& fill() const { return m_fill; }
    const QColor& outline() const { return m_outline; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_fill;
    QColor m_outline;
    double m_radius;
};

// `color` at `opacity` (0..1) of its own alpha.
QColor withOpacity(QColor color, double opacity);

} // namespace vesk

#pragma once
// A filled circle of one colour, `diameter` pixels wide: the status or identity dot beside a
// name. Clicks pass through it to what it sits on. Main thread.
#include <QColor>
#include <QWidget>

namespace vesk {

class Dot : public QWidget {
public:
    Dot(int diameter, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    const QColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace vesk

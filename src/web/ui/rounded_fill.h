#pragma once
// A plain panel of the web card and start page: a rounded rectangle filled with the raised
// surface colour, without an outline.
#include <QWidget>

namespace vesk {

class RoundedFill : public QWidget {
public:
    explicit RoundedFill(double radius, QWidget* parent = nullptr) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

} // namespace vesk

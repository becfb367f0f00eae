#pragma once
// The small ring in the orchestrator card's header: the share of the team's work that is done,
// drawn clockwise from the top.
#include <QWidget>

namespace vesk {

class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget* parent = nullptr);
    // 0 to 1; values outside are drawn clamped.
    void setValue(double value);
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
};

} // namespace vesk

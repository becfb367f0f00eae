#pragma once
// A small busy indicator: an arc that turns while the spinner is shown. Its timer runs only
// while it is on screen, so a hidden spinner (or one in a hidden panel) costs nothing.
#include <QWidget>

namespace vesk {

class MiniSpinner : public QWidget {
    Q_OBJECT
public:
    explicit MiniSpinner(QWidget* parent = nullptr, int size = 14);

    // Whether the arc is turning now, and where it stands (degrees).
    bool isTurning() const { return m_timer != 0; }
    int angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};

} // namespace vesk

#pragma once
// The style of the rails' icon buttons and menu rows: no chrome at rest, surface3 at 70 %
// under the pointer, full surface3 while pressed, corner radius 9. It adds no padding and no
// size of its own: the rails size their buttons.
#include <QAbstractButton>
#include <QColor>

namespace vesk {

struct RailButtonStyle {
    static constexpr double cornerRadius = 9;

    // The background for a state; transparent at rest.
    static QColor background(bool pressed, bool hovering);
};

// A button drawn with RailButtonStyle. It paints its icon (when set) centred at iconSize();
// a caller may instead give it a layout of child widgets as its label: children never take
// the clicks, the whole button does.
class RailButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RailButton(QWidget* parent = nullptr);

    bool hovering() const { return m_hovering; }
    QColor currentBackground() const { return RailButtonStyle::background(isDown(), m_hovering); }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    // Hovering again as the pointer is now. A menu or popover the button opened holds the
    // pointer while it is open, and the button hears no leave when the pointer goes elsewhere
    // meanwhile: called once such a popup has closed.
    void syncHover();

private:
    bool m_hovering = false;
};

} // namespace vesk

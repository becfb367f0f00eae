#pragma once
// The looks views give their widgets without a style sheet of their own: a plain fill, a text
// colour, a rounded panel, a bare button and a bare field. Each is a palette role, a painted
// widget or a style shared by every widget that has the look, so making a card costs no style
// sheet and no per-widget style. Main thread.
#include <QColor>
#include <QWidget>

class QAbstractButton;
class QAbstractScrollArea;
class QLineEdit;
class QPainter;
class QRectF;

namespace vesk::Look {

// `widget` fills its own rectangle with `color` (no rounding); its children keep their look.
void setBackground(QWidget* widget, const QColor& color);
// `widget` draws nothing behind itself (a scroll area: nor its viewport), so what it sits on
// shows through.
void setTransparent(QWidget* widget);
// Text drawn by `widget` (a label's, a field's, a button's) in `color`.
void setTextColor(QWidget* widget, const QColor& color);
// A field with neither frame nor background, its text in `color` and its placeholder in half
// of it.
void setBareField(QLineEdit* field, const QColor& color);
void setBareField(QAbstractScrollArea* field, const QColor& color);
// A button drawn as its text or icon alone: no panel, no frame, no padding, no menu arrow; its
// text in `color` (left as it is when invalid) and `sidePadding` pixels beside its content.
void setBareButton(QAbstractButton* button, const QColor& color = {}, int sidePadding = 0);

// What a panel draws: `fill` inside a rounded rectangle of `radius`, edged with a 1 px (or
// `edgeWidth`) `edge` unless that is transparent. `roundCorners` says which corners are rounded.
struct PanelLook {
    QColor fill;
    double radius = 0;
    QColor edge = Qt::transparent;
    double edgeWidth = 1;
    // The rounded corners: bit (1 << Qt::Corner) set for each.
    int roundCorners = 0xf;
    // The edge along the left side alone, `edgeWidth` wide, square.
    bool leftEdgeOnly = false;
};

// Draws `look` into `rect`.
void paintPanel(QPainter& painter, const QRectF& rect, const PanelLook& look);
// `widget` (of any class) draws `look` over its whole rectangle before it draws itself; called
// again, it changes the look.
void setPanel(QWidget* widget, const PanelLook& look);

// A widget that draws a panel behind its children.
class Panel : public QWidget {
public:
    explicit Panel(const PanelLook& look, QWidget* parent = nullptr);
    void setLook(const PanelLook& look);
    const PanelLook& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelLook m_look;
};

} // namespace vesk::Look

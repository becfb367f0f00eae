#pragma once
// The application-wide text button: primary (accent fill) or secondary (raised surface with an
// outline), 12.5 px semibold, 28 px high, 12 px side padding, corner radius 8. Also what every
// drawn button shares: the look of a state, the filled and outlined shape, and a push button
// whose style draws it and whose shape alone takes clicks.
#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;
class QPainterPath;

namespace vesk {

// What a drawn button in a given state looks like.
struct ButtonLook {
    QColor foreground;
    QColor fill;
    QColor outline; // transparent: no outline
    double opacity = 1.0;
};

// Fills `shape` with the look's fill and draws its 1 px outline unless that is transparent.
// Shapes are made from the rectangle inset by half a pixel, so the outline stays inside.
void paintButtonShape(QPainter& painter, const QPainterPath& shape, const ButtonLook& look);

// A push button drawn by a style, 28 px high; only the style's shape takes clicks.
class ShapedButton : public QPushButton {
    Q_OBJECT
public:
    QSize sizeHint() const override { return sizeFor(); }
    QSize minimumSizeHint() const override { return sizeFor(); }

protected:
    ShapedButton(const QString& text, const QFont& font, QWidget* parent);
    virtual QSize sizeFor() const = 0;
    virtual QPainterPath shape(const QRectF& rect) const = 0;
    virtual void paintButton(QPainter& painter) = 0;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

struct VeskButtonStyle {
    bool primary = false;

    static constexpr int height = 28;
    static constexpr int horizontalPadding = 12;
    static constexpr double cornerRadius = 8;

    using Look = ButtonLook;

    // `enabled` is the button's effective enabled state (a disabled container disables it too).
    Look look(bool enabled, bool pressed) const;

    static QFont font();
    QSize sizeFor(const QString& text) const;
    void paint(QPainter& painter, const QRectF& rect, const QString& text, bool enabled, bool pressed) const;
};

// A push button drawn with VeskButtonStyle; only its rounded shape takes clicks.
class VeskButton : public ShapedButton {
    Q_OBJECT
public:
    explicit VeskButton(const QString& text, bool primary = false, QWidget* parent = nullptr);

    bool isPrimary() const { return m_style.primary; }
    void setPrimary(bool primary);

    // The look for the button's current state.
    VeskButtonStyle::Look currentLook() const;

protected:
    QSize sizeFor() const override;
    QPainterPath shape(const QRectF& rect) const override;
    void paintButton(QPainter& painter) override;

private:
    VeskButtonStyle m_style;
};

} // namespace vesk

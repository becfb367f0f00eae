#pragma once
// The small pill-shaped choice button: of a row of them, the selected one is filled with the
// accent. 12.5 px medium, 28 px high, 12 px side padding, capsule corners. The style only draws:
// the owner decides which button is selected and what a click does. Pressed and disabled
// buttons look like the others.
#include "ui_kit/vesk_button_style.h"

#include <QIcon>

namespace vesk {

struct PillStyle {
    bool selected = false;

    static constexpr int height = VeskButtonStyle::height;
    static constexpr int horizontalPadding = VeskButtonStyle::horizontalPadding;
    // Between an icon and the text of a label that has both.
    static constexpr int iconSpacing = 5;
    static constexpr int iconSize = 13;

    using Look = ButtonLook;
    Look look() const;

    static QFont font();
    QSize sizeFor(const QString& text, bool withIcon = false) const;
    void paint(QPainter& painter, const QRectF& rect, const QString& text, const QIcon& icon = {}) const;
};

// A push button drawn with PillStyle; the whole capsule takes clicks.
class PillButton : public ShapedButton {
    Q_OBJECT
public:
    explicit PillButton(const QString& text, bool selected = false, QWidget* parent = nullptr);

    bool isSelected() const { return m_style.selected; }
    void setSelected(bool selected);

    PillStyle::Look currentLook() const { return m_style.look(); }

protected:
    QSize sizeFor() const override;
    QPainterPath shape(const QRectF& rect) const override;
    void paintButton(QPainter& painter) override;

private:
    PillStyle m_style;
};

} // namespace vesk

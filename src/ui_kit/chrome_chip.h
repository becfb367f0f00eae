#pragma once
// A capsule-look chip over the board made of a row of parts (symbols, texts, a dot, the claude
// logo, a count pill), used by the top bar's items and the git badge. It is a button that
// never takes the keyboard focus; a chip that is no button (the live count) simply has no
// click handler. With `capsule` off it draws only its parts (the project group draws its own
// background).
#include "ui_kit/vesk_capsule.h"

#include <QAbstractButton>
#include <QRegion>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace vesk {

class ChromeChip : public QAbstractButton {
    Q_OBJECT
public:
    struct Part {
        enum class Kind { symbol, text, dot, logo, count };
        Kind kind = Kind::text;
        QString text;                 // the symbol name, the text, or the count's digits
        std::optional<QColor> color;  // none: the chip's foreground
        std::optional<QFont> font;    // none: the capsule font
        int size = 13;                // symbols, dots and the logo
    };

    explicit ChromeChip(std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);

    void setParts(std::vector<Part> parts, int spacing);
    void setTint(std::optional<QColor> tint);
    void setCapsule(bool on);
    // A fixed width of the row (the settings gear's 30 px frame); 0 follows the parts.
    void setRowWidth(int width);
    void setSidePadding(int padding);
    // Off: the texts leave the row and only the symbols show (a bar short of room); label()
    // and the tooltip stay.
    void setTextsShown(bool shown);
    bool textsShown() const { return m_textsShown; }
    // The size with the texts shown, whether they are or not.
    QSize fullSizeHint() const;

    const std::vector<Part>& parts() const { return m_parts; }
    // The texts of the row joined by spaces, for tooltips' neighbours and tests.
    QString label() const;
    // The longest text as drawn: cut short with an ellipsis while the chip is given less width
    // than its sizeHint().
    QString shownText() const;
    const VeskCapsule& capsule() const { return m_capsule; }
    // The part of the chip through which nothing under it shows: inside the capsule's edge
    // when it draws an opaque capsule, else nothing.
    QRegion solid() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int partWidth(const Part& part) const;
    bool drawn(const Part& part, bool texts) const;
    // How much narrower the chip is than it asks, and the text that gives way for it.
    int shortage() const;
    const Part* cutPart() const;
    int rowWidth(bool texts) const;

    VeskCapsule m_capsule;
    bool m_drawCapsule = true;
    std::vector<Part> m_parts;
    int m_spacing = 6;
    int m_rowWidth = 0;
    int m_padding = VeskCapsule::horizontalPadding;
    bool m_textsShown = true;
};

// A chip of child widgets over a capsule background (the zoom control, the spawn chip). The
// background is the neutral VeskCapsule unless a subclass draws its own.
class CapsulePanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    virtual void paintBackground(QPainter& painter, const QRectF& rect) const;
    void paintEvent(QPaintEvent* event) final;
};

// A chrome panel (popover, toast, card, group): `rect` less half a pixel, so that the 1 px
// border stays inside, with rounded corners, filled and edged; antialiased.
void paintChromePanel(QPainter& painter, const QRectF& rect, double radius, const QBrush& fill, const QColor& border);

// Shorthands for parts.
ChromeChip::Part chipSymbol(const QString& name, std::optional<QColor> color = std::nullopt, int size = 13);
ChromeChip::Part chipText(const QString& text, std::optional<QColor> color = std::nullopt,
                          std::optional<QFont> font = std::nullopt);

} // namespace vesk

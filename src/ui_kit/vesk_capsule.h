#pragma once
// The rounded chip look of the top bar's items, the git badge and the zoom control: content
// in a 30 px high rounded rectangle (radius 10) with 12 px side padding, text 12.5 px medium.
// Without a tint: Theme::text on the raised surface with the hairline border. With a tint: the
// tint as text, a 10 % tint fill and a 50 % tint edge.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class QPainter;
class QRectF;

namespace vesk {

class VeskCapsule {
public:
    static constexpr int height = 30;
    static constexpr int horizontalPadding = 12;
    static constexpr double cornerRadius = 10;

    explicit VeskCapsule(std::optional<QColor> tint = std::nullopt);

    const std::optional<QColor>& tint() const { return m_tint; }

    static QFont font();
    QColor foreground() const;
    QBrush fill() const;
    QColor stroke() const;

    // Draws the background and the edge into `rect`.
    void paint(QPainter& painter, const QRectF& rect) const;

    // The fill of untinted capsules. Plain Theme::surface2 until a textured brush is set.
    static void setNeutralFill(const QBrush& brush);

private:
    std::optional<QColor> m_tint;
};

// A widget that shows its content inside a capsule; the width follows the content.
class VeskCapsuleFrame : public QWidget {
    Q_OBJECT
public:
    explicit VeskCapsuleFrame(QWidget* content, std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);

    void setTint(std::optional<QColor> tint);
    const VeskCapsule& capsule() const { return m_capsule; }
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyToContent();

    VeskCapsule m_capsule;
    QWidget* m_content = nullptr;
};

// Puts `content` in a capsule frame (the frame takes ownership of it).
VeskCapsuleFrame* veskCapsule(QWidget* content, std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);

} // namespace vesk

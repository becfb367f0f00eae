#pragma once
// The click target laid over an agent console while another tile is in connect mode: a veil
// over the console's body with a pill saying "＋ Connect" or "✓ Connected". A press anywhere on
// it runs its action and goes no further, so the terminal beneath gets neither the click nor
// the focus.
//
// The tile view owns it as a child item, places it over the body below its title bar
// (setRect, in the tile view's coordinates), and sets `onClick` to its connect click (which
// toggles the link to the tile's id).
#include <QGraphicsObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>

namespace vesk {

class ConnectOverlay : public QGraphicsObject {
    Q_OBJECT
public:
    static const QString connectedText;   // "✓ Connected"
    static const QString connectText;     // "＋ Connect"

    explicit ConnectOverlay(QGraphicsItem* parent = nullptr);

    // Run on a press; does nothing until set.
    std::function<void()> onClick;

    void setRect(const QRectF& rect);
    QRectF rect() const { return m_rect; }
    // The overlay paints only inside `outline` (its tile's rounded frame, in the overlay's
    // coordinates); an empty one clips nothing.
    void setClip(const QPainterPath& outline);

    // Paints the overlay as linked or not.
    void show(bool linked);
    bool linked() const { return m_linked; }
    QString text() const { return m_linked ? connectedText : connectText; }
    // The pill, centred in the overlay, as wide as its text plus 32 points, 32 high.
    QRectF pillRect() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QRectF m_rect;
    QPainterPath m_clip;
    bool m_linked = false;
};

} // namespace vesk

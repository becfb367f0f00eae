#pragma once
// A widget shown in a tile's body. The tile clips nothing (a rounded clip on every child made
// each frame blend line by line); instead this proxy keeps its widget inside the tile's rounded
// corners itself, clipping only a paint that reaches a corner. A cached proxy pays that clip
// once per picture, not once per frame.
//
// The widget is a child of one host widget of the scene, not a window of its own: a window
// embedded in a proxy still makes a native window on the display (and a backing store) when it
// is first shown, so a board of many cards would make as many. The host is the scene's only
// such window; its proxy sits at the scene's origin, empty and without size. A change in a card
// paints that card again, where it changed, and no other. A widget given to a proxy that is not
// on a scene yet moves under the host when the proxy is put on one. The proxy owns its widget:
// the widget is deleted with the proxy (with its tile), never with the host.
//
// The canvas's painter leaves pixmaps unfiltered, so that the items' cached pictures are copied
// straight onto the screen; a widget rendered through this proxy still has its pixmaps (icons,
// thumbnails) filtered when the tile is scaled.
#include <QGraphicsProxyWidget>
#include <QPainterPath>
#include <QPointer>

#include <optional>

namespace vesk {

class TileProxy : public QGraphicsProxyWidget {
public:
    // `tile` is the item whose rounded outline (its shape) bounds the widget; nothing clips
    // without one.
    explicit TileProxy(QGraphicsItem* tile, QGraphicsItem* parent);
    ~TileProxy() override;

    // The outline in this item's coordinates, when the rectangle `r` of it reaches outside;
    // none when `r` lies wholly inside.
    std::optional<QPainterPath> cornerClip(const QRectF& r) const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Shows `card` in this proxy, under the scene's host when there is a scene (the proxy owns it).
    void setCard(QWidget* card);
    // The host the cards of `scene` are children of, made with the first card.
    static QWidget* host(QGraphicsScene* scene);

    // Held while a card (a widget shown in a proxy) is drawn other than through its proxy
    // (QWidget::render): the card is drawn as its proxy draws it.
    class DrawnAsChild {
    public:
        explicit DrawnAsChild(const QWidget* card);
        ~DrawnAsChild();
        DrawnAsChild(const DrawnAsChild&) = delete;
        DrawnAsChild& operator=(const DrawnAsChild&) = delete;

    private:
        QPointer<QGraphicsProxyWidget> m_host;
    };

    // How deeply focus hand-overs to cards are nested now, and the deepest they went since the
    // last reset: a hand-over never starts another (the cards share one focus chain, which a
    // hand-over that walked it would follow from card to card).
    static int focusHandOverDepth();
    static int deepestFocusHandOver();
    static void resetDeepestFocusHandOver();

protected:
    void focusInEvent(QFocusEvent* event) override;
    // A right click reaches the card's widget under the pointer whether or not the card has the
    // focus (the base class hands it on only with the focus, so the first right click on a card
    // that had not been clicked opened nothing).
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    QGraphicsItem* m_tile;
};

} // namespace vesk

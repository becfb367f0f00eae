#pragma once
// Keeps a widget on a rectangle of a graphics scene: the widget is a child of the view's
// viewport (drawn above the scene) and sits on the on-screen rectangle the scene rectangle maps
// to at the view's current scroll and zoom. Its owner calls refresh() whatever moved (the view
// scrolled or zoomed, the rectangle changed). The widget is hidden while it is not wanted or
// lies wholly outside the viewport, so an off-screen page costs nothing to show.
//
// The child is never cut out of the region the canvas repaints: the canvas paints beneath it and
// the child over that. A widget that says it paints opaque (the web engine's page widget does,
// and says so again whenever the page's background changes) would take its masked shape, rounded
// corners and all, out of the viewport's region, and the canvas would paint every frame under a
// clip of many rectangles, where the raster engine blends each item's picture line by line.
// What such widgets cover is still theirs alone: a repaint of the viewport that lies wholly
// under one child (a page repainting itself) paints none of the board.
//
// Used for web pages on the board: a web tile's page, a card's live page (LivePage), or a layer
// over the whole canvas. Main thread.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QGraphicsView>
#include <QRectF>
#include <QRegion>
#include <QList>
#include <QWidget>

namespace vesk {

class MappedChild : public QObject {
    Q_OBJECT
public:
    // Reparents `child` to the view's viewport.
    MappedChild(QGraphicsView* view, QWidget* child, QObject* parent = nullptr);

    void setSceneRect(const QRectF& rect);
    QRectF sceneRect() const { return m_sceneRect; }
    void setWanted(bool wanted);
    bool wanted() const { return m_wanted; }

    // Places (and shows or hides) the child for the view as it is now.
    void refresh();

    // The view's scale (screen pixels per scene point) at the last refresh.
    double scale() const { return m_scale; }
    // The child's place in viewport coordinates at the last refresh.
    QRect geometry() const { return m_geometry; }
    bool onScreen() const { return m_onScreen; }

    QGraphicsView* view() const { return m_view; }
    QWidget* child() const { return m_child; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Clears the opaque paint of the child and the widgets inside it, noting the widgets that
    // claimed it.
    void seeThrough();
    // What the widgets that claimed opaque paint cover, in viewport coordinates.
    QRegion covered() const;

    QPointer<QGraphicsView> m_view;
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_viewport;
    QList<QPointer<QWidget>> m_opaque;  // the widgets inside the child that claimed opaque paint
    QRectF m_sceneRect;
    bool m_wanted = true;
    double m_scale = 1;
    QRect m_geometry;
    bool m_onScreen = false;
};

} // namespace vesk

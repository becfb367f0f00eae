#pragma once
// Where the web card's page shows. On the board the page is a web view laid over the tile: a
// child of the canvas's viewport kept on the page area's mapped rectangle, moved and scaled on
// every scroll and zoom step, inside its tile's border and clear of the tiles stacked above it.
// Below the zoom at which tiles show a picture, below the engine's smallest page zoom, or
// covered whole, the page is hidden and the page area shows a still picture of it instead.
// Outside a canvas (a plain window) the web view is an ordinary child of the page area.
//
// The card owns the page's host and calls place() whatever may have moved; moved() tells it
// that the canvas did. Main thread only.
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/mapped_child.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QUrl>

#include <optional>

class QTransform;
class QWebEngineView;

namespace vesk {

class TileView;
class WebViewHost;

class WebPagePlacement : public QObject {
    Q_OBJECT
public:
    // `card` is the web card (the content of a tile, or a plain widget), `pageArea` the part of
    // it the page covers.
    WebPagePlacement(QWidget* card, QWidget* pageArea);

    // Finds the canvas view that shows the card's tile, once the tile is on a scene; from then
    // on moved() follows the view's scrolling, zooming, resizing and restacking of tiles.
    void attachToCanvas();
    CanvasView* canvas() const { return m_canvas; }
    // The widget a new page's web view is made in: the canvas's viewport, else the page area.
    QWidget* viewParent() const;
    // A new host's web view: on a canvas it is kept on its mapped rectangle from now on.
    void adopt(QWebEngineView* view);
    // The host goes away: its mapped child and still go with it.
    void drop();

    // What the card asks for.
    struct Page {
        QUrl url;
        bool phone = false;
        double zoom = 1;                  // the card's page zoom
        std::optional<QSizeF> viewport;   // the emulated size, none: the page area's
        QRectF shown;                     // the page's rectangle in page-area coordinates
        bool wanted = false;              // the card shows a page now (visible, loaded, no notice)
    };
    // Places `host`'s web view, gives it its page zoom and mask, and shows or hides it; a page
    // that goes hidden leaves its still picture behind.
    void place(WebViewHost& host, const Page& page);

    MappedChild* mapped() const { return m_mapped; }
    const QImage& still() const { return m_still; }
    // The page zoom the web view is given: the card's zoom times the display scale.
    double effectiveZoom() const { return m_effectiveZoom; }
    // The screen point of `local` in the card (through the canvas when the card is on one).
    QPoint toGlobal(QPoint local) const;

Q_SIGNALS:
    void moved();

private:
    void takeStill(QWebEngineView* view);

    QWidget* m_card;
    QWidget* m_pageArea;
    QPointer<CanvasView> m_canvas;
    QPointer<MappedChild> m_mapped;
    QPointer<TileView> m_tile;  // the tile the card sits in, on the canvas
    QRegion m_pageMask;         // the last mask given to the page
    QImage m_still;
    double m_effectiveZoom = 1;
};

} // namespace vesk

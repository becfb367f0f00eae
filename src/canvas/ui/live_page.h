#pragma once
// A card's live page (a web view) that exists only while it can be read. On the board the view
// is a child of the canvas's viewport, kept on the card's page area as the view scrolls and
// zooms, inside its tile's border and clear of the tiles stacked above it; it is made when the
// tile is on screen with both sides of the page area at least kMinSide pixels there (and the
// canvas shows tiles in detail), and hidden otherwise. A hidden view leaves a still picture of
// itself behind and goes away after kReleaseMs, or sooner when more than kKeptHidden views over
// its canvas are hidden, so scrolling over a large board keeps only the views on screen. Outside a canvas the view is an ordinary child of the page area while the card is
// shown.
//
// A card whose tile is not on a scene yet makes no view: its page belongs over the canvas, not
// inside the card's proxy, where a web view would become a window of its own. Nor does a card
// on a canvas that has not painted its first frame yet: the web engine starts after the window
// shows, the cards showing their light rendering meanwhile. In a window drawn without the GPU
// the view waits until the window has been composed for web views under a still of itself
// (ui_kit/web_composition.h), so the window never shows black for it. A card that asks for it
// (setShowsWhenReady) keeps its still or light rendering until its view's page is ready, so a
// page that is still loading never shows as a blank card. Where web views are off
// (ui_kit/web_views.h) no view is made at all.
//
// On the board the page is drawn at the board's zoom, as the tile around it is.
//
// The card paints the still, or a light rendering of its own, while live() is false. Main
// thread only.
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QTimer>

#include <functional>

class QGraphicsView;
class QTransform;
class QWidget;

namespace vesk {

class CanvasView;
class MappedChild;
class TileView;

class LivePage : public QObject {
    Q_OBJECT
public:
    // The smallest side, in screen pixels, a page area needs for a live view.
    static constexpr int kMinSide = 120;
    // How many hidden views a canvas keeps for a quick return.
    static constexpr int kKeptHidden = 6;
    // How long a hidden view is kept.
    static constexpr int kReleaseMs = 20000;

    // `card` is the card widget (the content of a tile, or a plain widget), `area` the part of
    // it the page covers. `make` builds the view in the parent it is given.
    using Make = std::function<QWidget*(QWidget* parent)>;
    LivePage(QWidget* card, QWidget* area, Make make);
    ~LivePage() override;

    // Whether the card has a page to show at all; without one no view is made.
    void setAvailable(bool available);
    bool available() const { return m_available; }
    // A view made from now on shows only once pageReady() is called for it (from `make` too);
    // without this a view shows as soon as it is made.
    void setShowsWhenReady(bool waits) { m_waitsForPage = waits; }
    // The page of the current view is ready to be seen.
    void pageReady();

    // The view, while one exists (shown or hidden).
    QWidget* view() const { return m_view; }
    // Whether the view shows the page right now.
    bool live() const { return m_live; }
    // On a canvas, the card is hidden or its tile lies outside the view.
    bool away() const { return m_away; }
    // The view's last picture, taken when it was hidden; null when it had none.
    const QImage& still() const { return m_still; }
    void clearStill() { m_still = QImage(); }

    // Makes, places, shows or hides the view for the card and the canvas as they are now.
    void refresh();
    // Drops the view (a still of it stays).
    void release();

    // The part of the board, in view coordinates, where a widget laid over `tile` may show:
    // inside its border and rounded corners, clear of its grip and of the tiles above it.
    static QPainterPath uncovered(const TileView& tile, const QTransform& toView);

Q_SIGNALS:
    void liveChanged(bool live);
    void awayChanged(bool away);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The web engine's page zoom range.
    static constexpr double kMinPageZoom = 0.25;
    static constexpr double kMaxPageZoom = 5.0;
    // Gives a view that has a page zoom (a web view's "zoomFactor") the canvas's `scale`, so that
    // its text grows and shrinks with the board as its tile does. Other views are left alone.
    static void followZoom(QWidget& view, double scale);

    CanvasView* canvas() const;
    void attach();
    void make();
    void setHidden(bool hidden);

    QWidget* m_card;
    QPointer<QWidget> m_area;
    Make m_make;
    // The canvas the card's tile is on; read through canvas(), which is null while the view is
    // being destroyed (its cards hide then, and their pages hear of it).
    QPointer<QObject> m_canvas;
    // The card's class: while the card is being destroyed it is a plain widget, and its page
    // leaves it alone (its hiding then tells nobody).
    const QMetaObject* m_cardClass = nullptr;
    bool m_hidden = false;
    // The canvas whose list holds it while hidden; read as canvas() is.
    QPointer<QObject> m_hiddenOver;
    QPointer<TileView> m_tile;
    QPointer<QWidget> m_view;
    MappedChild* m_mapped = nullptr;
    QRegion m_mask;
    QImage m_still;
    QTimer m_release;
    bool m_available = false;
    bool m_live = false;
    bool m_away = false;
    bool m_attachPending = false;
    bool m_refreshing = false;
    bool m_waitsForPage = false;
    bool m_ready = true;
    bool m_waitingForFrame = false;
    bool m_waitingForWindow = false;
};

} // namespace vesk

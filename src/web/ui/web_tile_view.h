#pragma once
// The web card: the content of every tile of kind "web". From the top: the tab row (a tab per
// address, "+" for a new one), the toolbar (back, forward, reload or stop, the address field,
// the emulated size, rotate, the developer tools and the card menu with the device picker,
// the page zoom, "Copy URL" and "Open in Browser"), and the page area: the start page for an
// empty tab, else the page with the notice over it when it failed to load.
//
// On the board the page is a web view laid over the tile (a child of the canvas's viewport kept
// on the page area's mapped rectangle, moved and scaled on every scroll and zoom step); below
// the zoom at which tiles show a picture, or below the engine's smallest page zoom, the page
// area shows a still picture of the page instead. Outside a canvas (a plain window) the web
// view is an ordinary child of the page area.
//
// The card is built from a copy of its tile and never writes it: every change goes to the open
// board as Canvas::Command::update through the command channel. Main thread only.
#include "canvas/ui/canvas_view.h"
#include "web/ui/mapped_child.h"
#include "web/web_tile_state.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QHBoxLayout;
class QPainterPath;
class QToolButton;
class QTransform;

namespace vesk {

class StartPage;
class TileView;
class ToolButton;
class WebState;
class WebViewHost;

class WebTileView : public QWidget {
    Q_OBJECT
public:
    explicit WebTileView(const Tile& tile, QWidget* parent = nullptr);
    ~WebTileView() override;

    static QWidget* make(const Tile& tile) { return new WebTileView(tile); }

    const WebTileState& model() const { return m_model; }
    WebState* state() const { return m_state; }
    WebViewHost* host() const { return m_host.get(); }
    StartPage* startPage() const { return m_start; }
    QLineEdit* addressField() const { return m_address; }
    QMenu* cardMenu() const { return m_menu; }
    QWidget* notice() const { return m_notice; }
    QWidget* pageArea() const { return m_pageArea; }
    QLabel* sizeLabel() const { return m_sizeLabel; }
    ToolButton* rotateButton() const { return m_rotate; }
    ToolButton* inspectorButton() const { return m_inspector; }
    QToolButton* menuButton() const { return m_menuButton; }
    // The tab chips, in tab order, and their close buttons (null when a tab shows none).
    QList<QWidget*> tabChips() const;
    ToolButton* closeButton(int tab) const;
    // Whether a live web view shows the page right now (not the still picture).
    bool pageLive() const;
    const QImage& still() const { return m_still; }
    // The page zoom the web view is given: the card's zoom times the display scale.
    double effectiveZoom() const { return m_effectiveZoom; }
    MappedChild* mapped() const { return m_mapped; }

    bool scanning() const { return m_scanning; }
    const QSet<int>& up() const { return m_up; }

    // The card's operations.
    void open(const QString& text);
    void switchTo(int index);
    void newTab();
    void closeTab(int index);
    void reload();
    void setDevice(const WebDevice& device);
    void setLandscape(bool landscape);
    void setZoom(double zoom);
    // Looks for answering development servers (only while the active tab is empty).
    void probe();

Q_SIGNALS:
    // A scan for local servers ended.
    void probed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildMenu();
    QPoint globalBelow(QWidget* widget) const;
    void rebuildTabs();
    void refresh();          // everything that follows the model
    void syncPage();         // the host for the active tab, its inputs and place
    void placePage();        // where the web view sits and at what zoom
    // The part of the board, in view coordinates, where the page may show over its tile.
    QPainterPath uncovered(const QTransform& toView) const;
    void attachToCanvas();
    void dropHost();
    void switched(const WebTileState::Switched& s);
    void takeStill();
    void save(const std::optional<QString>& title);
    void reshape();
    void navigated(const QUrl& url, const std::optional<QString>& title);
    QRectF shownRect() const;  // the page's rectangle in page-area coordinates

    WebTileState m_model;
    WebState* m_state = nullptr;
    std::unique_ptr<WebViewHost> m_host;
    QUuid m_hostID;
    bool m_making = false;
    bool m_attachPending = false;
    QPointer<CanvasView> m_canvas;
    QPointer<MappedChild> m_mapped;
    QPointer<TileView> m_tile;  // the tile the card sits in, on the canvas
    QRegion m_pageMask;         // the last mask given to the page
    QImage m_still;
    double m_effectiveZoom = 1;
    bool m_scanning = false;
    QSet<int> m_up;

    QWidget* m_tabStrip = nullptr;
    QHBoxLayout* m_tabLayout = nullptr;
    ToolButton* m_back = nullptr;
    ToolButton* m_forward = nullptr;
    ToolButton* m_reload = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_sizeLabel = nullptr;
    ToolButton* m_rotate = nullptr;
    ToolButton* m_inspector = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_zoomMenu = nullptr;
    QWidget* m_pageArea = nullptr;
    StartPage* m_start = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_noticeTitle = nullptr;
    QLabel* m_noticeDetail = nullptr;
    QWidget* m_noticeBrowser = nullptr;
};

} // namespace vesk

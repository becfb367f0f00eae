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
// The tab row, toolbar and menu are the card's bar (web_card_bar.h); where the page shows is
// its placement (web_page_placement.h). The card holds the model, the page's host and the
// operations, and lays out the page area with the start page and the notice.
//
// The card is built from a copy of its tile and never writes it: every change goes to the open
// board as Canvas::Command::update through the command channel. Main thread only.
#include "canvas/ui/mapped_child.h"
#include "web/ui/web_card_controls.h"
#include "web/web_tile_state.h"

#include <QImage>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace vesk {

class StartPage;
class ToolButton;
class WebCardBar;
class CommandChannel;
class WebPagePlacement;
class WebState;
class WebViewHost;

class WebTileView : public QWidget, public WebCardControls {
    Q_OBJECT
public:
    // The card's edits (the page's title and address, its size) go to the board through
    // `commands` (outliving the card; none: they stay with the card).
    WebTileView(const Tile& tile, CommandChannel* commands, QWidget* parent = nullptr);
    ~WebTileView() override;

    const WebTileState& model() const override { return m_model; }
    WebState* state() const override { return m_state; }
    WebViewHost* host() const { return m_host.get(); }
    StartPage* startPage() const { return m_start; }
    QLineEdit* addressField() const;
    QMenu* cardMenu() const;
    QWidget* notice() const { return m_notice; }
    QWidget* pageArea() const { return m_pageArea; }
    QLabel* sizeLabel() const;
    ToolButton* rotateButton() const;
    ToolButton* inspectorButton() const;
    QToolButton* menuButton() const;
    // The tab chips, in tab order, and their close buttons (null when a tab shows none).
    QList<QWidget*> tabChips() const;
    ToolButton* closeButton(int tab) const;
    // Whether a live web view shows the page right now (not the still picture).
    bool pageLive() const;
    const QImage& still() const;
    // The page zoom the web view is given: the card's zoom times the display scale.
    double effectiveZoom() const;
    MappedChild* mapped() const;

    bool scanning() const { return m_scanning; }
    const QSet<int>& up() const { return m_up; }

    // The card's operations.
    void open(const QString& text) override;
    void switchTo(int index) override;
    void newTab() override;
    void closeTab(int index) override;
    void reload() override;
    void setDevice(const WebDevice& device) override;
    void setLandscape(bool landscape) override;
    void setZoom(double zoom) override;
    // Looks for answering development servers (only while the active tab is empty).
    void probe();
    // Whether the page's address can go to the system browser (http or https), and sends it.
    bool canOpenInBrowser() const override;
    void openInBrowser() override;
    // The screen point below `widget` of the card, where its popups open (on the board they
    // must open above the page, which lies over the canvas).
    QPoint globalBelow(QWidget* widget) const override;

Q_SIGNALS:
    // A scan for local servers ended.
    void probed();
    // A while after a device change resized the tile: fit the board view to it.
    void frameRequested(const QUuid& tile);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();          // everything that follows the model
    void syncPage();         // the host for the active tab, its inputs and place
    void placePage();        // the start page, the notice and the page
    void dropHost();
    void switched(const WebTileState::Switched& s);
    void save(const std::optional<QString>& title);
    void reshape();
    void navigated(const QUrl& url, const std::optional<QString>& title);
    QRectF shownRect() const;  // the page's rectangle in page-area coordinates

    WebTileState m_model;
    CommandChannel* m_commands;
    WebState* m_state = nullptr;
    std::unique_ptr<WebViewHost> m_host;
    QUuid m_hostID;
    bool m_making = false;
    bool m_attachPending = false;
    bool m_scanning = false;
    QSet<int> m_up;

    WebCardBar* m_bar = nullptr;
    QWidget* m_pageArea = nullptr;
    WebPagePlacement* m_placement = nullptr;
    StartPage* m_start = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_noticeTitle = nullptr;
    QLabel* m_noticeDetail = nullptr;
    QWidget* m_noticeBrowser = nullptr;
    QWidget* m_noticeRetry = nullptr;
};

} // namespace vesk

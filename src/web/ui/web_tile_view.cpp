/*
 * Runs a web card by keeping one model of its tabs and making the widgets and the live page follow
 * it. An operation changes the model first, then calls refresh(), which updates the bar, start
 * page and notice and ends in syncPage(). That makes or drops the host so that it belongs to the
 * active tab, and placePage() then lays everything out and hands the page to the placement. The
 * host reports back through the shared state, whose changes run refresh() again, and through
 * navigated(). Edits such as opening an address go to the board last, once the model holds them.
 */
#include "web/ui/web_tile_view.h"

#include "board/board_document.h"
#include "orchestration/canvas_command.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/web_views.h"
#include "ui_kit/icons.h"
#include "canvas/tile_chrome.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_view.h"
#include "orchestration/command_channel.h"
#include "web/local_servers.h"
#include "web/ui/rounded_fill.h"
#include "web/ui/start_page.h"
#include "web/ui/web_card_bar.h"
#include "web/ui/web_page_placement.h"
#include "web/ui/web_state.h"
#include "web/ui/web_view_host.h"
#include "web/web_address.h"
#include "web/web_page_rules.h"

#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>
#include <memory>
#include <optional>

namespace vesk {

namespace {

QFont uiFont(double px, QFont::Weight weight = QFont::Normal) { return Theme::systemFont(px, weight); }

// The page area: the canvas colour under everything, and the still picture of the page while
// no live view shows it.
class PageArea : public QWidget {
public:
    explicit PageArea(WebTileView* card) : QWidget(card), m_card(card) { setObjectName(QStringLiteral("pageArea")); }
    std::function<QRectF()> shown;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::canvas());
        // The still is drawn only for a tab with an address and while no live view is visible. The
        // function is tested too, because it is assigned after construction.
        if (m_card->model().current() && !m_card->pageLive() && !m_card->still().isNull() && shown) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(shown(), m_card->still());
        }
    }

private:
    WebTileView* m_card;
};

} // namespace

WebTileView::WebTileView(const Tile& tile, CommandChannel* commands, QWidget* parent)
    : QWidget(parent)
    , m_model(tile)
    , m_commands(commands)
    , m_state(new WebState(this))
{
    setObjectName(QStringLiteral("webTile"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    setPalette(pal);
    build();
    m_bar->rebuildTabs();
    // Connected after build(), because refresh() uses the bar, start page, notice and placement
    // without null checks.
    connect(m_state, &WebState::changed, this, [this] { refresh(); });
    refresh();
}

WebTileView::~WebTileView()
{
    // Dropped here, while the placement and the state, which are child objects, still exist; the
    // base class deletes them later.
    dropHost();
}

void WebTileView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new WebCardBar(this, this);
    connect(m_bar, &WebCardBar::menuAboutToShow, this, [this] { refresh(); });
    column->addWidget(m_bar);

    // Page area.
    auto* area = new PageArea(this);
    area->shown = [this] { return shownRect(); };
    m_pageArea = area;
    m_placement = new WebPagePlacement(this, m_pageArea);
    // Canvas scrolling and zooming need only a new placement, so they skip the full refresh().
    connect(m_placement, &WebPagePlacement::moved, this, [this] { placePage(); });
    m_pageArea->installEventFilter(this);
    column->addWidget(m_pageArea, 1);
    m_start = new StartPage(m_pageArea);
    connect(m_start, &StartPage::openRequested, this, &WebTileView::open);
    connect(m_start, &StartPage::findRequested, this, &WebTileView::probe);

    m_notice = new RoundedFill(14, m_pageArea);
    m_notice->setObjectName(QStringLiteral("notice"));
    auto* noticeColumn = new QVBoxLayout(m_notice);
    noticeColumn->setContentsMargins(24, 24, 24, 24);
    noticeColumn->setSpacing(10);
    m_noticeTitle = Theme::plainLabel(QString(), uiFont(14, QFont::DemiBold), Theme::text());
    m_noticeTitle->setAlignment(Qt::AlignHCenter);
    m_noticeDetail = Theme::wrappedLabel(QString(), uiFont(12), Theme::textTertiary());
    m_noticeDetail->setAlignment(Qt::AlignHCenter);
    noticeColumn->addWidget(m_noticeTitle);
    noticeColumn->addWidget(m_noticeDetail);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* retry = new VeskButton(QStringLiteral("Retry now"), true);
    retry->setObjectName(QStringLiteral("retryNow"));
    connect(retry, &QAbstractButton::clicked, this, [this] {
        // The failure is cleared before the reload, since a stored message keeps the notice up and
        // the page hidden.
        m_state->setRetries(0);
        m_state->setMessage(std::nullopt);
        reload();
    });
    m_noticeRetry = retry;
    auto* browser = new VeskButton(QStringLiteral("Open in Browser"), false);
    browser->setObjectName(QStringLiteral("noticeBrowser"));
    connect(browser, &QAbstractButton::clicked, this, &WebTileView::openInBrowser);
    m_noticeBrowser = browser;
    buttons->addWidget(retry);
    buttons->addWidget(browser);
    buttons->addStretch(1);
    noticeColumn->addLayout(buttons);
    m_notice->hide();
}

QPoint WebTileView::globalBelow(QWidget* widget) const
{
    // The widget's bottom left corner is mapped into the card first, then through the canvas,
    // because a card inside a graphics proxy has no screen position of its own.
    return m_placement->toGlobal(widget->mapTo(this, QPoint(0, widget->height())));
}

QLineEdit* WebTileView::addressField() const { return m_bar->addressField(); }
QMenu* WebTileView::cardMenu() const { return m_bar->cardMenu(); }
QLabel* WebTileView::sizeLabel() const { return m_bar->sizeLabel(); }
ToolButton* WebTileView::rotateButton() const { return m_bar->rotateButton(); }
ToolButton* WebTileView::inspectorButton() const { return m_bar->inspectorButton(); }
QToolButton* WebTileView::menuButton() const { return m_bar->menuButton(); }
QList<QWidget*> WebTileView::tabChips() const { return m_bar->tabChips(); }
ToolButton* WebTileView::closeButton(int tab) const { return m_bar->closeButton(tab); }
const QImage& WebTileView::still() const { return m_placement->still(); }
double WebTileView::effectiveZoom() const { return m_placement->effectiveZoom(); }
MappedChild* WebTileView::mapped() const { return m_placement->mapped(); }

bool WebTileView::canOpenInBrowser() const
{
    const auto url = m_model.current();
    if (!url)
        return false;
    const QString s = url->scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https");
}

void WebTileView::openInBrowser()
{
    if (canOpenInBrowser())
        WebViewHost::openExternal()(*m_model.current());
}

void WebTileView::refresh()
{
    const auto current = m_model.current();
    m_bar->refresh();

    m_start->setVisible(!current);
    m_start->setUp(m_up);
    m_start->setScanning(m_scanning);
    // Setting the text moves the cursor to the end, so an equal text is left alone while the user
    // types.
    if (m_start->portField()->text() != m_model.port)
        m_start->portField()->setText(m_model.port);
    // Where web views are off the card says so in place of its page; the page can still be opened
    // in the browser.
    const bool off = !WebViews::available();
    // The switched-off message wins over a load failure. It also hides the retry button below,
    // since a reload could not help.
    const auto message = off ? std::optional(WebPageRules::Message{QStringLiteral("Web views are off"), WebViews::reason()})
                             : m_state->message();
    // An empty tab shows its start page without a notice, even where web views are off.
    if (current && message) {
        m_noticeTitle->setText(message->title);
        m_noticeDetail->setText(message->detail);
        m_noticeRetry->setVisible(!off);
        m_noticeBrowser->setVisible(canOpenInBrowser());
        m_notice->show();
        m_notice->raise();
    } else {
        m_notice->hide();
    }
    syncPage();
}

// An emulated size leaves a margin of 16 pixels on each side: a page area of 400 by 300 fits the
// page into 368 by 268, then moves the result by (16, 16) back into page-area coordinates. Without
// one, the whole area is used.
QRectF WebTileView::shownRect() const
{
    const auto viewport = m_model.viewport();
    QRectF area(QPointF(0, 0), QSizeF(m_pageArea->size()));
    if (viewport)
        area.adjust(16, 16, -16, -16);
    const auto f = WebPageRules::fit(viewport, area.size());
    return f.shown.translated(area.topLeft());
}

void WebTileView::dropHost()
{
    // The mapped child refers to the host's view, so it goes before the host does. The cleared ID
    // keeps the next host from being taken for this one.
    m_placement->drop();
    m_host.reset();
    m_hostID = QUuid();
}

void WebTileView::syncPage()
{
    const auto current = m_model.current();
    const auto id = m_model.activeID();
    if (!current || !id || !WebViews::available()) {
        if (m_host)
            dropHost();
        placePage();
        return;
    }
    // A card that is not visible does not start a page, but one that already has a host keeps it,
    // so hiding the card does not lose the page.
    if (!isVisible() && !m_host) {
        placePage();
        return;
    }
    // A card in a tile whose item is not on a scene yet waits for it: its page belongs over
    // the canvas, not inside the card.
    m_placement->attachToCanvas();
    if (!m_placement->canvas() && graphicsProxyWidget()) {
        // The flag keeps one timer pending however often refresh() runs. The timer calls back
        // here, so the wait repeats until a canvas is found.
        if (!m_attachPending) {
            m_attachPending = true;
            QTimer::singleShot(0, this, [this] {
                m_attachPending = false;
                syncPage();
            });
        }
        return;
    }
    // Comparing IDs rather than addresses replaces the host when the active tab changes, but keeps
    // it when the same tab navigates. Without the m_making flag, a state change during
    // construction would re-enter and start a second host.
    if ((!m_host || m_hostID != *id) && !m_making) {
        // The new host reports its first state while it is made: that comes back here.
        m_making = true;
        dropHost();
        m_placement->attachToCanvas();
        m_host = std::make_unique<WebViewHost>(m_state, WebViewHost::Inputs{*current, m_model.phone(), m_placement->effectiveZoom()},
                                               m_placement->viewParent());
        m_hostID = *id;
        m_host->onNavigate = [this](const QUrl& url, const std::optional<QString>& title) { navigated(url, title); };
        m_placement->adopt(m_host->view());
        // Hidden until placePage() has given it a position and decided whether it may show.
        m_host->view()->hide();
        m_making = false;
    }
    placePage();
}

void WebTileView::placePage()
{
    const QRectF shown = shownRect();
    m_start->setGeometry(m_pageArea->rect());
    if (m_notice->isVisible()) {
        const QSize hint = m_notice->sizeHint();
        // At least 280 wide, but 12 pixels clear of each side: a hint of 200 gives 280 in an area
        // 600 wide, and 176 in one 200 wide. The outer limit never goes below zero.
        const int w = std::min(std::max(hint.width(), 280), std::max(0, m_pageArea->width() - 24));
        // A layout without height-for-width reports no positive height, so the size hint's height
        // is used.
        const int h = m_notice->heightForWidth(w) > 0 ? m_notice->heightForWidth(w) : hint.height();
        m_notice->setGeometry((m_pageArea->width() - w) / 2, (m_pageArea->height() - h) / 2, w, h);
    }
    if (!m_host)
        return;
    const auto current = m_model.current();
    WebPagePlacement::Page page;
    page.url = current.value_or(QUrl());
    page.phone = m_model.phone();
    page.zoom = m_model.zoom;
    page.viewport = m_model.viewport();
    page.shown = shown;
    // A failed page stays hidden under its notice, because on the board the web view lies above
    // the whole card and would cover it.
    page.wanted = isVisible() && current.has_value() && !m_state->message().has_value();
    m_placement->place(*m_host, page);
    // Whether the still is drawn depends on the view's visibility, which place() may just have
    // changed.
    m_pageArea->update();
}

bool WebTileView::pageLive() const
{
    return m_host && m_host->view()->isVisible();
}

void WebTileView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_placement->attachToCanvas();
    refresh();
    // Each show of an empty tab scans again, as servers may have started or stopped meanwhile.
    if (!m_model.current())
        probe();
}

void WebTileView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    placePage();
}

bool WebTileView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pageArea && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placePage();
    return QWidget::eventFilter(watched, event);
}

// --- Operations ---------------------------------------------------------------------------------

void WebTileView::save(const std::optional<QString>& title)
{
    // A missing or empty title leaves the title out of the parts, so the update does not claim to
    // change it.
    BoardDocument::Parts parts = BoardDocument::Part::payload;
    if (title && !title->isEmpty())
        parts |= BoardDocument::Part::title;
    if (m_commands)
        m_commands->send(Canvas::Command::update(m_model.id, m_model.saveEdit(title), parts));
}

void WebTileView::reshape()
{
    BoardDocument::Parts parts = BoardDocument::Part::payload;
    // The tile's frame is part of the edit only with an emulated size; otherwise the tile keeps
    // its frame and no framing is requested.
    if (m_model.viewport())
        parts |= BoardDocument::Part::frame;
    if (m_commands)
        m_commands->send(Canvas::Command::update(m_model.id, m_model.reshapeEdit(), parts));
    if (!m_model.viewport())
        return;
    // The ID is copied for the delayed signal, and the timer is dropped if the card is destroyed
    // first.
    const QUuid id = m_model.id;
    QTimer::singleShot(WebTiles::kFrameDelayMs, this, [this, id] { Q_EMIT frameRequested(id); });
}

void WebTileView::navigated(const QUrl& url, const std::optional<QString>& title)
{
    // The model takes the new address before the refresh, which would otherwise hand the host the
    // old one.
    m_model.navigated(url, title, m_bar->addressField()->hasFocus());
    m_bar->rebuildTabs();
    refresh();
    save(title);
}

void WebTileView::open(const QString& text)
{
    const auto opened = m_model.open(text);
    // Text the model does not accept changes nothing, so a failure notice already showing stays.
    if (!opened)
        return;
    m_state->setRetries(0);
    m_state->setMessage(std::nullopt);
    // When the model reports the same address, the load is asked for explicitly. Otherwise
    // refresh() passes the new address to the host, or makes a host for it.
    if (opened->same && m_host && m_state->view())
        m_host->load(opened->url);
    m_bar->addressField()->setText(m_model.address);
    m_start->clearPort();
    m_bar->rebuildTabs();
    refresh();
    save(std::nullopt);
}

void WebTileView::switched(const WebTileState::Switched& s)
{
    // The tabs share one state, so the previous tab's failure and retry count must not carry over.
    // The model has already switched, so a change signalled here may replace the host before the
    // explicit refresh below.
    m_state->setMessage(std::nullopt);
    m_state->setRetries(0);
    m_bar->addressField()->setText(m_model.address);
    m_bar->rebuildTabs();
    refresh();
    save(s.title);
    // Deferred to the event loop; probe() checks again then that the active tab is still empty.
    if (s.probe)
        QTimer::singleShot(0, this, [this] { probe(); });
}

void WebTileView::switchTo(int index)
{
    if (index < 0 || index >= int(m_model.tabs.size()))
        return;
    switched(m_model.switchTo(index));
}

void WebTileView::newTab()
{
    switched(m_model.newTab());
}

void WebTileView::closeTab(int index)
{
    // No result means there is no switch to follow, so the widgets and the board are left alone.
    if (const auto s = m_model.closeTab(index))
        switched(*s);
}

void WebTileView::reload()
{
    QWebEngineView* view = m_state->view();
    const auto current = m_model.current();
    // A view with an empty address has nothing to reload, so the model's address is loaded
    // instead.
    if (view && view->url().isEmpty() && current && m_host)
        m_host->load(*current);
    else if (view)
        view->reload();
}

void WebTileView::setDevice(const WebDevice& device)
{
    // Choosing the current device again must not send a board edit or request framing.
    if (device == m_model.device)
        return;
    m_model.device = device;
    refresh();
    reshape();
}

void WebTileView::setLandscape(bool landscape)
{
    if (landscape == m_model.landscape)
        return;
    m_model.landscape = landscape;
    refresh();
    reshape();
}

void WebTileView::setZoom(double zoom)
{
    if (zoom == m_model.zoom)
        return;
    m_model.zoom = zoom;
    refresh();
}

void WebTileView::probe()
{
    if (m_model.current())
        return;
    m_scanning = true;
    refresh();
    struct Scan {
        int pending = 0;
        QSet<int> up;
    };
    // The callbacks share ownership of the scan, so it lives until the last one is gone and
    // overlapping scans keep separate counts.
    auto scan = std::make_shared<Scan>();
    // Set in full before the first request, so an early answer cannot end the scan.
    scan->pending = int(LocalServers::ports().size());
    for (int port : LocalServers::ports()) {
        LocalServers::isUp(QUrl(WebAddress::portAddress(port)), this, [this, scan, port](bool answered) {
            if (answered)
                scan->up.insert(port);
            // Both outcomes count down, and the last answer publishes the result. With three ports
            // the count goes 3, 2, 1, 0, and the start page changes once, at 0.
            if (--scan->pending > 0)
                return;
            m_up = scan->up;
            m_scanning = false;
            refresh();
            Q_EMIT probed();
        });
    }
}

} // namespace vesk

#include "moc_web_tile_view.cpp"

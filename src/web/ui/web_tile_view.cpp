#include "web/ui/web_tile_view.h"

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "canvas/tile_chrome.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_view.h"
#include "common/event_bus.h"
#include "orchestration/orchestration.h"
#include "web/local_servers.h"
#include "web/ui/mapped_child.h"
#include "web/ui/rounded_fill.h"
#include "web/ui/start_page.h"
#include "web/ui/tool_button.h"
#include "web/ui/web_state.h"
#include "web/ui/web_view_host.h"
#include "web/web_address.h"
#include "web/web_page_rules.h"

#include <QActionGroup>
#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cmath>
#include <memory>
#include <optional>

namespace vesk {

namespace {

// The web engine's page zoom range.
constexpr double kMinPageZoom = 0.25;
constexpr double kMaxPageZoom = 5.0;

QFont uiFont(double px, QFont::Weight weight = QFont::Normal) { return Theme::systemFont(px, weight); }

// One tab of the tab row: globe, label, close button; a click anywhere makes it active.
class TabChip : public QWidget {
public:
    TabChip(bool active, QWidget* parent) : QWidget(parent), m_active(active)
    {
        setMinimumHeight(24);
        setMaximumWidth(180);
        setCursor(Qt::ArrowCursor);
    }
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_active)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::surface2());
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && onClick)
            onClick();
    }

private:
    bool m_active;
};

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
        if (m_card->model().current() && !m_card->pageLive() && !m_card->still().isNull() && shown) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(shown(), m_card->still());
        }
    }

private:
    WebTileView* m_card;
};

class Divider : public QWidget {
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::border()); }
};


QString zoomLabel(double zoom) { return QString::number(int(zoom * 100)) + u'%'; }

bool webAddress(const QUrl& url)
{
    const QString s = url.scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https");
}

} // namespace

WebTileView::WebTileView(const Tile& tile, QWidget* parent)
    : QWidget(parent)
    , m_model(tile)
    , m_state(new WebState(this))
{
    setObjectName(QStringLiteral("webTile"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    setPalette(pal);
    build();
    rebuildTabs();
    connect(m_state, &WebState::changed, this, [this] { refresh(); });
    refresh();
}

WebTileView::~WebTileView()
{
    dropHost();
    delete m_menu;
}

void WebTileView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Tab row.
    auto* tabRow = new QWidget;
    tabRow->setFixedHeight(30);
    auto* tabRowLayout = new QHBoxLayout(tabRow);
    tabRowLayout->setContentsMargins(8, 6, 8, 0);
    tabRowLayout->setSpacing(2);
    auto* tabScroll = new QScrollArea;
    tabScroll->setFrameShape(QFrame::NoFrame);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setWidgetResizable(true);
    tabScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_tabStrip = new QWidget;
    m_tabLayout = new QHBoxLayout(m_tabStrip);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabLayout->setSpacing(2);
    tabScroll->setWidget(m_tabStrip);
    tabRowLayout->addWidget(tabScroll, 1);
    auto* plus = ToolButton::symbol(QStringLiteral("plus"), QStringLiteral("New tab"), 11);
    plus->setObjectName(QStringLiteral("newTab"));
    plus->setFixedSize(22, 22);
    connect(plus, &QAbstractButton::clicked, this, &WebTileView::newTab);
    tabRowLayout->addWidget(plus);
    column->addWidget(tabRow);

    // Toolbar.
    auto* bar = new QWidget;
    bar->setFixedHeight(36);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 0, 10, 0);
    barLayout->setSpacing(8);
    m_back = ToolButton::symbol(QStringLiteral("chevron.left"), QStringLiteral("Back"), 12);
    m_back->setFixedSize(18, 22);
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (QWebEngineView* v = m_state->view())
            v->back();
    });
    m_forward = ToolButton::symbol(QStringLiteral("chevron.right"), QStringLiteral("Forward"), 12);
    m_forward->setFixedSize(18, 22);
    connect(m_forward, &QAbstractButton::clicked, this, [this] {
        if (QWebEngineView* v = m_state->view())
            v->forward();
    });
    m_reload = ToolButton::symbol(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), 12);
    m_reload->setObjectName(QStringLiteral("reload"));
    m_reload->setFixedSize(20, 22);
    connect(m_reload, &QAbstractButton::clicked, this, [this] {
        if (m_state->loading()) {
            if (QWebEngineView* v = m_state->view())
                v->stop();
        } else {
            reload();
        }
    });
    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setPlaceholderText(QStringLiteral("Address or localhost port"));
    m_address->setFont(uiFont(12));
    m_address->setFrame(false);
    m_address->setFixedHeight(24);
    m_address->setTextMargins(8, 0, 8, 0);
    m_address->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 6px; color: %2; }")
                                 .arg(Theme::css(Theme::surface2()), Theme::css(Theme::text())));
    connect(m_address, &QLineEdit::returnPressed, this, [this] { open(m_address->text()); });
    m_sizeLabel = new QLabel;
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    m_sizeLabel->setTextFormat(Qt::PlainText);
    QFont sizeFont = uiFont(10.5, QFont::DemiBold);
    m_sizeLabel->setFont(sizeFont);
    m_sizeLabel->setFixedHeight(18);
    QColor tint = Theme::accent();
    tint.setAlphaF(0.12);
    m_sizeLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 0 6px; }")
                                   .arg(Theme::css(Theme::accent()), Theme::css(tint)));
    m_rotate = ToolButton::symbol(QStringLiteral("rectangle.landscape.rotate"), QStringLiteral("Rotate (portrait / landscape)"), 13);
    m_rotate->setObjectName(QStringLiteral("rotate"));
    m_rotate->setFixedSize(22, 22);
    connect(m_rotate, &QAbstractButton::clicked, this, [this] { setLandscape(!m_model.landscape); });
    m_inspector = new ToolButton(QString(), QStringLiteral("{ }"),
                                 QStringLiteral("Web Inspector (also right-click the page \u2192 Inspect Element)"), 11);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    m_inspector->setFixedSize(24, 22);
    connect(m_inspector, &QAbstractButton::clicked, this, [this] { m_state->showInspector(); });
    m_menuButton = new QToolButton;
    m_menuButton->setObjectName(QStringLiteral("cardMenu"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    m_menuButton->setFixedSize(22, 22);
    m_menuButton->setIconSize(QSize(14, 14));
    buildMenu();
    // The menu is a window of its own: on the board it must open above the page, which lies over
    // the canvas.
    connect(m_menuButton, &QToolButton::clicked, this, [this] { m_menu->popup(globalBelow(m_menuButton)); });
    barLayout->addWidget(m_back);
    barLayout->addWidget(m_forward);
    barLayout->addWidget(m_reload);
    barLayout->addWidget(m_address, 1);
    barLayout->addWidget(m_sizeLabel);
    barLayout->addWidget(m_rotate);
    barLayout->addWidget(m_inspector);
    barLayout->addWidget(m_menuButton);
    column->addWidget(bar);

    auto* divider = new Divider;
    divider->setFixedHeight(1);
    column->addWidget(divider);

    // Page area.
    auto* area = new PageArea(this);
    area->shown = [this] { return shownRect(); };
    m_pageArea = area;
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
        m_state->setRetries(0);
        m_state->setMessage(std::nullopt);
        reload();
    });
    auto* browser = new VeskButton(QStringLiteral("Open in Browser"), false);
    browser->setObjectName(QStringLiteral("noticeBrowser"));
    connect(browser, &QAbstractButton::clicked, this, [this] {
        if (const auto url = m_model.current(); url && webAddress(*url))
            WebViewHost::openExternal()(*url);
    });
    m_noticeBrowser = browser;
    buttons->addWidget(retry);
    buttons->addWidget(browser);
    buttons->addStretch(1);
    noticeColumn->addLayout(buttons);
    m_notice->hide();
}

QPoint WebTileView::globalBelow(QWidget* widget) const
{
    const QPoint local = widget->mapTo(this, QPoint(0, widget->height()));
    QGraphicsProxyWidget* proxy = graphicsProxyWidget();
    if (m_canvas && proxy)
        return m_canvas->viewport()->mapToGlobal(m_canvas->mapFromScene(proxy->mapToScene(QPointF(local))));
    return mapToGlobal(local);
}

void WebTileView::buildMenu()
{
    m_menu = new QMenu;
    QMenu* devices = m_menu->addMenu(QStringLiteral("Device"));
    devices->setObjectName(QStringLiteral("deviceMenu"));
    auto* group = new QActionGroup(devices);
    const auto add = [this, devices, group](const WebDevice& d) {
        QAction* a = devices->addAction(d.title);
        a->setCheckable(true);
        a->setData(d.rawValue);
        a->setChecked(d == m_model.device);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, d] { setDevice(d); });
    };
    add(WebDevice::fit());
    const QStringList headings{QStringLiteral("Phones"), QStringLiteral("Tablets"), QStringLiteral("Laptops and monitors")};
    for (WebDevice::Kind kind : WebDevice::kinds()) {
        devices->addSection(headings.at(int(kind)));
        for (const WebDevice& d : WebDevice::all())
            if (d.kind == kind)
                add(d);
    }
    m_zoomMenu = m_menu->addMenu(QString());
    m_zoomMenu->setObjectName(QStringLiteral("zoomMenu"));
    for (int step = 0; step <= 8; ++step) {
        const double factor = 0.5 + 0.25 * step;
        QAction* a = m_zoomMenu->addAction(zoomLabel(factor));
        connect(a, &QAction::triggered, this, [this, factor] { setZoom(factor); });
    }
    m_menu->addSeparator();
    QAction* copy = m_menu->addAction(QStringLiteral("Copy URL"));
    copy->setObjectName(QStringLiteral("copyUrl"));
    connect(copy, &QAction::triggered, this, [this] {
        if (const auto url = m_model.current()) {
            QClipboard* clip = QGuiApplication::clipboard();
            clip->clear();
            clip->setText(url->toString(QUrl::FullyEncoded));
        }
    });
    QAction* browser = m_menu->addAction(QStringLiteral("Open in Browser"));
    browser->setObjectName(QStringLiteral("openInBrowser"));
    connect(browser, &QAction::triggered, this, [this] {
        if (const auto url = m_model.current(); url && webAddress(*url))
            WebViewHost::openExternal()(*url);
    });
    connect(m_menu, &QMenu::aboutToShow, this, [this] { refresh(); });
}

QList<QWidget*> WebTileView::tabChips() const
{
    QList<QWidget*> chips;
    for (int i = 0; i < m_tabLayout->count(); ++i)
        if (QWidget* w = m_tabLayout->itemAt(i)->widget())
            chips.push_back(w);
    return chips;
}

ToolButton* WebTileView::closeButton(int tab) const
{
    const auto chips = tabChips();
    if (tab < 0 || tab >= chips.size())
        return nullptr;
    return chips[tab]->findChild<ToolButton*>(QStringLiteral("closeTab"));
}

void WebTileView::rebuildTabs()
{
    while (QLayoutItem* item = m_tabLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const int count = int(m_model.tabs.size());
    for (int i = 0; i < count; ++i) {
        const bool active = i == m_model.active;
        auto* chip = new TabChip(active, m_tabStrip);
        chip->setObjectName(QStringLiteral("tab"));
        chip->onClick = [this, i] { switchTo(i); };
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(6);
        auto* globe = new QLabel;
        globe->setPixmap(Icons::icon(QStringLiteral("globe"), Theme::textTertiary()).pixmap(9, 9));
        row->addWidget(globe);
        auto* label = Theme::plainLabel(m_model.tabTitle(i), uiFont(11, active ? QFont::Medium : QFont::Normal),
                                        active ? Theme::text() : Theme::textSecondary());
        label->setObjectName(QStringLiteral("tabLabel"));
        label->setMinimumWidth(0);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(std::min(120, label->fontMetrics().horizontalAdvance(label->text())));
        row->addWidget(label, 1);
        if (count >= 2) {
            auto* close = ToolButton::symbol(QStringLiteral("xmark"), QStringLiteral("Close tab"), 8);
            close->setObjectName(QStringLiteral("closeTab"));
            close->setFixedSize(14, 14);
            connect(close, &QAbstractButton::clicked, this, [this, i] { closeTab(i); });
            row->addWidget(close);
        }
        m_tabLayout->addWidget(chip);
    }
    m_tabLayout->addStretch(1);
}

void WebTileView::refresh()
{
    const auto current = m_model.current();
    const auto viewport = m_model.viewport();
    m_back->setEnabled(m_state->canGoBack());
    m_forward->setEnabled(m_state->canGoForward());
    m_reload->setSymbol(m_state->loading() ? QStringLiteral("xmark") : QStringLiteral("arrow.clockwise"));
    m_reload->setTip(m_state->loading() ? QStringLiteral("Stop") : QStringLiteral("Refresh"));
    if (m_address->text() != m_model.address && !m_address->hasFocus())
        m_address->setText(m_model.address);
    m_sizeLabel->setVisible(viewport.has_value());
    if (viewport) {
        m_sizeLabel->setText(QStringLiteral("%1 \u00d7 %2").arg(int(viewport->width())).arg(int(viewport->height())));
        m_sizeLabel->setToolTip(m_model.device.title);
    }
    m_rotate->setVisible(m_model.device.size.has_value());
    m_rotate->setSymbol(m_model.landscape ? QStringLiteral("rectangle.portrait.rotate")
                                          : QStringLiteral("rectangle.landscape.rotate"));
    m_inspector->setEnabled(current.has_value());
    m_menuButton->setIcon(Icons::icon(m_model.phone() ? QStringLiteral("iphone") : QStringLiteral("ellipsis.circle"),
                                      Theme::textSecondary()));
    m_zoomMenu->setTitle(QStringLiteral("Zoom: ") + zoomLabel(m_model.zoom));
    for (QAction* a : m_menu->actions()) {
        if (a->objectName() == QLatin1String("copyUrl"))
            a->setEnabled(current.has_value());
        if (a->objectName() == QLatin1String("openInBrowser"))
            a->setEnabled(current && webAddress(*current));
    }
    for (QAction* a : m_menu->findChild<QMenu*>(QStringLiteral("deviceMenu"))->actions())
        if (a->isCheckable())
            a->setChecked(a->data().toString() == m_model.device.rawValue);

    m_start->setVisible(!current);
    m_start->setUp(m_up);
    m_start->setScanning(m_scanning);
    if (m_start->portField()->text() != m_model.port)
        m_start->portField()->setText(m_model.port);
    const auto& message = m_state->message();
    if (current && message) {
        m_noticeTitle->setText(message->title);
        m_noticeDetail->setText(message->detail);
        m_noticeBrowser->setVisible(webAddress(*current));
        m_notice->show();
        m_notice->raise();
    } else {
        m_notice->hide();
    }
    syncPage();
}

QRectF WebTileView::shownRect() const
{
    const auto viewport = m_model.viewport();
    QRectF area(QPointF(0, 0), QSizeF(m_pageArea->size()));
    if (viewport)
        area.adjust(16, 16, -16, -16);
    const auto f = WebPageRules::fit(viewport, area.size());
    return f.shown.translated(area.topLeft());
}

void WebTileView::attachToCanvas()
{
    if (m_canvas)
        return;
    QGraphicsProxyWidget* proxy = graphicsProxyWidget();
    if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty())
        return;
    auto* view = qobject_cast<CanvasView*>(proxy->scene()->views().first());
    if (!view)
        return;
    m_canvas = view;
    connect(view, &CanvasView::viewportChanged, this, [this] { placePage(); });
    connect(view, &CanvasView::viewSizeChanged, this, [this] { placePage(); });
    // Its own tile moving or resizing is among these.
    connect(view, &CanvasView::tilesRestacked, this, [this] { placePage(); });
    m_tile = dynamic_cast<TileView*>(proxy->parentItem());
}

void WebTileView::dropHost()
{
    delete m_mapped;
    m_host.reset();
    m_hostID = QUuid();
    m_still = QImage();
}

void WebTileView::syncPage()
{
    const auto current = m_model.current();
    const auto id = m_model.activeID();
    if (!current || !id) {
        if (m_host)
            dropHost();
        placePage();
        return;
    }
    if (!isVisible() && !m_host) {
        placePage();
        return;
    }
    // A card in a tile whose item is not on a scene yet waits for it: its page belongs over
    // the canvas, not inside the card.
    attachToCanvas();
    if (!m_canvas && graphicsProxyWidget()) {
        if (!m_attachPending) {
            m_attachPending = true;
            QTimer::singleShot(0, this, [this] {
                m_attachPending = false;
                syncPage();
            });
        }
        return;
    }
    if ((!m_host || m_hostID != *id) && !m_making) {
        // The new host reports its first state while it is made: that comes back here.
        m_making = true;
        dropHost();
        attachToCanvas();
        QWidget* parent = m_canvas ? m_canvas->viewport() : m_pageArea;
        m_host = std::make_unique<WebViewHost>(m_state, WebViewHost::Inputs{*current, m_model.phone(), m_effectiveZoom}, parent);
        m_hostID = *id;
        m_host->onNavigate = [this](const QUrl& url, const std::optional<QString>& title) { navigated(url, title); };
        if (m_canvas)
            m_mapped = new MappedChild(m_canvas, m_host->view(), this);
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
        const int w = std::min(std::max(hint.width(), 280), std::max(0, m_pageArea->width() - 24));
        const int h = m_notice->heightForWidth(w) > 0 ? m_notice->heightForWidth(w) : hint.height();
        m_notice->setGeometry((m_pageArea->width() - w) / 2, (m_pageArea->height() - h) / 2, w, h);
    }
    if (!m_host)
        return;
    QWebEngineView* view = m_host->view();
    const auto current = m_model.current();
    const auto f = WebPageRules::fit(m_model.viewport(), shown.size().isEmpty() ? QSizeF(1, 1) : shown.size());
    const double display = shown.width() > 0 && f.layout.width() > 0 ? shown.width() / f.layout.width() : 1;
    const auto viewport = m_model.viewport();
    const double radius = !viewport ? 0 : (m_model.phone() ? 28 : 6);
    bool wanted = isVisible() && current.has_value() && !m_state->message().has_value();
    double screen = 1;
    QRect geometry;
    QTransform toView;
    if (m_mapped) {
        QGraphicsProxyWidget* proxy = graphicsProxyWidget();
        const QPointF topLeft = m_pageArea->mapTo(this, QPoint(0, 0)) + shown.topLeft();
        const QRectF sceneRect = proxy ? proxy->mapRectToScene(QRectF(topLeft, shown.size())) : QRectF();
        m_mapped->setSceneRect(sceneRect);
        toView = m_mapped->view()->viewportTransform();
        screen = std::hypot(toView.m11(), toView.m12());
        geometry = toView.mapRect(sceneRect).toAlignedRect();
        // Tiles show a picture when zoomed out this far; the page shows its still with them.
        if (screen < TileView::pictureZoom)
            wanted = false;
    } else {
        geometry = shown.toAlignedRect();
    }
    const double zoom = m_model.zoom * display * screen;
    if (zoom < kMinPageZoom)
        wanted = false;
    m_effectiveZoom = std::clamp(zoom, kMinPageZoom, kMaxPageZoom);

    // The part of the page's rectangle it shows, in its own coordinates; none: all of it.
    std::optional<QPainterPath> keep;
    if (radius > 0 && !geometry.isEmpty()) {
        const double r = radius * screen;
        keep.emplace();
        keep->addRoundedRect(QRectF(QPointF(0, 0), QSizeF(geometry.size())), r, r);
    }
    if (m_mapped && m_tile && !geometry.isEmpty()) {
        const QPainterPath bare = uncovered(toView).translated(-QPointF(geometry.topLeft()));
        keep = keep ? keep->intersected(bare) : bare;
    }
    // Covered whole by the tiles above, the page shows its still, which the board stacks with
    // the tiles like any other content.
    if (keep && keep->isEmpty())
        wanted = false;

    if (!wanted && view->isVisible())
        takeStill();
    m_host->update({*current, m_model.phone(), m_effectiveZoom});
    if (!keep || !keep->isEmpty()) {
        const QRegion mask = keep ? QRegion(keep->toFillPolygon().toPolygon()) : QRegion();
        if (mask != m_pageMask) {
            m_pageMask = mask;
            if (mask.isEmpty())
                view->clearMask();
            else
                view->setMask(mask);
        }
    }
    if (m_mapped) {
        m_mapped->setWanted(wanted);
        m_mapped->refresh();
    } else {
        if (wanted)
            view->setGeometry(geometry);
        view->setVisible(wanted);
    }
    m_pageArea->update();
}

QPainterPath WebTileView::uncovered(const QTransform& toView) const
{
    // The page is a window of its own over the canvas: it keeps inside the tile's border and
    // rounded corners and clear of the grip, which stay the tile's to draw and to drag, and it
    // leaves the tiles stacked above this one their part of the board.
    const QRectF tile = m_tile->sceneBoundingRect();
    const double b = TileView::widestBorder;
    const double r = TileView::cornerRadius - b;
    QPainterPath inside;
    inside.addRoundedRect(tile.adjusted(b, b, -b, -b), r, r);
    QPainterPath hidden;
    hidden.addRect(QRectF(tile.right() - TileChrome::gripSize, tile.bottom() - TileChrome::gripSize,
                          TileChrome::gripSize, TileChrome::gripSize));
    for (QGraphicsItem* item : m_canvas->scene()->items(tile, Qt::IntersectsItemBoundingRect)) {
        if (item == m_tile || item->parentItem() || !item->isVisible() || item->zValue() <= m_tile->zValue()
            || !dynamic_cast<TileView*>(item))
            continue;
        QPainterPath above;
        above.addRoundedRect(item->sceneBoundingRect(), TileView::cornerRadius, TileView::cornerRadius);
        hidden = hidden.united(above);
    }
    return toView.map(inside.subtracted(hidden));
}

bool WebTileView::pageLive() const
{
    return m_host && m_host->view()->isVisible();
}

void WebTileView::takeStill()
{
    if (!m_host)
        return;
    const QPixmap shot = m_host->view()->grab();
    if (!shot.isNull())
        m_still = shot.toImage();
}

void WebTileView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attachToCanvas();
    refresh();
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
    BoardDocument::Parts parts = BoardDocument::Part::payload;
    if (title && !title->isEmpty())
        parts |= BoardDocument::Part::title;
    Orchestration::shared().send(Canvas::Command::update(m_model.id, m_model.saveEdit(title), parts));
}

void WebTileView::reshape()
{
    BoardDocument::Parts parts = BoardDocument::Part::payload;
    if (m_model.viewport())
        parts |= BoardDocument::Part::frame;
    Orchestration::shared().send(Canvas::Command::update(m_model.id, m_model.reshapeEdit(), parts));
    if (!m_model.viewport())
        return;
    const QUuid id = m_model.id;
    QTimer::singleShot(WebTiles::kFrameDelayMs, [id] { EventBus::shared().post<Events::FrameTiles>(QList<QUuid>{id}); });
}

void WebTileView::navigated(const QUrl& url, const std::optional<QString>& title)
{
    m_model.navigated(url, title, m_address->hasFocus());
    rebuildTabs();
    refresh();
    save(title);
}

void WebTileView::open(const QString& text)
{
    const auto opened = m_model.open(text);
    if (!opened)
        return;
    m_state->setRetries(0);
    m_state->setMessage(std::nullopt);
    if (opened->same && m_host && m_state->view())
        m_host->load(opened->url);
    m_address->setText(m_model.address);
    m_start->clearPort();
    rebuildTabs();
    refresh();
    save(std::nullopt);
}

void WebTileView::switched(const WebTileState::Switched& s)
{
    m_state->setMessage(std::nullopt);
    m_state->setRetries(0);
    m_address->setText(m_model.address);
    rebuildTabs();
    refresh();
    save(s.title);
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
    if (const auto s = m_model.closeTab(index))
        switched(*s);
}

void WebTileView::reload()
{
    QWebEngineView* view = m_state->view();
    const auto current = m_model.current();
    if (view && view->url().isEmpty() && current && m_host)
        m_host->load(*current);
    else if (view)
        view->reload();
}

void WebTileView::setDevice(const WebDevice& device)
{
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
    auto scan = std::make_shared<Scan>();
    scan->pending = int(LocalServers::ports().size());
    for (int port : LocalServers::ports()) {
        LocalServers::isUp(QUrl(WebAddress::portAddress(port)), this, [this, scan, port](bool answered) {
            if (answered)
                scan->up.insert(port);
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

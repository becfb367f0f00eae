/*
 * Lays out a row of tabs, a toolbar and a menu, and connects them in both directions to the card
 * given at construction. Clicks go out as calls on m_card, and the handlers read the model or the
 * page's state at that moment instead of keeping copies. Changes come back only when the owner
 * calls rebuildTabs, which replaces the tab chips, or refresh, which updates the toolbar and the
 * menu but leaves the chips alone. The constructor calls neither, so the tab strip is empty and
 * the zoom entry untitled until the owner does.
 */
#include "web/ui/web_card_bar.h"

#include "ui_kit/icons.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "web/ui/tool_button.h"
#include "web/ui/web_state.h"
#include "web/ui/web_card_controls.h"
#include "web/web_tile_state.h"

#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>

namespace vesk {

namespace {

QFont uiFont(double px, QFont::Weight weight = QFont::Normal) { return Theme::systemFont(px, weight); }

// One tab of the tab row: globe, label, close button; a click anywhere makes it active.
class TabChip : public QWidget {
public:
    // The active state is fixed for the chip's lifetime; a change of tab shows only once
    // rebuildTabs has made new chips.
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
    // Acts on the press, not the release. A left press on the close button is taken by that button
    // and does not arrive here, so closing a tab does not also switch to it. The handler may lead
    // to rebuildTabs while this function still runs, which is why the old chips are removed with
    // deleteLater.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && onClick)
            onClick();
    }

private:
    bool m_active;
};

class Divider : public QWidget {
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::border()); }
};

// Cuts off the fraction. The menu's factors are multiples of a quarter, which a double holds
// exactly, so 0.75 gives "75%".
QString zoomLabel(double zoom) { return QString::number(int(zoom * 100)) + u'%'; }

} // namespace

// The card is not owned. It must be non-null with its model ready, because buildMenu already reads
// the current device during construction.
WebCardBar::WebCardBar(WebCardControls* card, QWidget* parent) : QWidget(parent), m_card(card)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTabRow());
    column->addWidget(buildToolbar());
    auto* divider = new Divider;
    divider->setFixedHeight(1);
    column->addWidget(divider);
}

// The menu is created without a parent, so Qt's object tree does not delete it. Its submenus are
// its children and go with it.
WebCardBar::~WebCardBar() { delete m_menu; }

QWidget* WebCardBar::buildTabRow()
{
    auto* tabRow = new QWidget;
    // The top margin of 6 leaves 24, the minimum height of a chip.
    tabRow->setFixedHeight(30);
    auto* tabRowLayout = new QHBoxLayout(tabRow);
    tabRowLayout->setContentsMargins(8, 6, 8, 0);
    tabRowLayout->setSpacing(2);
    auto* tabScroll = new QScrollArea;
    tabScroll->setFrameShape(QFrame::NoFrame);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the strip fill the row's width, so the stretch at its end can push the chips to the
    // left.
    tabScroll->setWidgetResizable(true);
    Look::setTransparent(tabScroll);
    m_tabStrip = new QWidget;
    m_tabLayout = new QHBoxLayout(m_tabStrip);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabLayout->setSpacing(2);
    tabScroll->setWidget(m_tabStrip);
    tabRowLayout->addWidget(tabScroll, 1);
    auto* plus = ToolButton::symbol(QStringLiteral("plus"), QStringLiteral("New tab"), 11);
    plus->setObjectName(QStringLiteral("newTab"));
    plus->setFixedSize(22, 22);
    connect(plus, &QAbstractButton::clicked, this, [this] { m_card->newTab(); });
    tabRowLayout->addWidget(plus);
    return tabRow;
}

QWidget* WebCardBar::buildToolbar()
{
    auto* bar = new QWidget;
    bar->setFixedHeight(36);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 0, 10, 0);
    barLayout->setSpacing(8);
    m_back = ToolButton::symbol(QStringLiteral("chevron.left"), QStringLiteral("Back"), 12);
    m_back->setFixedSize(18, 22);
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        // There may be no view, and then the click does nothing.
        if (QWebEngineView* v = m_card->state()->view())
            v->back();
    });
    m_forward = ToolButton::symbol(QStringLiteral("chevron.right"), QStringLiteral("Forward"), 12);
    m_forward->setFixedSize(18, 22);
    connect(m_forward, &QAbstractButton::clicked, this, [this] {
        if (QWebEngineView* v = m_card->state()->view())
            v->forward();
    });
    m_reload = ToolButton::symbol(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), 12);
    m_reload->setObjectName(QStringLiteral("reload"));
    m_reload->setFixedSize(20, 22);
    connect(m_reload, &QAbstractButton::clicked, this, [this] {
        // One button with two meanings, chosen by the state at the click and not by the icon
        // shown, which may lag until the next refresh.
        if (m_card->state()->loading()) {
            if (QWebEngineView* v = m_card->state()->view())
                v->stop();
        } else {
            m_card->reload();
        }
    });
    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setPlaceholderText(QStringLiteral("Address or localhost port"));
    m_address->setFont(uiFont(12));
    m_address->setFrame(false);
    m_address->setFixedHeight(24);
    m_address->setTextMargins(8, 0, 8, 0);
    Look::setBareField(m_address, Theme::text());
    Look::setPanel(m_address, {.fill = Theme::surface2(), .radius = 6});
    // Passes on the raw text; turning it into an address is left to the card.
    connect(m_address, &QLineEdit::returnPressed, this, [this] { m_card->open(m_address->text()); });
    m_sizeLabel = new QLabel;
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    m_sizeLabel->setTextFormat(Qt::PlainText);
    QFont sizeFont = uiFont(10.5, QFont::DemiBold);
    m_sizeLabel->setFont(sizeFont);
    m_sizeLabel->setFixedHeight(18);
    QColor tint = Theme::accent();
    tint.setAlphaF(0.12);
    m_sizeLabel->setContentsMargins(6, 0, 6, 0);
    Look::setTextColor(m_sizeLabel, Theme::accent());
    // Half of the fixed height of 18, which rounds the label into a capsule.
    Look::setPanel(m_sizeLabel, {.fill = tint, .radius = 9});
    m_rotate = ToolButton::symbol(QStringLiteral("rectangle.landscape.rotate"), QStringLiteral("Rotate (portrait / landscape)"), 13);
    m_rotate->setObjectName(QStringLiteral("rotate"));
    m_rotate->setFixedSize(22, 22);
    connect(m_rotate, &QAbstractButton::clicked, this, [this] { m_card->setLandscape(!m_card->model().landscape); });
    // With an empty symbol, ToolButton draws the title instead.
    m_inspector = new ToolButton(QString(), QStringLiteral("{ }"),
                                 QStringLiteral("Web Inspector (also right-click the page \u2192 Inspect Element)"), 11);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    m_inspector->setFixedSize(24, 22);
    connect(m_inspector, &QAbstractButton::clicked, this, [this] { m_card->state()->showInspector(); });
    m_menuButton = new QToolButton;
    m_menuButton->setObjectName(QStringLiteral("cardMenu"));
    m_menuButton->setAutoRaise(true);
    Look::setBareButton(m_menuButton);
    m_menuButton->setFixedSize(22, 22);
    m_menuButton->setIconSize(QSize(14, 14));
    // The menu must exist before the button can be clicked, since the click handler uses m_menu
    // unchecked.
    buildMenu();
    // The menu is a window of its own: on the board it must open above the page, which lies over
    // the canvas.
    connect(m_menuButton, &QToolButton::clicked, this, [this] { m_menu->popup(m_card->globalBelow(m_menuButton)); });
    barLayout->addWidget(m_back);
    barLayout->addWidget(m_forward);
    barLayout->addWidget(m_reload);
    barLayout->addWidget(m_address, 1);
    barLayout->addWidget(m_sizeLabel);
    barLayout->addWidget(m_rotate);
    barLayout->addWidget(m_inspector);
    barLayout->addWidget(m_menuButton);
    return bar;
}

void WebCardBar::buildMenu()
{
    m_menu = new QMenu;
    QMenu* devices = m_menu->addMenu(QStringLiteral("Device"));
    devices->setObjectName(QStringLiteral("deviceMenu"));
    // The group is exclusive by default, so choosing one device unchecks the one before. It
    // belongs to the submenu and is deleted with it.
    auto* group = new QActionGroup(devices);
    const auto add = [this, devices, group](const WebDevice& d) {
        QAction* a = devices->addAction(d.title);
        a->setCheckable(true);
        // The key by which refresh finds the entry of the current device again.
        a->setData(d.rawValue);
        a->setChecked(d == m_card->model().device);
        group->addAction(a);
        // Connected to triggered, which setChecked does not emit, so the check marks set by
        // refresh do not call setDevice again.
        connect(a, &QAction::triggered, this, [this, d] { m_card->setDevice(d); });
    };
    add(WebDevice::fit());
    const QStringList headings{QStringLiteral("Phones"), QStringLiteral("Tablets"), QStringLiteral("Laptops and monitors")};
    for (WebDevice::Kind kind : WebDevice::kinds()) {
        // The kind's number is the index into headings, so the enum's values and this list must
        // stay in the same order; a new kind needs a heading here.
        devices->addSection(headings.at(int(kind)));
        for (const WebDevice& d : WebDevice::all())
            if (d.kind == kind)
                add(d);
    }
    // The title is left empty because refresh writes it together with the current zoom.
    m_zoomMenu = m_menu->addMenu(QString());
    m_zoomMenu->setObjectName(QStringLiteral("zoomMenu"));
    for (int step = 0; step <= 8; ++step) {
        // Steps 0 to 8 give 0.5, 0.75 and so on up to 2.5.
        const double factor = 0.5 + 0.25 * step;
        QAction* a = m_zoomMenu->addAction(zoomLabel(factor));
        connect(a, &QAction::triggered, this, [this, factor] { m_card->setZoom(factor); });
    }
    m_menu->addSeparator();
    QAction* copy = m_menu->addAction(QStringLiteral("Copy URL"));
    copy->setObjectName(QStringLiteral("copyUrl"));
    connect(copy, &QAction::triggered, this, [this] {
        // Asks again at the time of the click, because the entry's enabled state dates from the
        // last refresh.
        if (const auto url = m_card->model().current()) {
            QClipboard* clip = QGuiApplication::clipboard();
            clip->clear();
            clip->setText(url->toString(QUrl::FullyEncoded));
        }
    });
    QAction* browser = m_menu->addAction(QStringLiteral("Open in Browser"));
    browser->setObjectName(QStringLiteral("openInBrowser"));
    connect(browser, &QAction::triggered, this, [this] { m_card->openInBrowser(); });
    // Fires before the menu appears, so a listener can still call refresh and have the entries up
    // to date.
    connect(m_menu, &QMenu::aboutToShow, this, &WebCardBar::menuAboutToShow);
}

QList<QWidget*> WebCardBar::tabChips() const
{
    QList<QWidget*> chips;
    // Reads the layout and not the strip's children, since chips awaiting deletion are still
    // children for a while. The stretch at the end has no widget and is skipped.
    for (int i = 0; i < m_tabLayout->count(); ++i)
        if (QWidget* w = m_tabLayout->itemAt(i)->widget())
            chips.push_back(w);
    return chips;
}

ToolButton* WebCardBar::closeButton(int tab) const
{
    const auto chips = tabChips();
    // Covers an index outside the tabs; with a single tab the search below finds no button and
    // also gives null.
    if (tab < 0 || tab >= chips.size())
        return nullptr;
    return chips[tab]->findChild<ToolButton*>(QStringLiteral("closeTab"));
}

void WebCardBar::rebuildTabs()
{
    // Empties the layout from the front, including the stretch, until takeAt returns null. The
    // caller owns each item taken, and deleting the item does not delete its widget.
    while (QLayoutItem* item = m_tabLayout->takeAt(0)) {
        // Deferred, because the rebuild can be caused by a click on this very chip or its close
        // button, whose handler has yet to return.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const int count = int(m_card->model().tabs.size());
    for (int i = 0; i < count; ++i) {
        const bool active = i == m_card->model().active;
        auto* chip = new TabChip(active, m_tabStrip);
        chip->setObjectName(QStringLiteral("tab"));
        // The chip keeps its index, not its tab, so the chips must be rebuilt whenever tabs are
        // added, removed or moved. If the first of three tabs is closed, the last one becomes
        // index 1, but its old chip would still ask for 2.
        chip->onClick = [this, i] { m_card->switchTo(i); };
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(6);
        auto* globe = new QLabel;
        globe->setPixmap(Icons::icon(QStringLiteral("globe"), Theme::textTertiary()).pixmap(9, 9));
        row->addWidget(globe);
        auto* label = Theme::plainLabel(m_card->model().tabTitle(i), uiFont(11, active ? QFont::Medium : QFont::Normal),
                                        active ? Theme::text() : Theme::textSecondary());
        label->setObjectName(QStringLiteral("tabLabel"));
        label->setMinimumWidth(0);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The ignored policy lets the label shrink or grow regardless of its text, and this
        // minimum keeps it readable: a text 50 wide keeps 50, one 200 wide is guaranteed 120.
        label->setMinimumWidth(std::min(120, label->fontMetrics().horizontalAdvance(label->text())));
        row->addWidget(label, 1);
        // The last remaining tab gets no close button, so it cannot be closed from here.
        if (count >= 2) {
            auto* close = ToolButton::symbol(QStringLiteral("xmark"), QStringLiteral("Close tab"), 8);
            close->setObjectName(QStringLiteral("closeTab"));
            close->setFixedSize(14, 14);
            connect(close, &QAbstractButton::clicked, this, [this, i] { m_card->closeTab(i); });
            row->addWidget(close);
        }
        m_tabLayout->addWidget(chip);
    }
    m_tabLayout->addStretch(1);
}

// Only copies state into the widgets and can be called repeatedly; neither the check marks nor the
// texts it sets trigger an operation of the card.
void WebCardBar::refresh()
{
    const WebTileState& model = m_card->model();
    WebState* state = m_card->state();
    const auto current = model.current();
    const auto viewport = model.viewport();
    m_back->setEnabled(state->canGoBack());
    m_forward->setEnabled(state->canGoForward());
    m_reload->setSymbol(state->loading() ? QStringLiteral("xmark") : QStringLiteral("arrow.clockwise"));
    m_reload->setTip(state->loading() ? QStringLiteral("Stop") : QStringLiteral("Refresh"));
    // While the field has the focus its text is left alone, so a page that changes its address
    // does not overwrite what is being typed. The field catches up at the first refresh after it
    // loses the focus.
    if (m_address->text() != model.address && !m_address->hasFocus())
        m_address->setText(model.address);
    m_sizeLabel->setVisible(viewport.has_value());
    if (viewport) {
        m_sizeLabel->setText(QStringLiteral("%1 \u00d7 %2").arg(int(viewport->width())).arg(int(viewport->height())));
        m_sizeLabel->setToolTip(model.device.title);
    }
    // Offered only for a device with a size of its own, since there is nothing to turn without
    // one.
    m_rotate->setVisible(model.device.size.has_value());
    m_rotate->setSymbol(model.landscape ? QStringLiteral("rectangle.portrait.rotate")
                                        : QStringLiteral("rectangle.landscape.rotate"));
    m_inspector->setEnabled(current.has_value());
    m_menuButton->setIcon(Icons::icon(model.phone() ? QStringLiteral("iphone") : QStringLiteral("ellipsis.circle"),
                                      Theme::textSecondary()));
    m_zoomMenu->setTitle(QStringLiteral("Zoom: ") + zoomLabel(model.zoom));
    // The two entries are kept in no member, so they are found by the object names given in
    // buildMenu; the names must match in both places.
    for (QAction* a : m_menu->actions()) {
        if (a->objectName() == QLatin1String("copyUrl"))
            a->setEnabled(current.has_value());
        if (a->objectName() == QLatin1String("openInBrowser"))
            a->setEnabled(m_card->canOpenInBrowser());
    }
    // The section headings are actions as well, but not checkable, so they are passed over. The
    // submenu is looked up by name and used without a null check, so its name must stay as
    // buildMenu sets it.
    for (QAction* a : m_menu->findChild<QMenu*>(QStringLiteral("deviceMenu"))->actions())
        if (a->isCheckable())
            a->setChecked(a->data().toString() == model.device.rawValue);
}

} // namespace vesk

#include "moc_web_card_bar.cpp"

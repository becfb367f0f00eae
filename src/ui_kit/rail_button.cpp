/*
 * Builds a rail's icon buttons, the popovers they open, the menu rows and the panel behind the
 * buttons. A click on a RailPopoverButton goes to setPresented, which creates a RailPopover, fills
 * it through the content callback and lets open() size, place and show it. The popover ends either
 * through setPresented(false) or by being hidden, which emits closed; both paths clear m_popover,
 * so one ending is announced once. RailPanel takes its fill from the glassPanels setting, and its
 * graphics effect from that setting and its disabled state.
 */
#include "ui_kit/rail_button.h"

#include "ui_kit/chrome_chip.h"
#include "ui_kit/claude_icon.h"
#include "ui_kit/grain.h"
#include "ui_kit/icons.h"
#include "ui_kit/panel_picture.h"
#include "ui_kit/shadow_effect.h"
#include "ui_kit/theme.h"
#include "common/settings.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

constexpr int kButton = 36;
constexpr int kSymbol = 15;

} // namespace

// The name "claude" gives the logo at 19 px and ignores `color`; other symbols are made in `color`
// at 15 px. A button whose colour depends on its state has to call this again when the state
// changes, as paintSymbol does.
void setRailSymbol(RailButton* button, const QString& symbol, const QColor& color)
{
    if (symbol == QLatin1String("claude")) {
        button->setIcon(ClaudeLogo::image());
        button->setIconSize(QSize(19, 19));
    } else {
        button->setIcon(Icons::icon(symbol, color));
        button->setIconSize(QSize(kSymbol, kSymbol));
    }
    button->update();
}

RailToggleButton::RailToggleButton(QWidget* parent) : RailButton(parent) { setFixedSize(kButton, kButton); }

void RailToggleButton::setHighlight(std::optional<QColor> fill)
{
    if (fill == m_highlight)
        return;
    m_highlight = std::move(fill);
    update();
}

void RailToggleButton::paintEvent(QPaintEvent* event)
{
    if (m_highlight) {
        // This painter ends with the block, before the base class paints: a widget takes one
        // active painter at a time. The fill comes first so that the symbol lies over it.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), RailButtonStyle::cornerRadius, RailButtonStyle::cornerRadius);
        p.fillPath(path, *m_highlight);
    }
    RailButton::paintEvent(event);
}

RailButton* railButton(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent)
{
    auto* b = new RailButton(parent);
    b->setFixedSize(kButton, kButton);
    setRailSymbol(b, symbol, Theme::textSecondary());
    b->setToolTip(help);
    b->setAccessibleName(help);
    // An empty std::function throws when called, so without an action nothing is connected.
    if (action)
        QObject::connect(b, &QAbstractButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

// ---- RailPopover -------------------------------------------------------------------------

RailPopover::RailPopover(QWidget* anchor) : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint), m_anchor(anchor)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing deletes the popover while hide() alone keeps it, which stepAside relies on.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
}

// The order matters: the margins go into the size, the size into the position, and the position,
// once kept on the screen, into the arrow. The content has to be in the layout before this is
// called.
void RailPopover::open(PopoverSide side)
{
    m_side = side;
    // Room under the panel for the arrow.
    if (QLayout* l = layout())
        l->setContentsMargins(1, 1, 1, side == PopoverSide::above ? 1 + arrowHeight : 1);
    adjustSize();
    const QRect a(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    QPoint at;
    switch (side) {
    case PopoverSide::leading:
        at = QPoint(a.left() - width() - 8, a.center().y() - height() / 2);
        break;
    case PopoverSide::trailing:
        // QRect::right() is the last pixel inside, so 9 here leaves the same 8 px gap as on the
        // leading side: an anchor from 300 to 335 puts the popover at 344.
        at = QPoint(a.right() + 9, a.center().y() - height() / 2);
        break;
    case PopoverSide::below:
        at = QPoint(a.center().x() - width() / 2, a.bottom() + 7);
        break;
    case PopoverSide::above:
        // The arrow's tip just clear of the anchor's top edge.
        at = QPoint(a.center().x() - width() / 2, a.top() - 2 - height());
        break;
    }
    // Kept on the anchor's screen.
    if (const QScreen* screen = m_anchor->screen()) {
        const QRect s = screen->availableGeometry();
        // The inner max keeps the bounds in order, as std::clamp requires, when the popover is
        // wider than the screen; it then starts at the left edge.
        at.setX(std::clamp(at.x(), s.left(), std::max(s.left(), s.right() - width())));
        at.setY(std::clamp(at.y(), s.top(), std::max(s.top(), s.bottom() - height())));
    }
    // The arrow points at the anchor's middle wherever the screen's edge put the popover, short
    // of the rounded corners.
    constexpr int corner = 12;
    // In the popover's own coordinates: an anchor middle at 500 and a popover at 420 give 80
    // before the limits apply.
    m_arrowX = std::clamp(a.center().x() - at.x(), corner + arrowHeight, std::max(corner + arrowHeight, width() - corner - arrowHeight));
    if (side == PopoverSide::above) {
        // The strip beside the arrow is no part of the popover, also where nothing composes
        // see-through windows.
        const int base = height() - arrowHeight;
        QPolygon arrow;
        // A little wider and one pixel deeper than the arrow paintEvent draws, so that the mask
        // does not cut its outline.
        arrow << QPoint(m_arrowX - arrowHeight - 1, base - 1) << QPoint(m_arrowX + arrowHeight + 2, base - 1)
              << QPoint(m_arrowX + 1, height()) << QPoint(m_arrowX, height());
        setMask(QRegion(0, 0, width(), base) + QRegion(arrow));
    } else {
        // A mask from an earlier open() above the anchor would otherwise still cut the window.
        clearMask();
    }
    move(at);
    show();
}

// In the popover's coordinates, on the row where paintEvent ends the arrow; only a popover above
// its anchor has one.
std::optional<QPoint> RailPopover::arrowTip() const
{
    if (m_side != PopoverSide::above)
        return std::nullopt;
    return QPoint(m_arrowX, height() - 1);
}

// Hides the popover without ending it and returns a function that shows it again where it stood.
// That function works once per call of stepAside, and does nothing when the popover has been
// deleted meanwhile.
std::function<void()> RailPopover::stepAside()
{
    const QPoint at = pos();
    // Set before hide(), as hideEvent runs inside that call and would otherwise emit closed.
    m_aside = true;
    hide();
    return [self = QPointer<RailPopover>(this), at] {
        if (!self || !self->m_aside)
            return;
        self->m_aside = false;
        self->move(at);
        self->show();
    };
}

void RailPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_side != PopoverSide::above) {
        paintChromePanel(p, QRectF(rect()), 12, Grain::surface2(), Theme::borderStrong());
        return;
    }
    const QRectF panel = QRectF(rect()).adjusted(0, 0, 0, -arrowHeight);
    paintChromePanel(p, panel, 12, Grain::surface2(), Theme::borderStrong());
    // The arrow: the panel's surface running on over its bottom edge, outlined on its two sides.
    const double x = m_arrowX + 0.5;
    // One pixel above the panel's bottom, so that the arrow's fill covers the border there and the
    // two surfaces join. The tip lands at height() - 1, the row arrowTip reports.
    const double base = panel.bottom() - 1;
    QPainterPath arrow;
    arrow.moveTo(x - arrowHeight, base);
    arrow.lineTo(x, base + arrowHeight);
    arrow.lineTo(x + arrowHeight, base);
    arrow.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(arrow, Grain::surface2());
    p.setPen(QPen(Theme::borderStrong(), 1));
    // A separate open path: outlining the closed one would draw a line across the join.
    QPainterPath sides;
    sides.moveTo(x - arrowHeight - 0.5, base + 0.5);
    sides.lineTo(x, base + arrowHeight);
    sides.lineTo(x + arrowHeight + 0.5, base + 0.5);
    p.drawPath(sides);
}

void RailPopover::mousePressEvent(QMouseEvent* event)
{
    // A press on the button that opened the popover closes it without opening it again.
    if (m_anchor && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()).contains(event->globalPosition().toPoint()))
        setAttribute(Qt::WA_NoMouseReplay);
    // For a popup the base class closes the window when the press lies outside it, so the
    // attribute above has to be set first.
    QWidget::mousePressEvent(event);
}

// Runs for every way of hiding, a press outside included, so closed needs no other source.
void RailPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_aside)
        Q_EMIT closed();
}

// ---- RailPopoverButton -------------------------------------------------------------------

RailPopoverButton::RailPopoverButton(const QString& symbol, const QString& title, PopoverSide side, Content content,
                                     QWidget* parent)
    : RailToggleButton(parent), m_symbol(symbol), m_side(side), m_content(std::move(content))
{
    setToolTip(title);
    setAccessibleName(title);
    paintSymbol();
    // Toggles by whether a popover is up, not by a checked state of the button.
    connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!isPresented()); });
}

void RailPopoverButton::setSymbol(const QString& symbol, bool accent)
{
    m_symbol = symbol;
    m_accent = accent;
    paintSymbol();
}

void RailPopoverButton::paintSymbol()
{
    setRailSymbol(this, m_symbol, (m_accent || isPresented()) ? Theme::accent() : Theme::textSecondary());
}

void RailPopoverButton::setPresented(bool on)
{
    if (on == isPresented())
        return;
    if (!on) {
        RailPopover* p = m_popover;
        // Cleared before close(), which hides the popover and so emits closed at once. The handler
        // below then finds another pointer and returns; otherwise presentedChanged(false) would go
        // out twice.
        m_popover = nullptr;
        p->close();
        paintSymbol();
        syncHover();
        Q_EMIT presentedChanged(false);
        return;
    }
    auto* popover = new RailPopover(this);
    m_popover = popover;
    // The content may keep its closing callback longer than this button lives, so the callback
    // holds a guarded pointer.
    QPointer<RailPopoverButton> self(this);
    connect(popover, &RailPopover::closed, this, [this, popover] {
        // A late signal from an earlier popover must not clear a newer one.
        if (m_popover != popover)
            return;
        m_popover = nullptr;
        paintSymbol();
        syncHover();
        Q_EMIT presentedChanged(false);
    });
    QWidget* body = m_content ? m_content(popover, [self] {
        if (self)
            self->setPresented(false);
    })
                              : nullptr;
    if (body)
        popover->layout()->addWidget(body);
    paintSymbol();
    // Sent before open(), so listeners run with the content in place but the popover not yet
    // shown.
    Q_EMIT presentedChanged(true);
    popover->open(m_side);
}

// ---- RailMenu ----------------------------------------------------------------------------

RailButton* railMenuRow(const QString& symbol, const QString& title, const std::optional<QString>& trailing,
                        const QColor& color, QWidget* parent)
{
    auto* row = new RailButton(parent);
    row->setFixedHeight(30);
    // The title is a child label and not the button's own text, so the name has to be given here.
    row->setAccessibleName(title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel(row);
    // A fixed column wider than the 14 px icon keeps the titles of all rows aligned.
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Icons::icon(symbol, color).pixmap(QSize(14, 14), row->devicePixelRatioF()));
    layout->addWidget(icon);
    layout->addWidget(Theme::plainLabel(title, Theme::systemFont(13), color, row));
    layout->addStretch(1);
    if (trailing)
        layout->addWidget(Theme::plainLabel(*trailing, Theme::systemFont(11), Theme::textTertiary(), row));
    return row;
}

RailMenu::RailMenu(const QString& title, std::vector<Item> items, std::function<void()> done, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_done(std::move(done))
{
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    QLabel* heading = Theme::sectionLabel(title, this);
    heading->setContentsMargins(8, 0, 8, 4);
    layout->addWidget(heading);
    for (size_t i = 0; i < m_items.size(); ++i) {
        RailButton* row = railMenuRow(m_items[i].symbol, m_items[i].title, m_items[i].shortcut, Theme::text(), this);
        // Captures the index, which is the same in m_items and m_rows; choose looks the item up at
        // click time.
        connect(row, &QAbstractButton::clicked, this, [this, i] { choose(int(i)); });
        layout->addWidget(row);
        m_rows.push_back(row);
    }
}

// An index out of range does nothing. `done` comes before the action, so a popover it closes is
// gone from view when the action runs; nothing after that call may read a member.
void RailMenu::choose(int index)
{
    if (index < 0 || index >= int(m_items.size()))
        return;
    // Copied: `done` may close the popover and with it this menu.
    const std::function<void()> run = m_items[size_t(index)].run;
    if (m_done)
        m_done();
    if (run)
        run();
}

// ---- RailPanel ---------------------------------------------------------------------------

namespace {
// Shared by paintEvent and solid(), so the region reported as opaque matches the corners drawn.
constexpr double kPanelRadius = 14;
} // namespace

RailPanel::RailPanel(QWidget* parent) : QWidget(parent)
{
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(7, 7, 7, 7);
    m_stack->setSpacing(6);
    m_stack->setAlignment(Qt::AlignHCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("glassPanels"))
            setDisabledPanel(m_disabled);  // the effect follows the look
    });
    setDisabledPanel(false);
}

bool RailPanel::glass() const { return Settings::shared().boolValue(QStringLiteral("glassPanels")); }

// Empty whenever something could show through: the dimming effect, the glass fill or a translucent
// theme colour. A panel 30 px wide or less also has none, as solidInside needs more than 2 × 15 px
// at this radius.
QRegion RailPanel::solid() const
{
    if (m_disabled || glass() || Theme::surface2().alpha() < 255)
        return {};
    return solidInside(size(), kPanelRadius);
}

void RailPanel::addDivider()
{
    auto* line = new QWidget(this);
    line->setFixedSize(22, 1);
    // The line is just the widget's background, filled from the palette's Window colour set below.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, Theme::border());
    line->setPalette(p);
    m_stack->addWidget(line, 0, Qt::AlignHCenter);
}

// Also called with the unchanged state when glassPanels changes, to choose the effect anew.
// setGraphicsEffect deletes the effect it replaces, so none is freed here.
void RailPanel::setDisabledPanel(bool disabled)
{
    m_disabled = disabled;
    setEnabled(!disabled);
    // One effect at a time: the dimming of a disabled panel, else the glass panel's shadow.
    if (disabled) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.4);
        setGraphicsEffect(dim);
    } else if (glass()) {
        setGraphicsEffect(new ShadowEffect(QColor(0, 0, 0, int(0.35 * 255)), 24, QPointF(0, 4), this));
    } else {
        setGraphicsEffect(nullptr);
    }
    update();
}

void RailPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (glass()) {
        QColor fill = Theme::surface2();
        // Replaces the theme colour's own alpha, so a glass panel lets the board through whatever
        // the theme says.
        fill.setAlphaF(0.78f);
        paintRoundedPanel(p, QRectF(rect()), kPanelRadius, fill, QColor(255, 255, 255, int(0.09 * 255)));
    } else {
        paintRoundedPanel(p, QRectF(rect()), kPanelRadius, Grain::surface2(), Theme::border());
    }
}

} // namespace vesk

#include "moc_rail_button.cpp"

/*
 * Builds the zoom capsule as one fixed-height row and wires up its buttons. The zoom buttons only
 * emit zoomRequested with a word, and the percentage changes only through setZoom, so the label
 * follows whoever carries out the zoom. The mini-map button keeps no state of its own: a click
 * flips the "miniMap" setting, and the settings' changed signal brings the new value back to the
 * icon, so a change made elsewhere shows here too.
 */
#include "app/ui/zoom_control.h"

#include "app/chrome_rules.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_capsule.h"
#include "ui_kit/styles.h"
#include "common/settings.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace vesk {

namespace {

QToolButton* plainButton(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    // Neither a click nor the Tab key moves the keyboard focus to these buttons.
    b->setFocusPolicy(Qt::NoFocus);
    Styles::flatToolButton(b);
    return b;
}

QToolButton* zoomButton(const QString& symbol, const QString& title, QWidget* parent)
{
    QToolButton* b = plainButton(parent);
    b->setIcon(Icons::icon(symbol, Theme::textSecondary()));
    b->setIconSize(QSize(11, 11));
    b->setFixedSize(24, 24);
    b->setToolTip(title);
    // The button shows only an icon, so screen readers need the title as its name.
    b->setAccessibleName(title);
    return b;
}

} // namespace

bool ZoomControl::miniMapShown() { return Settings::shared().boolValue(QStringLiteral("miniMap"), true); }

ZoomControl::ZoomControl(QWidget* parent) : CapsulePanel(parent)
{
    setFixedHeight(VeskCapsule::height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The capsule's 12 px side padding, tightened by 6.
    row->setContentsMargins(VeskCapsule::horizontalPadding - 6, 0, VeskCapsule::horizontalPadding - 6, 0);
    row->setSpacing(4);
    m_out = zoomButton(QStringLiteral("minus"), QStringLiteral("Zoom out"), this);
    connect(m_out, &QToolButton::clicked, this, [this] { Q_EMIT zoomRequested(QStringLiteral("out")); });
    m_percent = plainButton(this);
    m_percent->setFixedSize(44, 24);
    QFont f = Theme::systemFont(12, QFont::Medium);
    m_percent->setFont(f);
    m_percent->setToolTip(QStringLiteral("Actual size"));
    // plainButton has already styled this button without a colour; this call adds the main text
    // colour for the label.
    Styles::flatToolButton(m_percent, Theme::text());
    connect(m_percent, &QToolButton::clicked, this, [this] { Q_EMIT zoomRequested(QStringLiteral("reset")); });
    m_in = zoomButton(QStringLiteral("plus"), QStringLiteral("Zoom in"), this);
    connect(m_in, &QToolButton::clicked, this, [this] { Q_EMIT zoomRequested(QStringLiteral("in")); });
    auto* divider = new QWidget(this);
    divider->setFixedSize(1, 14);
    // A plain child widget paints no background by itself; with auto fill it paints the Window
    // colour set below.
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, Theme::border());
    divider->setPalette(dp);
    m_map = plainButton(this);
    m_map->setFixedSize(24, 24);
    m_map->setIconSize(QSize(11, 11));
    m_map->setToolTip(QStringLiteral("Mini map"));
    m_map->setAccessibleName(QStringLiteral("Mini map"));
    connect(m_map, &QToolButton::clicked, this,
            [] { Settings::shared().setValue(QStringLiteral("miniMap"), !miniMapShown()); });
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("miniMap"))
            followMiniMap();
    });
    // The casts give the braced list a single element type; a mix of QToolButton* and QWidget*
    // would not compile.
    for (QWidget* w : {static_cast<QWidget*>(m_out), static_cast<QWidget*>(m_percent), static_cast<QWidget*>(m_in),
                       divider, static_cast<QWidget*>(m_map)})
        row->addWidget(w, 0, Qt::AlignVCenter);
    // No signal has arrived yet, so the icon and the label get their first values by hand.
    followMiniMap();
    setZoom(1);
}

void ZoomControl::setZoom(double zoom) { m_percent->setText(Chrome::zoomPercent(zoom)); }

QString ZoomControl::percentText() const { return m_percent->text(); }

void ZoomControl::followMiniMap()
{
    m_map->setIcon(Icons::icon(QStringLiteral("map"), miniMapShown() ? Theme::accent() : Theme::textSecondary()));
}

} // namespace vesk

#include "moc_zoom_control.cpp"

/*
 * Builds a scrollable panel of self-painted buttons and turns their clicks into two signals. A
 * port button or site button emits openRequested with an address tied to it when it was built,
 * while the port field and its round button share openPort, which reads the field at that moment.
 * The page does not look for servers itself: it emits findRequested, and setScanning and setUp
 * bring the progress and the result back in. The set m_up and the flags of the buttons in m_ports
 * hold the same state, so setUp changes both together.
 */
#include "web/ui/start_page.h"

#include "ui_kit/icons.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "web/local_servers.h"
#include "web/ui/rounded_fill.h"
#include "web/web_address.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Pixel sizes are whole numbers in QFont, so a fractional px is rounded to the nearest one.
QFont mono(double px)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(int(std::lround(px)));
    return f;
}

// Expects a square box, because the pixmap is requested as a square from the box's width alone.
void drawIcon(QPainter& p, const QString& symbol, const QColor& color, const QRectF& box)
{
    // Asks for device pixels, so the icon stays sharp on a scaled screen: a box 9 wide at a ratio
    // of 1.5 needs 13.5, rounded up to 14. The lower bound of 1 keeps the request from being
    // empty.
    const int px = std::max(1, int(std::ceil(box.width() * p.device()->devicePixelRatioF())));
    const QPixmap pm = Icons::icon(symbol, color).pixmap(QSize(px, px));
    // The source is the pixmap's full pixel rectangle, so whatever size comes back is scaled to
    // fill the box.
    p.drawPixmap(box, pm, QRectF(pm.rect()));
}

// "find servers" / "scanning…" with its arrow.
class FindButton : public QAbstractButton {
public:
    explicit FindButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    QSize sizeHint() const override
    {
        // The text, a gap of 4, the arrow's 9 and 2 to spare. The font, the gap and the arrow must
        // match paintEvent, or the arrow is cut off.
        return {QFontMetrics(Theme::systemFont(10.5)).horizontalAdvance(text()) + 4 + 9 + 2, 16};
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1 : 0.5);
        p.setFont(Theme::systemFont(10.5));
        p.setPen(Theme::textTertiary());
        const int w = QFontMetrics(p.font()).horizontalAdvance(text());
        p.drawText(QRectF(0, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        drawIcon(p, QStringLiteral("arrow.clockwise"), Theme::textTertiary(), QRectF(w + 4, (height() - 9) / 2.0, 9, 9));
    }
};

// The arrow on a circle that opens the typed port.
class GoButton : public QAbstractButton {
public:
    explicit GoButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        // The button has no text, so a screen reader depends on this name.
        setAccessibleName(QStringLiteral("Open port"));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? Theme::accent() : Theme::textTertiary());
        p.drawEllipse(QRectF(rect()));
        // Centred on the fixed size: 5 + 10 + 5 = 20.
        drawIcon(p, QStringLiteral("arrow.right"), Theme::canvas(), QRectF(5, 5, 10, 10));
    }
};

// ":3000" with its light, on a capsule.
class PortButton : public QAbstractButton {
public:
    PortButton(int port, QWidget* parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral(":") + QString::number(port));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(24);
    }
    // A plain field without a setter: whoever changes it must also call update(), as setUp does.
    bool up = false;
    // Left margin 8, light 6 and gap 4 make the 18 at which paintEvent starts the text; the last 8
    // is the right margin.
    QSize sizeHint() const override { return {8 + 6 + 4 + QFontMetrics(mono(11)).horizontalAdvance(text()) + 8, 24}; }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so the outline, one pixel wide and centred on its path, stays
        // inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = up ? Theme::green() : Theme::surface2();
        if (up)
            fill.setAlphaF(0.10);
        QColor outline = up ? Theme::green() : Theme::border();
        if (up)
            outline.setAlphaF(0.40);
        p.setPen(QPen(outline, 1));
        p.setBrush(fill);
        // A radius of half the height makes the ends full half circles: at height 24 the inset
        // rectangle is 23 high and the radius 11.5.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        QColor dot = up ? Theme::green() : Theme::textTertiary();
        // Scales the colour's own alpha instead of replacing it, so a translucent theme colour
        // becomes fainter still.
        if (!up)
            dot.setAlphaF(dot.alphaF() * 0.4);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(8, (height() - 6) / 2.0, 6, 6));
        p.setFont(mono(11));
        p.setPen(up ? Theme::text() : Theme::textSecondary());
        p.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// One quick-open site: its symbol on a tile, its label and host.
class QuickButton : public QAbstractButton {
public:
    QuickButton(const WebAddress::QuickOpen& site, QWidget* parent) : QAbstractButton(parent), m_site(site)
    {
        // The painting reads m_site; the text set here serves as the button's name for
        // accessibility.
        setText(site.label);
        setToolTip(site.host);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // A tiny width hint together with the expanding policy lets the grid column decide the width.
    // A long label is then elided and cannot widen the panel.
    QSize sizeHint() const override { return {10, 36}; }
    QSize minimumSizeHint() const override { return {10, 36}; }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::surface2());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        const QRectF tile(6, 6, 24, 24);
        p.setBrush(Theme::surface3());
        p.drawRoundedRect(tile, 6, 6);
        drawIcon(p, m_site.symbol, Theme::textSecondary(), QRectF(tile.center().x() - 5.5, tile.center().y() - 5.5, 11, 11));
        const double x = tile.right() + 8;
        // At a width of 200 the text starts at 38 and gets 200 - 38 - 6 = 156. The button may
        // become narrower than the tile, and the bound keeps the width from going negative then.
        const double w = std::max(0.0, width() - x - 6);
        QFont label = Theme::systemFont(12, QFont::Medium);
        QFont host = Theme::systemFont(10);
        const double h1 = QFontMetricsF(label).height();
        const double h2 = QFontMetricsF(host).height();
        // Centres the two lines as one block: with line heights of 15 and 12 the label starts at
        // (36 - 27) / 2 = 4.5 and the host right below it.
        const double top = (height() - h1 - h2) / 2;
        p.setFont(label);
        p.setPen(Theme::text());
        p.drawText(QRectF(x, top, w, h1), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(label).elidedText(m_site.label, Qt::ElideRight, int(w)));
        p.setFont(host);
        p.setPen(Theme::textTertiary());
        p.drawText(QRectF(x, top + h1, w, h2), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(host).elidedText(m_site.host, Qt::ElideRight, int(w)));
    }

private:
    WebAddress::QuickOpen m_site;
};

// The card's rounded, outlined panel.
class CardPanel : public QWidget {
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::border(), 1));
        p.setBrush(Theme::surface1());
        // Inset by half the pen width, as in PortButton, so that the outline is not clipped at the
        // edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};


} // namespace

StartPage::StartPage(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("startPage"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Look::setTransparent(this);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* panel = new CardPanel;
    panel->setMaximumWidth(460);
    // The panel may grow sideways up to its maximum width, but never beyond its preferred height;
    // the stretch below it in holder takes the spare height.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    outer->addStretch(0);
    auto* holder = new QVBoxLayout;
    holder->addWidget(panel);
    holder->addStretch(1);
    outer->addLayout(holder, 1);
    outer->addStretch(0);
    outer->setAlignment(holder, Qt::AlignHCenter);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Title row.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* globe = new QLabel;
    globe->setPixmap(Icons::icon(QStringLiteral("globe"), Theme::text()).pixmap(13, 13));
    titleRow->addWidget(globe);
    titleRow->addWidget(Theme::plainLabel(QStringLiteral("Open a page"), Theme::systemFont(13, QFont::DemiBold), Theme::text()));
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    // Localhost row.
    auto* localRow = new QHBoxLayout;
    localRow->addWidget(Theme::sectionLabel(QStringLiteral("Localhost")));
    localRow->addStretch(1);
    auto* find = new FindButton(panel);
    find->setObjectName(QStringLiteral("findServers"));
    find->setText(QStringLiteral("find servers"));
    // Signal to signal: the page only passes the wish on and waits for setScanning and setUp.
    connect(find, &QAbstractButton::clicked, this, &StartPage::findRequested);
    m_find = find;
    localRow->addWidget(find);
    column->addLayout(localRow);

    // Port field.
    auto* field = new RoundedFill(8);
    field->setFixedHeight(32);
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(10, 0, 10, 0);
    fieldRow->setSpacing(6);
    fieldRow->addWidget(Theme::plainLabel(QStringLiteral("http://localhost:"), mono(12), Theme::textTertiary()));
    m_port = new QLineEdit;
    m_port->setObjectName(QStringLiteral("portField"));
    m_port->setPlaceholderText(QStringLiteral("3000"));
    m_port->setFont(mono(12));
    m_port->setFrame(false);
    Look::setBareField(m_port, Theme::text());
    fieldRow->addWidget(m_port, 1);
    m_go = new GoButton(field);
    m_go->setObjectName(QStringLiteral("portGo"));
    // Matches the empty field at the start; from here on textChanged keeps the two in step.
    m_go->setEnabled(false);
    fieldRow->addWidget(m_go);
    connect(m_port, &QLineEdit::textChanged, this, [this](const QString& t) { m_go->setEnabled(!t.isEmpty()); });
    // Return works on an empty field too, although the round button is disabled then, so openPort
    // can hand portText an empty string.
    connect(m_port, &QLineEdit::returnPressed, this, &StartPage::openPort);
    connect(m_go, &QAbstractButton::clicked, this, &StartPage::openPort);
    column->addWidget(field);

    // Usual ports.
    auto* ports = new QHBoxLayout;
    ports->setSpacing(6);
    for (int port : LocalServers::ports()) {
        auto* b = new PortButton(port, panel);
        b->setObjectName(QStringLiteral("port-%1").arg(port));
        // Captures the port by value, since the loop variable is gone by the time of a click.
        connect(b, &QAbstractButton::clicked, this, [this, port] { Q_EMIT openRequested(WebAddress::portAddress(port)); });
        // Only PortButton objects may go into m_ports, because setUp casts its entries back to
        // that type.
        m_ports.emplace_back(port, b);
        ports->addWidget(b);
    }
    // Takes the leftover width, so the port buttons keep their hinted size at the left.
    ports->addStretch(1);
    column->addLayout(ports);

    // Quick open.
    column->addSpacing(4);
    column->addWidget(Theme::sectionLabel(QStringLiteral("Quick open")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int i = 0;
    for (const auto& site : WebAddress::quickOpen()) {
        auto* b = new QuickButton(site, panel);
        b->setObjectName(QStringLiteral("quick-") + site.label);
        // A copy for the lambda, which outlives the loop's reference to the site.
        const QString host = site.host;
        connect(b, &QAbstractButton::clicked, this, [this, host] { Q_EMIT openRequested(QStringLiteral("https://") + host); });
        // Fills row by row in two columns: the fourth site, i = 3, goes to row 1, column 1.
        grid->addWidget(b, i / 2, i % 2);
        m_quick.push_back(b);
        ++i;
    }
    // Equal stretch shares the width evenly between the columns, which the tiny size hint of
    // QuickButton relies on.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    auto* hint = Theme::plainLabel(QStringLiteral("or type any address in the bar above"), Theme::systemFont(10.5),
                                   Theme::textTertiary());
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);

    // Until here content has no parent; the scroll area takes ownership of it and of everything
    // laid out inside.
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

// Searches the few entries in turn and returns null for a port that has no button.
QAbstractButton* StartPage::portButton(int port) const
{
    for (const auto& [p, b] : m_ports)
        if (p == port)
            return b;
    return nullptr;
}

void StartPage::setUp(const QSet<int>& up)
{
    // Skipping is right even for the first call with an empty set: m_up starts empty and the
    // buttons start unlit.
    if (up == m_up)
        return;
    m_up = up;
    for (const auto& [port, b] : m_ports) {
        // Each button looks itself up in the set, so a port in it that has no button changes
        // nothing on screen.
        static_cast<PortButton*>(b)->up = up.contains(port);
        // The empty string removes the tooltip of a port that no longer answers.
        b->setToolTip(up.contains(port) ? QStringLiteral("Answering") : QString());
        b->update();
    }
}

void StartPage::setScanning(bool scanning)
{
    m_find->setText(scanning ? QStringLiteral("scanning\u2026") : QStringLiteral("find servers"));
    // A disabled button emits no clicks, so no second findRequested comes from it while a scan
    // runs; it is also painted at half opacity.
    m_find->setEnabled(!scanning);
    m_find->updateGeometry();
    m_find->update();
}

void StartPage::clearPort()
{
    // Clearing emits textChanged when there was text, which disables the round button as well.
    m_port->clear();
}

void StartPage::openPort()
{
    Q_EMIT openRequested(WebAddress::portText(m_port->text()));
}

} // namespace vesk

#include "moc_start_page.cpp"

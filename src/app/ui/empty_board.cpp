#include "app/ui/empty_board.h"

#include "app/board_lifecycle.h"
#include "board/board_document.h"
#include "ui_kit/chrome_chip.h"
#include "ui_kit/claude_icon.h"
#include "ui_kit/icons.h"
#include "ui_kit/rail_button.h"
#include "app/ui/right_rail.h"
#include "ui_kit/theme.h"
#include "board/board_ops.h"

#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

// ---- TextLinkButton ------------------------------------------------------------------------

TextLinkButton::TextLinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    // Without a focus policy a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFont(Theme::systemFont(12.5));
    setCursor(Qt::PointingHandCursor);
}

QSize TextLinkButton::sizeHint() const
{
    const QFontMetrics m(font());
    // The 2 extra pixels leave one on each side of the centred text.
    return {m.horizontalAdvance(text()) + 2, m.height() + 2};
}

void TextLinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Only this copy is underlined; the widget's own font, which sizeHint() measures, stays as it
    // is, so hovering does not move the neighbours in the row.
    QFont f = font();
    f.setUnderline(m_hover);
    p.setFont(f);
    p.setPen(m_hover ? Theme::accent() : Theme::textSecondary());
    p.drawText(rect(), Qt::AlignCenter, text());
}

void TextLinkButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TextLinkButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- GhostConsole --------------------------------------------------------------------------

GhostConsole::GhostConsole(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Click to start Claude"));
    m_blink.setInterval(600);
    // Each tick flips the caret, and only a tick that lights it counts as a blink, so the timer
    // can stop only with the caret lit. With kBlinks at 4 that takes 8 ticks of 600 ms, 4.8
    // seconds after a fresh start.
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caret = !m_caret;
        if (m_caret && --m_blinksLeft <= 0)
            m_blink.stop();
        // update() wants widget pixels while caretBox() is in console coordinates, so the box goes
        // through the same scale paintEvent() uses. The 2 pixels around it cover rounding and
        // antialiased edges, which would otherwise leave traces of the old caret.
        const QTransform scale = QTransform::fromScale(width() / 640.0, height() / 420.0);
        update(scale.mapRect(caretBox()).toAlignedRect().adjusted(-2, -2, 2, 2));
    });
}

void GhostConsole::blink()
{
    // A call while the caret is already blinking only refills the count; the running timer keeps
    // its rhythm.
    m_blinksLeft = kBlinks;
    if (!m_blink.isActive())
        m_blink.start();
}

void GhostConsole::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    blink();
}

void GhostConsole::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // A hidden console needs no timer. The caret is set lit so that the next showEvent() starts
    // from the same state as the first.
    m_blink.stop();
    m_caret = true;
}

QRectF GhostConsole::caretBox() const
{
    // The font must match the one paintEvent() uses for the prompt character, since the caret's x
    // is that character's width plus 4.
    QFont mono = Theme::systemFont(13, QFont::DemiBold);
    mono.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setPixelSize(14);
    mono.setWeight(QFont::Normal);
    // These are the same steps paintEvent() adds up: 35 for the title bar and its divider, 18
    // padding, then heading, gap, path and gap, which makes 99. A change to a line height or gap
    // there has to be made here too, or the caret leaves the prompt line.
    const double y = 35 + 18 + 18 + 6 + 16 + 6;
    return QRectF(18 + QFontMetrics(mono).horizontalAdvance(QChar(0x276F)) + 4, y + 1, 8, 16);
}

void GhostConsole::setZoom(double zoom)
{
    // Zero, negative, infinite and NaN zooms fall back to 1; otherwise sizeHint() would convert a
    // useless number to int.
    m_zoom = zoom > 0 && std::isfinite(zoom) ? zoom : 1;
    updateGeometry();
    update();
}

// Rounded up so that a fractional size is not cut: a zoom of 0.33 gives 211.2 x 138.6 and thus 212
// x 139.
QSize GhostConsole::sizeHint() const { return {int(std::ceil(640 * m_zoom)), int(std::ceil(420 * m_zoom))}; }

void GhostConsole::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    blink();
    update();
    QAbstractButton::enterEvent(event);
}

void GhostConsole::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void GhostConsole::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn at the console's own size and scaled to the board's zoom.
    p.scale(width() / 640.0, height() / 420.0);
    // Inset by 1 because the 1.5 wide outline is centred on the path and reaches 0.75 beyond it;
    // at the widget's edge it would be clipped.
    const QRectF box(1, 1, 638, 418);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    QColor fill = Theme::accent();
    fill.setAlphaF(m_hover ? 0.06f : 0.025f);
    p.fillPath(shape, fill);
    QColor edge = Theme::accent();
    edge.setAlphaF(m_hover ? 0.95f : 0.6f);
    QPen pen(edge, 1.5);
    // Qt counts dash lengths in pen widths, so dividing by 1.5 gives dashes of 8 and gaps of 6
    // console units.
    pen.setDashPattern({8 / 1.5, 6 / 1.5});
    p.setPen(pen);
    p.drawPath(shape);

    // Title bar.
    p.drawPixmap(QRectF(15, 17 - 7.5, 15, 15), ClaudeLogo::pixmap(15, std::nullopt, devicePixelRatioF() * 2), QRectF());
    p.setPen(Theme::text());
    p.setFont(Theme::systemFont(12.5, QFont::DemiBold));
    p.drawText(QRectF(38, 0, 400, 34), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Claude 1"));
    // The divider takes y 34 to 35, which is why the body starts at 35.
    p.fillRect(QRectF(1, 34, 638, 1), Theme::border());

    // Body.
    QFont mono = Theme::systemFont(13, QFont::DemiBold);
    // The families are tried in this order, ending with the generic monospace. The heading, the
    // path and the prompt share this font object and change only its size and weight along the
    // way.
    mono.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    p.setFont(mono);
    p.setPen(Theme::textSecondary());
    double y = 35 + 18;
    p.drawText(QRectF(18, y, 600, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Claude Code"));
    y += 18 + 6;
    mono.setPixelSize(12);
    mono.setWeight(QFont::Normal);
    p.setFont(mono);
    p.setPen(Theme::textTertiary());
    p.drawText(QRectF(18, y, 600, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(mono).elidedText(m_path, Qt::ElideMiddle, 600));
    y += 16 + 6;
    mono.setPixelSize(14);
    p.setFont(mono);
    p.setPen(Theme::accent());
    p.drawText(QRectF(18, y, 20, 18), Qt::AlignLeft | Qt::AlignVCenter, QString(QChar(0x276F)));
    QColor caret = Theme::text();
    // The unlit caret is faint, not gone.
    caret.setAlphaF(m_caret ? 0.8f : 0.1f);
    p.fillRect(caretBox(), caret);

    // "Click to start Claude" with the Return key cap, centred over the body.
    p.setOpacity(m_hover ? 1 : 0.75);
    const QFont call = Theme::systemFont(14, QFont::Medium);
    QFont key = Theme::systemFont(11, QFont::DemiBold);
    const QString label = QStringLiteral("Click to start Claude");
    const double lw = QFontMetrics(call).horizontalAdvance(label);
    const double kw = QFontMetrics(key).horizontalAdvance(QStringLiteral("↩")) + 12;
    // Label, a gap of 8 and key cap are centred as one group. With a label 140 wide and a cap of
    // 22 the group is 170 wide and starts at (640 - 170) / 2 = 235.
    const double x0 = (640 - (lw + 8 + kw)) / 2;
    const double cy = 35 + (420 - 35) / 2.0;
    p.setFont(call);
    p.setPen(Theme::text());
    p.drawText(QRectF(x0, cy - 10, lw + 1, 20), Qt::AlignVCenter | Qt::AlignLeft, label);
    QPainterPath cap;
    const QRectF capRect(x0 + lw + 8, cy - 9, kw, 18);
    cap.addRoundedRect(capRect, 4, 4);
    p.fillPath(cap, Theme::surface3());
    p.setFont(key);
    p.setPen(Theme::textSecondary());
    p.drawText(capRect, Qt::AlignCenter, QStringLiteral("↩"));
}

// ---- EmptyBoard ----------------------------------------------------------------------------

EmptyBoard::EmptyBoard(BoardLifecycle* lifecycle, Actions actions, QWidget* parent)
    : QWidget(parent), m_lifecycle(lifecycle), m_actions(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    // Moved 10 right and 45 up.
    column->setContentsMargins(20, 0, 0, 90);
    column->setSpacing(18);
    m_ghost = new GhostConsole(this);
    connect(m_ghost, &QAbstractButton::clicked, this, [this] {
        if (m_actions.add)
            m_actions.add();
    });
    column->addWidget(m_ghost, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    const auto faint = [this](const QString& t) {
        return Theme::plainLabel(t, Theme::systemFont(12.5), Theme::textTertiary(), this);
    };
    // Each link is also kept in m_links, where link() looks it up by its title.
    const auto link = [this](const QString& title, std::function<void()> action) {
        auto* l = new TextLinkButton(title, this);
        connect(l, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        m_links.push_back(l);
        return l;
    };
    row->addStretch(1);
    row->addWidget(faint(QStringLiteral("or")));
    row->addWidget(link(QStringLiteral("agent team"), [this] {
        if (m_actions.compose)
            m_actions.compose();
    }));
    row->addWidget(faint(QStringLiteral("·")));
    row->addWidget(link(QStringLiteral("shell"), [this] {
        if (m_actions.shell)
            m_actions.shell();
    }));
    row->addWidget(faint(QStringLiteral("·")));
    // The popover is anchored to the button itself, which exists only once link() has returned; so
    // the link gets an empty action here and its real handler below.
    TextLinkButton* preset = link(QStringLiteral("preset"), {});
    connect(preset, &QAbstractButton::clicked, this, [this, preset] {
        // m_presets is a QPointer and turns null when the popover is destroyed, so while one still
        // exists another click opens no second.
        if (m_presets || !m_actions.presetMenu)
            return;
        auto* popover = new RailPopover(preset);
        m_presets = popover;
        popover->layout()->addWidget(m_actions.presetMenu(popover, [popover] { popover->close(); }));
        popover->open(PopoverSide::above);
    });
    row->addWidget(preset);
    row->addStretch(1);
    column->addLayout(row);

    // Without a lifecycle nothing is followed: the ghost keeps zoom 1 and an empty path.
    if (m_lifecycle) {
        connect(&m_lifecycle->document(), &BoardDocument::viewportChanged, this, &EmptyBoard::follow);
        connect(&m_lifecycle->document(), &BoardDocument::replaced, this, &EmptyBoard::follow);
    }
    follow();
}

TextLinkButton* EmptyBoard::link(const QString& title) const
{
    // The match is exact, and an unknown title gives nullptr.
    for (TextLinkButton* l : m_links)
        if (l->text() == title)
            return l;
    return nullptr;
}

void EmptyBoard::follow()
{
    if (!m_lifecycle)
        return;
    const Board& b = m_lifecycle->board();
    m_ghost->setZoom(b.viewport.zoom);
    QString path = b.repo ? BoardOps::repoPath(*b.repo) : QString();
    const QString home = QDir::homePath();
    // The slash in the prefix test keeps sibling folders apart: with the home /home/u, the path
    // /home/u/work becomes ~/work and /home/u itself becomes ~, while /home/u2/work stays as it
    // is.
    if (!path.isEmpty() && (path == home || path.startsWith(home + QLatin1Char('/'))))
        path = QLatin1Char('~') + path.mid(home.size());
    m_ghost->setRepoPath(path);
    // The size follows the ghost's new sizeHint(). The mask is cut again explicitly because
    // adjustSize() brings no resizeEvent() when the size stays the same.
    adjustSize();
    updateMask();
}

void EmptyBoard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void EmptyBoard::updateMask()
{
    QRegion region(m_ghost->geometry());
    // The labels and links are joined into one rectangle, so the small gaps between them belong to
    // the card while the stretches left and right of the row do not. The rectangle starts out
    // null, and uniting it with the first child gives just that child's geometry.
    QRect row;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != m_ghost && !child->isHidden())
            row |= child->geometry();
    region += row;
    setMask(region);
}

void EmptyBoard::appeared()
{
    // The tolerance ignores rounding: 1.005 asks for nothing, 0.5 does. The request waits for the
    // event loop, so it goes out after the owner's current call has returned, and it is dropped if
    // the card is destroyed before that.
    if (m_lifecycle && std::abs(m_lifecycle->board().viewport.zoom - 1) > 0.01)
        QTimer::singleShot(0, this, [this] { Q_EMIT zoomRequested(QStringLiteral("reset")); });
}

void EmptyBoard::pressReturn()
{
    // Takes the same callback as a click on the ghost.
    if (m_actions.add)
        m_actions.add();
}

// ---- OpenRepoCard --------------------------------------------------------------------------

OpenRepoCard::OpenRepoCard(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Open repository"));
}

QSize OpenRepoCard::sizeHint() const
{
    const int w = QFontMetrics(Theme::systemFont(12)).horizontalAdvance(
        QStringLiteral("The board is tied to a folder: agents start in it"));
    // The height adds up what paintEvent() stacks: 28 padding, icon 32, gap 10, title 20, gap 10,
    // caption 16 and 28 padding, 144 in all. The width is that of the caption plus 28 on each
    // side, so the caption's text and font have to stay the same in both methods.
    return {w + 56, 28 + 32 + 10 + 20 + 10 + 16 + 28};
}

void OpenRepoCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintChromePanel(p, QRectF(rect()), 16, Theme::surface2(), Theme::border());
    double y = 28;
    Icons::icon(QStringLiteral("folder.badge.plus"), Theme::accent()).paint(&p, QRect(width() / 2 - 16, int(y), 32, 32));
    y += 32 + 10;
    p.setPen(Theme::text());
    p.setFont(Theme::systemFont(15, QFont::DemiBold));
    p.drawText(QRectF(0, y, width(), 20), Qt::AlignCenter, QStringLiteral("Open repository"));
    y += 20 + 10;
    p.setPen(Theme::textTertiary());
    p.setFont(Theme::systemFont(12));
    p.drawText(QRectF(0, y, width(), 16), Qt::AlignCenter,
               QStringLiteral("The board is tied to a folder: agents start in it"));
}

} // namespace vesk

#include "moc_empty_board.cpp"

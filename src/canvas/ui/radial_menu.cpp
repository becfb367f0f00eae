/*
 * Holds the state of a ring-shaped menu, works out its geometry, and draws it as a fading layer
 * that takes the clicks. Input changes the RadialMenu, whose changed() signal runs follow(); that
 * starts the fades, and a 16 ms ticker repaints until they have run out and then drops wanted().
 * Items are fetched afresh from the source for hovering, pressing and painting, while highlights
 * are kept by item id and slice shapes by item count. Hit testing and painting share the
 * RadialGeometry functions, which work in the ring's own square; centre() places that square in
 * the view.
 */
#include "canvas/ui/radial_menu.h"

#include "ui_kit/claude_icon.h"
#include "ui_kit/grain.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "orchestration/wires.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

// --- RadialMenu -------------------------------------------------------------------------------

void RadialMenu::show(QPointF at, QPointF board)
{
    // Compared before the fields are overwritten. A closed menu has no location and so never
    // counts as the same, which means opening it again at the old point still signals.
    const bool same = m_location == at && m_boardPoint == board && !m_more;
    m_location = at;
    m_boardPoint = board;
    m_more = false;
    if (!same)
        Q_EMIT changed();
}

// Only the location is cleared. The board point and the ring stay as they were, so items() still
// returns the same ring's items while the view fades out; show() goes back to the main ring.
void RadialMenu::close()
{
    if (!m_location)
        return;
    m_location.reset();
    Q_EMIT changed();
}

void RadialMenu::setMore(bool more)
{
    if (m_more == more)
        return;
    m_more = more;
    Q_EMIT changed();
}

// --- Geometry ---------------------------------------------------------------------------------

namespace RadialGeometry {

namespace {
constexpr double pi = std::numbers::pi;
double degrees(double radians) { return radians * 180 / pi; }
} // namespace

double slice(int count)
{
    // A full turn for no items keeps callers from dividing by zero. Six items give π/3, or 60°
    // each.
    return count > 0 ? 2 * pi / count : 2 * pi;
}

double angle(int index, int count)
{
    // The quarter turn back puts item 0 at the top: with four items the centres lie at −90°, 0°,
    // 90° and 180°.
    return index * slice(count) - pi / 2;
}

std::optional<int> itemAt(QPointF point, int count)
{
    const double dx = point.x() - kSide / 2;
    const double dy = point.y() - kSide / 2;
    const double r = std::hypot(dx, dy);
    if (count <= 0 || r >= kOuter || r <= kInner)
        return std::nullopt;
    const double s = slice(count);
    // Turns the angle so that 0 is the leading edge of item 0, half a slice before the top. With
    // four items, a point straight right of the centre gives 0 + 90 + 45 = 135°, and 135 / 90
    // truncates to item 1.
    double a = std::fmod(std::atan2(dy, dx) + pi / 2 + s / 2, 2 * pi);
    // fmod keeps the sign of its argument. With four items, a point left of the centre and just
    // above it comes out near −45°, which becomes 315° and so item 3.
    if (a < 0)
        a += 2 * pi;
    // The modulo catches an angle that rounding has brought up to a full turn, which would
    // otherwise give the index `count`.
    return int(a / s) % count;
}

double labelWidth(int count)
{
    // For six items: sin 30° × 202 − 14 = 87 points.
    return std::sin(slice(count) / 2) * (2 * kLabelRadius) - kLabelMargin;
}

QPointF labelCentre(int index, int count)
{
    const double a = angle(index, count);
    return QPointF(kSide / 2 + std::cos(a) * kLabelRadius, kSide / 2 + std::sin(a) * kLabelRadius);
}

QPainterPath segment(const QRectF& rect, double start, double end, double inner, double outer, double gap,
                     double radius)
{
    // The path runs `radius` inside the final outline, because the caller's stroke adds that much
    // back. With the menu's constants the radii are 50 + 7 = 57 and 148 − 7 = 141, and k is 4 / 2
    // + 7 = 9.
    const double ri = inner + radius;
    const double ro = outer - radius;
    const double k = gap / 2 + radius;
    const QPointF c = rect.center();
    const auto on = [c](double r, double a) { return c + QPointF(std::cos(a) * r, std::sin(a) * r); };
    const QRectF outerBox(c.x() - ro, c.y() - ro, 2 * ro, 2 * ro);
    const QRectF innerBox(c.x() - ri, c.y() - ri, 2 * ri, 2 * ri);

    // Qt's arcs count their angles counter-clockwise on screen: ours, negated.
    const double o1 = start + k / ro;
    // k is a length along the arc, so the angle taken off each end is larger on the inner arc: 9 /
    // 57 is about 9°, 9 / 141 about 3.7°. That keeps the gap about equally wide from the hole to
    // the rim, where one fixed angle would make it a wedge.
    const double o2 = end - k / ro;
    const double i1 = end - k / ri;
    const double i2 = start + k / ri;
    QPainterPath path;
    path.moveTo(on(ro, o1));
    // Clockwise along the outer edge, then back along the inner one. The two sweeps need opposite
    // signs or the outline would cross itself.
    path.arcTo(outerBox, -degrees(o1), -degrees(o2 - o1));
    path.lineTo(on(ri, i1));
    path.arcTo(innerBox, -degrees(i1), degrees(i1 - i2));
    path.closeSubpath();
    return path;
}

} // namespace RadialGeometry

// --- RadialMenuView ---------------------------------------------------------------------------

namespace {

namespace RG = RadialGeometry;

// The menu comes and goes over this long; a hover highlight fades over 120 ms.
constexpr int kPresenceMs = 180;
constexpr int kHoverMs = 120;
constexpr int kShadowMargin = 40;

int duration(int ms)
{
    // A length of zero makes value() return the target at once, and fadeTo() then starts no
    // ticker.
    return Wires::reduceMotion() ? 0 : ms;
}

// A soft shadow of `shape`: the shape in black at `alpha`, blurred by three box passes.
QImage shadowOf(const QPainterPath& shape, QSize size, double alpha, int blur)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape, QColor(0, 0, 0, int(255 * alpha)));
    }
    const int w = image.width();
    const int h = image.height();
    // Three passes of a box 2r + 1 wide come close to a Gaussian blur. A blur of 20 gives r = 6, a
    // box of 13 pixels, and a spread of at most 18 pixels on each side.
    const int r = std::max(1, blur / 3);
    std::vector<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int lines = horizontal ? h : w;
            const int len = horizontal ? w : h;
            line.assign(len, 0);
            for (int l = 0; l < lines; ++l) {
                auto px = [&](int i) -> QRgb& {
                    return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                                      : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
                };
                // Only the alpha counts: the shadow is black.
                int sum = 0;
                // The sum for pixel 0, with the edge pixel repeated for positions outside the
                // line. The next loop slides this window along, adding one pixel and dropping one,
                // so the cost doesn't grow with the radius.
                for (int i = -r; i <= r; ++i)
                    sum += qAlpha(px(std::clamp(i, 0, len - 1)));
                for (int i = 0; i < len; ++i) {
                    line[i] = sum / (2 * r + 1);
                    sum += qAlpha(px(std::min(i + r + 1, len - 1))) - qAlpha(px(std::max(i - r, 0)));
                }
                // Written back only once the line is finished, since the sliding sum still needs
                // the unblurred pixels. Black with any alpha is also valid in the premultiplied
                // format.
                for (int i = 0; i < len; ++i)
                    px(i) = qRgba(0, 0, 0, line[i]);
            }
        }
    }
    return image;
}

} // namespace

RadialMenuView::RadialMenuView(RadialMenu& menu, Source source, QWidget* parent)
    : QWidget(parent), m_menu(menu), m_source(std::move(source))
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // The clock has to run before follow() below, which may start a fade and read it. That call
    // also picks up a menu that is already open.
    m_clock.start();
    m_ticker.setInterval(16);
    connect(&m_ticker, &QTimer::timeout, this, &RadialMenuView::tick);
    connect(&m_menu, &RadialMenu::changed, this, &RadialMenuView::follow);
    follow();
}

bool RadialMenuView::open() const
{
    // A source without an `enabled` function takes the menu on every board. The answer is asked
    // for afresh here, but the fades react to a change of it only when follow() runs.
    return m_menu.location() && (!m_source.enabled || m_source.enabled());
}

std::vector<RadialItem> RadialMenuView::items() const
{
    const RadialMenu& menu = m_menu;
    return m_source.items ? m_source.items(menu.boardPoint(), menu.more()) : std::vector<RadialItem>{};
}

QPointF RadialMenuView::centre() const
{
    const QPointF at = m_menu.location().value_or(QPointF());
    // mapFrom() needs an ancestor of the view, which the view isn't when it is itself the window.
    const QPointF here = window() == this ? at : mapFrom(window(), at);
    // Under the pointer, moved in just enough that the whole ring shows near an edge of the
    // board; the new tiles still go where the click was.
    const double half = RG::kSide / 2;
    const auto inside = [half](double v, double size) {
        // In a view 800 wide, a click at x = 100 moves to 148 and one at 700 to 652. A view
        // narrower than the ring centres it instead, as std::clamp must not get a lower bound
        // above the upper one.
        return size < 2 * half ? size / 2 : std::clamp(v, half, size - half);
    };
    return {inside(here.x(), width()), inside(here.y(), height())};
}

QString RadialMenuView::centreSymbol() const
{
    return m_menu.more() ? QStringLiteral("chevron.backward") : QStringLiteral("xmark");
}

QString RadialMenuView::centreToolTip() const
{
    return m_menu.more() ? QStringLiteral("Back") : QStringLiteral("Close");
}

double RadialMenuView::value(const Fade& f) const
{
    if (f.ms <= 0)
        return f.to;
    // Past its end a fade stays at its target, so finished fades need no clearing away. The curve
    // is fast at first: halfway through the time, 0.875 of the way is done.
    const double t = std::clamp(double(m_clock.elapsed() - f.start) / f.ms, 0.0, 1.0);
    return f.from + (f.to - f.from) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
}

void RadialMenuView::fadeTo(Fade& f, double to, int ms)
{
    // A fade already heading for `to` goes on undisturbed, so follow() can ask for the same target
    // repeatedly without restarting it.
    if (f.to == to)
        return;
    // Starts from the value shown now, so turning back midway makes no jump: a menu closed 90 ms
    // into its 180 ms entrance fades out from 0.875.
    f = Fade{value(f), to, m_clock.elapsed(), duration(ms)};
    if (f.ms > 0 && !m_ticker.isActive())
        m_ticker.start();
    update();
}

double RadialMenuView::highlight(const QString& id) const
{
    const auto it = m_highlights.find(id);
    return it == m_highlights.end() ? 0 : value(it->second);
}

void RadialMenuView::tick()
{
    bool running = m_clock.elapsed() < m_presence.start + m_presence.ms;
    for (const auto& [id, f] : m_highlights)
        running = running || m_clock.elapsed() < f.start + f.ms;
    if (!running) {
        // The one ticker serves all fades, so it stops only when the last has ended. After a
        // fade-out this is also where the view stops being wanted.
        m_ticker.stop();
        if (m_presence.to == 0)
            setWanted(false);
    }
    update();
}

void RadialMenuView::setWanted(bool wanted)
{
    if (m_wanted == wanted)
        return;
    m_wanted = wanted;
    Q_EMIT wantedChanged(wanted);
}

void RadialMenuView::follow()
{
    const bool more = m_menu.more();
    if (more != m_lastMore) {
        // Cleared directly rather than through setHovered(), which would start a fade for an item
        // of the ring just left. The next mouse move finds the item under the pointer.
        m_lastMore = more;
        // Another ring: nothing of the old one stays highlighted.
        m_hovered.reset();
        m_highlights.clear();
    }
    if (open()) {
        // A new opening starts without the last one's highlights. Reopening during the fade-out
        // keeps them, and the presence climbs again from where it stood.
        if (!m_wanted)
            m_highlights.clear();
        fadeTo(m_presence, 1, kPresenceMs);
        setWanted(true);
        // Escape reaches keyPressEvent() only while the view has the focus.
        setFocus(Qt::OtherFocusReason);
    } else {
        m_hovered.reset();
        for (auto& [id, f] : m_highlights)
            fadeTo(f, 0, kHoverMs);
        fadeTo(m_presence, 0, kPresenceMs);
        // Without animation no ticker runs, so tick() would never end the wanted state; it ends
        // here instead.
        if (m_presence.ms == 0 || !m_wanted)
            setWanted(false);
    }
    update();
}

QPointF RadialMenuView::ringPoint(QPointF viewPoint) const
{
    // Takes no account of the scaling during the entrance: hits are tested against the full-size
    // ring from the first frame.
    return viewPoint - centre() + QPointF(RG::kSide / 2, RG::kSide / 2);
}

bool RadialMenuView::onButton(QPointF viewPoint) const
{
    const QPointF d = viewPoint - centre();
    return std::hypot(d.x(), d.y()) <= RG::kButton / 2;
}

void RadialMenuView::setHovered(std::optional<QString> id)
{
    if (m_hovered == id)
        return;
    // Indexing the map adds a fade resting at 0 for an item not hovered before, so its highlight
    // starts from nothing. The old item fades out while the new one fades in.
    if (m_hovered)
        fadeTo(m_highlights[*m_hovered], 0, kHoverMs);
    m_hovered = std::move(id);
    if (m_hovered)
        fadeTo(m_highlights[*m_hovered], 1, kHoverMs);
}

void RadialMenuView::mouseMoveEvent(QMouseEvent* event)
{
    if (!open())
        return;
    const QPointF d = event->position() - centre();
    const auto list = items();
    const auto index = RG::itemAt(ringPoint(event->position()), int(list.size()));
    setHovered(index && std::hypot(d.x(), d.y()) < RG::kOuter ? std::optional<QString>(list[*index].id) : std::nullopt);
}

void RadialMenuView::leaveEvent(QEvent*)
{
    setHovered(std::nullopt);
}

void RadialMenuView::mousePressEvent(QMouseEvent* event)
{
    // Accepted before the check, so that a click during the fade-out is swallowed too and doesn't
    // pass to the parent widget.
    event->accept();
    if (!open())
        return;
    RadialMenu& menu = m_menu;
    const QPointF pos = event->position();
    const QPointF d = pos - centre();
    if (std::hypot(d.x(), d.y()) >= RG::kOuter) {
        // The catcher: a click anywhere off the ring closes the menu.
        menu.close();
        return;
    }
    if (onButton(pos)) {
        if (menu.more())
            menu.setMore(false);
        else
            menu.close();
        return;
    }
    const auto list = items();
    const auto index = RG::itemAt(ringPoint(pos), int(list.size()));
    // Between the button's edge at 23 points from the centre and the slices' inner edge at 50, a
    // press does nothing and the menu stays open.
    if (!index)
        return;
    const RadialItem item = list[*index];
    // The view handles this id itself: the ring is swapped in place and the item's own `run` isn't
    // called.
    if (item.id == QLatin1String("more")) {
        menu.setMore(true);
        return;
    }
    // Closed before the command runs, so a command that opens the menu again isn't undone by a
    // close afterwards.
    menu.close();
    if (item.run)
        item.run();
}

void RadialMenuView::keyPressEvent(QKeyEvent* event)
{
    // Tests the location rather than open(), so Escape also clears a menu whose board doesn't take
    // it. From the second ring it closes the menu outright instead of going back.
    if (event->key() == Qt::Key_Escape && m_menu.location()) {
        m_menu.close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool RadialMenuView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (open() && onButton(help->pos()))
            QToolTip::showText(help->globalPos(), centreToolTip(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

RadialLabel RadialMenuView::labelFor(const QString& title, double width) const
{
    // Sizes are pixels, as everywhere in the app: a point size would grow with the screen's
    // dots per inch and no longer fit the slices.
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    QFont font = Theme::systemFont(RG::kLabelPixels, QFont::Medium);
    const auto layOut = [&](double scale, double room) {
        // Given in points because QFont takes whole numbers only for pixel sizes, and 10.5 would
        // be lost. At 96 dpi this is 7.875 points. It changes the captured `font`, so the font
        // returned below has the size tried last.
        font.setPointSizeF(RG::kLabelPixels * scale * 72 / dpi);
        const QFontMetricsF fm(font, this);
        QTextLayout layout(title, font, this);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        bool fits = true;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            const QString text = title.mid(line.textStart(), line.textLength()).trimmed();
            lines << text;
            // Word wrap leaves a word wider than the line whole and lets it stick out, so the line
            // count alone doesn't show that the title fits. The half pixel allows for rounding.
            fits = fits && fm.horizontalAdvance(text) <= room + 0.5;
        }
        layout.endLayout();
        return std::pair{lines, fits && lines.size() <= 2};
    };

    // At most two lines, shrunk down to 0.8 of the size before anything gives.
    for (double scale = 1.0; scale >= 0.8 - 1e-9; scale -= 0.05) {
        auto [lines, fits] = layOut(scale, width);
        if (fits)
            return {font, lines};
    }
    // A word wider than the frame even then runs into the frame's margins, as wide as the slice
    // is there, rather than being cut or broken; only what is wider still is cut.
    const double room = width + RG::kLabelMargin;
    auto [lines, fits] = layOut(0.8, room);
    if (!fits) {
        const QFontMetricsF fm(font, this);
        if (lines.size() > 2) {
            lines = lines.mid(0, 2);
            // The added ellipsis shows that text was dropped even when the second line itself
            // would have fitted.
            lines[1] = fm.elidedText(lines[1] + QStringLiteral("…"), Qt::ElideRight, room);
        }
        for (QString& line : lines)
            line = fm.elidedText(line, Qt::ElideRight, room);
    }
    return {font, lines};
}

void RadialMenuView::paintLabel(QPainter& p, const RadialItem& item, QRectF frame, double highlight) const
{
    const QColor colour = [&] {
        const QColor a = Theme::text();
        const QColor b = Theme::accent();
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * highlight,
                                a.greenF() + (b.greenF() - a.greenF()) * highlight,
                                a.blueF() + (b.blueF() - a.blueF()) * highlight);
    }();

    const RadialLabel label = labelFor(item.title, frame.width());
    const QFont& font = label.font;
    const QStringList& lines = label.lines;
    const QFontMetricsF fm(font, this);

    const double iconHeight = 19;
    const double spacing = 4;
    // Icon row and lines are centred in the frame as one block, so a second line moves the icon up
    // by half a line's height.
    const double height = iconHeight + spacing + fm.height() * lines.size();
    double y = frame.center().y() - height / 2;
    const double dpr = devicePixelRatioF();
    QPixmap icon;
    if (item.id == QLatin1String("agent"))
        icon = ClaudeLogo::pixmap(17, std::nullopt, dpr);
    else
        icon = Icons::icon(item.symbol, colour).pixmap(QSize(15, 15), dpr);
    if (!icon.isNull()) {
        // A pixmap's size is in device pixels: 30 at a ratio of 2 is 15 points here.
        const QSizeF size = QSizeF(icon.size()) / icon.devicePixelRatio();
        p.drawPixmap(QPointF(frame.center().x() - size.width() / 2, y + (iconHeight - size.height()) / 2), icon);
    }
    y += iconHeight + spacing;
    p.setFont(font);
    p.setPen(colour);
    for (const QString& line : lines) {
        // 20 points wider on each side with the same middle, because drawText() clips to its
        // rectangle and labelFor() may return lines up to 14 points wider than the frame.
        p.drawText(QRectF(frame.left() - 20, y, frame.width() + 40, fm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                   line);
        y += fm.height();
    }
}

void RadialMenuView::paintEvent(QPaintEvent*)
{
    const double presence = value(m_presence);
    if (!m_wanted || presence <= 0)
        return;
    const auto list = items();
    const int n = int(list.size());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(presence);
    // Comes in from 0.9 of its size about its centre.
    const QPointF c = centre();
    const double scale = 0.9 + 0.1 * presence;
    // From here on drawing uses the ring square's coordinates, the ones RadialGeometry returns,
    // scaled about its middle.
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-RG::kSide / 2, -RG::kSide / 2);

    // The shapes depend on nothing but the count, so they outlast changes of ring, position and
    // theme; colours are applied below. The initial −1 matches no count, so the first paint builds
    // them.
    if (m_shapesCount != n) {
        // Each slice shrunk by the corner radius and stroked back with round joins: rounded
        // corners, the gap kept. One path per slice, so that fill and highlight cover it once.
        const QRectF ring(0, 0, RG::kSide, RG::kSide);
        const double s = RG::slice(n);
        QPainterPath all;
        m_slices.clear();
        for (int i = 0; i < n; ++i) {
            const double a = RG::angle(i, n);
            QPainterPath path = RG::segment(ring, a - s / 2, a + s / 2, RG::kInner, RG::kOuter, RG::kGap, RG::kCorner);
            QPainterPathStroker stroker;
            stroker.setWidth(2 * RG::kCorner);
            stroker.setJoinStyle(Qt::RoundJoin);
            stroker.setCapStyle(Qt::FlatCap);
            path = path.united(stroker.createStroke(path));
            all.addPath(path);
            m_slices.push_back(path);
        }
        // The slices together cast one shadow: black at 0.45, radius 20.
        m_shadow = shadowOf(all.translated(kShadowMargin, kShadowMargin),
                            QSize(int(RG::kSide) + 2 * kShadowMargin, int(RG::kSide) + 2 * kShadowMargin), 0.45, 20);
        m_shapesCount = n;
    }
    const std::vector<QPainterPath>& slices = m_slices;
    // Lowered by 6 points. The margin of 40 leaves room for the blur's spread of 18, so the shadow
    // isn't cut off at the image's edge.
    p.drawImage(QPointF(-kShadowMargin, -kShadowMargin + 6), m_shadow);

    for (int i = 0; i < n; ++i) {
        p.fillPath(slices[i], Grain::surface2());
        const double h = highlight(list[i].id);
        if (h > 0) {
            QColor accent = Theme::accent();
            accent.setAlphaF(0.22 * h);
            p.fillPath(slices[i], accent);
        }
    }

    const double width = RG::labelWidth(n);
    for (int i = 0; i < n; ++i) {
        const QPointF lc = RG::labelCentre(i, n);
        paintLabel(p, list[i], QRectF(lc.x() - width / 2, lc.y() - 30, width, 60), highlight(list[i].id));
    }

    // The centre button.
    const QRectF button(RG::kSide / 2 - RG::kButton / 2, RG::kSide / 2 - RG::kButton / 2, RG::kButton, RG::kButton);
    QPainterPath circle;
    circle.addEllipse(button);
    p.fillPath(circle, Grain::surface2());
    p.setPen(QPen(Theme::border(), 1));
    // Drawn half a point inside, so that the one-point line ends flush with the filled circle.
    p.drawEllipse(button.adjusted(0.5, 0.5, -0.5, -0.5));
    const QPixmap symbol = Icons::icon(centreSymbol(), Theme::textSecondary()).pixmap(QSize(12, 12), devicePixelRatioF());
    p.drawPixmap(QPointF(button.center().x() - 6, button.center().y() - 6), symbol);
}

} // namespace vesk

#include "moc_radial_menu.cpp"

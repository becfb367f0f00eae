/*
 * Paints a terminal session into a graphics scene and wraps it in the body of a console tile.
 * Output arrives through the callbacks tied in attach(): they schedule flushDamage(), which turns
 * the model's damage into a rectangle to repaint and emits repainted(), passed on by ConsoleItem
 * as contentChanged(). Input goes the other way: keys, mouse and wheel either reach the session or
 * move the scroll offset and selection held in m_state. Size and visibility come down from
 * ConsoleItem::layout() to TerminalItem::fit(), which resizes the session. rebuild() picks what
 * the body shows whenever the console changes, and ends in layout().
 */
#include "canvas/ui/terminal_item.h"

#include "canvas/ui/canvas_view.h"

#include "canvas/ui/tile_proxy.h"

#include "ui_kit/theme.h"
#include "consoles/console_registry.h"
#include "consoles/ui/terminal_tile.h"
#include "consoles/ui/terminal_wheel.h"
#include "platform/terminal/ui/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace vesk {

// ---- TerminalItem -------------------------------------------------------------------------

TerminalItem::TerminalItem(TerminalSession* session, QGraphicsItem* parent)
    : QGraphicsObject(parent)
{
    setFlag(ItemIsFocusable);
    // Without this flag Qt passes the whole bounding rectangle as exposedRect, and paint() would
    // draw all rows for a one-row change.
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::MiddleButton | Qt::RightButton);
    setCursor(Qt::IBeamCursor);
    m_renderer.setBackground(Theme::surface1());
    m_renderer.setForeground(Theme::text());
    m_renderer.setCaret(Theme::accent());
    m_renderer.setFont(Theme::terminalFont());
    // One start gives one flush; scheduleFlush() starts the timer again with what is left of the
    // current frame.
    m_repaint.setSingleShot(true);
    m_repaint.setInterval(RepaintIntervalMs);
    connect(&m_repaint, &QTimer::timeout, this, [this] { flushDamage(); });
    attach(session);
}

TerminalItem::~TerminalItem() = default;

void TerminalItem::attach(TerminalSession* session)
{
    if (session == m_session)
        return;
    // Stored before fit(), which reaches the session through this member.
    m_session = session;
    m_links.tie(this, session, m_state, [this] { scheduleFlush(); }, [this] { attach(nullptr); });
    if (session)
        fit();
    // fit() returns early for a hidden or empty item and is skipped when detaching, so the repaint
    // that replaces the old content is asked for here.
    update();
}

void TerminalItem::setSize(const QSizeF& size)
{
    if (size == m_size)
        return;
    // Has to come before m_size changes: boundingRect() reads m_size, and the scene must still see
    // the old rectangle to keep its index right.
    prepareGeometryChange();
    m_size = size;
    fit();
}

// Coming on screen fits the session to this item. Going off screen stops at the guard in fit(), so
// the session keeps its last size.
void TerminalItem::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    fit();
}

void TerminalItem::fit()
{
    // Only a terminal on screen sizes the pseudo-terminal; the others leave it to that one.
    if (!m_session || !m_shown || m_size.isEmpty())
        return;
    const QSizeF cell = m_renderer.cellSize();
    // Partial cells are cut off and stay background: with a cell of 8 by 16, an area of 804 by 410
    // gives 100 columns and 25 rows. An area smaller than one cell still gives 1 by 1.
    const int cols = std::max(1, int(m_size.width() / cell.width()));
    const int rows = std::max(1, int(m_size.height() / cell.height()));
    // A size change that leaves the same number of cells does not reach the session.
    if (cols != m_session->columns() || rows != m_session->rows())
        m_session->resize(cols, rows);
    update();
}

void TerminalItem::setZoom(double zoom)
{
    // The zoom is a factor of the scale the rows are painted at in paint(), so zero and negative
    // values are refused.
    if (zoom <= 0 || zoom == m_zoom)
        return;
    m_zoom = zoom;
    update();
}

// True when at least one visible view has the item within its viewport. A rotated view is measured
// by the bounding rectangle of its viewport, so an item just outside may count as on screen.
bool TerminalItem::onScreen() const
{
    if (!scene() || !isVisible())
        return false;
    // A scene no view shows is painted by whoever renders it.
    if (scene()->views().isEmpty())
        return true;
    const QRectF mine = sceneBoundingRect();
    for (QGraphicsView* view : scene()->views()) {
        if (view->isVisible() && view->mapToScene(view->viewport()->rect()).boundingRect().intersects(mine))
            return true;
    }
    return false;
}

void TerminalItem::scheduleFlush()
{
    // A flush already waiting takes the new damage along with the old.
    if (m_repaint.isActive() || m_flushPosted)
        return;
    // Before the first drawing the clock is not valid, which counts as a full frame gone by.
    // Later, output 5 ms after a drawing waits 11 ms on the timer, and output 20 ms after it takes
    // the queued call below.
    const qint64 since = m_lastFlush.isValid() ? m_lastFlush.elapsed() : qint64(RepaintIntervalMs);
    if (since < RepaintIntervalMs) {
        m_repaint.start(int(RepaintIntervalMs - since));
        return;
    }
    // A key's echo after a quiet moment is drawn at once; what the same read brings after it
    // joins it.
    m_flushPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the flush, so that output arriving from here on can schedule the next
            // one.
            m_flushPosted = false;
            flushDamage();
        },
        Qt::QueuedConnection);
}

QRectF TerminalItem::flushDamage()
{
    TerminalModel* m = model();
    if (!m)
        return {};
    // Taking the damage also uses it up: a caller that drops the returned area cannot get it
    // again.
    const QRectF area = m_state.takeDamage(*m).area(m_size.width(), m_renderer.cellSize().height(), boundingRect());
    if (!area.isEmpty()) {
        // Restarted only when something changed; an empty flush does not delay the next drawing.
        m_lastFlush.restart();
        // Rows are painted when shown: off screen there is nothing to repaint, and the rows
        // kept for it go until it is on screen again. A hidden terminal (its tile shows a
        // picture) keeps them for the picture.
        if (onScreen()) {
            // With one board view, around the widgets lying over the board (a rail over a
            // printing console is not repainted with every frame).
            const QList<QGraphicsView*> views = scene()->views();
            // No view, several views or a view of another class give null, and the plain update()
            // serves them. The scene is known to be set, as onScreen() checked it.
            if (auto* canvas = views.size() == 1 ? qobject_cast<CanvasView*>(views.front()) : nullptr)
                canvas->updateUnderCovers(mapRectToScene(area));
            else
                update(area);
        }
        else if (isVisible())
            m_rows.clear();
        // Sent for hidden and off-screen terminals too, since a picture of the tile may need the
        // new content.
        Q_EMIT repainted();
    }
    return area;
}

QRectF TerminalItem::boundingRect() const { return QRectF(QPointF(), m_size); }

void TerminalItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF area = option ? option->exposedRect : boundingRect();
    // Filled before the session is checked, so a detached terminal shows an empty background, not
    // old pixels.
    painter->fillRect(area, m_renderer.background());
    if (!m_session)
        return;
    painter->save();
    painter->setClipRect(boundingRect());
    const qreal ch = m_renderer.cellSize().height();
    // Rows touched by the exposed area: with rows 16 high, an area from 40 to 70 gives rows 2 to
    // 4. An area wholly below the last row leaves `first` above `last`, and no row is painted.
    const int first = std::max(0, int(std::floor(area.top() / ch)));
    const int last = std::min(model()->rows() - 1, int(std::floor(area.bottom() / ch)));
    const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The rows are asked for at device scale: zoom 0.5 on a screen with ratio 2 gives 1.0.
    if (first <= last)
        m_rows.paint(*painter, m_renderer, *model(), first, last, m_state.scrollOffset(), m_state.selection(),
                     hasFocus(), m_zoom * dpr);
    painter->restore();
}

void TerminalItem::render(QPainter& painter) const
{
    painter.fillRect(boundingRect(), m_renderer.background());
    if (!m_session)
        return;
    painter.save();
    painter.setClipRect(boundingRect());
    // The rows at the scale of the picture being painted.
    const QTransform t = painter.worldTransform();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The row cache serves plain scaling only, at the painter's own scale and not m_zoom: a scale
    // of 0.25 on a device with ratio 2 asks for 0.5. A rotated, sheared or mirrored painter has
    // the renderer draw directly. Both branches draw the terminal as without focus.
    if (t.type() <= QTransform::TxScale && t.m11() > 0)
        m_rows.paint(painter, m_renderer, *model(), 0, model()->rows() - 1, m_state.scrollOffset(),
                     m_state.selection(), false, t.m11() * dpr);
    else
        m_renderer.paint(painter, *model(), 0, model()->rows() - 1, m_state.scrollOffset(), m_state.selection(), false);
    painter.restore();
}

TerminalPos TerminalItem::cellAt(QPointF p) const
{
    return m_session ? TerminalViewState::cellAt(*model(), m_renderer.cellSize(), p) : TerminalPos{0, 0};
}

// Positive `lines` go back into the history, so scrollBy(-scrollOffset()) returns to the live end.
// Nothing is repainted when the offset did not move.
void TerminalItem::scrollBy(int lines)
{
    if (m_session && m_state.scrollBy(*model(), lines))
        update();
}

QString TerminalItem::selectedText() const
{
    return m_session ? TerminalView::textOf(*model(), m_state.selection()) : QString();
}

bool TerminalItem::sceneEvent(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys that give the program input stay with the terminal; Ctrl+Shift combinations
        // (other than copy and paste) are left to the application's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press instead of
        // firing a shortcut. Ctrl+R is therefore typed into the program even if the application
        // uses it.
        if (TerminalView::isCopyKey(key) || TerminalView::isPasteKey(key) || !ctrl || !shift) {
            event->accept();
            return true;
        }
    }
    return QGraphicsObject::sceneEvent(event);
}

// The order of the tests matters: copy, paste and history paging are picked out before sendKey()
// could pass the same keys to the program.
void TerminalItem::keyPressEvent(QKeyEvent* event)
{
    if (TerminalView::isCopyKey(event)) {
        const QString text = selectedText();
        // With nothing selected the clipboard keeps its content.
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        return;
    }
    if (!m_session) {
        event->ignore();
        return;
    }
    if (TerminalView::isPasteKey(event)) {
        const QString text = QApplication::clipboard()->text();
        if (!text.isEmpty()) {
            // Back to the live end first, so that the pasted text is seen where it lands.
            scrollBy(-scrollOffset());
            model()->paste(text);
        }
        return;
    }
    // Other modifiers, such as the keypad one, are masked out and do not spoil the comparison.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ShiftModifier && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        // A page is one row short of the screen, so one line stays in view as context: 24 rows
        // scroll by 23. A single-row terminal still moves by 1.
        const int page = std::max(1, model()->rows() - 1);
        scrollBy(event->key() == Qt::Key_PageUp ? page : -page);
        return;
    }
    // A key that went to the program brings the view back to the live end and drops the selection.
    if (TerminalView::sendKey(*model(), event)) {
        scrollBy(-scrollOffset());
        if (m_state.clearSelection())
            update();
        return;
    }
    event->ignore();
}

void TerminalItem::focusInEvent(QFocusEvent* event)
{
    QGraphicsObject::focusInEvent(event);
    if (m_session)
        model()->focusIn();
    // The filter is on the scene only while the terminal has the focus; focusOutEvent() takes it
    // off again.
    if (scene())
        scene()->installEventFilter(this);
    update();
    Q_EMIT focusedIn();
}

void TerminalItem::focusOutEvent(QFocusEvent* event)
{
    QGraphicsObject::focusOutEvent(event);
    if (m_session)
        model()->focusOut();
    if (scene())
        scene()->removeEventFilter(this);
    update();
}

bool TerminalItem::eventFilter(QObject* watched, QEvent* event)
{
    // The scene moves the focus on Tab; a focused terminal wants Tab for its program.
    if (event->type() == QEvent::KeyPress && watched == scene() && hasFocus()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt reports Shift+Tab as Key_Backtab. Returning true keeps the key from the scene even if
        // keyPressEvent() ignored it.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QGraphicsObject::eventFilter(watched, event);
}

namespace {

// The button numbers used for mouse reports; -1 marks a button that is not reported, which callers
// test for.
int buttonCode(Qt::MouseButton b)
{
    return b == Qt::LeftButton ? 0 : b == Qt::MiddleButton ? 1 : b == Qt::RightButton ? 2 : -1;
}

// Holding Shift keeps the mouse for selecting text even when the program asked for reports. `s`
// must not be null.
bool reports(TerminalSession* s, Qt::KeyboardModifiers mods)
{
    return s->allowMouseReporting() && s->mouseMode() != TerminalMouseMode::Off && !(mods & Qt::ShiftModifier);
}

} // namespace

void TerminalItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (!m_session)
        return;
    const int button = buttonCode(event->button());
    if (button >= 0 && reports(m_session, event->modifiers())) {
        const TerminalPos pos = cellAt(event->pos());
        const auto mods = event->modifiers();
        // Shift is not passed on, as reports() has already ruled it out.
        m_session->sendMouseReport(m_session->encodeMouseButton(button, false, false, mods & Qt::AltModifier,
                                                                mods & Qt::ControlModifier),
                                   pos.col, pos.row);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_state.beginSelection(*model(), m_renderer.cellSize(), event->pos());
        update();
        return;
    }
    // An ignored press goes on to the items below, and this item does not grab the mouse for it.
    event->ignore();
}

void TerminalItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_session || !m_state.selecting())
        return;
    m_state.extendSelection(*model(), m_renderer.cellSize(), event->pos());
    update();
}

void TerminalItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_session)
        return;
    // A release that ends a selection is not reported. Otherwise a drag begun with Shift and ended
    // without it would send the program a release with no press before it.
    if (event->button() == Qt::LeftButton && m_state.endSelection())
        return;
    const int button = buttonCode(event->button());
    if (button >= 0 && reports(m_session, event->modifiers())) {
        const TerminalPos pos = cellAt(event->pos());
        const auto mods = event->modifiers();
        m_session->sendMouseReport(m_session->encodeMouseButton(button, true, false, mods & Qt::AltModifier,
                                                                mods & Qt::ControlModifier),
                                   pos.col, pos.row, 0, 0, true);
    }
}

void TerminalItem::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    // Ctrl with the wheel zooms the board.
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!m_session || (mods & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // A program that asked for mouse reports gets the wheel: a report a notch (or 14 pixels of
    // a precise scroll), with Shift and Alt.
    if (TerminalWheel::reportsTo(m_session)) {
        const bool vertical = event->orientation() == Qt::Vertical;
        const QPoint delta = vertical ? QPoint(0, event->delta()) : QPoint(event->delta(), 0);
        const TerminalWheel::Movement moved = TerminalWheel::movement(event->pixelDelta(), delta, mods);
        if (moved.pixels == 0 && moved.angle == 0) {
            event->ignore();
            return;
        }
        const TerminalPos pos = cellAt(event->pos());
        // m_wheelLines keeps what does not make a whole line yet, so small precise movements add
        // up over several events.
        TerminalWheel::sendReports(*m_session, m_wheelLines.take(moved), mods, pos.col, pos.row,
                                   int(event->pos().x()), int(event->pos().y()));
        event->accept();
        return;
    }
    // Otherwise it scrolls the history; a horizontal wheel pans the board.
    if (event->orientation() != Qt::Vertical) {
        event->ignore();
        return;
    }
    const int lines = m_state.wheelLines(event->delta());
    // The alternate screen is not scrolled, but the event is still accepted, so the board does not
    // pan instead.
    if (lines != 0 && !model()->altScreen())
        scrollBy(lines);
    event->accept();
}

// ---- ConsoleItem --------------------------------------------------------------------------

namespace {

// Margins of the terminal inside the body, as on the console tile widget.
constexpr double kMarginX = 8;
constexpr double kMarginY = 6;

} // namespace

ConsoleItem::ConsoleItem(const Tile& tile, ConsoleRegistry* consoles, QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , m_tile(tile)
    // A board opening with many consoles shows its tiles first; the programs start right after,
    // a few per turn of the event loop.
    , m_console(consoles ? consoles->open(tile, ConsoleRegistry::Start::queued) : nullptr)
{
    setFlag(ItemHasNoContents, false);
    m_terminal = new TerminalItem(m_console ? m_console->terminal() : nullptr, this);
    m_terminal->setPos(kMarginX, kMarginY);
    connect(m_terminal, &TerminalItem::repainted, this, &ConsoleItem::contentChanged);
    connect(m_terminal, &TerminalItem::focusedIn, this, &ConsoleItem::focusedIn);
    if (m_console) {
        // Paired with detach() in the destructor.
        m_console->attach(this);
        connect(m_console, &Console::changed, this, &ConsoleItem::rebuild);
        // Qt clears QPointers before it emits destroyed(), so rebuild() finds m_console null and
        // hides the terminal.
        connect(m_console, &QObject::destroyed, this, &ConsoleItem::rebuild);
        connect(m_console, &Console::terminalChanged, m_terminal, &TerminalItem::attach);
        connect(m_console, &Console::sessionStarted, this, &ConsoleItem::sessionStarted);
    }
    rebuild();
}

ConsoleItem::~ConsoleItem()
{
    // The console belongs to the registry's side and may be gone before this item.
    if (m_console)
        m_console->detach(this);
}

QWidget* ConsoleItem::resumeCard() const { return m_card ? m_card->widget() : nullptr; }
QWidget* ConsoleItem::exitBar() const { return m_exit ? m_exit->widget() : nullptr; }

void ConsoleItem::setTile(const Tile& tile)
{
    m_tile = tile;
    if (m_console)
        m_console->setTile(tile);
}

void ConsoleItem::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (m_console)
        m_console->setShown(this, shown);
    // isVisibleTo() leaves out whether the body itself is hidden. A terminal replaced by the
    // resume card counts as not shown and does not size the session.
    m_terminal->setShown(shown && m_terminal->isVisibleTo(this));
}

void ConsoleItem::setSize(const QSizeF& size)
{
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
    layout();
}

void ConsoleItem::rebuild()
{
    // The card or bar may be handling the very click that brought us here (Restart, Continue):
    // they go once that event is over.
    for (QGraphicsProxyWidget* proxy : {m_card, m_exit}) {
        if (!proxy)
            continue;
        proxy->hide();
        proxy->deleteLater();
    }
    // Cleared at once, so that layout() and render() do not touch proxies waiting to be deleted.
    m_card = nullptr;
    m_exit = nullptr;
    if (!m_console) {
        m_terminal->setVisible(false);
    } else if (!m_console->resume()) {
        m_terminal->setVisible(false);
        // The callbacks hold a guarded pointer, since the card can outlive the console until its
        // deferred deletion.
        QPointer<Console> console = m_console;
        auto* card = new ResumeCard([console] { if (console) console->start(true, false); },
                                    [console] { if (console) console->start(false, true); });
        // The tile is passed for its shape, which clips the card at the rounded corners; the body
        // is the parent item. Once set, the card is deleted by its proxy.
        auto* proxy = new TileProxy(parentItem(), this);
        proxy->setCard(card);
        m_card = proxy;
    } else {
        m_terminal->setVisible(true);
    }
    // Tested apart from the choice above: the bar comes in addition to what the body shows.
    if (m_console && m_console->exit()) {
        QPointer<Console> console = m_console;
        auto* bar = new ExitBar(*m_console, [console](bool resume, bool newSession) {
            if (console)
                console->start(resume, newSession);
        });
        auto* proxy = new TileProxy(parentItem(), this);
        proxy->setCard(bar);
        m_exit = proxy;
        m_exit->setZValue(1);
    }
    // Places the new proxies and passes the terminal's changed visibility on to it.
    layout();
    update();
    Q_EMIT contentChanged();
}

void ConsoleItem::layout()
{
    double bottom = m_size.height();
    if (m_exit) {
        // The bar takes its height from the bottom and the rest is shared out above it. In a body
        // of 400 by 300 with a bar 40 high, the bar starts at 260, a card gets 400 by 260 and the
        // terminal 384 by 248.
        const double h = std::min(bottom, double(m_exit->widget()->sizeHint().height()));
        m_exit->setGeometry(QRectF(0, bottom - h, m_size.width(), h));
        bottom -= h;
    }
    if (m_card)
        m_card->setGeometry(QRectF(0, 0, m_size.width(), bottom));
    // Size before visibility: a terminal just coming on screen is then fitted once, to its new
    // size. A body smaller than the margins gives an empty size, for which fit() leaves the
    // session alone.
    m_terminal->setSize(QSizeF(std::max(0.0, m_size.width() - 2 * kMarginX), std::max(0.0, bottom - 2 * kMarginY)));
    m_terminal->setShown(m_shown && m_terminal->isVisibleTo(this));
}

QRectF ConsoleItem::boundingRect() const { return QRectF(QPointF(), m_size); }

void ConsoleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // All but the two bottom corners, where the tile's own rounded fill (the same colour)
    // shows: the tile clips nothing.
    const double w = m_size.width(), h = m_size.height();
    // The radius shrinks with a small body so that no width or height turns negative: a body 16
    // wide gets 8, and the bottom strip has no width left.
    const double r = std::min({cornerRadius, w / 2, h});
    painter->fillRect(QRectF(0, 0, w, h - r), Theme::surface1());
    painter->fillRect(QRectF(r, h - r, w - 2 * r, r), Theme::surface1());
}

void ConsoleItem::render(QPainter& painter) const
{
    // Unlike paint(), this fills the bottom corners too.
    painter.fillRect(boundingRect(), Theme::surface1());
    // The body is hidden while a zoomed-out tile shows its picture: what counts is what it
    // would show.
    if (m_terminal->isVisibleTo(this)) {
        painter.save();
        painter.translate(m_terminal->pos());
        m_terminal->render(painter);
        painter.restore();
    }
    // The bar comes last and so lies over the card, as its higher z value has it in the scene.
    for (QGraphicsProxyWidget* proxy : {m_card, m_exit}) {
        if (!proxy || !proxy->widget())
            continue;
        painter.save();
        painter.translate(proxy->pos());
        // The card's host window normally paints on the screen; while this is held it acts as an
        // ordinary window, which the card's widgets need to draw into the painter.
        const TileProxy::DrawnAsChild drawn(proxy->widget());
        proxy->widget()->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        painter.restore();
    }
}

} // namespace vesk

#include "moc_terminal_item.cpp"

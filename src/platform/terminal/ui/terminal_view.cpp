/*
 * Shows a terminal session in a widget and turns keys, mouse and wheel into program input,
 * scrolling or selection. attach() ties the view to a session; from then on damage of the model
 * starts a timer, flushDamage() repaints the touched area and paintEvent() draws it through the
 * renderer. The scroll offset and the selection live in m_state, which the input handlers change
 * before asking for a repaint. A view may have no session, so the handlers check for one before
 * they use the model.
 */
#include "platform/terminal/ui/terminal_view.h"

#include "platform/terminal/terminal_keys.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

bool isCopy(const QKeyEvent* e) { return TerminalView::isCopyKey(e); }
bool isPaste(const QKeyEvent* e) { return TerminalView::isPasteKey(e); }

} // namespace

// Only Ctrl and Shift are compared, so the keys still match with a further modifier held.
bool TerminalView::isCopyKey(const QKeyEvent* e)
{
    return e->key() == Qt::Key_C && (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier);
}

bool TerminalView::isPasteKey(const QKeyEvent* e)
{
    return e->key() == Qt::Key_V && (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier);
}

TerminalView::TerminalView(QWidget* parent)
    : TerminalView(nullptr, parent)
{
    // attach() clears m_ownsSession, so the flag can be set only after the call.
    attach(new TerminalSession(80, 24, this));
    m_ownsSession = true;
}

TerminalView::TerminalView(TerminalSession* session, QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt then does not clear the widget before painting, so paintEvent() has to cover every pixel
    // of the area it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive with no button held too, for programs that ask for any motion.
    setMouseTracking(true);
    m_repaint.setSingleShot(true);
    m_repaint.setInterval(RepaintIntervalMs);
    connect(&m_repaint, &QTimer::timeout, this, [this]() { flushDamage(); });
    attach(session);
}

// A session owned elsewhere only loses its view: m_links are cut before the widget's children go.
TerminalView::~TerminalView() = default;

// Replaces the session and starts over with a fresh view state. Attaching the current session
// again changes nothing and keeps scroll position and selection.
void TerminalView::attach(TerminalSession* session)
{
    if (session == m_session)
        return;
    // Must come before the delete: the destroyed signal of the old session would otherwise call
    // detach() in the middle of this change.
    m_links.cut();
    if (m_session && m_ownsSession)
        delete m_session.data();
    m_ownsSession = false;
    m_session = session;
    // A button reported to the old session must not have its release sent to the new one.
    m_mouseButtonDown = -1;
    m_links.tie(this, session, m_state, [this] { onDamaged(); }, [this] { detach(); });
    if (session) {
        m_links.add(connect(session->model(), &TerminalModel::titleChanged, this, &TerminalView::titleChanged));
        fitToSize();
    }
    update();
}

void TerminalView::setBackgroundColor(const QColor& c)
{
    m_renderer.setBackground(c);
    update();
}

void TerminalView::setForegroundColor(const QColor& c)
{
    m_renderer.setForeground(c);
    update();
}

void TerminalView::setCaretColor(const QColor& c)
{
    m_renderer.setCaret(c);
    update();
}

void TerminalView::setTerminalFont(const QFont& font)
{
    m_renderer.setFont(font);
    fitToSize();
    update();
}

// A running timer is not restarted, so steady output is painted at regular intervals instead of
// being put off for as long as it lasts.
void TerminalView::onDamaged()
{
    if (!m_repaint.isActive())
        m_repaint.start();
}

// Paints at once with repaint() rather than queueing an update, and returns the area that was
// painted, empty if there was none.
QRegion TerminalView::flushDamage()
{
    TerminalModel* m = model();
    if (!m)
        return {};
    // Cell edges may fall between pixels; the aligned rectangle grows outwards to whole ones, so
    // no part of a damaged cell is left out.
    const QRegion region = m_state.takeDamage(*m)
                               .area(width(), m_renderer.cellSize().height(), QRectF(rect()))
                               .toAlignedRect();
    if (!region.isEmpty())
        repaint(region);
    return region;
}

void TerminalView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    if (!m_session) {
        painter.fillRect(area, m_renderer.background());
        return;
    }
    const qreal ch = m_renderer.cellSize().height();
    const qreal cw = m_renderer.cellSize().width();
    // With cells 15 high, an area from y = 30 to 59 needs rows 2 and 3. The bottom of a QRect is
    // its last pixel, so row 4 is not drawn in vain.
    const int first = std::max(0, int(std::floor(area.top() / ch)));
    const int last = std::min(model()->rows() - 1, int(std::floor(area.bottom() / ch)));
    if (first <= last)
        m_renderer.paint(painter, *model(), first, last, m_state.scrollOffset(), m_state.selection(), hasFocus());
    // The margin the grid does not cover.
    const qreal gridW = model()->columns() * cw;
    const qreal gridH = model()->rows() * ch;
    if (gridW < width())
        painter.fillRect(QRectF(gridW, 0, width() - gridW, height()), m_renderer.background());
    if (gridH < height())
        painter.fillRect(QRectF(0, gridH, width(), height() - gridH), m_renderer.background());
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitToSize();
}

void TerminalView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Size changes are passed over while the view is hidden, so they are caught up with here.
    fitToSize();
}

// Gives the session as many whole cells as fit, at least one each way: 803 pixels at 7.2 per cell
// make 111 columns. The session is resized only when the count changes.
void TerminalView::fitToSize()
{
    // Hidden views (a console shown elsewhere, a tile off screen) leave the size to the view
    // the user sees.
    if (!m_session || !isVisible()) {
        update();
        return;
    }
    const QSizeF cell = m_renderer.cellSize();
    const int cols = std::max(1, int(width() / cell.width()));
    const int rows = std::max(1, int(height() / cell.height()));
    if (cols != model()->columns() || rows != model()->rows())
        m_session->resize(cols, rows);
    update();
}

TerminalPos TerminalView::cellAt(const QPoint& point) const
{
    return m_session ? TerminalViewState::cellAt(*model(), m_renderer.cellSize(), QPointF(point)) : TerminalPos{0, 0};
}

// Positive values go back into the history, negative ones towards the live screen.
void TerminalView::scrollBy(int lines)
{
    if (m_session && m_state.scrollBy(*model(), lines))
        update();
}

void TerminalView::scrollToBottom()
{
    scrollBy(-m_state.scrollOffset());
}

// Static and working on a model alone, so a front end that is not this widget can send keys the
// same way.
bool TerminalView::sendKey(TerminalModel& model, const QKeyEvent* event)
{
    return sendKeyPress(model, event->key(), event->text(), event->modifiers());
}

bool TerminalView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys that give the program input stay with the terminal; Ctrl+Shift combinations
        // (other than copy and paste) are left to the application's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers();
        const bool ctrl = mods & Qt::ControlModifier;
        const bool shift = mods & Qt::ShiftModifier;
        if (isCopy(key) || isPaste(key) || !ctrl || !shift) {
            // Accepting the override makes Qt deliver the key as a normal press instead of running
            // a shortcut. Ctrl+C is thus kept for the program, while Ctrl+Shift+T goes on to the
            // application.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget::event() would use these keys to move the focus, so they are handed over before
        // it sees them.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

// Copy, paste and paging are tried first and never reach the program. What sendKey() does not take
// goes to QWidget, which lets it pass on to the parent.
void TerminalView::keyPressEvent(QKeyEvent* event)
{
    if (isCopy(event)) {
        copySelection();
        return;
    }
    if (isPaste(event)) {
        pasteClipboard();
        return;
    }
    if (!m_session) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Other modifier bits, such as the keypad one, are masked off so that they do not spoil the
    // comparison with Shift.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ShiftModifier && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        // One line less than the screen, so a line of the last page stays in sight: 23 of 24 rows.
        const int page = std::max(1, model()->rows() - 1);
        scrollBy(event->key() == Qt::Key_PageUp ? page : -page);
        return;
    }
    if (sendKey(*model(), event)) {
        // Typing brings the live screen back into view, where its effect shows.
        scrollToBottom();
        clearSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_session)
        model()->focusIn();
    // The block cursor is filled with focus and outlined without it.
    update();
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_session)
        model()->focusOut();
    update();
}

// Returns false when the event is not for the program, so the caller can use it for selection. The
// session is used unchecked, so callers must make sure there is one.
bool TerminalView::reportMouse(QMouseEvent* event, int button, bool release)
{
    TerminalSession* s = m_session;
    if (!s->allowMouseReporting() || s->mouseMode() == TerminalMouseMode::Off)
        return false;
    if (event->modifiers() & Qt::ShiftModifier)
        return false; // Shift selects even while the program takes the mouse
    const TerminalPos pos = cellAt(event->position().toPoint());
    const auto mods = event->modifiers();
    // The shift argument is always false, as events with Shift have already been turned away.
    const int flags = s->encodeMouseButton(button, release, false, mods & Qt::AltModifier,
                                           mods & Qt::ControlModifier);
    s->sendMouseReport(flags, pos.col, pos.row, int(event->position().x()), int(event->position().y()), release);
    return true;
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (!m_session)
        return;
    const int button = event->button() == Qt::LeftButton ? 0 : event->button() == Qt::MiddleButton ? 1
        : event->button() == Qt::RightButton                                                   ? 2
                                                                                                : -1;
    // The button is remembered only if its press was reported, so a release is not sent for a
    // press the program never saw.
    if (button >= 0 && reportMouse(event, button, false)) {
        m_mouseButtonDown = button;
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_state.beginSelection(*model(), m_renderer.cellSize(), QPointF(event->position().toPoint()));
        update();
    }
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_session)
        return;
    // A selection under way takes all moves, even if the program has since asked for mouse
    // reports.
    if (m_state.selecting()) {
        m_state.extendSelection(*model(), m_renderer.cellSize(), QPointF(event->position().toPoint()));
        update();
        return;
    }
    const TerminalMouseMode mode = m_session->mouseMode();
    // ButtonEvent mode wants moves only while a reported button is down; AnyEvent wants them all.
    const bool motion = mode == TerminalMouseMode::AnyEvent
        || (mode == TerminalMouseMode::ButtonEvent && m_mouseButtonDown >= 0);
    if (motion && m_session->allowMouseReporting() && !(event->modifiers() & Qt::ShiftModifier)) {
        const TerminalPos pos = cellAt(event->position().toPoint());
        // 3 stands for no button held, and 32 is added to the flags of every motion report.
        const int button = m_mouseButtonDown >= 0 ? m_mouseButtonDown : 3;
        const auto mods = event->modifiers();
        const int flags = m_session->encodeMouseButton(button, false, false, mods & Qt::AltModifier,
                                                       mods & Qt::ControlModifier) | 32;
        m_session->sendMouseReport(flags, pos.col, pos.row);
    }
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_session)
        return;
    // A left release that ends a selection belongs to the view and is not reported.
    if (event->button() == Qt::LeftButton && m_state.endSelection())
        return;
    if (m_mouseButtonDown >= 0) {
        const int button = m_mouseButtonDown;
        // Cleared before reporting, so the button is forgotten even if reportMouse() declines, for
        // instance because Shift is now held.
        m_mouseButtonDown = -1;
        reportMouse(event, button, true);
    }
}

void TerminalView::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (dy == 0 || !m_session) {
        event->ignore();
        return;
    }
    const int lines = m_state.wheelLines(dy);
    // Too small a turn for a whole line is still accepted, so that the parent does not scroll
    // instead.
    if (lines == 0) {
        event->accept();
        return;
    }
    TerminalSession* s = m_session;
    if (s->allowMouseReporting() && s->mouseMode() != TerminalMouseMode::Off) {
        const TerminalPos pos = cellAt(event->position().toPoint());
        const auto mods = event->modifiers();
        const int flags = s->encodeMouseButton(lines > 0 ? 4 : 5, false, mods & Qt::ShiftModifier,
                                               mods & Qt::AltModifier, mods & Qt::ControlModifier);
        // One report per line with a limit of 10, so a fast spin does not flood the program: -3
        // lines send button 5 three times, 25 lines send button 4 ten times.
        for (int i = 0; i < std::min(std::abs(lines), 10); ++i)
            s->sendMouseReport(flags, pos.col, pos.row);
    } else if (!model()->altScreen()) {
        scrollBy(lines);
    }
    event->accept();
}

QString TerminalView::selectedText() const
{
    if (m_state.selection().empty() || !m_session)
        return {};
    return textOf(*model(), m_state.selection());
}

// Builds the text line by line from stable line numbers, so it also works for lines scrolled out
// of view. Every grid line ends in a line break, except the last.
QString TerminalView::textOf(const TerminalModel& model, const TerminalSelection& selection)
{
    if (selection.empty())
        return {};
    const TerminalModel* m = &model;
    const int64_t off = int64_t(m->linesScrolledOff());
    const int64_t firstHistory = off - m->scrollbackSize();
    QStringList lines;
    for (int64_t line = selection.startLine; line <= selection.endLine; ++line) {
        std::vector<TerminalCell> cells;
        if (line >= off) {
            const TerminalCell* row = m->row(int(line - off));
            if (row)
                cells.assign(row, row + m->columns());
        } else if (line >= firstHistory) {
            cells = m->scrollbackCells(int(line - firstHistory));
        }
        const int from = line == selection.startLine ? selection.startCol : 0;
        const int to = line == selection.endLine ? selection.endCol : int(cells.size());
        QString text;
        for (int c = from; c < std::min<int>(to, int(cells.size())); ++c) {
            // The text of a wide character comes from its first cell, so its second would add a
            // stray space.
            if (cells[size_t(c)].continuation())
                continue;
            const QString g = m->glyphText(cells[size_t(c)]);
            text += g.isEmpty() ? QStringLiteral(" ") : g;
        }
        // Cells never written read as spaces, so the padding at the end of a line is dropped,
        // along with real trailing spaces.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}

void TerminalView::copySelection()
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TerminalView::pasteClipboard()
{
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty() || !m_session)
        return;
    scrollToBottom();
    model()->paste(text);
}

// Repaints only if there was something to clear, as this runs after each key sent to the program.
void TerminalView::clearSelection()
{
    if (m_state.clearSelection())
        update();
}

} // namespace vesk

#include "moc_terminal_view.cpp"

#include "planning/ui/kanban_card_list.h"
#include "board/board_document.h"
#include "common/clock.h"
#include "common/local_format.h"
#include "records/kanban.h"

#include "ui_kit/theme.h"
#include "planning/card_access.h"
#include "planning/ui/kanban_card_parts.h"

#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace vesk {

namespace {

// What a card's face shows, read from the card and the board (for the assignee's name).
KanbanCardView::Face faceOf(const Kanban::Card& card, const Board& board)
{
    KanbanCardView::Face f;
    f.title = card.title;
    f.done = card.done;
    f.level = card.priority;
    if (!card.notes.isEmpty())
        f.notes = card.notes.section(QLatin1Char('\n'), 0, 2);
    if (card.priority > 0)
        f.priority = QStringLiteral("\u2691 ") + KanbanCardOps::faceLabel(card.priority);
    if (card.due) {
        const QDate day = card.due->toDateTime().toLocalTime().date();
        f.late = KanbanCardOps::late(card.due, card.done, Clock::system().now().toLocalTime());
        f.due = QStringLiteral("\U0001F4C5 ") + dayAndMonth(day);
    }
    if (const auto name = KanbanCard::name(card.assignee, board))
        f.assignee = QStringLiteral("\u2192 ") + *name;
    return f;
}

// The face's fonts, made once.
struct FaceFonts {
    QFont mark = Theme::systemFont(11);
    QFont title = Theme::systemFont(13);
    QFont titleDone = [] {
        QFont f = Theme::systemFont(13);
        f.setStrikeOut(true);
        return f;
    }();
    QFont notes = Theme::systemFont(11.5);
    QFont meta = Theme::systemFont(11);
    QFontMetrics markMetrics{mark}, titleMetrics{title}, notesMetrics{notes}, metaMetrics{meta};
};

const FaceFonts& fonts()
{
    static const FaceFonts f;
    return f;
}

constexpr int kPad = 10;       // inside a face
constexpr int kGap = 6;        // between a face's lines, and between faces
constexpr int kMetaGap = 10;   // between the labels of the meta line

// The height of `text` wrapped at `width` in `metrics` (one of the faces' fonts, kept for the
// life of the process), remembered: a board laid out again at another width, or opened again,
// wraps each text once.
int wrappedHeight(const QFontMetrics& metrics, int width, const QString& text)
{
    struct Key {
        const QFontMetrics* metrics;
        int width;
        QString text;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key& k) const noexcept
        {
            return qHashMulti(0, quintptr(k.metrics), k.width, k.text);
        }
    };
    static std::unordered_map<Key, int, Hash> known;
    Key key{&metrics, width, text};
    if (const auto it = known.find(key); it != known.end())
        return it->second;
    // Bounded: a board's worth of texts at a few widths, dropped whole when it grows past that.
    if (known.size() >= 50000)
        known.clear();
    const int h = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
    known.emplace(std::move(key), h);
    return h;
}

} // namespace

KanbanCardList::KanbanCardList(QScrollArea* area, QWidget* parent) : QWidget(parent), m_area(area)
{
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize KanbanCardList::sizeHint() const { return QSize(width(), m_height); }

void KanbanCardList::layOut(Entry& e, const Kanban::Card& card, const Board& board, int width, int y)
{
    const FaceFonts& f = fonts();
    const int inner = std::max(1, width - 2 * kPad);
    e.id = card.id;
    e.face = faceOf(card, board);
    e.live = card.due.has_value() || card.assignee.has_value();
    int top = y + kPad;
    int titleLeft = kPad;
    if (e.face.done)
        titleLeft += f.markMetrics.horizontalAdvance(QStringLiteral("\u2714")) + kGap;
    const int titleWidth = std::max(1, width - kPad - titleLeft);
    const QFontMetrics& tm = f.titleMetrics;
    const int titleHeight = std::max(tm.height(), wrappedHeight(tm, titleWidth, e.face.title));
    e.titleRect = QRect(titleLeft, top, titleWidth, titleHeight);
    top += titleHeight;
    e.notesRect = QRect();
    if (!e.face.notes.isEmpty()) {
        const QFontMetrics& nm = f.notesMetrics;
        const int h = std::min(nm.lineSpacing() * 3 + 2, wrappedHeight(nm, inner, e.face.notes));
        top += kGap;
        e.notesRect = QRect(kPad, top, inner, h);
        top += h;
    }
    e.metaTop = -1;
    if (!e.face.priority.isEmpty() || !e.face.due.isEmpty() || !e.face.assignee.isEmpty()) {
        top += kGap;
        e.metaTop = top;
        top += f.metaMetrics.height();
    }
    e.rect = QRect(0, y, width, top + kPad - y);
}

void KanbanCardList::setCards(const ChunkedList<Kanban::Card>& cards, const Board& board, int width, QWidget* add)
{
    // The faces of the cards the change left as they were, at its start and at its end, are
    // kept; the ones between are laid out anew. The cards in chunks shared with the cards shown
    // are the same without comparing them.
    const std::size_t before = m_entries.size(), n = cards.size();
    std::size_t head = 0, tail = 0;
    if (width == m_width && m_cards.size() == before) {
        // The shared end is taken first: an edit that wrote a card without changing it leaves
        // equal lists whose chunks differ only there.
        const std::size_t most = std::min(before, n);
        tail = std::min(cards.sharedTail(m_cards), most);
        head = std::min(cards.sharedHead(m_cards), most - tail);
        const ChunkedList<Kanban::Card>& shown = m_cards;
        for (auto o = shown.begin() + std::ptrdiff_t(head), k = cards.begin() + std::ptrdiff_t(head); head < most - tail && *o == *k;
             ++o, ++k)
            ++head;
        for (auto o = shown.rbegin() + std::ptrdiff_t(tail), k = cards.rbegin() + std::ptrdiff_t(tail); tail < most - head && *o == *k;
             ++o, ++k)
            ++tail;
    }
    m_width = width;
    m_cards = cards;
    for (std::size_t i = head; i < before - tail; ++i)
        m_live -= m_entries[i].live ? 1 : 0;
    const auto at = m_entries.begin() + std::ptrdiff_t(head);
    const auto kept = m_entries.erase(at, at + std::ptrdiff_t(before - tail - head));
    std::vector<Entry> fresh;
    fresh.reserve(n - tail - head);
    for (auto k = cards.begin() + std::ptrdiff_t(head), end = cards.end() - std::ptrdiff_t(tail); k != end; ++k)
        fresh.push_back(Entry{k->id, {}, {}, {}, {}, -1, false});
    m_entries.insert(kept, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));

    // From the first new face down: new faces and live ones (a due date is late from one day to
    // the next, an assignee's name follows the board) are laid out, the others only move. Below
    // the new faces, without live ones, the first face already in its place ends the walk.
    const std::size_t freshEnd = n - tail;
    std::size_t i = m_live > 0 ? 0 : head;
    int y = i > 0 ? m_entries[i - 1].rect.bottom() + 1 + kGap : 0;
    for (; i < n; ++i) {
        Entry& e = m_entries[i];
        const bool isNew = i >= head && i < freshEnd;
        if (isNew || e.live) {
            const bool wasLive = !isNew && e.live;
            layOut(e, std::as_const(m_cards)[i], board, width, y);
            m_live += (e.live ? 1 : 0) - (wasLive ? 1 : 0);
        } else if (const int dy = y - e.rect.top(); dy != 0) {
            e.rect.translate(0, dy);
            e.titleRect.translate(0, dy);
            if (!e.notesRect.isNull())
                e.notesRect.translate(0, dy);
            if (e.metaTop >= 0)
                e.metaTop += dy;
        } else if (i >= freshEnd && m_live == 0) {
            break;
        }
        y = e.rect.bottom() + 1 + kGap;
    }
    m_indexed = false;
    y = n ? m_entries.back().rect.bottom() + 1 + kGap : 0;
    if (add) {
        const int h = add->sizeHint().height();
        add->setGeometry(0, y, width, h);
        y += h;
    }
    setMinimumHeight(y);
    m_height = y;
    update();
}

const KanbanCardList::Entry* KanbanCardList::entry(const QUuid& id) const
{
    if (!m_indexed) {
        m_index.clear();
        m_index.reserve(qsizetype(m_entries.size()));
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].id, int(i));
        m_indexed = true;
    }
    const auto it = m_index.constFind(id);
    return it == m_index.cend() ? nullptr : &m_entries[std::size_t(*it)];
}

void KanbanCardList::setDragged(const std::optional<QUuid>& id)
{
    if (m_dragged != id) {
        m_dragged = id;
        update();
    }
}

double KanbanCardList::opacity(const QUuid& id) const { return m_dragged == id ? kDraggedOpacity : 1.0; }

void KanbanCardList::paintFace(QPainter& p, const Entry& e)
{
    const FaceFonts& f = fonts();
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::surface2());
    p.drawRoundedRect(QRectF(e.rect), 8, 8);
    const QPoint at = e.rect.topLeft();
    if (e.face.done) {
        p.setFont(f.mark);
        p.setPen(Theme::accent());
        p.drawText(QRect(at + QPoint(kPad, kPad), QSize(e.titleRect.left() - kPad, f.markMetrics.height())),
                   Qt::AlignLeft | Qt::AlignTop, QStringLiteral("\u2714"));
    }
    p.setFont(e.face.done ? f.titleDone : f.title);
    p.setPen(e.face.done ? Theme::textTertiary() : Theme::text());
    p.drawText(e.titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, e.face.title);
    if (!e.notesRect.isEmpty()) {
        p.save();
        p.setClipRect(e.notesRect, Qt::IntersectClip);
        p.setFont(f.notes);
        p.setPen(Theme::textSecondary());
        p.drawText(e.notesRect.adjusted(0, 0, 0, f.notesMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   e.face.notes);
        p.restore();
    }
    if (e.metaTop >= 0) {
        p.setFont(f.meta);
        int x = kPad;
        const auto label = [&](const QString& text, const QColor& color) {
            if (text.isEmpty())
                return;
            const int w = f.metaMetrics.horizontalAdvance(text);
            p.setPen(color);
            p.drawText(QRect(x, e.metaTop, std::max(0, e.rect.width() - kPad - x), f.metaMetrics.height()),
                       Qt::AlignLeft | Qt::AlignTop, f.metaMetrics.elidedText(text, Qt::ElideRight, e.rect.width() - kPad - x));
            x += w + kMetaGap;
        };
        label(e.face.priority, KanbanCardParts::priorityColor(e.face.level));
        label(e.face.due, e.face.late ? Theme::red() : Theme::textTertiary());
        label(e.face.assignee, Theme::textSecondary());
    }
}

void KanbanCardList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = event->rect();
    // Faces are in order of their tops: start at the first one that reaches the exposed band.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), exposed.top(),
                               [](const Entry& e, int top) { return e.rect.bottom() < top; });
    for (; it != m_entries.end() && it->rect.top() <= exposed.bottom(); ++it) {
        p.setOpacity(opacity(it->id));
        paintFace(p, *it);
    }
}

// ---- The ghost -------------------------------------------------------------------------------

namespace {

constexpr int kGhostMargin = 8;     // room around the face for its turn
constexpr double kGhostTurn = 1.5;  // degrees

} // namespace

KanbanDragGhost::KanbanDragGhost(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dragGhost"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 89));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);
    hide();
}

void KanbanDragGhost::setFace(const KanbanCardList::Entry& entry)
{
    m_entry = entry;
    resize(entry.rect.size() + QSize(2 * kGhostMargin, 2 * kGhostMargin));
    update();
}

void KanbanDragGhost::place(QPointF topLeft)
{
    move(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))) - QPoint(kGhostMargin, kGhostMargin));
}

QPoint KanbanDragGhost::faceTopLeft() const { return pos() + QPoint(kGhostMargin, kGhostMargin); }

double KanbanDragGhost::turn() { return kGhostTurn; }

void KanbanDragGhost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.rotate(kGhostTurn);
    p.translate(-centre);
    // The face was laid out in its column: bring its rectangle to the middle of the ghost.
    p.translate(QPointF(kGhostMargin, kGhostMargin) - QPointF(m_entry.rect.topLeft()));
    KanbanCardList::paintFace(p, m_entry);
}

void KanbanCardList::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (const auto id = at(e->position().toPoint()))
        Q_EMIT cardActivated(*id);
}

void KanbanCardList::mousePressEvent(QMouseEvent* e)
{
    m_press.reset();
    if (e->button() == Qt::LeftButton)
        if (const auto id = at(e->position().toPoint()))
            m_press = std::pair{*id, e->globalPosition()};
}

void KanbanCardList::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_press)
        return;
    if (m_dragging || (e->globalPosition() - m_press->second).manhattanLength() >= 4) {
        m_dragging = true;
        QWidget* space = m_area->viewport();
        Q_EMIT cardDragged(m_press->first, space->mapFromGlobal(e->globalPosition()), space->mapFromGlobal(m_press->second));
    }
}

void KanbanCardList::mouseReleaseEvent(QMouseEvent*)
{
    m_press.reset();
    if (m_dragging) {
        m_dragging = false;
        Q_EMIT cardDropped();
    }
}

void KanbanCardList::contextMenuEvent(QContextMenuEvent* e)
{
    if (const auto id = at(e->pos()))
        Q_EMIT cardContextMenuRequested(*id, e->globalPos());
}

std::optional<QUuid> KanbanCardList::at(QPoint p) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), p.y(), [](const Entry& e, int y) { return e.rect.bottom() < y; });
    if (it != m_entries.end() && it->rect.contains(p))
        return it->id;
    return std::nullopt;
}

} // namespace vesk
#include "moc_kanban_card_list.cpp"

#include "planning/ui/kanban_card_view.h"

#include "ui_kit/theme.h"
#include "ui_kit/vesk_alert.h"
#include "planning/card_access.h"
#include "planning/linked_agents.h"
#include "planning/ui/linked_agents_caption.h"

#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

QColor paletteColor(std::int64_t index)
{
    const auto& p = KanbanOps::palette();
    const auto n = static_cast<std::int64_t>(p.size());
    const auto& c = p[static_cast<std::size_t>(((index % n) + n) % n)];
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

QColor priorityColor(std::int64_t priority)
{
    switch (KanbanCardOps::clampPriority(priority)) {
    case 1: return Theme::green();
    case 2: return Theme::amber();
    case 3: return Theme::red();
    default: return Theme::textTertiary();
    }
}

QToolButton* flatButton(const QString& text, const QColor& color, double size, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::systemFont(size));
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; } "
                                    "QToolButton::menu-indicator { image: none; }")
                         .arg(Theme::css(color)));
    return b;
}

Date startOfDay(const QDate& day) { return Date::fromDateTime(day.startOfDay()); }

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
        f.late = KanbanCardOps::late(card.due, card.done, QDateTime::currentDateTime());
        f.due = QStringLiteral("\U0001F4C5 ") + QLocale().toString(day, QStringLiteral("d MMM"));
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

} // namespace

// The cards of one column, painted in one widget: each face laid out once per change, only the
// faces in view painted. A double click edits a card, the context menu acts on it, and a drag
// starts after 4 points. The "+ Card" button sits under the last face.
class KanbanCardList : public QWidget {
public:
    KanbanCardList(KanbanCardView* view, QScrollArea* area) : m_view(view), m_area(area)
    {
        setMouseTracking(false);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    struct Entry {
        QUuid id;
        KanbanCardView::Face face;
        QRect rect;       // the face, in this widget
        QRect titleRect;  // where the title is drawn
        QRect notesRect;  // empty without notes
        int metaTop = -1;  // the meta line's top, -1 without one
    };

    void setCards(const std::vector<Kanban::Card>& cards, const Board& board, int width, QWidget* add)
    {
        const FaceFonts& f = fonts();
        m_entries.clear();
        m_entries.reserve(cards.size());
        m_index.clear();
        const int inner = std::max(1, width - 2 * kPad);
        int y = 0;
        for (const auto& card : cards) {
            Entry e;
            e.id = card.id;
            e.face = faceOf(card, board);
            int top = y + kPad;
            int titleLeft = kPad;
            if (e.face.done)
                titleLeft += f.markMetrics.horizontalAdvance(QStringLiteral("\u2714")) + kGap;
            const int titleWidth = std::max(1, width - kPad - titleLeft);
            const QFontMetrics& tm = f.titleMetrics;
            const int titleHeight = std::max(tm.height(), tm.boundingRect(QRect(0, 0, titleWidth, 1 << 20), Qt::TextWordWrap, e.face.title).height());
            e.titleRect = QRect(titleLeft, top, titleWidth, titleHeight);
            top += titleHeight;
            if (!e.face.notes.isEmpty()) {
                const QFontMetrics& nm = f.notesMetrics;
                const int h = std::min(nm.lineSpacing() * 3 + 2, nm.boundingRect(QRect(0, 0, inner, 1 << 20), Qt::TextWordWrap, e.face.notes).height());
                top += kGap;
                e.notesRect = QRect(kPad, top, inner, h);
                top += h;
            }
            if (!e.face.priority.isEmpty() || !e.face.due.isEmpty() || !e.face.assignee.isEmpty()) {
                top += kGap;
                e.metaTop = top;
                top += f.metaMetrics.height();
            }
            e.rect = QRect(0, y, width, top + kPad - y);
            y = e.rect.bottom() + 1 + kGap;
            m_index.insert(e.id, int(m_entries.size()));
            m_entries.push_back(std::move(e));
        }
        if (add) {
            const int h = add->sizeHint().height();
            add->setGeometry(0, y, width, h);
            y += h;
        }
        setMinimumHeight(y);
        m_height = y;
        update();
    }

    const Entry* entry(const QUuid& id) const
    {
        const auto it = m_index.constFind(id);
        return it == m_index.cend() ? nullptr : &m_entries[std::size_t(*it)];
    }
    const std::vector<Entry>& entries() const { return m_entries; }
    void setDragged(const std::optional<QUuid>& id)
    {
        if (m_dragged != id) {
            m_dragged = id;
            update();
        }
    }
    QSize sizeHint() const override { return QSize(width(), m_height); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const FaceFonts& f = fonts();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect exposed = event->rect();
        // Faces are in order of their tops: start at the first one that reaches the exposed band.
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), exposed.top(),
                                   [](const Entry& e, int top) { return e.rect.bottom() < top; });
        for (; it != m_entries.end() && it->rect.top() <= exposed.bottom(); ++it) {
            const Entry& e = *it;
            p.setOpacity(m_dragged == e.id ? 0.45 : 1.0);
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
            p.drawText(e.titleRect.translated(0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, e.face.title);
            if (!e.notesRect.isEmpty()) {
                p.save();
                p.setClipRect(e.notesRect);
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
                label(e.face.priority, priorityColor(e.face.level));
                label(e.face.due, e.face.late ? Theme::red() : Theme::textTertiary());
                label(e.face.assignee, Theme::textSecondary());
            }
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (const auto id = at(e->position().toPoint()))
            m_view->edit(*id);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        m_press.reset();
        if (e->button() == Qt::LeftButton)
            if (const auto id = at(e->position().toPoint()))
                m_press = std::pair{*id, e->globalPosition()};
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_press)
            return;
        if (m_dragging || (e->globalPosition() - m_press->second).manhattanLength() >= 4) {
            m_dragging = true;
            m_view->dragTo(m_press->first, m_area->viewport()->mapFromGlobal(e->globalPosition()));
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_press.reset();
        if (m_dragging) {
            m_dragging = false;
            m_view->drop();
        }
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        if (const auto id = at(e->pos()))
            if (QMenu* menu = m_view->cardMenu(*id))
                menu->exec(e->globalPos());
    }

private:
    std::optional<QUuid> at(QPoint p) const
    {
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), p.y(), [](const Entry& e, int y) { return e.rect.bottom() < y; });
        if (it != m_entries.end() && it->rect.contains(p))
            return it->id;
        return std::nullopt;
    }

    KanbanCardView* m_view;
    QScrollArea* m_area;  // the columns area, whose viewport a drag reports in
    std::vector<Entry> m_entries;
    QHash<QUuid, int> m_index;
    int m_height = 0;
    std::optional<QUuid> m_dragged;
    std::optional<std::pair<QUuid, QPointF>> m_press;
    bool m_dragging = false;
};


std::function<bool(QWidget*, const QString&)>& KanbanCardView::confirm()
{
    static std::function<bool(QWidget*, const QString&)> ask = [](QWidget* parent, const QString& question) {
        auto alert = VeskAlert::vesk(parent);
        alert->setMessageText(question);
        alert->addButton(QStringLiteral("Delete"));
        alert->addButton(QStringLiteral("Cancel"));
        return alert->runModal() == VeskAlert::firstButton;
    };
    return ask;
}

const QUuid& KanbanCardView::viewportKey()
{
    static const QUuid key = QUuid::createUuid();
    return key;
}

KanbanCardView::KanbanCardView(BoardDocument* document, const QUuid& tile, QWidget* parent)
    : QWidget(parent), m_document(document), m_tile(tile)
{
    setObjectName(QStringLiteral("kanbanBoard"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    setPalette(pal);
    setAutoFillBackground(true);
    if (const Tile* t = m_document ? m_document->tile(tile) : nullptr; t && !t->kanban)
        m_default = Kanban();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 0);
    header->setSpacing(10);
    m_ring = new DoneRing(this);
    m_counter = Theme::plainLabel(QString(), Theme::systemFont(12), Theme::textSecondary(), this);
    m_counter->setToolTip(QStringLiteral("Done"));
    m_caption = new LinkedAgentsCaption(this);
    m_addColumn = flatButton(QStringLiteral("+"), Theme::textTertiary(), 13, this);
    m_addColumn->setToolTip(QStringLiteral("New column"));
    header->addWidget(m_ring);
    header->addWidget(m_counter);
    header->addWidget(m_caption, 1);
    header->addStretch(0);
    header->addWidget(m_addColumn);
    layout->addLayout(header);

    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("columns"));
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->viewport()->setAutoFillBackground(false);
    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("columnsRow"));
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(14, 14, 14, 14);
    m_rowLayout->setSpacing(12);
    m_area->setWidget(m_row);
    layout->addWidget(m_area, 1);
    m_marker = new QFrame(m_area->viewport());
    m_marker->setFixedHeight(2);
    m_marker->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(Theme::css(Theme::accent())));
    m_marker->hide();

    connect(m_addColumn, &QToolButton::clicked, this, [this] { change([](Kanban& b) { KanbanCardOps::addColumn(b); }); });
    if (m_document) {
        connect(m_document, &BoardDocument::tileChanged, this, [this](const QUuid& id, BoardDocument::Parts parts) {
            if (id == m_tile && (parts & BoardDocument::Part::payload))
                refresh();
        });
        connect(m_document, &BoardDocument::changed, this, &KanbanCardView::refreshCaption);
        connect(m_document, &BoardDocument::replaced, this, &KanbanCardView::refresh);
    }
    refresh();
    refreshCaption();
}

KanbanCardView::~KanbanCardView()
{
    if (m_editor)
        delete m_editor.data();
}

Kanban KanbanCardView::board() const
{
    const Tile* t = m_document ? m_document->tile(m_tile) : nullptr;
    if (t && t->kanban)
        return *t->kanban;
    return m_default.value_or(Kanban());
}

bool KanbanCardView::change(const std::function<void(Kanban&)>& fn)
{
    return m_document && KanbanCardOps::edit(*m_document, m_tile, fn, m_default);
}

void KanbanCardView::refreshCaption()
{
    if (m_document)
        m_caption->setAgents(LinkedAgents::of(m_document->board(), m_tile));
    if (m_editor)
        m_editor->refresh();
}

void KanbanCardView::refresh()
{
    if (m_drag) {
        m_refreshPending = true;
        return;
    }
    const Kanban b = board();
    const auto counts = KanbanCardOps::counts(b);
    m_ring->setProgress(counts.total ? double(counts.finished) / counts.total : 0);
    m_counter->setText(QString::number(counts.finished) + QLatin1Char('/') + QString::number(counts.total));

    const int h = m_area->horizontalScrollBar()->value();
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_columns.clear();
    m_cardLists.clear();
    m_lists.clear();
    const double width = KanbanCardOps::columnWidth(int(b.columns.size()), m_area->viewport()->width());
    for (std::size_t i = 0; i < b.columns.size(); ++i)
        m_rowLayout->addWidget(makeColumn(b.columns[i], int(i), width));
    m_rowLayout->addStretch(1);
    m_area->horizontalScrollBar()->setValue(h);
    if (m_editor)
        m_editor->refresh();
}

QWidget* KanbanCardView::makeColumn(const Kanban::Column& column, int, double width)
{
    auto* col = new QWidget;
    col->setFixedWidth(int(width));
    col->setMinimumHeight(120);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* dot = new QLabel(col);
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(Theme::css(paletteColor(column.color))));
    head->addWidget(dot);
    const QUuid id = column.id;
    if (m_renaming == id) {
        auto* field = new QLineEdit(column.name, col);
        field->setObjectName(QStringLiteral("rename"));
        field->setFrame(false);
        field->setFont(Theme::systemFont(12.5, QFont::DemiBold));
        head->addWidget(field, 1);
        auto finish = [this, id, field] {
            if (m_renaming != id)
                return;
            m_renaming.reset();
            const QString typed = field->text();
            change([&](Kanban& b) { KanbanCardOps::finishRename(b, id, typed); });
        };
        connect(field, &QLineEdit::editingFinished, this, finish);
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
    } else {
        auto* name = Theme::plainLabel(column.name, Theme::systemFont(12.5, QFont::DemiBold), Theme::text(), col);
        name->setObjectName(QStringLiteral("name"));
        head->addWidget(name, 1);
    }
    head->addWidget(Theme::plainLabel(QString::number(column.cards.size()), Theme::systemFont(11.5), Theme::textTertiary(), col));
    auto* menu = flatButton(QStringLiteral("\u22EF"), Theme::textTertiary(), 11, col);
    menu->setObjectName(QStringLiteral("columnMenu"));
    menu->setPopupMode(QToolButton::InstantPopup);
    auto* m = new QMenu(menu);
    menu->setMenu(m);
    connect(m, &QMenu::aboutToShow, this, [this, id, m] {
        QMenu* built = columnMenu(id);
        m->clear();
        m->addActions(built->actions());
    });
    head->addWidget(menu);
    v->addLayout(head);

    auto* list = new QScrollArea(col);
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new KanbanCardList(this, m_area);
    auto* add = flatButton(QStringLiteral("+  Card"), Theme::textTertiary(), 12.5, host);
    add->setObjectName(QStringLiteral("addCard"));
    add->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(add, &QToolButton::clicked, this, [this, id] {
        std::optional<QUuid> fresh;
        change([&](Kanban& b) { fresh = KanbanCardOps::addCard(b, id); });
        if (fresh)
            edit(*fresh);
    });
    static const Board none;
    host->setCards(column.cards, m_document ? m_document->board() : none, int(width), add);
    for (const auto& k : column.cards)
        m_cardLists.insert(k.id, host);
    list->setWidget(host);
    list->viewport()->setAutoFillBackground(false);
    v->addWidget(list, 1);
    m_columns.insert(id, col);
    m_lists.insert(id, list);
    return col;
}

QMenu* KanbanCardView::columnMenu(const QUuid& column)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater, Qt::QueuedConnection);
    const Kanban b = board();
    const int index = KanbanCardOps::columnIndex(b, column);
    if (index >= int(b.columns.size()))
        return menu;
    const Kanban::Column drawn = b.columns[index];
    menu->addAction(QStringLiteral("Rename"), this, [this, column] { startRename(column); });
    menu->addAction(QStringLiteral("Add card"), this, [this, index] { change([&](Kanban& k) { KanbanCardOps::addCardAt(k, index); }); });
    QMenu* colors = menu->addMenu(QStringLiteral("Color"));
    for (int c = 0; c < int(KanbanOps::colorNames().size()); ++c)
        colors->addAction(KanbanOps::colorNames()[c], this, [this, index, c] { change([&](Kanban& k) { KanbanCardOps::setColor(k, index, c); }); });
    if (drawn.cards.size() >= 2)
        menu->addAction(QStringLiteral("Sort by priority"), this,
                        [this, index] { change([&](Kanban& k) { KanbanCardOps::sortByPriority(k, index); }); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Move left"), this, [this, index] { change([&](Kanban& k) { KanbanCardOps::moveColumn(k, index, -1); }); })
        ->setEnabled(index > 0);
    menu->addAction(QStringLiteral("Move right"), this, [this, index] { change([&](Kanban& k) { KanbanCardOps::moveColumn(k, index, 1); }); })
        ->setEnabled(index + 1 < int(b.columns.size()));
    if (std::any_of(drawn.cards.begin(), drawn.cards.end(), [](const auto& k) { return k.done; }))
        menu->addAction(QStringLiteral("Clear done cards"), this,
                        [this, index] { change([&](Kanban& k) { KanbanCardOps::clearDone(k, index); }); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete column"), this, [this, drawn] {
        // The question runs a nested loop: the board is read again afterwards, by id.
        if (!drawn.cards.empty() && !confirm()(this, KanbanCardOps::deleteQuestion(drawn)))
            return;
        change([&](Kanban& k) { KanbanCardOps::deleteColumn(k, drawn.id); });
    });
    return menu;
}

QMenu* KanbanCardView::cardMenu(const QUuid& card)
{
    const Kanban b = board();
    const auto at = KanbanOps::locate(b, card);
    if (!at)
        return nullptr;
    const Kanban::Card k = b.columns[at->first].cards[at->second];
    const QUuid column = b.columns[at->first].id;
    auto* menu = new QMenu(this);
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater, Qt::QueuedConnection);
    menu->addAction(k.done ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done"), this, [this, card] {
        change([&](Kanban& x) { KanbanCardOps::mutate(x, card, [](Kanban::Card& c) { c.done = !c.done; }); });
    });
    menu->addAction(QStringLiteral("Edit"), this, [this, card] { edit(card); });
    menu->addAction(QStringLiteral("Duplicate"), this,
                    [this, card, column] { change([&](Kanban& x) { KanbanCardOps::duplicate(x, column, card); }); });
    QMenu* to = menu->addMenu(QStringLiteral("Move to"));
    for (const auto& other : KanbanCardOps::otherColumns(b, column)) {
        const QUuid target = other.id;
        to->addAction(menuText(other.name), this, [this, card, target] { change([&](Kanban& x) { KanbanOps::move(x, card, target); }); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete card"), this, [this, card] { change([&](Kanban& x) { KanbanCardOps::deleteCard(x, card); }); });
    return menu;
}

void KanbanCardView::startRename(const QUuid& column)
{
    m_renaming = column;
    refresh();
}

QLineEdit* KanbanCardView::renameField() const { return m_row->findChild<QLineEdit*>(QStringLiteral("rename")); }

void KanbanCardView::edit(const std::optional<QUuid>& card)
{
    if (m_editor)
        m_editor->close();
    if (!card)
        return;
    m_editor = new KanbanCardEditor(this, *card, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    if (KanbanCardList* list = m_cardLists.value(*card))
        if (const auto* e = list->entry(*card))
            m_editor->move(list->mapToGlobal(e->rect.bottomLeft() + QPoint(0, 1)));
    m_editor->show();
}

Frames<QUuid> KanbanCardView::frames() const
{
    Frames<QUuid> f;
    QWidget* space = m_area->viewport();
    const auto put = [&](const QUuid& id, QWidget* w) {
        if (w->isVisible() || !isVisible())
            f.rects.insert(id, QRectF(w->mapTo(space, QPoint(0, 0)), w->size()));
    };
    for (auto it = m_columns.begin(); it != m_columns.end(); ++it)
        put(it.key(), it.value());
    for (QScrollArea* list : std::as_const(m_lists)) {
        auto* cards = static_cast<KanbanCardList*>(list->widget());
        const QPoint origin = cards->mapTo(space, QPoint(0, 0));
        for (const auto& e : cards->entries())
            f.rects.insert(e.id, QRectF(e.rect.translated(origin)));
    }
    f.rects.insert(viewportKey(), QRectF(QPointF(0, 0), space->size()));
    return f;
}

std::optional<KanbanCardView::Face> KanbanCardView::face(const QUuid& card) const
{
    if (KanbanCardList* list = m_cardLists.value(card))
        if (const auto* e = list->entry(card))
            return e->face;
    return std::nullopt;
}

std::optional<QRect> KanbanCardView::cardRect(const QUuid& card) const
{
    if (KanbanCardList* list = m_cardLists.value(card))
        if (const auto* e = list->entry(card))
            return e->rect.translated(list->mapTo(m_area->viewport(), QPoint(0, 0)));
    return std::nullopt;
}

void KanbanCardView::dragTo(const QUuid& card, QPointF at)
{
    m_drag = card;
    m_dragAt = at;
    if (KanbanCardList* list = m_cardLists.value(card))
        list->setDragged(card);
    const Kanban b = board();
    const Frames<QUuid> f = frames();
    const auto drop = KanbanCardOps::target(b, f, card, at);
    if (drop) {
        const QRectF col = f.value(drop->column);
        double y = col.top() + 28;
        if (drop->before)
            y = f.value(*drop->before).top() - 4;
        else if (const auto* c = [&]() -> const Kanban::Column* {
                     for (const auto& x : b.columns)
                         if (x.id == drop->column)
                             return &x;
                     return nullptr;
                 }(); c && !c->cards.empty())
            y = f.value(c->cards.back().id).bottom() + 2;
        m_marker->setGeometry(int(col.left()) + 4, int(y), int(col.width()) - 8, 2);
        m_marker->show();
        m_marker->raise();
    } else {
        m_marker->hide();
    }
    if (const auto scroll = KanbanCardOps::autoscroll(b, f, viewportKey(), card, at); scroll && scroll != m_scrollTo) {
        m_scrollTo = scroll;
        applyScroll(*scroll);
    }
}

void KanbanCardView::applyScroll(const KanbanCardOps::Scroll& scroll)
{
    if (!scroll.column) {
        if (QWidget* c = m_columns.value(scroll.target))
            m_area->ensureWidgetVisible(c, 0, 0);
    } else if (QScrollArea* list = m_lists.value(*scroll.column)) {
        if (const auto* e = static_cast<KanbanCardList*>(list->widget())->entry(scroll.target))
            list->ensureVisible(e->rect.center().x(), e->rect.center().y(), e->rect.width() / 2, e->rect.height() / 2);
    }
}

void KanbanCardView::drop()
{
    if (!m_drag)
        return;
    const QUuid card = *m_drag;
    if (KanbanCardList* list = m_cardLists.value(card))
        list->setDragged(std::nullopt);
    const auto target = KanbanCardOps::target(board(), frames(), card, m_dragAt);
    m_drag.reset();
    m_scrollTo.reset();
    m_marker->hide();
    m_refreshPending = false;
    if (!target || !change([&](Kanban& b) { KanbanOps::move(b, card, target->column, target->before); }))
        refresh();
}

// --- Editor ----------------------------------------------------------------------------------

KanbanCardEditor::KanbanCardEditor(KanbanCardView* card, const QUuid& id, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_view(card), m_id(id)
{
    setObjectName(QStringLiteral("kanbanEditor"));
    setStyleSheet(QStringLiteral("#kanbanEditor { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(Theme::css(Theme::surface2()), Theme::css(Theme::border())));
    setFixedWidth(370);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    const QString field = QStringLiteral("background: %1; border: 1px solid %2; border-radius: 9px; color: %3; padding: 6px 12px;")
                              .arg(Theme::css(Theme::surface1()), Theme::css(Theme::border()), Theme::css(Theme::text()));
    m_title = new QLineEdit(this);
    m_title->setPlaceholderText(QStringLiteral("Name"));
    m_title->setFont(Theme::systemFont(14, QFont::DemiBold));
    m_title->setStyleSheet(field);
    v->addWidget(m_title);
    m_notes = new QPlainTextEdit(this);
    m_notes->setPlaceholderText(QStringLiteral("Notes"));
    m_notes->setFont(Theme::systemFont(12.5));
    m_notes->setStyleSheet(field);
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 4 + 20);
    v->addWidget(m_notes);

    const auto row = [&](const QString& label) {
        auto* h = new QHBoxLayout;
        h->setSpacing(6);
        auto* l = Theme::plainLabel(label, Theme::systemFont(12), Theme::textTertiary(), this);
        l->setFixedWidth(74);
        h->addWidget(l);
        v->addLayout(h);
        return h;
    };
    QHBoxLayout* assignee = row(QStringLiteral("Assignee"));
    m_assignee = flatButton(QString(), Theme::textSecondary(), 12, this);
    m_assignee->setPopupMode(QToolButton::InstantPopup);
    m_assignee->setToolTip(QStringLiteral("The agent gets the task as an order; the card moves to In progress, and to Done "
                                          "when it's finished"));
    m_menu = new QMenu(m_assignee);
    m_assignee->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, [this] { assigneeMenu(); });
    assignee->addWidget(m_assignee);
    assignee->addStretch(1);

    QHBoxLayout* priority = row(QStringLiteral("Priority"));
    for (int p = 0; p <= 3; ++p) {
        auto* chip = flatButton(KanbanCardOps::chipLabel(p), Theme::textSecondary(), 12, this);
        chip->setCheckable(true);
        connect(chip, &QToolButton::clicked, this, [this, p] { write([p](Kanban::Card& c) { c.priority = p; }); });
        priority->addWidget(chip);
        m_priority << chip;
    }
    priority->addStretch(1);

    QHBoxLayout* due = row(QStringLiteral("Due"));
    const std::pair<QString, int> choices[] = {{QStringLiteral("Today"), 0}, {QStringLiteral("Tomorrow"), 1}, {QStringLiteral("Next week"), 7}};
    for (const auto& [label, days] : choices) {
        auto* chip = flatButton(label, Theme::textSecondary(), 12, this);
        chip->setCheckable(true);
        const int d = days;
        connect(chip, &QToolButton::clicked, this, [this, d] {
            const Date day = startOfDay(QDate::currentDate().addDays(d));
            write([day](Kanban::Card& c) {
                if (c.due == day)
                    c.due.reset();
                else
                    c.due = day;
            });
        });
        due->addWidget(chip);
        m_due.insert(label, chip);
    }
    due->addStretch(1);

    QHBoxLayout* date = row(QString());
    m_date = new QDateEdit(this);
    m_date->setCalendarPopup(true);
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (m_loading)
            return;
        const Date day = startOfDay(d);
        write([day](Kanban::Card& c) { c.due = day; });
    });
    m_clearDue = flatButton(QStringLiteral("\u2715"), Theme::textTertiary(), 9, this);
    m_clearDue->setToolTip(QStringLiteral("No date"));
    connect(m_clearDue, &QToolButton::clicked, this, [this] { write([](Kanban::Card& c) { c.due.reset(); }); });
    date->addWidget(m_date);
    date->addWidget(m_clearDue);
    date->addStretch(1);

    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& t) { write([t](Kanban::Card& c) { c.title = t; }); });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        const QString t = m_notes->toPlainText();
        write([t](Kanban::Card& c) {
            c.notes = t;
            c.agentNotes.reset();
        });
    });
    refresh();
}

Kanban::Card KanbanCardEditor::value() const
{
    const Kanban b = m_view->board();
    if (const auto at = KanbanOps::locate(b, m_id))
        return b.columns[at->first].cards[at->second];
    Kanban::Card blank;
    return blank;
}

void KanbanCardEditor::write(const std::function<void(Kanban::Card&)>& fn)
{
    m_view->change([&](Kanban& b) { KanbanCardOps::mutate(b, m_id, fn); });
}

void KanbanCardEditor::refresh()
{
    const Kanban::Card c = value();
    // What the user typed is in the tile already, so only changes from elsewhere reach the fields.
    m_loading = true;
    if (m_title->text() != c.title)
        m_title->setText(c.title);
    if (m_notes->toPlainText() != c.notes)
        m_notes->setPlainText(c.notes);
    static const Board none;
    const Board& board = m_view->document() ? m_view->document()->board() : none;
    const auto name = KanbanCard::name(c.assignee, board);
    m_assignee->setText(name.value_or(QStringLiteral("Nobody")) + QStringLiteral("  \u2195"));
    m_assignee->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                                             "padding: 0 10px; min-height: 26px; } QToolButton::menu-indicator { image: none; }")
                                  .arg(Theme::css(c.assignee ? Theme::text() : Theme::textSecondary()),
                                       Theme::css(Theme::surface1()), Theme::css(Theme::border())));
    for (int p = 0; p <= 3; ++p)
        m_priority[p]->setChecked(KanbanCardOps::clampPriority(c.priority) == p && c.priority == p);
    const QDate today = QDate::currentDate();
    const std::pair<QString, int> choices[] = {{QStringLiteral("Today"), 0}, {QStringLiteral("Tomorrow"), 1}, {QStringLiteral("Next week"), 7}};
    for (const auto& [label, days] : choices)
        m_due.value(label)->setChecked(c.due == startOfDay(today.addDays(days)));
    m_date->setVisible(c.due.has_value());
    m_clearDue->setVisible(c.due.has_value());
    if (c.due)
        m_date->setDate(c.due->toDateTime().toLocalTime().date());
    m_loading = false;
}

QMenu* KanbanCardEditor::assigneeMenu()
{
    m_menu->clear();
    BoardDocument* doc = m_view->document();
    if (!doc)
        return m_menu;
    const QPointer<BoardDocument> guard(doc);
    const QUuid tile = m_view->tile(), card = m_id;
    const auto assign = [guard, tile, card](std::optional<QUuid> to) {
        if (guard)
            KanbanCardOps::assign(*guard, tile, card, to);
    };
    m_menu->addAction(QStringLiteral("Nobody"), this, [assign] { assign(std::nullopt); });
    const auto consoles = KanbanCardOps::assignable(doc->board());
    const auto groups = doc->board().groups.value_or(std::vector<Board::Group>{});
    if (consoles.empty() && groups.empty()) {
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("No agents on the board \u2014 add Claude"))->setEnabled(false);
    }
    if (!consoles.empty()) {
        m_menu->addSeparator();
        for (const Tile& t : consoles) {
            const QUuid id = t.id;
            m_menu->addAction(menuText(t.title), this, [assign, id] { assign(id); });
        }
    }
    if (!groups.empty()) {
        m_menu->addSeparator();
        for (const auto& g : groups) {
            const QUuid id = g.id;
            m_menu->addAction(menuText(QStringLiteral("Group \u00AB") + g.name + QStringLiteral("\u00BB")), this, [assign, id] { assign(id); });
        }
    }
    return m_menu;
}

QToolButton* KanbanCardEditor::priorityChip(int priority) const { return m_priority.value(priority); }
QToolButton* KanbanCardEditor::dueChip(const QString& label) const { return m_due.value(label); }

} // namespace vesk

#include "orders/ui/thread_view.h"
#include "board/board.h"
#include "common/local_format.h"

#include "ui_kit/dot.h"
#include "ui_kit/elided_label.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/wrap_text.h"
#include "canvas/ui/tile_view.h"
#include "orders/order_thread.h"
#include "orders/ui/surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int kReplyLines = 8;

// An order's bubble: as wide as its text on one line when the row has room, wrapping beyond
// that, at word boundaries and inside a word longer than the line (a link, a hash, a path), so
// it never makes the row wider than the panel.
class Bubble : public QWidget {
public:
    explicit Bubble(const QString& text)
    {
        setObjectName(QStringLiteral("bubble"));
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(11, 7, 11, 7);
        m_text = new WrapText(text, Theme::systemFont(12.5), Theme::text());
        m_text->setObjectName(QStringLiteral("order"));
        box->addWidget(m_text);
    }
    WrapText* text() const { return m_text; }
    QSize sizeHint() const override
    {
        if (m_natural < 0)
            m_natural = m_text->naturalWidth();
        const QMargins m = layout()->contentsMargins();
        const int w = m_natural + m.left() + m.right();
        return {w, heightForWidth(w)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, withOpacity(Theme::accent(), 0.16));
    }

private:
    WrapText* m_text;
    mutable int m_natural = -1;
};

QWidget* orderRow(const OrderThread::Entry& entry)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addSpacing(60);
    line->addStretch(1);
    line->addWidget(new Bubble(entry.text));
    return row;
}

QWidget* noteRow(const OrderThread::Entry& entry)
{
    // Centred, and wrapped even inside a long unbroken word, so a note never widens the rows.
    auto* note = new WrapText(entry.text, Theme::systemFont(11.5), Theme::textTertiary());
    note->setObjectName(QStringLiteral("note"));
    note->setAlignment(Qt::AlignHCenter);
    return note;
}

} // namespace

// --- ReplyCard ---------------------------------------------------------------------------

ReplyCard::ReplyCard(const OrderThread::Entry& entry, const Tile* tile, QWidget* parent)
    : QWidget(parent), m_entryTile(entry.tile)
{
    setToolTip(QStringLiteral("Go to tile"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_dot = new Dot(7, Theme::textTertiary());
    header->addWidget(m_dot);
    // A long title gives up its end rather than widening the card.
    m_name = new ElidedLabel(QString());
    m_name->setFont(Theme::systemFont(12, QFont::DemiBold));
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, Theme::text());
    m_name->setPalette(namePalette);
    m_name->setObjectName(QStringLiteral("name"));
    header->addWidget(m_name, 0);
    QFont timeFont = Theme::systemFont(10.5);
    QLabel* time = Theme::plainLabel(shortTime(entry.date.toLocalTime().time()), timeFont,
                                     Theme::textTertiary());
    time->setObjectName(QStringLiteral("time"));
    header->addWidget(time);
    header->addStretch(1);
    m_arrow = new QLabel;
    m_arrow->setObjectName(QStringLiteral("arrow"));
    m_arrow->setPixmap(Icons::icon(QStringLiteral("arrow.up.forward"), Theme::textTertiary()).pixmap(10, 10));
    header->addWidget(m_arrow);
    column->addLayout(header);

    // At most eight whole lines of the reply, wrapped inside a word longer than the line.
    m_body = new WrapText(entry.text, Theme::systemFont(12.5), Theme::textSecondary());
    m_body->setObjectName(QStringLiteral("body"));
    m_body->setMaxLines(kReplyLines);
    column->addWidget(m_body);

    for (QLabel* label : findChildren<QLabel*>())
        label->installEventFilter(this);
    m_body->viewport()->installEventFilter(this);
    setTile(tile);
}

void ReplyCard::setTile(const Tile* tile)
{
    m_tile = tile ? std::optional<QUuid>(tile->id) : std::nullopt;
    m_dot->setColor(tile ? TileView::identityColor(tile->id) : Theme::textTertiary());
    m_name->setText(tile ? tile->title : QStringLiteral("Agent"));
    // Only a reply whose console is on the board leads somewhere.
    m_arrow->setVisible(tile != nullptr);
    setCursor(m_tile ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ReplyCard::activate()
{
    if (m_tile)
        Q_EMIT focusRequested(*m_tile);
}

void ReplyCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, Theme::surface1());
    p.setPen(QPen(Theme::border(), 1));
    p.drawPath(path);
}

void ReplyCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QWidget::mouseReleaseEvent(event);
}

bool ReplyCard::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the card's text that selected nothing is a click on the card.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (auto* label = qobject_cast<QLabel*>(watched); label && !label->hasSelectedText())
            activate();
        else if (watched == m_body->viewport() && !m_body->textCursor().hasSelection())
            activate();
    }
    return QWidget::eventFilter(watched, event);
}

// --- ThreadView --------------------------------------------------------------------------

ThreadView::ThreadView(const OrderThread& thread, std::function<const Board*()> board, QWidget* parent)
    : QScrollArea(parent), m_thread(thread), m_board(std::move(board))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The rounded surface is painted on the viewport (paintEvent); nothing else fills it.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_stack = new QWidget;
    m_stack->setAttribute(Qt::WA_TranslucentBackground);
    m_rows = new QVBoxLayout(m_stack);
    m_rows->setContentsMargins(14, 14, 14, 14);
    m_rows->setSpacing(5);
    setWidget(m_stack);
    // setWidget() turns the content's background filling on, which would cover the surface.
    m_stack->setAutoFillBackground(false);
    // The rows' heights settle after they are added (new rows show on a later turn, wrapped
    // text takes its height at the final width): the panel's own height follows each time.
    m_stack->installEventFilter(this);
    connect(&thread, &OrderThread::entriesChanged, this, [this] { follow(); });
    // The range changes each time the rows or the panel settle at a new height: the last entry
    // is kept at the bottom from then on, however many turns that takes. The user moving the
    // view away from the bottom ends that.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_followEnd)
            setScroll(max);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_scrolling && value != verticalScrollBar()->maximum())
            m_followEnd = false;
    });
    rebuild();
}

QList<QWidget*> ThreadView::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* w = m_rows->itemAt(i)->widget())
            out.append(w);
    return out;
}

QWidget* ThreadView::row(const OrderThread::Entry& entry, const Board* board)
{
    switch (entry.kind) {
    case OrderThread::Entry::Kind::order:
        return orderRow(entry);
    case OrderThread::Entry::Kind::reply: {
        const Tile* tile = entry.tile && board ? board->tile(*entry.tile) : nullptr;
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 60, 0);
        layout->addWidget(new ReplyCard(entry, tile), 1);
        return line;
    }
    case OrderThread::Entry::Kind::note:
        return noteRow(entry);
    }
    return nullptr;
}

void ThreadView::rebuild()
{
    m_stale = false;
    const QList<OrderThread::Entry>& thread = m_thread.entries();
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget())
            drop(w);
        delete item;
    }
    m_shown.clear();
    // Rows keep their heights at the top when the panel is taller than they need.
    m_rows->addStretch(1);
    m_built = 0;
    addRows(std::max<qsizetype>(0, thread.size() - kept));
}

void ThreadView::follow()
{
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        m_stale = true;
        return;
    }
    const QList<OrderThread::Entry>& thread = m_thread.entries();
    // Entries are only ever appended: the rows shown stay, the new entries get rows below them.
    // Anything else (the thread replaced or emptied) builds the rows anew.
    const bool appended = m_built <= thread.size()
                          && (m_shown.isEmpty() ? m_built == 0 || m_built == thread.size()
                                                : m_built > 0 && thread[m_built - 1].id == m_shown.back());
    if (!appended) {
        rebuild();
        return;
    }
    addRows(std::max(m_built, thread.size() - kept));
}

void ThreadView::addRows(qsizetype from)
{
    const QList<OrderThread::Entry>& thread = m_thread.entries();
    const Board* board = m_board ? m_board() : nullptr;
    for (qsizetype i = from; i < thread.size(); ++i) {
        // Before the closing stretch.
        QWidget* made = row(thread[i], board);
        if (auto* reply = made ? made->findChild<ReplyCard*>() : nullptr)
            connect(reply, &ReplyCard::focusRequested, this, &ThreadView::focusRequested);
        m_rows->insertWidget(m_rows->count() - 1, made);
        m_shown.append(thread[i].id);
    }
    // Only the newest `kept` entries have rows.
    while (m_shown.size() > kept) {
        if (QLayoutItem* item = m_rows->takeAt(0)) {
            if (QWidget* w = item->widget())
                drop(w);
            delete item;
        }
        m_shown.removeFirst();
    }
    m_built = thread.size();
    const bool grew = m_count >= 0 && thread.size() != m_count;
    m_count = thread.size();
    updateGeometry();
    if (grew && isVisible())
        scrollToEnd();
}

void ThreadView::drop(QWidget* row)
{
    // Gone from the view now; deleted once the event that may come from it is over.
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
}

void ThreadView::scrollToEnd()
{
    // Now, and again whenever the range grows as the new rows are laid out.
    m_followEnd = true;
    setScroll(verticalScrollBar()->maximum());
}

void ThreadView::setScroll(int value)
{
    const bool was = m_scrolling;
    m_scrolling = true;
    verticalScrollBar()->setValue(value);
    m_scrolling = was;
}

void ThreadView::refreshTiles()
{
    const Board* board = m_board ? m_board() : nullptr;
    for (ReplyCard* card : m_stack->findChildren<ReplyCard*>()) {
        const auto id = card->entryTile();
        card->setTile(id && board ? board->tile(*id) : nullptr);
    }
}

QSize ThreadView::sizeHint() const
{
    // Wrapped rows: as tall as they are at the width the panel has.
    const int width = viewport()->width();
    const int content = width > 0 && m_stack->hasHeightForWidth() ? m_stack->heightForWidth(width)
                                                                  : m_stack->sizeHint().height();
    return {QScrollArea::sizeHint().width(), std::min(content, maxHeight)};
}

bool ThreadView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stack && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void ThreadView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
}

void ThreadView::showEvent(QShowEvent* event)
{
    if (m_stale)
        rebuild();
    // Opening shows the top of the slice kept.
    m_count = m_thread.entries().size();
    m_followEnd = false;
    setScroll(0);
    QScrollArea::showEvent(event);
}

void ThreadView::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, Theme::surface2());
        p.setPen(QPen(Theme::border(), 1));
        p.drawPath(path);
    }
    QScrollArea::paintEvent(event);
}

} // namespace vesk

#include "moc_thread_view.cpp"

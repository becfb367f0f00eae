/*
 * Shows one memory card on the board: a fact count, the facts, the linked consoles and the outcome
 * of the last send. refresh() reads the store, the board and connect mode afresh and passes the
 * result to the widgets; signals from these three lead to it, and the fact rows are rebuilt just
 * for a new store version. push() sends the facts to the linked consoles and leaves its report in
 * m_reportText for refresh() to show. ClampedLabel supplies the labels of limited height: it keeps
 * the full text, works out the wrapped and elided lines itself and redoes them when its width
 * changes.
 */
#include "automation/ui/memory_card_view.h"

#include "board/board_document.h"
#include "board/tile_followers.h"
#include "shell/overlays.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "automation/memory_card.h"
#include "orchestration/connect_mode.h"
#include "planning/linked_agents.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

// ---- ClampedLabel --------------------------------------------------------------------------

ClampedLabel::ClampedLabel(int lines, QWidget* parent) : QLabel(parent), m_lines(std::max(1, lines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored lets the layout give any width, whatever the text. The label's own word wrap stays
    // off because clamp() already puts in the line breaks.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ClampedLabel::setFullText(const QString& text)
{
    if (text == m_full)
        return;
    m_full = text;
    setToolTip(text);
    setText(clamp(width()));
    updateGeometry();
}

// Breaks the full text into at most m_lines lines for the given width and joins them with
// newlines. With two lines, "a\nb\nc" becomes "a" and then "b c", since the last line takes the
// text left and is elided if too long. lineCount, when given, gets at least 1, so an empty label
// keeps the height of one line.
QString ClampedLabel::clamp(int width, int* lineCount) const
{
    QString flat = m_full;
    // QTextLayout breaks lines at a line separator, not at a newline, so the swap keeps the breaks
    // of the text.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // A label not laid out yet can be very narrow; 20 pixels is the least width used for breaking
    // lines.
    width = std::max(width, 20);
    QTextLayout layout(flat, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == m_lines - 1) {
            // The last line shown takes the rest, elided.
            QString rest = flat.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
            more = true;
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    Q_UNUSED(more);
    if (lineCount)
        *lineCount = std::max<int>(1, lines.size());
    return lines.join(QLatin1Char('\n'));
}

// Runs the same clamp() as the display, so the height asked for matches the lines shown: two lines
// at a spacing of 15 give 30.
int ClampedLabel::heightForWidth(int width) const
{
    int count = 1;
    clamp(width, &count);
    return count * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    const int w = std::max(width(), 100);
    return {fontMetrics().horizontalAdvance(m_full.left(60)), heightForWidth(w)};
}

QSize ClampedLabel::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 100))}; }

void ClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    const QString shown = clamp(width());
    // Many width changes leave the breaks as they were. Setting the text just when it differs
    // avoids a new round of layout on each resize.
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}

// ---- MemoryCardView ------------------------------------------------------------------------

MemoryCardView::MemoryCardView(BoardDocument* document, Orders& orders, const QUuid& tile, const QString& cwd,
                               MemoryStore& store, ConnectMode* connectMode, Overlays* overlays, QWidget* parent)
    : QWidget(parent), m_document(document), m_orders(orders), m_tile(tile), m_cwd(cwd), m_store(store),
      m_connectMode(connectMode), m_overlays(overlays)
{
    setObjectName(QStringLiteral("memoryCard"));
    Look::setBackground(this, Theme::surface1());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    m_count = Theme::plainLabel(QString(), Theme::systemFont(13, QFont::DemiBold), Theme::text(), this);
    m_open = new VeskButton(QStringLiteral("Open"), false, this);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(m_open);
    layout->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Look::setTransparent(m_scroll);
    // The list gives way first when the card is short, so the lines below never overlap it.
    m_scroll->setMinimumHeight(20);
    m_rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    m_scroll->setWidget(m_rowsHost);
    layout->addWidget(m_scroll, 1);

    m_empty = Theme::wrappedLabel(QStringLiteral("Empty: Open \u2192 Scan, and Claude will propose facts about the repo."),
                                  Theme::systemFont(12), Theme::textTertiary(), this);
    layout->addWidget(m_empty);
    layout->addStretch(0);

    m_connection = new ClampedLabel(2, this);
    m_connection->setFont(Theme::systemFont(12));
    Look::setTextColor(m_connection, Theme::textSecondary());
    layout->addWidget(m_connection);

    m_report = Theme::wrappedLabel(QString(), Theme::systemFont(11.5), Theme::textTertiary(), this);
    layout->addWidget(m_report);

    auto* buttons = new QHBoxLayout;
    m_connect = new VeskButton(QStringLiteral("Connect"), false, this);
    m_send = new VeskButton(QStringLiteral("Send"), true, this);
    buttons->addWidget(m_connect);
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    layout->addLayout(buttons);

    connect(m_open, &QPushButton::clicked, this, [this] {
        if (Overlays* overlays = m_overlays)
            overlays->show([overlays] { overlays->setOpen(Overlays::Studio::memory, true); });
    });
    connect(m_connect, &QPushButton::clicked, this, [this] {
        if (!m_connectMode)
            return;
        ConnectMode& mode = *m_connectMode;
        // A second press on the same card ends connect mode; a press while another tile is
        // connecting moves the mode to this one.
        mode.setConnecting(mode.connecting() == m_tile ? std::nullopt : std::optional<QUuid>(m_tile));
    });
    connect(m_send, &QPushButton::clicked, this, &MemoryCardView::push);

    connect(&m_store, &MemoryStore::changed, this, [this](MemoryStore::Field f) {
        // The card shows nothing of scans, checks or proposals, so just a new version rebuilds the
        // rows.
        if (f == MemoryStore::Field::version)
            refresh();
    });
    if (m_connectMode)
        connect(m_connectMode, &ConnectMode::connectingChanged, this, [this] { refresh(false); });
    // Links and tiles change the connection line and the buttons only.
    if (m_document) {
        TileFollowers::of(*m_document).subscribe(m_tile, this, [this] { refresh(false); });
        connect(&TileFollowers::of(*m_document), &TileFollowers::linksChanged, this, [this] { refresh(false); });
    }
    refresh();
}

QStringList MemoryCardView::rows() const
{
    QStringList out;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        QWidget* row = m_rowsLayout->itemAt(i)->widget();
        // The stretch at the end of the layout has no widget.
        if (!row)
            continue;
        const auto labels = row->findChildren<QLabel*>();
        // refresh() creates the kind before the text, and the cast depends on that order.
        if (labels.size() >= 2)
            out << labels[0]->text() + QLatin1Char('|') + static_cast<ClampedLabel*>(labels[1])->fullText();
    }
    return out;
}

void MemoryCardView::refresh(bool rows)
{
    const auto facts = MemoryCards::facts(m_store, m_cwd);
    const bool connecting = m_connectMode && m_connectMode->connecting() == m_tile;
    const Board* board = m_document ? &m_document->board() : nullptr;
    const auto agents = board ? LinkedAgents::of(*board, m_tile) : std::vector<Tile>{};

    m_count->setText(MemoryCards::countText(static_cast<int>(facts.size())));

    // Takes out the stretch along with the rows, which is why it is added again below. Deleting an
    // item leaves its widget alive, so the widget is released separately.
    while (rows && m_rowsLayout->count() > 0) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const Fact& f : rows ? facts : std::vector<Fact>{}) {
        auto* row = new QWidget(m_rowsHost);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        QLabel* kind = Theme::plainLabel(FactKinds::title(f.kind), Theme::systemFont(10, QFont::DemiBold), Theme::accent(), row);
        kind->setFixedWidth(74);
        kind->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        kind->setContentsMargins(0, 2, 0, 0);
        auto* text = new ClampedLabel(2, row);
        // The font goes in before the text because setFullText() breaks the lines with the current
        // font.
        text->setFont(Theme::systemFont(11.5));
        Look::setTextColor(text, Theme::textSecondary());
        text->setFullText(f.text);
        h->addWidget(kind, 0, Qt::AlignTop);
        h->addWidget(text, 1, Qt::AlignTop);
        m_rowsLayout->addWidget(row);
    }
    if (rows)
        m_rowsLayout->addStretch(1);
    m_scroll->setVisible(!facts.empty());
    m_empty->setVisible(facts.empty());

    m_connection->setFullText(MemoryCards::connectionText(agents));
    m_report->setText(m_reportText);
    m_report->setVisible(!m_reportText.isEmpty());

    m_connect->setText(connecting ? QStringLiteral("Done") : QStringLiteral("Connect"));
    m_connect->setPrimary(connecting);
    // While connecting the button stays enabled even if the board offers nothing to connect, so
    // the mode can be ended from here.
    m_connect->setEnabled(connecting || (board && MemoryCards::canConnect(*board)));
    m_send->setPrimary(!connecting);
    m_send->setEnabled(!agents.empty() && !facts.empty());
    // Lines that appear or go move the others once the layout has run: the board keeps a
    // picture of the card, so repaint it whole then, not only where each part now is.
    QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
}

// Checks the facts and links again rather than relying on the button's state, as it can also be
// called directly. With nothing to send or nobody linked, the previous report stays.
void MemoryCardView::push()
{
    if (!m_document)
        return;
    const auto facts = MemoryCards::facts(m_store, m_cwd);
    if (facts.empty() || LinkedAgents::of(*m_document, m_tile).empty())
        return;
    m_reportText = MemoryCards::report(MemoryCards::push(m_orders, m_document->board(), m_tile, facts));
    // The fact rows need no rebuild for a new report.
    refresh(false);
}

} // namespace vesk

#include "moc_memory_card_view.cpp"

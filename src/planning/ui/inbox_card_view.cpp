/*
 * Shows an inbox tile's questions and collects answers to them. The constructor builds the widgets
 * and subscribes to changes; after that refresh() is the main path, calling refreshHeader(),
 * putting open questions before answered ones and keeping or rebuilding a row per question id.
 * Answer text lives in m_drafts: typing and clicking a choice both write there, and syncDraft()
 * carries the draft on to the choices and the send button. send() hands the draft to
 * InboxOps::answer and does not touch the row itself; the row turns into an answered one when
 * refresh() finds the answer in the tile.
 */
#include "planning/ui/inbox_card_view.h"
#include "board/board_document.h"
#include "board/tile_followers.h"
#include "common/local_format.h"
#include "records/agent_question.h"

#include "ui_kit/dot.h"
#include "ui_kit/elided_label.h"
#include "ui_kit/icons.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "ui_kit/wrap_text.h"
#include "planning/card_access.h"
#include "planning/inbox_ops.h"
#include "planning/linked_agents.h"
#include "planning/ui/linked_agents_caption.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The property under which an answer field carries its question's id, so that eventFilter() knows
// which question a Return key belongs to.
const char* kQuestion = "veskQuestion";

// The identity colour of a console: one of eight, by the sum of its id's bytes.
QColor identityColor(const QUuid& id)
{
    // The order and number of these entries decide which console gets which colour, so a change
    // here recolours existing consoles.
    static const QColor colors[] = {{143, 185, 150}, {127, 167, 201}, {211, 143, 160}, {212, 180, 131},
                                    {169, 150, 204}, {111, 179, 174}, {201, 139, 107}, {179, 179, 110}};
    int sum = 0;
    // The cast keeps bytes above 127 positive, so the sum cannot go below zero and index before
    // the table. A sum of 2043, for example, gives 2043 % 8 = 3, the fourth colour.
    for (char b : id.toRfc4122())
        sum += static_cast<unsigned char>(b);
    return colors[sum % 8];
}

QTextOption wrapAnywhere()
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays `layout` out in lines of `width`, breaking inside a word that does not fit; its height.
int layOut(QTextLayout& layout, qreal width)
{
    layout.setTextOption(wrapAnywhere());
    qreal y = 0;
    layout.beginLayout();
    // createLine() returns an invalid line once the text is used up. Each line needs its width
    // before its height is read, since the width decides how much text it takes.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A widget narrower than the symbol and gap would pass a width of zero or less here.
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return int(std::ceil(y));
}

// One offered answer: the whole width takes the click; a radio symbol, then the option's text
// wrapping over as many lines as it needs.
class Choice : public QAbstractButton {
public:
    static constexpr int kSymbol = 13;
    static constexpr int kGap = 8;
    static constexpr int kPad = 4;

    Choice(const QString& option, QWidget* parent) : QAbstractButton(parent), m_option(option)
    {
        setObjectName(QStringLiteral("choice"));
        // Holds the option as it was given, for syncDraft() to compare with the draft; measuring
        // and painting use shown() instead, which passes it through menuText().
        setProperty("option", option);
        setText(option);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::systemFont(12.5));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Makes the layout ask for a height that fits the width it gives, so an option that wraps
        // gets room for all its lines.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QTextLayout layout(shown(), font());
        // At a width of 200 the text gets 200 - 13 - 8 = 179. A text 30 high makes the choice 30 +
        // 8 = 38 high, and one lower than the symbol still gets 13 + 8 = 21.
        return std::max(layOut(layout, width - kSymbol - kGap), kSymbol) + 2 * kPad;
    }
    QSize sizeHint() const override
    {
        // Asks for the text on one line, up to 320. A text 400 wide would need 13 + 8 + 400 + 2 =
        // 423, so it gets 320 and wraps.
        const int width = std::min(kSymbol + kGap + fontMetrics().horizontalAdvance(shown()) + 2, 320);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override
    {
        const int width = kSymbol + kGap + fontMetrics().horizontalAdvance(QLatin1Char('M')) * 2;
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        QTextLayout layout(shown(), font());
        // The width must be worked out as in heightForWidth(), or the painted lines would not
        // match the height that was reserved for them.
        layOut(layout, width() - kSymbol - kGap);
        // The symbol sits on the first line of the text.
        const qreal first = layout.lineCount() ? layout.lineAt(0).height() : kSymbol;
        const QRect symbol(0, kPad + int((first - kSymbol) / 2), kSymbol, kSymbol);
        Icons::icon(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                    selected ? Theme::accent() : Theme::textTertiary())
            .paint(&p, symbol);
        p.setPen(selected ? Theme::text() : Theme::textSecondary());
        layout.draw(&p, QPointF(kSymbol + kGap, kPad));
    }

private:
    QString shown() const { return menuText(m_option); }
    QString m_option;
};

// The answer field grows with its text from one line to four, then scrolls.
constexpr int kAnswerLines = 4;

// Counts the lines as they wrap at the current width by laying out each paragraph separately, then
// fixes the field's height to match. It has to run again whenever the text or the width changes;
// the textChanged handler and eventFilter() see to that.
void fitAnswerField(QPlainTextEdit* field)
{
    const qreal margin = field->document()->documentMargin();
    const qreal width = field->viewport()->width() - 2 * margin;
    int lines = 0;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), field->font());
        layOut(layout, width);
        // An empty paragraph still takes up one line in the field.
        lines += std::max(1, layout.lineCount());
    }
    const QFontMetricsF metrics(field->font());
    const int shown = std::clamp(lines, 1, kAnswerLines);
    // With a line spacing of 16 and a margin of 4, one line gives 16 + 8 + 6 = 30, and six lines
    // are cut to four and give 64 + 8 + 6 = 78.
    const int height = int(std::ceil(shown * metrics.lineSpacing() + 2 * margin)) + 6;
    field->setVerticalScrollBarPolicy(lines > kAnswerLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Setting a height sends a Resize, which comes back here through eventFilter(); skipping an
    // equal height ends that round.
    if (field->height() != height)
        field->setFixedHeight(height);
}

} // namespace

// A null document is accepted: nothing is subscribed, questions() is empty and the card shows its
// empty message.
InboxCardView::InboxCardView(BoardDocument* document, Orders& orders, const QUuid& tile, QWidget* parent)
    : QWidget(parent), m_document(document), m_orders(orders), m_tile(tile)
{
    setObjectName(QStringLiteral("inboxCard"));
    Look::setBackground(this, Theme::surface1());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_badge = new QLabel(this);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumSize(18, 18);
    m_badge->setFont(Theme::systemFont(11, QFont::Bold));
    m_badge->setContentsMargins(6, 0, 6, 0);
    Look::setTextColor(m_badge, Theme::canvas());
    // The radius is half the minimum height of 18, which gives the badge round ends.
    Look::setPanel(m_badge, {.fill = Theme::accent(), .radius = 9});
    m_caption = new LinkedAgentsCaption(this);
    m_clear = new QPushButton(QStringLiteral("Clear answered"), this);
    m_clear->setFlat(true);
    m_clear->setFont(Theme::systemFont(11.5));
    Look::setBareButton(m_clear, Theme::textTertiary());
    // The badge and the button keep their own widths; the caption takes the room between them
    // and, while it is hidden (no linked agent), the flexible space does, so the button stays
    // at the right end.
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_clear->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(m_badge);
    header->addWidget(m_caption, 1);
    header->addStretch(0);
    header->addWidget(m_clear);
    layout->addLayout(header);

    m_empty = new QWidget(this);
    auto* ev = new QVBoxLayout(m_empty);
    ev->setContentsMargins(20, 20, 20, 20);
    ev->addStretch(1);
    auto* mark = Theme::plainLabel(QStringLiteral("?"), Theme::systemFont(26, QFont::Light), Theme::accent(), m_empty);
    mark->setAlignment(Qt::AlignCenter);
    ev->addWidget(mark);
    m_emptyText = Theme::wrappedLabel(QString(), Theme::systemFont(12), Theme::textTertiary(), m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    ev->addWidget(m_emptyText);
    ev->addStretch(1);
    layout->addWidget(m_empty, 1);

    auto* scroll = new QScrollArea(this);
    // The list takes the width of the viewport, so the rows wrap their text to the card instead of
    // running out sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Look::setTransparent(scroll);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    // This stretch keeps the rows at the top and must stay the last item: refresh() inserts rows
    // before it and leaves it in place when it empties the layout.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    layout->addWidget(scroll, 1);
    // refreshHeader() gets the scroll area back through this property to show or hide it.
    m_list->setProperty("scroll", QVariant::fromValue<QObject*>(scroll));

    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_document)
            InboxOps::clearAnswered(*m_document, m_tile);
    });
    if (m_document) {
        const auto both = [this] {
            refreshHeader();
            refresh();
        };
        // Its own questions, its linked agents, and the askers' titles (which follow their
        // consoles).
        TileFollowers& followers = TileFollowers::of(*m_document);
        followers.subscribe(m_tile, this, both);
        followers.subscribeLinks(m_tile, this, both);
        // A changed title matters here only if that console asked one of this tile's questions, so
        // other changes do not cause a redraw.
        connect(&followers, &TileFollowers::linksChanged, this, [this, &followers, both] {
            const auto all = questions();
            if (std::any_of(all.begin(), all.end(), [&](const AgentQuestion& q) { return followers.retitled().contains(q.from); }))
                both();
        });
        connect(m_document, &BoardDocument::replaced, this, &InboxCardView::refresh);
    }
    refresh();
}

// Reads the tile anew on each call. When the document or the tile is gone the list is empty, and
// the card falls back to its empty state.
std::vector<AgentQuestion> InboxCardView::questions() const
{
    const Tile* t = m_document ? m_document->tile(m_tile) : nullptr;
    return t ? InboxCard::current(*t) : std::vector<AgentQuestion>{};
}

void InboxCardView::refreshHeader()
{
    const auto all = questions();
    const auto open = InboxOps::open(all);
    m_badge->setVisible(!open.empty());
    m_badge->setText(QString::number(open.size()));
    m_badge->setToolTip(QStringLiteral("Open: ") + QString::number(open.size()));
    // The counts differ as soon as one question is answered: with three questions and one open,
    // there are two to clear.
    m_clear->setVisible(open.size() != all.size());
    const auto agents = m_document ? LinkedAgents::of(*m_document, m_tile) : std::vector<Tile>{};
    m_caption->setAgents(agents);
    m_emptyText->setText(agents.empty() ? QStringLiteral("Connect an agent \u2014 its questions will show up here")
                                        : QStringLiteral("No questions yet"));
    // The empty message and the list share the same space in the layout, so one is shown exactly
    // when the other is hidden.
    m_empty->setVisible(all.empty());
    qobject_cast<QWidget*>(m_list->property("scroll").value<QObject*>())->setVisible(!all.empty());
}

void InboxCardView::refresh()
{
    refreshHeader();
    const auto all = questions();
    std::vector<AgentQuestion> ordered = InboxOps::open(all);
    const auto answered = InboxOps::answered(all);
    ordered.insert(ordered.end(), answered.begin(), answered.end());

    // Deletes the layout items but not the row widgets, which stay children of m_list and are
    // still held in m_rows. The one item left is the stretch.
    while (m_listLayout->count() > 1)
        delete m_listLayout->takeAt(0);
    QHash<QUuid, QWidget*> kept;
    int at = 0;
    for (const auto& q : ordered) {
        const bool open = !q.answer;
        // Taking the row out of m_rows means that whatever is left there after the loop belongs to
        // questions that no longer exist.
        QWidget* r = m_rows.take(q.id);
        // An open row is kept while it stays open (its field may be in use); others are redrawn.
        if (r && !(open && m_rowOpen.value(q.id))) {
            // Deletion is deferred because a button or key press inside this very row may have led
            // here, and its handler could still be running.
            r->deleteLater();
            r = nullptr;
        }
        // A kept row only has its asker's title renewed, which leaves the text and cursor of its
        // field alone. The document is there at this point, since without one there would be no
        // questions to loop over.
        if (!r)
            r = open ? openRow(q) : answeredRow(q);
        else if (auto* name = r->findChild<QLabel*>(QStringLiteral("asker")))
            name->setText(InboxOps::asker(m_document->board(), q));
        m_rowOpen.insert(q.id, open);
        m_listLayout->insertWidget(at++, r);
        kept.insert(q.id, r);
    }
    for (QWidget* gone : std::as_const(m_rows))
        gone->deleteLater();
    m_rows = kept;
}

QWidget* InboxCardView::who(const AgentQuestion& q, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    // The colour comes from the asking console's id, so questions from one console share a dot
    // colour even if its title changes.
    auto* dot = new Dot(7, identityColor(q.from), w);
    // An empty board for asker() to look in when the document is gone.
    static const Board none;
    auto* name = new ElidedLabel(InboxOps::asker(m_document ? m_document->board() : none, q), w);
    name->setFont(Theme::systemFont(12, QFont::DemiBold));
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, Theme::text());
    name->setPalette(palette);
    name->setObjectName(QStringLiteral("asker"));
    auto* time = Theme::plainLabel(shortTime(q.asked.toDateTime().toLocalTime().time()),
                                   Theme::systemFont(10.5), Theme::textTertiary(), w);
    h->addWidget(dot);
    h->addWidget(name, 0);
    h->addWidget(time);
    h->addStretch(1);
    return w;
}

QWidget* InboxCardView::openRow(const AgentQuestion& q)
{
    auto* r = new QFrame(m_list);
    r->setObjectName(QStringLiteral("openRow"));
    r->setContentsMargins(2, 0, 0, 0);
    Look::setPanel(r, {.fill = Qt::transparent, .edge = Theme::accent(), .edgeWidth = 2, .leftEdgeOnly = true});
    auto* v = new QVBoxLayout(r);
    v->setContentsMargins(12, 4, 0, 4);
    v->setSpacing(6);
    v->addWidget(who(q, r));
    auto* text = new WrapText(q.text, Theme::systemFont(13, QFont::Medium), Theme::text(), r);
    text->setObjectName(QStringLiteral("question"));
    v->addWidget(text);
    // The handlers below outlive `q`, which refers to an element of a list local to refresh(), so
    // they capture this copy of the id.
    const QUuid id = q.id;
    if (q.options) {
        auto* choices = new QVBoxLayout;
        choices->setSpacing(0);
        for (const QString& option : *q.options) {
            auto* choice = new Choice(option, r);
            // The click has already toggled the button by now, but syncDraft() sets the check mark
            // from the draft again. Clicking the selected choice a second time therefore leaves it
            // selected.
            connect(choice, &QAbstractButton::clicked, this, [this, id, option] { setDraft(id, option); });
            choices->addWidget(choice);
        }
        v->addLayout(choices);
    }
    auto* bar = new QFrame(r);
    bar->setObjectName(QStringLiteral("answerBar"));
    Look::setPanel(bar, {.fill = Theme::surface2(), .radius = 8});
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(8, 8, 8, 8);
    h->setSpacing(8);
    auto* field = new QPlainTextEdit(bar);
    field->setObjectName(QStringLiteral("answer"));
    field->setPlaceholderText(QStringLiteral("Your answer\u2026"));
    field->setFont(Theme::systemFont(12.5));
    field->setFrameShape(QFrame::NoFrame);
    Look::setTransparent(field);
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setMinimumWidth(40);
    field->setProperty(kQuestion, id);
    field->installEventFilter(this);
    // Filled in before textChanged is connected, so restoring a draft does not run the handler.
    field->setPlainText(m_drafts.value(id));
    auto* send = new QToolButton(bar);
    send->setObjectName(QStringLiteral("send"));
    send->setText(QStringLiteral("\u2191"));
    send->setToolTip(QStringLiteral("Send answer"));
    send->setFixedSize(22, 22);
    QFont bold = send->font();
    bold.setBold(true);
    send->setFont(bold);
    Look::setBareButton(send);
    h->addWidget(field, 1);
    h->addWidget(send, 0, Qt::AlignVCenter);
    v->addWidget(bar);
    connect(field, &QPlainTextEdit::textChanged, this, [this, id, field] {
        m_drafts.insert(id, field->toPlainText());
        fitAnswerField(field);
        syncDraft(id);
    });
    // The row has not been laid out yet, so this height is provisional; the Resize that follows
    // corrects it.
    fitAnswerField(field);
    // The local button `send` hides the method of the same name, hence `this->`.
    connect(send, &QToolButton::clicked, this, [this, id] { this->send(id); });
    m_rows.insert(id, r);  // so syncDraft finds it while it is being made
    syncDraft(id);
    // The row must not stay here: refresh() deletes what is left in m_rows after its loop and
    // would take the new row with it. It enters the map again through `kept`.
    m_rows.remove(id);
    return r;
}

QWidget* InboxCardView::answeredRow(const AgentQuestion& q)
{
    auto* r = new QWidget(m_list);
    auto* v = new QVBoxLayout(r);
    v->setContentsMargins(10, 6, 10, 6);
    v->setSpacing(4);
    v->addWidget(who(q, r));
    auto* text = new WrapText(q.text, Theme::systemFont(12), Theme::textTertiary(), r);
    text->setObjectName(QStringLiteral("question"));
    text->setMaxLines(2);
    v->addWidget(text);
    auto* answerLine = new QHBoxLayout;
    answerLine->setSpacing(6);
    auto* check = new QLabel(r);
    check->setPixmap(Icons::icon(QStringLiteral("checkmark.circle.fill"), Theme::accent()).pixmap(10, 10));
    // As high as one line of the answer, so the mark is centred on the first line even when the
    // answer wraps.
    check->setFixedSize(10, QFontMetrics(Theme::systemFont(12)).lineSpacing());
    answerLine->addWidget(check, 0, Qt::AlignTop);
    auto* answer = new WrapText(q.answer.value_or(QString()), Theme::systemFont(12), Theme::textSecondary(), r);
    answer->setObjectName(QStringLiteral("answer"));
    answer->setMaxLines(3);
    answerLine->addWidget(answer, 1);
    v->addLayout(answerLine);
    return r;
}

QPlainTextEdit* InboxCardView::answerField(const QUuid& question) const
{
    QWidget* r = m_rows.value(question);
    // The type is matched as well as the name, because an answered row also calls its answer text
    // "answer". The result is null when there is no row for the question.
    return r ? r->findChild<QPlainTextEdit*>(QStringLiteral("answer")) : nullptr;
}

QToolButton* InboxCardView::sendButton(const QUuid& question) const
{
    QWidget* r = m_rows.value(question);
    return r ? r->findChild<QToolButton*>(QStringLiteral("send")) : nullptr;
}

void InboxCardView::setDraft(const QUuid& question, const QString& text)
{
    m_drafts.insert(question, text);
    // An equal text is left alone, so the cursor does not jump. A different one fires textChanged,
    // whose handler stores the draft and calls syncDraft() but not setDraft(), so there is no
    // loop. Without a row the draft just waits until openRow() reads it.
    if (QPlainTextEdit* f = answerField(question); f && f->toPlainText() != text)
        f->setPlainText(text);
    syncDraft(question);
}

void InboxCardView::syncDraft(const QUuid& question)
{
    QWidget* r = m_rows.value(question);
    if (!r)
        return;
    const QString draft = m_drafts.value(question);
    // The whole text has to match: the draft "Yes" selects the option "Yes", and typing on to
    // "Yes, but" clears it. setChecked() does not emit clicked, so this does not write the draft
    // back.
    for (auto* choice : r->findChildren<QAbstractButton*>(QStringLiteral("choice")))
        choice->setChecked(choice->property("option").toString() == draft);
    if (QToolButton* send = sendButton(question)) {
        // A draft of nothing but spaces or line breaks counts as empty and disables the button.
        const bool can = !draft.trimmed().isEmpty();
        send->setEnabled(can);
        Look::setTextColor(send, can ? Theme::canvas() : Theme::textTertiary());
        Look::setPanel(send, {.fill = can ? Theme::accent() : Theme::surface3(), .radius = 11});
    }
}

void InboxCardView::send(const QUuid& question)
{
    if (!m_document)
        return;
    // The draft is dropped only once the answer has been accepted; otherwise the text stays in the
    // field for another try.
    if (InboxOps::answer(m_orders, *m_document, m_tile, question, m_drafts.value(question)))
        m_drafts.remove(question);
}

bool InboxCardView::eventFilter(QObject* watched, QEvent* event)
{
    // A new width wraps the text differently, so the number of lines has to be counted again.
    if (event->type() == QEvent::Resize)
        if (auto* field = qobject_cast<QPlainTextEdit*>(watched))
            fitAnswerField(field);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return and the keypad's Enter send the answer, while with Shift the key goes on to the
        // field and starts a new line. Returning true keeps the sending key from also adding a
        // line break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            send(watched->property(kQuestion).toUuid());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vesk

#include "moc_inbox_card_view.cpp"

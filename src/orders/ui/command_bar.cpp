/*
 * Shows the command bar and turns typing, keys and chip clicks into orders. Signals from the
 * field, the thread, the console statuses and the board lead to refresh(), which derives what is
 * visible from the current state instead of tracking changes. Suggestions are computed from the
 * field's text whenever they are needed; while there are some, Return and Tab complete a mention,
 * otherwise Return passes the text to m_commands. The event filter handles the keys that a line
 * edit would not give the bar, and also watches the window for its width.
 */
#include "orders/ui/command_bar.h"

#include "ui_kit/grain.h"
#include "ui_kit/icons.h"
#include "ui_kit/orb.h"
#include "ui_kit/theme.h"
#include "ui_kit/styles.h"
#include "board/agent.h"
#include "board/board_document.h"
#include "canvas/ui/tile_view.h"
#include "orders/command_bar_model.h"
#include "consoles/console_status.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "orders/ui/surface.h"
#include "orders/ui/thread_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

QColor statusColor(AgentStatus status)
{
    switch (status) {
    case AgentStatus::working:
        return Theme::accent();
    case AgentStatus::needsYou:
        return Theme::amber();
    case AgentStatus::ready:
        return Theme::green();
    case AgentStatus::error:
        return Theme::red();
    case AgentStatus::idle:
        break;
    }
    return Theme::textTertiary();
}

// Linear mix of each channel, alpha included: t = 0 gives a, t = 1 gives b, and 0.5 the middle. t
// is not clamped, so callers keep it between 0 and 1.
QColor blend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The send button: an arrow in a 30 px circle, accent while there is text.
class SendButton : public QAbstractButton {
public:
    explicit SendButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Send"));
        // Without a focus policy a click leaves the keyboard in the text field, so typing can go
        // on after sending.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Both colours depend on isEnabled(), which refresh() sets from the field's text.
        p.setBrush(isEnabled() ? Theme::accent() : Theme::surface3());
        p.drawEllipse(QRectF(rect()));
        const QIcon icon = Icons::icon(QStringLiteral("arrow.up"), isEnabled() ? Theme::canvas() : Theme::textTertiary());
        icon.paint(&p, QRect(8, 8, 14, 14));
    }
};

} // namespace

// --- CommandChip -------------------------------------------------------------------------

CommandChip::CommandChip(const QString& title, QColor tint, QWidget* parent) : QAbstractButton(parent), m_tint(std::move(tint))
{
    setText(title);
    setFont(Theme::systemFont(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

QSize CommandChip::sizeHint() const
{
    // The bar measures its chips again at every change it follows (an agent's edit of a card, a
    // note in the thread): a title is shaped once per font. The chips' titles are a handful.
    static QHash<std::pair<QFont, QString>, int> widths;
    // The font is part of the key because the same title has another width in another font.
    std::pair<QFont, QString> key{font(), text()};
    auto it = widths.constFind(key);
    if (it == widths.cend()) {
        // Emptied before the insertion, not after, because the iterator that insert() returns is
        // read below. The limit keeps the cache from growing without end.
        if (widths.size() >= 256)
            widths.clear();
        it = widths.insert(key, fontMetrics().horizontalAdvance(key.second));
    }
    // 12 px of room on either side of the title, in a fixed height of 28.
    return {*it + 24, 28};
}

void CommandChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    // Moved in by half a pixel so that the 1 px outline is centred on pixels and is not cut off at
    // the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, Theme::surface2());
    QLinearGradient outline(r.topLeft(), r.topRight());
    outline.setColorAt(0, withOpacity(m_tint, 0.85));
    outline.setColorAt(1, withOpacity(blend(m_tint, Theme::accent(), 0.5), 0.45));
    p.setPen(QPen(QBrush(outline), 1));
    p.drawPath(path);
    p.setPen(Theme::text());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// --- MentionRow --------------------------------------------------------------------------

MentionRow::MentionRow(const OrderMention& mention, bool highlighted, const ConsoleStatus& consoles, QWidget* parent)
    : QAbstractButton(parent), m_mention(mention), m_highlighted(highlighted), m_consoles(consoles)
{
    setText(mention.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(30);
}

// Empty for a mention without a tile and for a tile that has no recorded status; paintEvent() then
// gives the word's room to the detail text. The status is looked up at every call, so a repaint
// shows the current one.
QString MentionRow::statusWord() const
{
    if (!m_mention.tile)
        return {};
    const auto& status = m_consoles.status();
    const auto it = status.find(*m_mention.tile);
    return it == status.end() ? QString() : it->rawValue();
}

QSize MentionRow::sizeHint() const { return {200, 30}; }

void MentionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_highlighted) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, Theme::surface3());
    }
    // x is the running left edge: 10 for the dot or symbol, 10 + 7 + 10 = 27 for the label, and
    // then the label's width plus 10 for the detail.
    double x = 10;
    const double mid = height() / 2.0;
    if (m_mention.tile) {
        p.setPen(Qt::NoPen);
        p.setBrush(TileView::identityColor(*m_mention.tile));
        p.drawEllipse(QRectF(x, mid - 3.5, 7, 7));
    } else {
        const QString symbol = m_mention.label == QStringLiteral("@all") ? QStringLiteral("person.3")
                                                                          : QStringLiteral("rectangle.3.group");
        Icons::icon(symbol, Theme::textSecondary()).paint(&p, QRect(int(x) - 2, int(mid) - 5, 11, 10));
    }
    x += 7 + 10;
    const QFont label = Theme::systemFont(13, QFont::DemiBold);
    p.setFont(label);
    p.setPen(Theme::text());
    const int labelWidth = QFontMetrics(label).horizontalAdvance(m_mention.label);
    p.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_mention.label);
    x += labelWidth + 10;

    const QString word = statusWord();
    QFont status = Theme::systemFont(9.5, QFont::Bold);
    status.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    const int wordWidth = word.isEmpty() ? 0 : QFontMetrics(status).horizontalAdvance(word) + 2;
    // The detail ends where the status word's gap begins. In a row 400 wide with a word 50 wide,
    // right is 400 - 10 - 50 - 10 = 330; a label 60 wide puts x at 97, which leaves 233 for the
    // detail.
    const double right = width() - 10 - wordWidth - (word.isEmpty() ? 0 : 10);

    const QFont detail = Theme::systemFont(11.5);
    p.setFont(detail);
    p.setPen(Theme::textTertiary());
    // A long label can push x past right; the width is then held at 0 instead of going negative.
    const QString shown = QFontMetrics(detail).elidedText(m_mention.detail, Qt::ElideRight, int(std::max(0.0, right - x)));
    p.drawText(QRectF(x, 0, std::max(0.0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft, shown);

    if (!word.isEmpty()) {
        // The word is turned back into a status just for its colour, and one that does not parse
        // gets the idle colour.
        const auto value = AgentStatus::fromRawValue(word);
        p.setFont(status);
        p.setPen(statusColor(value.value_or(AgentStatus::idle)));
        p.drawText(QRectF(width() - 10 - wordWidth, 0, wordWidth, height()), Qt::AlignVCenter | Qt::AlignRight, word);
    }
}

// --- CommandBar --------------------------------------------------------------------------

CommandBar::CommandBar(Orders& orders, BoardDocument& document, CommandChannel& commands, Actions actions,
                       QWidget* parent)
    : QWidget(parent), m_orders(orders), m_document(&document), m_actions(std::move(actions)),
      m_commands(orders, document, commands, m_actions.autopilot)
{
    // Starts from the model's current number, so that a request made before the bar existed is not
    // taken for a new one in focusRequested().
    m_focusRequest = orders.commandBar().focusRequest();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);

    // 1: the place above the chips: mentions, thread or hint.
    m_top = new QWidget;
    m_topLayout = new QVBoxLayout(m_top);
    m_topLayout->setContentsMargins(0, 0, 0, 0);
    m_topLayout->setSpacing(0);
    auto* mentions = new Surface(Theme::surface2(), Theme::borderStrong(), 14);
    m_mentions = mentions;
    m_mentionRows = new QVBoxLayout(m_mentions);
    m_mentionRows->setContentsMargins(8, 8, 8, 8);
    m_mentionRows->setSpacing(2);
    m_topLayout->addWidget(m_mentions);
    // The thread asks for the board each time through this function, and gets null once m_document
    // is null, so it holds no pointer to a board that may be replaced.
    m_thread = new ThreadView(orders.thread(), [this]() -> const Board* { return m_document ? &m_document->board() : nullptr; });
    m_topLayout->addWidget(m_thread);
    m_column->addWidget(m_top);

    // 2: the chips.
    m_chipsRow = new QWidget;
    m_chipsLayout = new QHBoxLayout(m_chipsRow);
    m_chipsLayout->setContentsMargins(0, 0, 0, 0);
    m_chipsLayout->setSpacing(8);
    // The title is also the chip's key: refresh() and fitChips() find chips through chip(title)
    // and use the result without a null test. A title changed here must be changed there too.
    const auto addChip = [this](const QString& title, const QColor& tint, std::function<void()> action) {
        auto* chip = new CommandChip(title, tint);
        connect(chip, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        m_chipsLayout->addWidget(chip);
        m_chips.push_back(chip);
    };
    // The row starts at the bar's leading edge, and the chips that come and go with the
    // consoles' statuses ("Pause all", then "Resume all") are the last ones, each in a place of
    // its own that stays while the board has agents (see refresh()): no chip moves under the
    // pointer, and none takes another's place, when a status changes.
    addChip(QStringLiteral("New Claude"), Pastel::sage(), [this] {
        if (!m_document)
            return;
        const Agent claude{QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("claude")};
        m_document->edit([&](BoardDocument::Edit& e) { e.add(claude); });
    });
    addChip(QStringLiteral("Agent team"), Pastel::peach(), [this] {
        if (m_actions.compose)
            m_actions.compose();
    });
    addChip(QStringLiteral("Group"), Pastel::butter(), [this] {
        if (m_actions.group)
            m_actions.group();
    });
    addChip(QStringLiteral("Loops"), Pastel::teal(), [this] {
        if (m_actions.loops)
            m_actions.loops();
    });
    addChip(QStringLiteral("Pause all"), Pastel::rose(), [this] {
        m_commands.pauseAll();
        // Refreshed directly, because "Resume all" depends on m_commands.paused() and should not
        // have to wait for a status change.
        refresh();
    });
    addChip(QStringLiteral("Resume all"), Pastel::lilac(), [this] {
        m_commands.resumeAll();
        refresh();
    });
    m_chipsLayout->addStretch(1);
    m_column->addWidget(m_chipsRow);

    // 3: the input capsule.
    m_capsule = new Surface(Grain::surface2(), Theme::border(), 16);
    m_capsule->setShadow(0.35, 18, 6);
    m_capsule->setFixedHeight(50);
    auto* row = new QHBoxLayout(m_capsule);
    row->setContentsMargins(12, 0, 9, 0);
    row->setSpacing(12);
    auto* orb = new QLabel;
    QPixmap orbImage = QPixmap::fromImage(Orb::image(26));
    orb->setPixmap(orbImage);
    orb->setFixedSize(26, 26);
    row->addWidget(orb);
    m_field = new QLineEdit;
    m_field->setFrame(false);
    m_field->setFont(Theme::systemFont(14));
    m_field->setPlaceholderText(QStringLiteral("@ to address an agent · spawn · handoff · kill …"));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, Theme::text());
    palette.setColor(QPalette::PlaceholderText, Theme::textTertiary());
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    Styles::bareLineEdit(m_field);
    // Needed for Tab, the arrows and Esc, which have to reach eventFilter() before the line edit
    // or the window acts on them.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_threadButton = new QToolButton;
    m_threadButton->setAutoRaise(true);
    m_threadButton->setFixedSize(30, 30);
    m_threadButton->setIconSize(QSize(13, 13));
    m_threadButton->setToolTip(QStringLiteral("Orders and replies thread"));
    m_threadButton->setAccessibleName(QStringLiteral("Thread"));
    m_threadButton->setFocusPolicy(Qt::NoFocus);
    m_threadButton->setCursor(Qt::PointingHandCursor);
    Styles::flatToolButton(m_threadButton);
    connect(m_threadButton, &QToolButton::clicked, this,
            [this] {
                CommandBarModel& model = m_orders.commandBar();
                model.setThreadOpen(!model.threadOpen());
            });
    row->addWidget(m_threadButton);
    m_send = new SendButton;
    connect(m_send, &QAbstractButton::clicked, this, [this] { submit(); });
    row->addWidget(m_send);
    m_column->addWidget(m_capsule);

    // Other text means another list of suggestions, so the highlight returns to the first row
    // before the rows are rebuilt.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        m_pick = 0;
        refresh();
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { pressReturn(); });

    connect(&orders.commandBar(), &CommandBarModel::focusRequestChanged, this, [this] { focusRequested(); });
    connect(&orders.commandBar(), &CommandBarModel::threadOpenChanged, this, [this] { refresh(); });
    connect(&orders.thread(), &OrderThread::entriesChanged, this, [this] { refresh(); });
    connect(&orders.consoles(), &ConsoleStatus::statusChanged, this, [this] { refresh(); });
    // The replies name the consoles the board has now; the thread keeps its rows and its place
    // (a hidden thread is built anew when it shows).
    const auto follow = [this] {
        refresh();
        if (!m_thread->isHidden())
            m_thread->refreshTiles();
    };
    connect(&document, &BoardDocument::tilesInserted, this, follow);
    connect(&document, &BoardDocument::tilesRemoved, this, follow);
    connect(&document, &BoardDocument::groupsChanged, this, [this] { refresh(); });
    connect(&document, &BoardDocument::replaced, this, follow);
    // Tiles change often, and the thread's rows depend on their titles here, so the rows are
    // updated just for a title change and only while the thread is not hidden.
    connect(&document, &BoardDocument::tileChanged, this, [this](const QUuid&, BoardDocument::Parts parts) {
        refresh();
        if ((parts & BoardDocument::Part::title) && !m_thread->isHidden())
            m_thread->refreshTiles();
    });
    // Must come after the widgets have been made: refresh() uses the chips, the field, the send
    // button and the capsule without testing them.
    refresh();
}

// With no document left this gives an empty board, so callers such as refresh() and hasAgents()
// need no test of their own.
const Board& CommandBar::board() const
{
    static const Board none;
    return m_document ? m_document->board() : none;
}

// The hint moves under m_top, which owns it from then on. An empty `wanted` means it is always
// wanted; refresh() still holds it back while there are suggestions, the thread shows or the board
// has no agents.
void CommandBar::setHint(QWidget* hint, std::function<bool()> wanted)
{
    if (!hint)
        return;
    m_hint = hint;
    m_hintWanted = std::move(wanted);
    hint->setParent(m_top);
    m_topLayout->addWidget(hint, 0, Qt::AlignHCenter);
    refresh();
}

QString CommandBar::input() const { return m_field->text(); }

// Nothing is cached: the list follows from the text and the board at the moment of the call. It
// can therefore shrink between two calls while m_pick stays, which is why users of m_pick limit it
// to the list's size.
std::vector<OrderMention> CommandBar::suggestions() const
{
    const auto query = Mentions::query(input());
    if (!query)
        return {};
    const Board& b = board();
    std::vector<OrderMention> all = Mentions::suggestions(*query, b.tiles, b.groups ? *b.groups : std::vector<Board::Group>{});
    if (all.size() > size_t(maxSuggestions))
        all.resize(size_t(maxSuggestions));
    return all;
}

bool CommandBar::hasAgents() const
{
    for (const Tile& t : board().tiles)
        if (t.isTerminal() && t.kind != QStringLiteral("shell"))
            return true;
    return false;
}

std::optional<BoardGroup> CommandBar::findGroup(const QString& name) const
{
    return m_commands.findGroup(name);
}

// Replaces the text after the last space and adds a space. With "tell @fr" and an insert of
// "@Frontend" the field becomes "tell @Frontend ". An empty input still splits into one empty
// word, so last() is valid.
void CommandBar::complete(const OrderMention& mention)
{
    QStringList words = input().split(u' ');
    words.last() = mention.insert;
    // setText() emits textChanged, so m_pick is reset and the rows are rebuilt before this call
    // returns.
    m_field->setText(words.join(u' ') + u' ');
    m_field->setCursorPosition(int(m_field->text().size()));
}

bool CommandBar::move(int delta)
{
    const int count = int(suggestions().size());
    if (count == 0)
        return false;
    // Adding count before the second modulo keeps the result from being negative. With 4 rows,
    // going up from row 0 gives -1, then 3, the last row; going down from row 3 gives 0.
    m_pick = ((m_pick + delta) % count + count) % count;
    rebuildMentions();
    return true;
}

void CommandBar::pressReturn()
{
    // Return completes a mention first and sends only when there is nothing to suggest. The index
    // is limited because the list may have become shorter: pick 5 with 3 rows left takes row 2.
    const auto list = suggestions();
    if (!list.empty()) {
        complete(list[size_t(std::min(m_pick, int(list.size()) - 1))]);
        return;
    }
    submit();
}

void CommandBar::submit()
{
    // Text that is not accepted stays in the field for correction. The refresh below is needed in
    // that case too, since no textChanged follows.
    if (m_commands.submit(input()))
        m_field->clear();
    refresh();
}

// Looks at direct children alone; rows that rebuildMentions() has detached but not yet deleted are
// not found.
QList<MentionRow*> CommandBar::mentionRows() const
{
    return m_mentions->findChildren<MentionRow*>(Qt::FindDirectChildrenOnly);
}

CommandChip* CommandBar::chip(const QString& title) const
{
    for (CommandChip* c : m_chips)
        if (c->text() == title)
            return c;
    return nullptr;
}

QWidget* CommandBar::capsule() const { return m_capsule; }

void CommandBar::rebuildMentions()
{
    while (QLayoutItem* item = m_mentionRows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone from the view now; deleted once the event that may come from it is over.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting it does not delete the
        // widget it carried, hence the separate deleteLater() above.
        delete item;
    }
    const auto list = suggestions();
    for (size_t i = 0; i < list.size(); ++i) {
        auto* row = new MentionRow(list[i], int(i) == m_pick, m_orders.consoles(), m_mentions);
        // The mention is captured by value because `list` is gone by the time of a click, and
        // completing it replaces these very rows.
        connect(row, &QAbstractButton::clicked, this, [this, mention = list[i]] {
            complete(mention);
            m_field->setFocus();
        });
        m_mentionRows->addWidget(row);
    }
    if (!list.empty()) {
        QLabel* hint = Theme::plainLabel(QStringLiteral("↑↓ select · Tab / Enter insert"), Theme::systemFont(10.5),
                                         Theme::textTertiary(), m_mentions);
        hint->setContentsMargins(10, 2, 10, 0);
        m_mentionRows->addWidget(hint);
    }
}

// Brings every part of the bar in line with the current state, so it may be called after any
// change and as often as needed. The place above the chips holds one thing at a time: suggestions
// come before the thread, and the thread before the hint.
void CommandBar::refresh()
{
    const Board& b = board();
    const Orders& orders = m_orders;
    const bool hasSuggestions = !suggestions().empty();
    const bool threadOpen = orders.commandBar().threadOpen();
    const bool hasThread = !orders.thread().entries().isEmpty();
    const bool threadShown = !hasSuggestions && threadOpen && hasThread;
    const bool agents = hasAgents();
    const bool hintShown = !hasSuggestions && !threadShown && agents && m_hint && (!m_hintWanted || m_hintWanted());

    rebuildMentions();
    m_mentions->setVisible(hasSuggestions);
    // Rebuilt just on the way from hidden to shown, so a thread in view keeps its scroll place.
    // The test has to come before setVisible(), after which the thread no longer counts as hidden.
    if (threadShown && m_thread->isHidden())
        m_thread->rebuild();
    m_thread->setVisible(threadShown);
    if (m_hint)
        m_hint->setVisible(hintShown);
    m_top->setVisible(hasSuggestions || threadShown || hintShown);

    // The chips.
    m_chipsRow->setVisible(!b.tiles.empty());
    // Without a repository the chips stay in view but do not react.
    m_chipsRow->setEnabled(b.repo.has_value());
    bool working = false;
    for (const Tile& t : b.tiles)
        if (orders.consoles().status().value(t.id, AgentStatus::idle) == AgentStatus::working)
            working = true;
    // "Group" and "Loops" are set before fitChips(), which measures the chips that are not hidden;
    // in another order it would count the previous state.
    chip(QStringLiteral("Group"))->setVisible(m_actions.canGroup && m_actions.canGroup());
    chip(QStringLiteral("Loops"))->setVisible(agents);
    const bool paused = !m_commands.paused().isEmpty();
    // Sets m_statusSlots, which the two lines for the status chips below depend on. Paused
    // consoles keep the slots even when the board has no agents left.
    fitChips(agents || paused);
    CommandChip* pause = chip(QStringLiteral("Pause all"));
    CommandChip* resume = chip(QStringLiteral("Resume all"));
    pause->setVisible(m_statusSlots && agents && working);
    resume->setVisible(m_statusSlots && paused);

    // The input.
    m_threadButton->setVisible(hasThread);
    m_threadButton->setIcon(Icons::icon(QStringLiteral("bubble.left.and.bubble.right"),
                                        threadOpen ? Theme::accent() : Theme::textSecondary()));
    m_send->setEnabled(!input().isEmpty());
    m_send->update();
    m_capsule->setOutline(m_field->hasFocus() ? Theme::borderStrong() : Theme::border());
    // The part above the chips may have come or gone, which changes the height, so the layout
    // around the bar has to ask for the size again.
    updateGeometry();
}

void CommandBar::fitChips(bool statusChips)
{
    // All chips when they fit the width, else the primary ones alone. "Pause all" and "Resume
    // all" are measured together, shown or not, so which layout shows does not change with
    // the statuses, and each keeps its place while the other comes and goes.
    const int room = width() > 0 ? width() : maxWidth;
    CommandChip* pause = chip(QStringLiteral("Pause all"));
    CommandChip* resume = chip(QStringLiteral("Resume all"));
    int total = 0;
    int shown = 0;
    for (CommandChip* c : m_chips) {
        // isHidden() tells whether the chip itself was hidden; isVisible() would be false for
        // every chip while the bar is not on screen yet, and the total would be too small.
        const bool counted = c == pause || c == resume ? statusChips : !c->isHidden();
        if (counted) {
            total += c->sizeHint().width();
            ++shown;
        }
    }
    // The gaps lie between chips, one fewer than there are chips. Six chips of 90 with a spacing
    // of 8 need 540 + 40 = 580, so the status chips fit in 600 but not in 560.
    total += std::max(0, shown - 1) * m_chipsLayout->spacing();
    m_statusSlots = statusChips && total <= room;
    for (CommandChip* c : {pause, resume}) {
        QSizePolicy policy = c->sizePolicy();
        // With the size retained, a hidden chip keeps its gap in the row; without slots it takes
        // no room. The policy is set only when it differs, which spares the layout a needless pass
        // at each refresh.
        if (policy.retainSizeWhenHidden() != m_statusSlots) {
            policy.setRetainSizeWhenHidden(m_statusSlots);
            c->setSizePolicy(policy);
        }
    }
}

void CommandBar::focusRequested()
{
    CommandBarModel& model = m_orders.commandBar();
    const int request = model.focusRequest();
    // Requests are told apart by number, so a signal for one already handled does nothing and
    // cannot take the keyboard again.
    if (request == m_focusRequest)
        return;
    m_focusRequest = request;
    if (const auto draft = model.draft()) {
        m_field->setText(*draft);
        // A draft is used once: cleared here, it cannot overwrite what the user has typed when the
        // next request comes.
        model.setDraft(std::nullopt);
    }
    // The console that has the keyboard gives it up now; the field takes it on the next turn.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != m_field)
        focus->clearFocus();
    // The field could be destroyed before the timer fires, so the callback holds a guarded pointer
    // and tests it.
    QPointer<QLineEdit> field = m_field;
    QTimer::singleShot(0, this, [field] {
        if (!field)
            return;
        // The window is activated first, since a widget receives keys only in the active window.
        field->window()->activateWindow();
        field->setFocus(Qt::ShortcutFocusReason);
        field->setCursorPosition(int(field->text().size()));
    });
}

// Serves two watched objects, the window and the field. Returning true ends the event here; false
// or the base call lets the field handle it as usual.
bool CommandBar::eventFilter(QObject* watched, QEvent* event)
{
    // The width follows the window's: the layouts that place the bar ask again.
    if (watched == m_window && event->type() == QEvent::Resize)
        updateGeometry();
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The outline follows the event's type instead of hasFocus(), and the event goes on to
            // the field, which still needs it.
            m_capsule->setOutline(event->type() == QEvent::FocusIn ? Theme::borderStrong() : Theme::border());
            break;
        case QEvent::ShortcutOverride: {
            // Return is the field's own (no window shortcut takes it), and Esc closes the open
            // thread before the window uses it.
            auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter || (key->key() == Qt::Key_Escape && m_orders.commandBar().threadOpen())) {
                // An accepted ShortcutOverride makes Qt deliver the key as an ordinary KeyPress to
                // the field instead of triggering a shortcut. Esc with the thread closed is not
                // accepted, so the window can use it.
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Tab: {
                const auto list = suggestions();
                // Without suggestions Tab keeps its normal meaning and moves the focus.
                if (list.empty())
                    return false;
                complete(list[size_t(std::min(m_pick, int(list.size()) - 1))]);
                return true;
            }
            case Qt::Key_Down:
                // move() returns false when there are no rows, and the arrow then goes to the line
                // edit.
                return move(+1);
            case Qt::Key_Up:
                return move(-1);
            case Qt::Key_Escape:
                if (m_orders.commandBar().threadOpen()) {
                    m_orders.commandBar().setThreadOpen(false);
                    return true;
                }
                return false;
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The new width can change whether the status chips fit, which fitChips() decides from
    // width().
    refresh();
}

void CommandBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* w = window();
    // The window is looked up at each show because the bar may have been placed in another one
    // since. The filter is taken off the old window first, so that its resizes no longer reach
    // this bar.
    if (w == this || w == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = w;
    w->installEventFilter(this);
    updateGeometry();
}

QSize CommandBar::sizeHint() const
{
    // At most 700 wide, and 190 clear of the window's sides.
    int width = maxWidth;
    // A window 1000 wide gives 620 and one 1200 wide gives maxWidth. Below 680 the lower limit of
    // 300 wins over the free space at the sides.
    if (const QWidget* w = window(); w && w != this)
        width = std::clamp(w->width() - 380, 300, maxWidth);
    return {width, QWidget::sizeHint().height()};
}

} // namespace vesk

#include "moc_command_bar.cpp"

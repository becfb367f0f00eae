/*
 * Sets up a loop from a trigger, a target console, an order and stop conditions, and lists the
 * running loops with a way to stop each. The controls write into m_settings and call refresh(),
 * which derives selection, visibility, texts and the start button from it. Signals from outside
 * rebuild the running rows or the target pills; both paths end in fitFrame(), because the visible
 * rows set the panel's height. The constructor creates the widgets before it first calls follow(),
 * since that path runs refresh() over them. start() passes the settings to the model and then
 * closes the panel.
 */
#include "automation/ui/loop_panel.h"

#include "ui_kit/dot.h"
#include "ui_kit/icons.h"
#include "ui_kit/pill_button_style.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "automation/loop_engine.h"
#include "board/board_document.h"
#include "orchestration/open_board.h"
#include "orders/orders.h"
#include "consoles/terminals.h"
#include "orders/ui/bottom_panel.h"
#include "orders/ui/surface.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace M = LoopPanelModel;

namespace {

// The pixel size is cut to a whole number, as QFont takes only integers there: 12.5 would give 12.
QFont monoFont(double pixelSize)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(int(pixelSize));
    return f;
}

// A one-line field on a rounded surface.
QWidget* field(const QString& placeholder, bool mono, QLineEdit*& edit)
{
    // The caller gets the surface and must put it in a layout, which then owns it; `edit` is
    // filled with the inner field, which the surface owns through its own layout. The pointer is
    // therefore good only as long as the surface lives.
    auto* box = new Surface(Theme::surface1(), Theme::border(), 8);
    box->setFixedHeight(32);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(10, 0, 10, 0);
    edit = new QLineEdit;
    edit->setFrame(false);
    edit->setPlaceholderText(placeholder);
    edit->setFont(mono ? monoFont(13) : Theme::systemFont(13));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::PlaceholderText, Theme::textTertiary());
    palette.setColor(QPalette::Text, Theme::text());
    edit->setPalette(palette);
    Styles::bareLineEdit(edit, Theme::text());
    line->addWidget(edit);
    return box;
}

// The layout comes without a parent: the caller has to add it to another layout, which takes it
// over together with the widgets already in it.
QHBoxLayout* row(int spacing)
{
    auto* l = new QHBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// Installs itself as the layout of `owner`, so `owner` must not have a layout yet: Qt refuses a
// second one.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* l = new QVBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

} // namespace

// TriggerCard

TriggerCard::TriggerCard(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_title(title), m_subtitle(subtitle)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setToolTip(subtitle);
    // The height-for-width flag is what makes layouts ask heightForWidth(); without it a narrow
    // card would keep the height of its size hint and cut off wrapped text.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TriggerCard::setSelected(bool on)
{
    // refresh() calls this on every change of the settings, including each key typed in the order
    // field, so an unchanged state skips the repaint.
    if (m_selected == on)
        return;
    m_selected = on;
    update();
}

namespace {

// The card's padding, symbol and the gap after it, left of the texts.
constexpr int kCardPad = 12, kCardTextLeft = 12 + 16 + 10;

// The title's and the subtitle's rectangles in a card `width` wide: each wraps onto as many
// lines as it needs, so both show whole.
std::pair<QRect, QRect> cardTexts(const QString& title, const QString& subtitle, int width)
{
    // At 120 pixels the texts get 120 - 38 - 12 = 70. The floor of 1 keeps the rectangle valid
    // when the card is narrower than its padding.
    const int w = std::max(1, width - kCardTextLeft - kCardPad);
    const QFontMetrics tm(Theme::systemFont(13, QFont::DemiBold)), sm(Theme::systemFont(11));
    // The height of 1 << 20 is no real limit: it lets the text wrap as far as it needs, and only
    // the measured height is used below.
    const QRect t = tm.boundingRect(QRect(kCardTextLeft, kCardPad, w, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, title);
    const QRect s = sm.boundingRect(QRect(kCardTextLeft, kCardPad + t.height() + 2, w, 1 << 20),
                                    Qt::AlignLeft | Qt::TextWordWrap, subtitle);
    // An empty text measures no height, so each rectangle is at least one line high. The subtitle
    // starts 2 pixels under the title's final height: a title 16 high puts it at 12 + 16 + 2 = 30.
    return {QRect(kCardTextLeft, kCardPad, w, std::max(t.height(), tm.height())),
            QRect(kCardTextLeft, kCardPad + std::max(t.height(), tm.height()) + 2, w, std::max(s.height(), sm.height()))};
}

} // namespace

// The preferred width is the one at which the longer of the two texts stays on one line; the
// height is then that of a card of this width.
QSize TriggerCard::sizeHint() const
{
    const QFontMetrics title(Theme::systemFont(13, QFont::DemiBold));
    const QFontMetrics sub(Theme::systemFont(11));
    const int width = kCardTextLeft + std::max(title.horizontalAdvance(m_title), sub.horizontalAdvance(m_subtitle)) + kCardPad;
    return {width, heightForWidth(width)};
}

// Below its preferred width the card wraps its texts instead of refusing to shrink, down to 120
// pixels; the minimum height is the one needed at that width, not the one-line height.
QSize TriggerCard::minimumSizeHint() const { return {120, heightForWidth(120)}; }

// QRect::bottom() is the last row inside the rectangle, hence the + 1. With a title 16 high and a
// subtitle 14 high, the subtitle covers rows 30 to 43, and the card is 43 + 1 + 12 = 56 high.
// Painting uses the same cardTexts(), so measured and drawn texts agree.
int TriggerCard::heightForWidth(int width) const { return cardTexts(m_title, m_subtitle, width).second.bottom() + 1 + kCardPad; }

void TriggerCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward, so the one-pixel outline lies on whole pixels and is not cut at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    p.fillPath(shape, m_selected ? withOpacity(Theme::accent(), 0.08) : Theme::surface1());
    p.setPen(QPen(m_selected ? withOpacity(Theme::accent(), 0.6) : Theme::border(), 1));
    p.drawPath(shape);

    const QFont titleFont = Theme::systemFont(13, QFont::DemiBold);
    const QFontMetrics tm(titleFont);
    const QIcon icon = Icons::icon(m_symbol, m_selected ? Theme::accent() : Theme::textSecondary());
    // Centres the 16-pixel symbol on the title's first line, not on the whole title, so it stays
    // at the top when the title wraps.
    icon.paint(&p, QRect(kCardPad, kCardPad + (tm.height() - 16) / 2, 16, 16));
    const auto [title, subtitle] = cardTexts(m_title, m_subtitle, width());
    p.setFont(titleFont);
    p.setPen(Theme::text());
    p.drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title);
    p.setFont(Theme::systemFont(11));
    p.setPen(Theme::textTertiary());
    p.drawText(subtitle, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);
}

// SwitchRow

namespace {
// The track's size and the gap to the text; sizeHint() and paintEvent() both place the text at 26
// + 8 = 34, so they must go on sharing these values.
constexpr int kTrackW = 26, kTrackH = 15, kGap = 8;
}

SwitchRow::SwitchRow(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    // Being checkable, the base class flips the state on a click or key press and emits toggled;
    // this class only draws the state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::systemFont(13));
}

QSize SwitchRow::sizeHint() const
{
    const QFontMetrics fm(font());
    return {kTrackW + kGap + fm.horizontalAdvance(text()) + 2, std::max(kTrackH, fm.height()) + 4};
}

void SwitchRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0.5, (height() - kTrackH) / 2.0, kTrackW, kTrackH);
    p.setPen(isChecked() ? Qt::NoPen : QPen(Theme::borderStrong(), 1));
    p.setBrush(isChecked() ? Theme::accent() : Theme::surface1());
    p.drawRoundedRect(track, kTrackH / 2.0, kTrackH / 2.0);
    // The knob is 15 - 4 = 11 wide, leaving 2 pixels on each side. The track runs from 0.5 to
    // 26.5, so the knob's left edge is at 2.5 when off and at 26.5 - 2 - 11 = 13.5 when on.
    const double knob = kTrackH - 4;
    const double kx = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? Theme::canvas() : Theme::textSecondary());
    p.drawEllipse(QRectF(kx, track.top() + 2, knob, knob));
    p.setFont(font());
    p.setPen(Theme::text());
    p.drawText(QRect(kTrackW + kGap, 0, width() - kTrackW - kGap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Stepper

Stepper::Stepper(int minimum, int maximum, int step, QString suffix, QWidget* parent)
    : QWidget(parent), m_min(minimum), m_max(maximum), m_step(step), m_value(minimum), m_suffix(std::move(suffix))
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    m_label = Theme::plainLabel(QString(), monoFont(12), Theme::text());
    const auto button = [](const QString& symbol, const QString& name) {
        auto* b = new QToolButton;
        b->setIcon(Icons::icon(symbol, Theme::textSecondary()));
        b->setIconSize(QSize(11, 11));
        b->setFixedSize(22, 20);
        b->setAccessibleName(name);
        b->setCursor(Qt::PointingHandCursor);
        Styles::stepButton(b);
        return b;
    };
    m_down = button(QStringLiteral("minus"), QStringLiteral("Less"));
    m_up = button(QStringLiteral("plus"), QStringLiteral("More"));
    line->addWidget(m_label);
    line->addWidget(m_down);
    line->addWidget(m_up);
    // The buttons may ask for a value past the range; setValue() clamps it, so the last step can
    // be shorter than the others.
    connect(m_down, &QToolButton::clicked, this, [this] { setValue(m_value - m_step); });
    connect(m_up, &QToolButton::clicked, this, [this] { setValue(m_value + m_step); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // m_value already equals the minimum, so this fills in the label and the buttons' state
    // without emitting valueChanged.
    setValue(minimum);
}

// The one way to change the value, for the buttons and for callers alike. With a range of 1 to 10
// and a step of 4, "More" goes 1, 5, 9, 10, and "Less" then leads to 6: values are not held to a
// grid. The minimum must not exceed the maximum, or the clamp is undefined.
void Stepper::setValue(int value)
{
    value = std::clamp(value, m_min, m_max);
    const bool changed = value != m_value;
    m_value = value;
    m_label->setText(QString::number(value) + m_suffix);
    m_down->setEnabled(value > m_min);
    m_up->setEnabled(value < m_max);
    // Emitted last, when value, label and buttons already agree, and only for a real change:
    // setting the same value again, or one clamped to it, stays silent.
    if (changed)
        Q_EMIT valueChanged(value);
}

// LoopPanel

LoopPanel::LoopPanel(OpenBoard& board, Loops& loops, Orders& orders, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_loops(loops), m_orders(orders), m_close(std::move(close))
{
    // The rows are added from top to bottom in the order they show; rows that do not apply are
    // hidden later by refresh(), not removed.
    auto* rows = column(this, 14);

    // 1. The running loops.
    m_active = new QWidget;
    m_activeRows = column(m_active, 6);
    rows->addWidget(m_active);

    // 2. The trigger.
    auto* triggers = row(8);
    m_schedule = new TriggerCard(QStringLiteral("clock"), QStringLiteral("On a schedule"), QStringLiteral("Repeats on an interval"));
    m_idle = new TriggerCard(QStringLiteral("moon.zzz"), QStringLiteral("Agent finished a turn"),
                             QStringLiteral("As soon as the target is free (≥ 2 min)"));
    // The cards are plain buttons without a group: both write the one flag onIdle, and refresh()
    // marks exactly one of them from it.
    connect(m_schedule, &QAbstractButton::clicked, this, [this] {
        m_settings.onIdle = false;
        refresh();
    });
    connect(m_idle, &QAbstractButton::clicked, this, [this] {
        m_settings.onIdle = true;
        refresh();
    });
    triggers->addWidget(m_schedule, 1);
    triggers->addWidget(m_idle, 1);
    rows->addLayout(triggers);

    // 3. The interval.
    m_intervalRow = new QWidget;
    auto* intervals = new QHBoxLayout(m_intervalRow);
    intervals->setContentsMargins(0, 0, 0, 0);
    intervals->setSpacing(6);
    intervals->addStretch(1);
    for (int minutes : M::kIntervals) {
        auto* b = new PillButton(M::intervalLabel(minutes));
        // `minutes` is captured by value, as the loop variable is gone by the time of the click.
        connect(b, &QAbstractButton::clicked, this, [this, minutes] {
            m_settings.minutes = minutes;
            refresh();
        });
        intervals->addWidget(b);
        // Kept in the order of M::kIntervals, because refresh() matches buttons to minutes by
        // index alone.
        m_intervals.push_back(b);
    }
    intervals->addStretch(1);
    rows->addWidget(m_intervalRow);

    // 4-6. The target.
    rows->addWidget(Theme::sectionLabel(QStringLiteral("Target")));
    m_hint = Theme::plainLabel(QStringLiteral("Start a Claude console — a loop sends orders to an agent"), Theme::systemFont(12),
                               Theme::textTertiary());
    rows->addWidget(m_hint);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the inner widget grow to the width of the view, so the stretches at both ends centre a
    // short row of pills. A row wider than the view can still be scrolled although neither bar
    // shows.
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(PillStyle::height);
    Styles::transparentScrollContents(scroll);
    m_targets = new QWidget;
    m_targetRow = new QHBoxLayout(m_targets);
    m_targetRow->setContentsMargins(0, 0, 0, 0);
    m_targetRow->setSpacing(6);
    // Set once the inner widget has its layout; the scroll area takes ownership of the widget, so
    // the pills put in later belong to the panel's widget tree.
    scroll->setWidget(m_targets);
    rows->addWidget(scroll);

    // 7. The order.
    rows->addWidget(field(QStringLiteral("Order, e.g. «Fix the failing tests»"), false, m_prompt));
    // Runs for every edit, so the summary and the start button follow the text while it is typed.
    connect(m_prompt, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_settings.prompt = text;
        refresh();
    });

    // 8-9. The stop conditions.
    rows->addWidget(Theme::sectionLabel(QStringLiteral("Stop when")));
    auto* stops = new QVBoxLayout;
    stops->setSpacing(8);
    m_goalSwitch = new SwitchRow(QStringLiteral("When the goal is reached — the command passed"));
    // The start state is set before the signal is connected: the other way round, toggled could
    // run refresh() while widgets further down do not exist yet. The runs and time controls below
    // keep the same order.
    m_goalSwitch->setChecked(m_settings.stopOnGoal);
    // Switching the condition off only hides its block; the command stays in the settings and in
    // the field and is back when the switch is turned on again.
    connect(m_goalSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_settings.stopOnGoal = on;
        refresh();
    });
    stops->addWidget(m_goalSwitch, 0, Qt::AlignLeft);
    m_goalBlock = new QWidget;
    auto* goalColumn = column(m_goalBlock, 6);
    goalColumn->addWidget(field(QStringLiteral("npm test"), true, m_goal));
    goalColumn->addWidget(Theme::plainLabel(QStringLiteral("Runs in the repo before each run; exit 0 ends the loop. Timeout 5 min."),
                                            Theme::systemFont(11), Theme::textTertiary()));
    connect(m_goal, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_settings.goal = text;
        refresh();
    });
    stops->addWidget(m_goalBlock);

    auto* runsLine = row(10);
    m_runsSwitch = new SwitchRow(QStringLiteral("After a number of runs"));
    m_runsSwitch->setChecked(m_settings.limitRuns);
    m_runs = new Stepper(M::kMinRuns, M::kMaxRuns, M::kRunsStep, QString());
    // Set before valueChanged is connected, so showing the stored number does not count as a
    // change made by the user.
    m_runs->setValue(m_settings.maxRuns);
    runsLine->addWidget(m_runsSwitch);
    runsLine->addWidget(m_runs);
    runsLine->addStretch(1);
    connect(m_runsSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_settings.limitRuns = on;
        refresh();
    });
    connect(m_runs, &Stepper::valueChanged, this, [this](int v) {
        m_settings.maxRuns = v;
        refresh();
    });
    stops->addLayout(runsLine);

    auto* timeLine = row(10);
    m_timeSwitch = new SwitchRow(QStringLiteral("After a time limit"));
    m_timeSwitch->setChecked(m_settings.limitTime);
    m_time = new Stepper(M::kMinMinutes, M::kMaxMinutes, M::kMinutesStep, QStringLiteral(" min"));
    m_time->setValue(m_settings.maxMinutes);
    timeLine->addWidget(m_timeSwitch);
    timeLine->addWidget(m_time);
    timeLine->addStretch(1);
    connect(m_timeSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_settings.limitTime = on;
        refresh();
    });
    connect(m_time, &Stepper::valueChanged, this, [this](int v) {
        m_settings.maxMinutes = v;
        refresh();
    });
    stops->addLayout(timeLine);
    rows->addLayout(stops);

    // 10-11. The behaviour.
    rows->addWidget(Theme::sectionLabel(QStringLiteral("Behavior")));
    auto* behaviour = new QVBoxLayout;
    behaviour->setSpacing(2);
    // The summary may wrap onto more lines as the settings change, which is one reason why
    // refresh() ends by fitting the frame.
    m_summary = Theme::wrappedLabel(QString(), Theme::systemFont(13, QFont::Medium), Theme::accent());
    m_rate = Theme::plainLabel(QString(), monoFont(11), Theme::textTertiary());
    behaviour->addWidget(m_summary);
    behaviour->addWidget(m_rate);
    rows->addLayout(behaviour);

    // 12. Start.
    auto* startLine = row(8);
    startLine->addStretch(1);
    m_start = new VeskButton(QStringLiteral("Start loop"), true);
    connect(m_start, &QAbstractButton::clicked, this, &LoopPanel::start);
    startLine->addWidget(m_start);
    rows->addLayout(startLine);
    // Return in the fields starts: the fields keep the key from the window's shortcuts.
    for (QLineEdit* edit : {m_prompt, m_goal}) {
        edit->installEventFilter(this);
        // Return reaches start() even while the start button is disabled, so start() has to check
        // the settings itself.
        connect(edit, &QLineEdit::returnPressed, this, &LoopPanel::start);
    }

    connect(&m_loops, &Loops::activeChanged, this, &LoopPanel::rebuildActive);
    connect(&orders.terminals(), &Terminals::changed, this, [this] { rebuildTargets(); });
    connect(&board, &OpenBoard::documentChanged, this, &LoopPanel::follow);
    // Signals report later changes only, so the present document and the present loops are taken
    // over by hand. This has to stay at the end: follow() leads through rebuildTargets() to
    // refresh(), which uses the widgets created above.
    follow(board.document());
    rebuildActive();
}

// Returns a frame without a parent, to be placed and owned by the caller. `close` goes to both:
// the frame uses its copy for closing, the panel calls its own after a successful start.
BottomPanel* LoopPanel::inFrame(OpenBoard& board, Loops& loops, Orders& orders, std::function<void()> close)
{
    auto* panel = new LoopPanel(board, loops, orders, close);
    auto* frame = new BottomPanel(QStringLiteral("Loops"), close, panel);
    // The order field takes the keyboard, so Return starts and Esc closes.
    panel->promptField()->setFocus();
    return frame;
}

bool LoopPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Before a key is matched against shortcuts, Qt offers it to the focused widget as
    // ShortcutOverride; accepting that event makes it arrive as an ordinary key press, from which
    // the field emits returnPressed. Both the main Return key and the keypad's Enter count. Other
    // events take the normal path.
    if ((watched == m_prompt || watched == m_goal) && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

const Board& LoopPanel::board() const
{
    // Without a document the callers get one shared empty board, static so that the returned
    // reference stays valid. The model functions can then be called without a null check.
    static const Board empty;
    return m_document ? m_document->board() : empty;
}

// Moves the panel to another document, or to none. The old connections are dropped first, or edits
// to a board no longer shown would go on rebuilding the pills. m_document must be set before the
// default selection is made, because board() reads it.
void LoopPanel::follow(BoardDocument* document)
{
    for (const auto& c : m_followed)
        disconnect(c);
    m_followed.clear();
    m_document = document;
    if (document) {
        // The signals carry different arguments, but the lambda takes none: whatever changed, the
        // pills are rebuilt from the whole board.
        const auto again = [this] { rebuildTargets(); };
        m_followed.push_back(connect(document, &BoardDocument::tilesInserted, this, again));
        m_followed.push_back(connect(document, &BoardDocument::tilesRemoved, this, again));
        m_followed.push_back(connect(document, &BoardDocument::tileChanged, this, again));
        m_followed.push_back(connect(document, &BoardDocument::groupsChanged, this, again));
        m_followed.push_back(connect(document, &BoardDocument::replaced, this, again));
    }
    // Each time the panel is shown on a board: the first console unless one is chosen.
    M::defaultSelection(m_orders.terminals(), m_settings, board());
    // Comes after the default selection, so the refresh() it ends in already shows the chosen
    // console.
    rebuildTargets();
}

// Reads the layout and not the widget's children: pills taken out by rebuildTargets() remain
// children until their deferred deletion runs. The stretches at the ends have no widget and are
// skipped.
std::vector<PillButton*> LoopPanel::targetButtons() const
{
    std::vector<PillButton*> out;
    for (int i = 0; i < m_targetRow->count(); ++i)
        if (auto* b = qobject_cast<PillButton*>(m_targetRow->itemAt(i)->widget()))
            out.push_back(b);
    return out;
}

// In the order of the rows, which is that of the active loops. As in targetButtons(), going
// through the layout leaves out rows that only wait for deletion.
std::vector<VeskButton*> LoopPanel::stopButtons() const
{
    std::vector<VeskButton*> out;
    for (int i = 0; i < m_activeRows->count(); ++i)
        if (QWidget* line = m_activeRows->itemAt(i)->widget())
            for (auto* b : line->findChildren<VeskButton*>())
                out.push_back(b);
    return out;
}

void LoopPanel::rebuildActive()
{
    // A row going away with the keyboard in it (its "Stop" just clicked) hands it to the panel,
    // not to whatever follows in the window's focus chain: Esc still closes the panel.
    if (m_active->isAncestorOf(QApplication::focusWidget())) {
        // Falls back to the panel itself when no BottomPanel is among its ancestors, so the
        // keyboard focus has a place to go either way.
        QWidget* keeper = this;
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<BottomPanel*>(w)) {
                keeper = w;
                break;
            }
        keeper->setFocus(Qt::OtherFocusReason);
    }
    while (QLayoutItem* item = m_activeRows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deletion is deferred because this can run inside the click of a "Stop" button in the
            // very row being removed; deleting it at once would destroy a button whose handler is
            // still running. Hiding it makes it vanish right away. Deleting the layout item does
            // not delete its widget.
            w->deleteLater();
        }
        delete item;
    }
    const QList<Loops::Loop>& loops = m_loops.active();
    m_active->setVisible(!loops.isEmpty());
    // With no loops the heading is left out too, and the frame still has to shrink by the rows
    // just removed.
    if (loops.isEmpty())
        return fitFrame();
    m_activeRows->addWidget(Theme::sectionLabel(QStringLiteral("Active")));
    for (const Loops::Loop& loop : loops) {
        auto* line = new QWidget;
        auto* l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        l->addWidget(new Dot(7, Theme::green()), 0, Qt::AlignVCenter);
        // The title is appended after arg() has run, so a "%1" inside a title stays as it is.
        l->addWidget(Theme::plainLabel(QStringLiteral("#%1 ").arg(loop.id) + loop.tile.title, Theme::systemFont(12, QFont::DemiBold),
                                       Theme::text()));
        auto* prompt = Theme::plainLabel(QString(), Theme::systemFont(12), Theme::textSecondary());
        // An order can have several lines but the row has one: line breaks become spaces in a
        // copy, which is then cut to 220 pixels with an ellipsis. The tooltip keeps the full text
        // with its breaks.
        const QString oneLine = QString(loop.prompt).replace(u'\n', u' ');
        prompt->setText(QFontMetrics(prompt->font()).elidedText(oneLine, Qt::ElideRight, 220));
        prompt->setToolTip(loop.prompt);
        l->addWidget(prompt);
        l->addStretch(1);
        l->addWidget(Theme::plainLabel(QStringLiteral("%1/%2").arg(loop.runs).arg(loop.maxRuns), monoFont(11), Theme::textTertiary()));
        auto* stop = new VeskButton(QStringLiteral("Stop"), false);
        // The id is copied for the click handler, since the reference to the loop need not outlive
        // this pass, while the button does.
        const int id = loop.id;
        connect(stop, &QAbstractButton::clicked, this, [this, id] { m_loops.stop(id, QStringLiteral("manually")); });
        l->addWidget(stop);
        m_activeRows->addWidget(line);
    }
    fitFrame();
}

void LoopPanel::fitFrame()
{
    // The frame is as tall as the rows: it and the stack it sits in take the new height.
    adjustSize();
    // Tells each level up to the BottomPanel, and the widget holding that, that the size hint
    // changed; it stops there, as the layouts further out need not know. Without a frame around it
    // the walk goes up to the window, and during construction it covers just the panel.
    for (QWidget* w = this; w; w = w->parentWidget()) {
        w->updateGeometry();
        if (qobject_cast<BottomPanel*>(w)) {
            if (QWidget* stack = w->parentWidget())
                stack->updateGeometry();
            break;
        }
    }
}

// Orchestrators come first, then the single agents. The chosen tileID is not touched, so a
// selection survives the rebuild; if its tile is no longer offered, no pill shows as selected.
void LoopPanel::rebuildTargets()
{
    while (QLayoutItem* item = m_targetRow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const Board& b = board();
    m_targetRow->addStretch(1);
    const auto add = [this](PillButton* button, const QUuid& id) {
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            m_settings.tileID = id;
            refresh();
        });
        // The id travels with the button, so refresh() can tell which pill is selected without a
        // second list kept in step with the layout.
        button->setProperty("tileID", id);
        m_targetRow->addWidget(button);
    };
    for (const Tile& o : M::orchestrators(m_orders.terminals(), b)) {
        auto* button = new PillButton(M::orchestratorLabel(m_orders.terminals(), o, b));
        button->setIcon(Icons::icon(QStringLiteral("point.3.connected.trianglepath.dotted")));
        button->setToolTip(QStringLiteral("A loop for every running console of the orchestrator"));
        add(button, o.id);
    }
    for (const Tile& a : M::agents(m_orders.terminals(), b))
        add(new PillButton(a.title), a.id);
    m_targetRow->addStretch(1);
    // New pills start without a selection mark, and the hint, summary and start button depend on
    // the same consoles.
    refresh();
}

// Brings the widgets in line with the settings and the board. It writes nothing back into fields,
// switches or steppers, and must not: their signals call refresh(), so that could loop or
// overwrite what is being typed.
void LoopPanel::refresh()
{
    const Board& b = board();
    m_schedule->setSelected(!m_settings.onIdle);
    m_idle->setSelected(m_settings.onIdle);
    m_intervalRow->setVisible(!m_settings.onIdle);
    for (std::size_t i = 0; i < m_intervals.size(); ++i)
        m_intervals[i]->setSelected(m_settings.minutes == M::kIntervals[i]);
    // Counts agents only, so the hint does not depend on whether orchestrators are listed.
    const bool noAgents = M::agents(m_orders.terminals(), b).empty();
    m_hint->setVisible(noAgents);
    for (PillButton* button : targetButtons()) {
        // Buttons without the property would give a null id; rebuildTargets() sets it on each pill
        // it adds.
        const QUuid id = button->property("tileID").toUuid();
        const bool selected = m_settings.tileID == id;
        button->setSelected(selected);
        // The selected button is drawn in the canvas colour on the accent, unselected in text.
        if (!button->icon().isNull())
            button->setIcon(Icons::icon(QStringLiteral("point.3.connected.trianglepath.dotted"),
                                        selected ? Theme::canvas() : Theme::text()));
    }
    m_goalBlock->setVisible(m_settings.stopOnGoal);
    m_runs->setVisible(m_settings.limitRuns);
    m_time->setVisible(m_settings.limitTime);
    m_summary->setText(M::summary(m_orders.terminals(), m_settings, b));
    m_rate->setVisible(!m_settings.onIdle);
    m_rate->setText(M::rate(m_settings.minutes));
    m_start->setEnabled(M::canStart(m_orders.terminals(), m_settings, b));
    // The rows shown or hidden above change the height, so this has to follow them.
    fitFrame();
}

void LoopPanel::start()
{
    // Needed beside the disabled button, since Return in either field comes here directly. If the
    // settings do not allow a start, the panel stays open with its input.
    if (!M::canStart(m_orders.terminals(), m_settings, board()))
        return;
    M::start(m_loops, m_orders, m_settings, board());
    // The callback may be empty, and calling an empty std::function throws. It stays last because
    // closing may take the panel away, after which no member may be used.
    if (m_close)
        m_close();
}

} // namespace vesk

#include "moc_loop_panel.cpp"

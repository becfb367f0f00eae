/*
 * Shows token usage as a small chip and as the panel that the chip opens. Both ask UsageIndex for
 * figures asynchronously, store the answers and redraw from them in their refresh(). The panel
 * loads when first shown and again when the account changes, and a generation number decides which
 * answer counts; its heatmap is fed from the same stored days. The chip polls on a timer while it
 * is visible, and a click builds a new panel in a popup that deletes itself when closed.
 */
#include "consoles/ui/usage_view.h"
#include "common/clock.h"
#include "ui_kit/floating.h"
#include "common/local_format.h"

#include "ui_kit/pill_button_style.h"
#include "ui_kit/theme.h"
#include "consoles/claude_config.h"
#include "consoles/profiles.h"
#include "consoles/usage_format.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vesk {

// ---------------------------------------------------------------------------------------------
// Heatmap

Heatmap::Heatmap(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Activity heatmap for 12 months"));
}

void Heatmap::setValues(std::map<QString, int64_t> values)
{
    // refresh() hands over a map every time; an equal one costs no repaint.
    if (values == m_values)
        return;
    m_values = std::move(values);
    update();
}

std::vector<Heatmap::Cell> Heatmap::cells(const QDate& today) const
{
    // 53 columns have 52 gaps of 2 pixels (104) and 7 rows have 6 (12). The smaller result keeps
    // the cells square and inside the widget: at 484 by 76, width gives 380/53, about 7.2, and
    // height 64/7, about 9.1, so cells are about 7.2 wide.
    const double cell = std::min((width() - 104.0) / 53.0, (height() - 12.0) / 7.0);
    const double step = cell + 2;
    const int64_t scale = UsageFormat::heatScale(m_values);
    std::vector<Cell> out;
    for (const UsageFormat::HeatCell& c : UsageFormat::heatCells(today)) {
        const auto it = m_values.find(c.key);
        // A day without an entry counts as 0. When no opacity comes back, the cell keeps the
        // neutral surface colour instead of a tint of the accent.
        const auto opacity = UsageFormat::heatOpacity(it == m_values.end() ? 0 : it->second, scale);
        QColor color = Theme::surface3();
        if (opacity) {
            color = Theme::accent();
            color.setAlphaF(float(*opacity));
        }
        out.push_back({QRectF(c.column * step, c.row * step, cell, cell), color, c.key});
    }
    return out;
}

void Heatmap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The date is read at each paint, so a repaint after midnight already draws the grid for the
    // new day.
    for (const Cell& c : cells(Clock::system().now().toLocalTime().date())) {
        p.setBrush(c.color);
        p.drawRoundedRect(c.rect, 3, 3);
    }
}

// ---------------------------------------------------------------------------------------------
// UsageView

namespace {

QLabel* digitsLabel(const QString& name, const QFont& font, const QColor& color)
{
    QLabel* label = Theme::plainLabel(QString(), font, color);
    label->setObjectName(name);
    return label;
}

// One big figure: title, value, sub-line (kept even when empty).
QWidget* stat(const QString& title, QLabel* value, QLabel* sub)
{
    // Made without a parent; it gets one, and with it an owner, when it is added to a layout that
    // belongs to a widget.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(Theme::plainLabel(title, Theme::systemFont(11), Theme::textTertiary()));
    column->addWidget(value);
    if (!sub) {
        sub = Theme::plainLabel(QString(), Theme::systemFont(10.5), Theme::textTertiary());
    }
    // The reserved line keeps neighbouring figures level: "Output today" has no sub-line, while
    // "Today" beside it has one.
    sub->setMinimumHeight(sub->fontMetrics().height());
    column->addWidget(sub);
    return box;
}

// One label/value row, 230 wide.
QWidget* row(const QString& title, QLabel* value)
{
    auto* box = new QWidget;
    box->setFixedWidth(230);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(Theme::plainLabel(title, Theme::systemFont(12.5), Theme::textSecondary()), 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addWidget(value, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

UsageView::UsageView(QWidget* parent)
    : QWidget(parent)
{
    // The list is read once, so accounts added later appear only in a new panel. A position in it
    // is the account index used by the buttons, setAccount() and load().
    m_accounts.append({QStringLiteral("Main"), ClaudeConfig::defaultDir()});
    for (const Profile& p : Profiles::shared().all())
        m_accounts.append({p.name, Profiles::folder(p.id)});

    setFixedWidth(520);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface2());
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    // Header: title, then one pill per account when there is more than one.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(Theme::plainLabel(QStringLiteral("Usage"), Theme::systemFont(15, QFont::DemiBold), Theme::text()),
                      0, Qt::AlignVCenter);
    header->addStretch(1);
    // With a single account m_buttons stays empty, and the selection loop in setAccount() has
    // nothing to do. Otherwise button i belongs to account i, which that loop relies on.
    if (m_accounts.size() >= 2)
        for (int i = 0; i < m_accounts.size(); ++i) {
            auto* button = new PillButton(m_accounts[i].name, i == m_account);
            connect(button, &QAbstractButton::clicked, this, [this, i] { setAccount(i); });
            header->addWidget(button, 0, Qt::AlignVCenter);
            m_buttons.append(button);
        }
    column->addLayout(header);

    // Today.
    const QFont big = Theme::systemFont(22, QFont::DemiBold);
    const QFont small = Theme::systemFont(10.5);
    m_today = digitsLabel(QStringLiteral("today"), big, Theme::text());
    m_todaySub = digitsLabel(QStringLiteral("todaySub"), small, Theme::textTertiary());
    m_outputToday = digitsLabel(QStringLiteral("outputToday"), big, Theme::text());
    auto* today = new QHBoxLayout;
    today->setSpacing(18);
    today->addWidget(stat(QStringLiteral("Today"), m_today, m_todaySub), 0, Qt::AlignVCenter);
    today->addWidget(stat(QStringLiteral("Output today"), m_outputToday, nullptr), 0, Qt::AlignVCenter);
    today->addStretch(1);
    column->addLayout(today);

    column->addWidget(Theme::sectionLabel(QStringLiteral("Activity · 12 months")));
    m_heatmap = new Heatmap;
    m_heatmap->setFixedHeight(76);
    column->addWidget(m_heatmap);

    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, Theme::border());
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    const QFont rowFont = Theme::systemFont(12.5);
    m_total = digitsLabel(QStringLiteral("total"), rowFont, Theme::text());
    m_peak = digitsLabel(QStringLiteral("peak"), rowFont, Theme::text());
    m_streak = digitsLabel(QStringLiteral("streak"), rowFont, Theme::text());
    m_activeDays = digitsLabel(QStringLiteral("activeDays"), rowFont, Theme::text());
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    grid->addWidget(row(QStringLiteral("Total"), m_total), 0, 0);
    grid->addWidget(row(QStringLiteral("Peak"), m_peak), 0, 1);
    grid->addWidget(row(QStringLiteral("Streak"), m_streak), 1, 0);
    grid->addWidget(row(QStringLiteral("Active days"), m_activeDays), 1, 1);
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);

    column->addWidget(Theme::plainLabel(QStringLiteral("Input + output + cache writes. Cache reads are not counted in the heatmap."),
                                        small, Theme::textTertiary()));
    // This only fills the labels from what is stored; reading the figures waits for showEvent().
    refresh();
}

void UsageView::setAccount(int index)
{
    // Pressing the pill of the current account ends here too, so it does not trigger another read.
    if (index < 0 || index >= m_accounts.size() || index == m_account)
        return;
    m_account = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setSelected(i == m_account);
    // Before the first showing only the index changes, and showEvent() then loads the account
    // chosen last.
    if (m_shown)
        load();
}

void UsageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later show events find the flag set and keep the figures already loaded.
    if (!m_shown) {
        m_shown = true;
        load();
    }
}

void UsageView::load()
{
    // Clearing and redrawing first keeps the previous account's figures from standing under the
    // newly selected pill while the read is under way.
    m_days.reset();
    refresh();
    // Only the newest request is shown: a read for an account no longer shown is dropped.
    const int generation = ++m_generation;
    // If request 4 is still out when a switch starts request 5, the answer to 4 finds 5 in
    // m_generation and returns without touching m_days, whichever of the two arrives first.
    UsageIndex::daysAsync(m_accounts[m_account].folder, this, [this, generation](const UsageDays& days) {
        if (generation != m_generation)
            return;
        m_days = days;
        refresh();
        Q_EMIT loaded();
    });
}

void UsageView::refresh()
{
    const UsageFormat::Summary s = UsageFormat::summary(m_days, Clock::system().now().toLocalTime().date());
    m_today->setText(s.today);
    m_todaySub->setText(s.todaySub);
    m_outputToday->setText(s.outputToday);
    m_total->setText(s.total);
    m_peak->setText(s.peak);
    m_streak->setText(s.streak);
    m_activeDays->setText(s.activeDays);
    std::map<QString, int64_t> values;
    // While no days are stored the map stays empty, which also wipes the previous account's
    // heatmap.
    if (m_days)
        for (const auto& [key, usage] : *m_days)
            values[key] = usage.counted();
    m_heatmap->setValues(std::move(values));
}

// --- UsageChip ----------------------------------------------------------------------------------

UsageChip::UsageChip(QString folder, QWidget* parent) : ChromeChip(std::nullopt, parent), m_folder(std::move(folder))
{
    m_loop.setInterval(kPassMs);
    connect(&m_loop, &QTimer::timeout, this, &UsageChip::pass);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The press that closed the popover (a click outside it, on the chip) is no new request.
        if (m_closedAt.isValid() && m_closedAt.elapsed() < 250)
            return;
        setShowingUsage(!showingUsage());
    });
    refresh();
}

void UsageChip::setResets(std::optional<QDateTime> resets)
{
    m_resets = std::move(resets);
    refresh();
}

void UsageChip::setTodayTokens(std::optional<int64_t> tokens)
{
    m_todayTokens = tokens;
    refresh();
}

void UsageChip::refresh()
{
    // The logo comes first, followed by one of three texts: the reset time if known, otherwise
    // today's count, otherwise the plain word. A known reset time therefore hides the token count.
    std::vector<Part> parts{{Part::Kind::logo, {}, {}, {}, 12}};
    if (m_resets) {
        parts.push_back(chipText(QStringLiteral("resets"), Theme::textTertiary()));
        parts.push_back(chipText(shortTime(m_resets->toLocalTime().time())));
    } else if (m_todayTokens) {
        parts.push_back(chipText(UsageFormat::shortCount(*m_todayTokens)));
        parts.push_back(chipText(QStringLiteral("today"), Theme::textTertiary()));
    } else {
        parts.push_back(chipText(QStringLiteral("Tokens"), Theme::textTertiary()));
    }
    setParts(std::move(parts), 6);
    setToolTip(m_resets ? QStringLiteral("When the 5-hour Claude limit resets (estimated from local transcripts)")
                        : QStringLiteral("Token usage"));
}

void UsageChip::pass()
{
    const QString folder = m_folder.isEmpty() ? ClaudeConfig::defaultDir() : m_folder;
    UsageIndex::sessionResetAsync(folder, this, [this](const std::optional<QDateTime>& resets) { setResets(resets); });
    // Passes 0, 5, 10 and so on also read the days, while the reset time is asked for on every
    // pass. Starting from 0 makes the first pass fetch both.
    if (m_passes % 5 == 0)
        UsageIndex::daysAsync(folder, this, [this](const UsageDays& days) {
            // Cache reads are not counted.
            const auto it = days.find(UsageIndex::dayKey(Clock::system().now().toLocalTime()));
            // No entry for today clears the count, so yesterday's figure does not stay on the chip
            // after midnight.
            if (it == days.end())
                setTodayTokens(std::nullopt);
            else
                setTodayTokens(it->second.input + it->second.output + it->second.cacheWrite);
        });
    ++m_passes;
}

void UsageChip::showEvent(QShowEvent* event)
{
    ChromeChip::showEvent(event);
    // A repeated show event while the timer runs must not reset the pass count or start extra
    // reads.
    if (m_loop.isActive())
        return;
    m_passes = 0;
    // The timer first fires after a full interval, so one pass is made by hand to fill the chip at
    // once.
    pass();
    m_loop.start();
}

void UsageChip::hideEvent(QHideEvent* event)
{
    ChromeChip::hideEvent(event);
    // Polling stops while the chip is hidden; the next show event starts again from pass 0.
    m_loop.stop();
}

bool UsageChip::showingUsage() const
{
    return m_popover && m_popover->isVisible();
}

void UsageChip::setShowingUsage(bool on)
{
    if (on == showingUsage())
        return;
    // Having passed the check above with on false, showingUsage() was true, so m_popover is set
    // here.
    if (!on) {
        m_popover->close();
        return;
    }
    // A popover below the chip, made afresh each time: the panel reads its figures anew.
    auto* popover = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    // Closing destroys the popover together with the panel inside it, so a hidden panel is not
    // kept for reuse.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new UsageView(popover));
    popover->installEventFilter(this);
    // The size has to be settled first, because the position depends on the width. For a chip 100
    // wide and a popover 520 wide, x is 50 - 260 = -210, which puts their centres in line, 6
    // pixels below the chip.
    popover->adjustSize();
    const QPoint below = mapToGlobal(QPoint(width() / 2 - popover->width() / 2, height() + 6));
    // Stored before the popover is shown, so that eventFilter() recognises its events from the
    // start.
    m_popover = popover;
    // Kept on the screen: a chip near the screen's edge opens it as far in as it needs.
    Floating::showAt(popover, below);
}

bool UsageChip::eventFilter(QObject* watched, QEvent* event)
{
    // A press outside closes the popup before the chip's click arrives, and by then showingUsage()
    // is false. The time started here is what lets the click handler tell that closing press from
    // a request to open.
    if (watched == m_popover && (event->type() == QEvent::Close || event->type() == QEvent::Hide))
        m_closedAt.start();
    return ChromeChip::eventFilter(watched, event);
}

} // namespace vesk

#include "moc_usage_view.cpp"

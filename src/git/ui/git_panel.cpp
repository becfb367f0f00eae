/*
 * Builds the git panel's widgets once and from then on redraws them from the model. A click or an
 * edit goes to the GitPanelModel, its changed signal runs GitPanel::follow(), and that sets texts,
 * visibility and enabled states and refills the three tab pages. The lists keep a copy of what
 * they last showed and are rebuilt only when it differs. GitPanelSlot decides how long a panel
 * lives: it makes one when shown with a repository and drops it once the slot is hidden and the
 * git studio is closed, in whichever order these two happen.
 */
#include "git/ui/git_panel.h"

#include "shell/overlays.h"
#include "ui_kit/elided_label.h"
#include "ui_kit/icons.h"
#include "ui_kit/layer_fade.h"
#include "ui_kit/pill_button_style.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Item data of the list rows. The branch list stores the branch name under kPathRole too, while
// the badge and its colour are set only on change rows, where ChangeDelegate paints them.
constexpr int kPathRole = Qt::UserRole;
constexpr int kBadgeRole = Qt::UserRole + 1;
constexpr int kColorRole = Qt::UserRole + 2;

// The family list replaces the one of the system font, whose size and weight stay. The style hint
// steers the fallback when none of the named families is installed.
QFont mono(double size, QFont::Weight weight = QFont::Normal)
{
    QFont f = Theme::systemFont(size, weight);
    f.setStyleHint(QFont::Monospace);
    f.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    return f;
}

QToolButton* plainIcon(const QString& symbol, const QColor& color, const QString& help, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(Icons::icon(symbol, color));
    b->setIconSize(QSize(14, 14));
    b->setAutoRaise(true);
    b->setToolTip(help);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton* textButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::systemFont(12));
    Styles::linkButton(b);
    return b;
}

// One change row: the tick box, the badge in its colour and the path cut at its head. The row
// is one check box: a click anywhere on it ticks or unticks the change.
class ChangeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Turns a left click inside the row into a change of the check state, which the list reports
    // as itemChanged. Because the tick happens on release, a double click (press, release, second
    // press, release) ticks twice and ends where it began. Other events, such as the Space key,
    // keep the base class's handling.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        const Qt::ItemFlags flags = model->flags(index);
        if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
                return false;
            // The press (and the second press of a double click) is taken; the release ticks.
            if (event->type() != QEvent::MouseButtonRelease)
                return true;
            const auto state = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
            return model->setData(index, state == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        default:
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // The style draws only the row's background and tick box here; badge and path are painted
        // by hand below, as they need two fonts and two colours.
        o.text.clear();
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
        QRect text = style ? style->subElementRect(QStyle::SE_ItemViewItemText, &o, w) : option.rect;
        painter->save();
        painter->setFont(mono(12, QFont::Bold));
        painter->setPen(index.data(kColorRole).value<QColor>());
        painter->drawText(text.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data(kBadgeRole).toString());
        // The badge has a column of 22 pixels, so paths line up whatever the badge's width. The
        // font must be set before the path is shortened, because fontMetrics() measures with the
        // painter's current font. Cutting at the left keeps the file name readable.
        text.setLeft(text.left() + 22);
        painter->setFont(Theme::systemFont(12));
        painter->setPen(Theme::text());
        const QString path = index.data(kPathRole).toString();
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, painter->fontMetrics().elidedText(path, Qt::ElideLeft, text.width()));
        painter->restore();
    }

    // A fixed row height of 24; the list is set to uniform item sizes, so rows must not differ in
    // height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 24);
    }
};

QColor badgeColor(const GitChange& c)
{
    if (c.conflict)
        return Theme::red();
    if (c.code == QLatin1String("??"))
        return Theme::green();
    return Theme::amber();
}

} // namespace

// The model is a child of the panel and goes with it. All three pages have to be built before the
// first follow(), which uses their widgets without null checks.
GitPanel::GitPanel(const QString& repo, std::function<void()> close, QWidget* parent)
    : QFrame(parent), m_model(new GitPanelModel(repo, this))
{
    setObjectName(QStringLiteral("git-panel"));
    setAttribute(Qt::WA_StyledBackground);
    Styles::panelFrame(this);
    setFixedWidth(kWidth);
    setMaximumHeight(kMaxHeight);

    auto* column = new QVBoxLayout(this);
    // One pixel on each side stays free for the frame. fitError() counts on it: 440 - 2 = 438 is
    // the width it measures the error text at.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    header->setFixedHeight(54);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(header);
    icon->setPixmap(Icons::icon(QStringLiteral("arrow.triangle.branch"), Theme::textTertiary()).pixmap(16, 16));
    row->addWidget(icon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_name = new ElidedLabel(QFileInfo(repo).fileName(), header);
    m_name->setFont(Theme::systemFont(13, QFont::DemiBold));
    QPalette nameColours = m_name->palette();
    nameColours.setColor(QPalette::WindowText, Theme::text());
    m_name->setPalette(nameColours);
    // The branch line gives up width to the buttons beside it: a long branch name is shortened,
    // its state after it stays whole.
    m_sync = new ElidedLabel(QString(), header);
    m_sync->setFont(mono(11));
    QPalette syncColours = m_sync->palette();
    syncColours.setColor(QPalette::WindowText, Theme::textTertiary());
    m_sync->setPalette(syncColours);
    lines->addWidget(m_name);
    lines->addWidget(m_sync);
    row->addLayout(lines);
    row->addStretch(1);
    m_busySpinner = new MiniSpinner(header, 12);
    m_busySpinner->hide();
    row->addWidget(m_busySpinner, 0, Qt::AlignVCenter);
    m_busy = Theme::plainLabel(QString(), Theme::systemFont(11), Theme::textTertiary(), header);
    row->addWidget(m_busy);
    m_pull = new VeskButton(QStringLiteral("Pull"), false, header);
    m_push = new VeskButton(QStringLiteral("Push"), false, header);
    m_publish = new VeskButton(QStringLiteral("Publish branch"), false, header);
    row->addWidget(m_pull);
    row->addWidget(m_push);
    row->addWidget(m_publish);
    m_web = plainIcon(QStringLiteral("safari"), Theme::textSecondary(), QStringLiteral("Open on GitHub"), header);
    m_refresh = plainIcon(QStringLiteral("arrow.clockwise"), Theme::textSecondary(), QStringLiteral("Refresh (fetch from remote)"), header);
    m_close = plainIcon(QStringLiteral("xmark"), Theme::textTertiary(), QStringLiteral("Close (Esc)"), header);
    row->addWidget(m_web);
    row->addWidget(m_refresh);
    row->addWidget(m_close);
    column->addWidget(header);
    connect(m_pull, &QPushButton::clicked, m_model, &GitPanelModel::pull);
    // Push and Publish share one slot of the model, which picks the action; the two buttons differ
    // only in when follow() shows them.
    connect(m_push, &QPushButton::clicked, m_model, &GitPanelModel::pushOrPublish);
    connect(m_publish, &QPushButton::clicked, m_model, &GitPanelModel::pushOrPublish);
    connect(m_web, &QToolButton::clicked, this, [this] {
        if (m_model->githubURL())
            QDesktopServices::openUrl(*m_model->githubURL());
    });
    connect(m_refresh, &QToolButton::clicked, m_model, &GitPanelModel::refreshOrFetch);
    connect(m_close, &QToolButton::clicked, this, [close = std::move(close)] {
        if (close)
            close();
    });

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    Styles::divider(divider);
    column->addWidget(divider);

    // Tab bar.
    auto* tabs = new QWidget(this);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(10, 10, 10, 10);
    tabRow->setSpacing(6);
    const QString titles[3] = {QStringLiteral("Changes"), QStringLiteral("Branches"), QStringLiteral("History")};
    // The index i is the tab number the model stores, and follow() compares against it to mark the
    // selected pill.
    for (int i = 0; i < 3; ++i) {
        m_tabs[i] = new PillButton(titles[i], i == 0, tabs);
        tabRow->addWidget(m_tabs[i]);
        connect(m_tabs[i], &QPushButton::clicked, m_model, [this, i] { m_model->setTab(i); });
    }
    tabRow->addStretch(1);
    column->addWidget(tabs);

    m_warning = Theme::wrappedLabel(QString(), Theme::systemFont(11.5), Theme::amber(), this);
    m_warning->setContentsMargins(12, 0, 12, 8);
    column->addWidget(m_warning);

    // The pages must be added in the order of the tab buttons, since follow() uses the tab number
    // as the stack index: 0 Changes, 1 Branches, 2 History.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(buildChanges());
    m_stack->addWidget(buildBranches());
    m_stack->addWidget(buildHistory());
    column->addWidget(m_stack, 1);

    // Git's error text in full, its hints included: the box grows with the text and scrolls
    // only past a long screenful.
    m_errorBox = new QScrollArea(this);
    m_errorBox->setObjectName(QStringLiteral("git-error"));
    m_errorBox->setWidgetResizable(true);
    m_errorBox->setFrameShape(QFrame::NoFrame);
    m_errorBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Styles::transparentScrollContents(m_errorBox);
    m_error = Theme::wrappedLabel(QString(), mono(11), Theme::red());
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The margins of 10 above and below are the 20 that fitError() adds to its height limit;
    // change them together.
    m_error->setContentsMargins(10, 10, 10, 10);
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_errorBox->setWidget(m_error);
    column->addWidget(m_errorBox);

    // Connected before the first read starts, so no change signal of that read is missed. The
    // direct follow() draws the model's initial state in the meantime.
    connect(m_model, &GitPanelModel::changed, this, &GitPanel::follow);
    follow();
    m_model->refresh();
}

QWidget* GitPanel::buildChanges()
{
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(12, 0, 12, 12);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    m_count = Theme::plainLabel(QString(), Theme::systemFont(12), Theme::textSecondary(), page);
    head->addWidget(m_count);
    head->addStretch(1);
    QPushButton* all = textButton(QStringLiteral("All"), page);
    QPushButton* none = textButton(QStringLiteral("None"), page);
    all->setObjectName(QStringLiteral("choose-all"));
    none->setObjectName(QStringLiteral("choose-none"));
    head->addWidget(all);
    head->addWidget(none);
    col->addLayout(head);
    connect(all, &QPushButton::clicked, m_model, &GitPanelModel::chooseAll);
    connect(none, &QPushButton::clicked, m_model, &GitPanelModel::chooseNone);

    m_changes = new QListWidget(page);
    m_changes->setItemDelegate(new ChangeDelegate(m_changes));
    m_changes->setUniformItemSizes(true);
    m_changes->setSelectionMode(QAbstractItemView::NoSelection);
    m_changes->setFrameShape(QFrame::NoFrame);
    Styles::transparentList(m_changes);
    col->addWidget(m_changes, 1);
    // Reached by the user's ticks only: fillChanges() blocks the list's signals while it sets
    // check states from the model.
    connect(m_changes, &QListWidget::itemChanged, m_model, [this](QListWidgetItem* item) {
        m_model->setChosen(item->data(kPathRole).toString(), item->checkState() == Qt::Checked);
    });

    m_conflict = Theme::wrappedLabel(QStringLiteral("There are merge conflicts — resolve them in a console."),
                                     Theme::systemFont(12), Theme::red(), page);
    col->addWidget(m_conflict);

    m_message = new QPlainTextEdit(page);
    m_message->setPlaceholderText(QStringLiteral("Commit message"));
    m_message->setFont(Theme::systemFont(12.5));
    Styles::messageField(m_message);
    m_message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the field grow with the message from one to four lines, then the text scrolls inside
    // it. Paragraphs are counted, not wrapped lines. At a line spacing of 17, an empty message
    // gives 17 * 1 + 18 = 35 pixels, and six lines give 17 * 4 + 18 = 86.
    const auto fit = [this] {
        const int lines = std::clamp(m_message->document()->blockCount(), 1, 4);
        m_message->setFixedHeight(QFontMetrics(m_message->font()).lineSpacing() * lines + 18);
    };
    fit();
    connect(m_message, &QPlainTextEdit::textChanged, m_model, [this, fit] {
        fit();
        m_model->setMessage(m_message->toPlainText());
    });
    col->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_commitOnly = new VeskButton(QStringLiteral("Commit only"), false, page);
    m_commitPush = new VeskButton(QStringLiteral("Commit & Push"), true, page);
    m_commit = new VeskButton(QStringLiteral("Commit"), true, page);
    buttons->addWidget(m_commitOnly);
    buttons->addWidget(m_commitPush);
    buttons->addWidget(m_commit);
    col->addLayout(buttons);
    // "Commit only" and "Commit" do the same thing. They are two buttons because the first stands
    // beside "Commit & Push" and the second stands alone; fillChanges() shows one set or the
    // other.
    connect(m_commitOnly, &QPushButton::clicked, m_model, [this] { m_model->commit(false); });
    connect(m_commitPush, &QPushButton::clicked, m_model, [this] { m_model->commit(true); });
    connect(m_commit, &QPushButton::clicked, m_model, [this] { m_model->commit(false); });
    return page;
}

QWidget* GitPanel::buildBranches()
{
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(12, 0, 12, 12);
    col->setSpacing(8);
    auto* create = new QHBoxLayout;
    m_branchField = new QLineEdit(page);
    m_branchField->setPlaceholderText(QStringLiteral("new-branch"));
    m_create = new VeskButton(QStringLiteral("Create"), false, page);
    create->addWidget(m_branchField, 1);
    create->addWidget(m_create);
    col->addLayout(create);
    // textEdited fires for the user's typing but not for setText(), so the text fillBranches()
    // writes into the field is not sent back to the model.
    connect(m_branchField, &QLineEdit::textEdited, m_model, &GitPanelModel::setNewBranch);
    connect(m_branchField, &QLineEdit::returnPressed, m_model, &GitPanelModel::createBranch);
    connect(m_create, &QPushButton::clicked, m_model, &GitPanelModel::createBranch);

    m_branchList = new QListWidget(page);
    m_branchList->setFrameShape(QFrame::NoFrame);
    m_branchList->setSelectionMode(QAbstractItemView::NoSelection);
    Styles::transparentList(m_branchList, 4);
    col->addWidget(m_branchList, 1);
    // The name comes from the item's data and goes to the model as it is, for the current branch's
    // row too. While the list is disabled in fillBranches(), clicks do not arrive here.
    connect(m_branchList, &QListWidget::itemClicked, m_model,
            [this](QListWidgetItem* item) { m_model->switchTo(item->data(kPathRole).toString()); });
    return page;
}

QWidget* GitPanel::buildHistory()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    Styles::transparentScrollArea(scroll);
    m_historyBox = new QWidget;
    m_historyBox->setObjectName(QStringLiteral("git-history"));
    m_historyRows = new QVBoxLayout(m_historyBox);
    m_historyRows->setContentsMargins(12, 0, 12, 12);
    m_historyRows->setSpacing(10);
    // The stretch pushes the commits to the top. It has to remain the layout's last item:
    // fillHistory() clears everything before it and inserts new rows in front of it.
    m_historyRows->addStretch(1);
    scroll->setWidget(m_historyBox);
    return scroll;
}

// Redraws the whole panel from the model and may run any number of times, since it only copies
// state and never asks the model to act.
void GitPanel::follow()
{
    const GitPanelModel& m = *m_model;
    const QString sync = m.syncText();
    // Splits off the part after the last separator so that shortening spares it. For "feature/x ·
    // 2 ahead" the separator is found at 9 and " · 2 ahead" is kept. Without a separator the index
    // is -1 and nothing is kept, so the whole text may be shortened.
    const qsizetype state = sync.lastIndexOf(QStringLiteral(" · "));
    m_sync->setText(sync);
    m_sync->setKeptEnd(state > 0 ? sync.mid(state) : QString());
    m_sync->setToolTip(sync);
    m_busySpinner->setVisible(m.busy().has_value());
    m_busy->setVisible(m.busy().has_value());
    m_busy->setText(m.busy().value_or(QString()));
    m_pull->setVisible(m.offersPull());
    m_push->setVisible(m.offersPush());
    m_publish->setVisible(m.offersPublish());
    m_web->setVisible(m.githubURL().has_value());
    m_refresh->setEnabled(!m.busy());
    // A tab number above 2 counts as History, both for the pill here and for the stack's page
    // below, so the two always agree.
    for (int i = 0; i < 3; ++i)
        m_tabs[i]->setSelected(m.tab() == i || (i == 2 && m.tab() > 2));
    m_warning->setVisible(m.risky().has_value());
    if (m.risky())
        m_warning->setText(QStringLiteral("The repo config runs commands (") + *m.risky()
                           + QStringLiteral(") — Git actions are off here, use a console."));
    m_stack->setCurrentIndex(m.tab() == 0 ? 0 : m.tab() == 1 ? 1 : 2);
    m_error->setVisible(m.error().has_value());
    m_errorBox->setVisible(m.error().has_value());
    m_error->setText(m.error().value_or(QString()));
    // Must follow the visibility and text updates above: it returns at once for a hidden box and
    // measures the label's current text.
    fitError();

    fillChanges();
    fillBranches();
    fillHistory();
    updateGeometry();
}

void GitPanel::fillChanges()
{
    const GitPanelModel& m = *m_model;
    m_count->setText(QString::number(m.changes().size()) + QStringLiteral(" changes"));
    std::vector<GitChange> shown = m.shownChanges();
    // Without the block, setting a check state below would emit itemChanged and call setChosen()
    // on the model in the middle of this redraw. The view still updates, because the list's
    // internal item model is not blocked.
    const QSignalBlocker block(m_changes);
    // Rebuilding only for a different set of changes keeps the rows and the scroll position
    // through the many redraws that concern something else, such as a busy text.
    if (shown != m_shownChanges) {
        m_changes->clear();
        for (const GitChange& c : shown) {
            auto* item = new QListWidgetItem(m_changes);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setData(kPathRole, c.path);
            item->setData(kBadgeRole, GitPanelModel::badge(c));
            item->setData(kColorRole, badgeColor(c));
            item->setToolTip(c.path);
            // Every row carries its box from the start, ticked or not: a row without a check
            // state draws no box and ignores clicks.
            item->setCheckState(m.isChosen(c.path) ? Qt::Checked : Qt::Unchecked);
        }
        m_shownChanges = std::move(shown);
    }
    // Ticks can change while the rows stay the same, for instance through All or None, so they are
    // compared separately. Right after a rebuild this pass finds nothing to do.
    for (int i = 0; i < m_changes->count(); ++i) {
        QListWidgetItem* item = m_changes->item(i);
        const Qt::CheckState want = m.isChosen(item->data(kPathRole).toString()) ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != want)
            item->setCheckState(want);
    }
    m_conflict->setVisible(m.hasConflict());
    // While the user types, the model already holds the same text and the field is left alone.
    // Setting it anyway would throw the cursor back to the start and clear the undo history.
    if (m_message->toPlainText() != m.message()) {
        const QSignalBlocker quiet(m_message);
        m_message->setPlainText(m.message());
    }
    const bool pair = m.offersCommitAndPush();
    m_commitOnly->setVisible(pair);
    m_commitPush->setVisible(pair);
    m_commit->setVisible(!pair);
    const bool can = m.canCommit();
    m_commitOnly->setEnabled(can);
    m_commitPush->setEnabled(can);
    m_commit->setEnabled(can);
}

void GitPanel::fillBranches()
{
    const GitPanelModel& m = *m_model;
    // Compared first because setText() moves the cursor to the end, which would disturb typing in
    // the middle of a name.
    if (m_branchField->text() != m.newBranch())
        m_branchField->setText(m.newBranch());
    // These two states can change while the branches do not, so they are set before the early
    // return below.
    m_create->setEnabled(m.canCreate());
    m_branchList->setEnabled(!m.risky() && !m.busy());
    // The current branch is part of the comparison: switching leaves the names as they are but
    // moves the check mark. When there is no current branch, no row matches and none is marked.
    const std::optional<QString> current = m.currentBranch();
    if (m.branches() == m_shownBranches && current == m_shownCurrent)
        return;
    m_branchList->clear();
    for (const QString& name : m.branches()) {
        const bool here = current == name;
        auto* item = new QListWidgetItem(m_branchList);
        item->setText(name);
        item->setData(kPathRole, name);
        item->setIcon(here ? Icons::icon(QStringLiteral("checkmark"), Theme::accent())
                           : Icons::icon(QStringLiteral("arrow.triangle.branch"), Theme::textTertiary()));
        item->setFont(mono(12, here ? QFont::DemiBold : QFont::Normal));
        item->setForeground(Theme::text());
        item->setFlags(Qt::ItemIsEnabled);
    }
    m_shownBranches = m.branches();
    m_shownCurrent = current;
}

void GitPanel::fillHistory()
{
    const GitPanelModel& m = *m_model;
    if (m.history() == m_shownHistory)
        return;
    // Empties the layout down to the final stretch: with three commits shown the count is 4, so
    // three rounds run. takeAt() only hands the layout item over, so the row's widget and the item
    // are deleted separately; the labels go with their row.
    while (m_historyRows->count() > 1) {
        QLayoutItem* item = m_historyRows->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Counts up from the front, which keeps the model's order and leaves the stretch behind the
    // last commit.
    int at = 0;
    for (const GitCommit& c : m.history()) {
        auto* entry = new QWidget(m_historyBox);
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        // The subject wraps onto as many lines as it takes: a cap on the height would cut the
        // last line in half.
        lines->addWidget(Theme::wrappedLabel(c.subject, Theme::systemFont(12.5), Theme::text(), entry));
        lines->addWidget(Theme::plainLabel(QStringList{c.hash, c.author, c.when}.join(QStringLiteral(" · ")), mono(10.5),
                                           Theme::textTertiary(), entry));
        m_historyRows->insertWidget(at++, entry);
    }
    m_shownHistory = m.history();
}

void GitPanel::fitError()
{
    // isHidden() asks only whether the box itself was hidden. isVisible() would also be false
    // before the panel is first shown, and the height would then not be set.
    if (m_errorBox->isHidden())
        return;
    // The width the text has inside the panel's frame; past 16 lines the box scrolls.
    const int width = kWidth - 2;
    // At a line spacing of 15 the limit is 15 * 16 + 20 = 260. A text needing 95 gets a box of 95
    // without a scroll bar; one needing 320 gets 260 and scrolls.
    const int cap = QFontMetrics(m_error->font()).lineSpacing() * 16 + 20;
    const int needed = m_error->heightForWidth(width);
    m_errorBox->setVerticalScrollBarPolicy(needed > cap ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_errorBox->setFixedHeight(std::min(needed, cap));
}

// Defined here and not in the header, where VeskButton is only declared: turning it into a
// QPushButton pointer needs the full class.
QPushButton* GitPanel::pullButton() const { return m_pull; }
QPushButton* GitPanel::pushButton() const { return m_push; }
QPushButton* GitPanel::publishButton() const { return m_publish; }
QPushButton* GitPanel::createButton() const { return m_create; }

QList<QPushButton*> GitPanel::commitButtons() const
{
    QList<QPushButton*> out;
    // The casts give the braced list a single element type. Since isHidden() looks at each
    // button's own flag, the result is the same when another tab is in front or the panel is not
    // on screen yet.
    for (QPushButton* b : {static_cast<QPushButton*>(m_commitOnly), static_cast<QPushButton*>(m_commitPush),
                           static_cast<QPushButton*>(m_commit)})
        if (!b->isHidden())
            out.append(b);
    return out;
}

QSize GitPanel::sizeHint() const { return QSize(kWidth, kMaxHeight); }

// --- The slot in the window ------------------------------------------------------------------

GitPanelSlot::GitPanelSlot(std::function<std::optional<QString>()> repo, Overlays& overlays, QWidget* parent)
    : QWidget(parent), m_repo(std::move(repo)), m_overlays(overlays)
{
    setObjectName(QStringLiteral("git-panel-slot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Closed while its place was hidden (a fade standing in for it): the next opening starts
    // afresh all the same.
    connect(&overlays, &Overlays::openChanged, this, [this](Overlays::Studio studio, bool open) {
        // A slot still on show is left alone here; hideEvent() drops the panel when the slot is
        // hidden after the studio has closed.
        if (studio == Overlays::Studio::git && !open && isHidden())
            drop();
    });
}

void GitPanelSlot::follow()
{
    // Nothing is made while hidden; showEvent() calls this again, and the repository is asked for
    // at that moment.
    if (isHidden())
        return;
    const std::optional<QString> repo = m_repo ? m_repo() : std::nullopt;
    // The same repository keeps its panel, and with it the chosen tab and a half-written commit
    // message.
    if (m_panel && repo && m_panel->model().repo() == *repo)
        return;
    // Deleting the panel clears the QPointer, so without a repository the slot is left empty. The
    // pending flag belonged to the old panel's read and is reset, or a fade could go on waiting
    // for it.
    delete m_panel;
    setProperty(LayerFade::kPending, false);
    if (!repo)
        return;
    m_panel = new GitPanel(*repo, [o = &m_overlays] { o->setOpen(Overlays::Studio::git, false); }, this);
    layout()->addWidget(m_panel);
    updateGeometry();
    // Until the panel has read its repository it would show "not a git repository" and no
    // changes: a fade bringing it in waits for the read.
    const auto pending = [this] { setProperty(LayerFade::kPending, m_panel && !m_panel->model().loaded()); };
    // The signal comes from the panel's own model, so the connection ends with that model. A
    // dropped panel may still report changes until it is deleted; m_panel is null by then, and the
    // flag stays false.
    connect(&m_panel->model(), &GitPanelModel::changed, this, pending);
    // The panel's constructor has already started the read, before the connection above existed,
    // so the current state is taken over once directly.
    pending();
}

QSize GitPanelSlot::sizeHint() const { return QSize(GitPanel::kWidth, GitPanel::kMaxHeight); }

// Also runs when a minimised window comes back; follow() then finds the same repository and keeps
// the panel.
void GitPanelSlot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

// Handles the order where the studio closes first and the slot is hidden after it. When the slot
// is hidden first, the panel survives this event, and the openChanged handler in the constructor
// drops it once the studio closes.
void GitPanelSlot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;  // the window minimised: the panel is still open
    // The panel lives for one opening of the git studio: while the studio stays open its place
    // may be hidden for a while (its fade shows a picture of it there), and the panel stays.
    if (m_overlays.isOpen(Overlays::Studio::git))
        return;
    drop();
}

void GitPanelSlot::drop()
{
    // The next opening starts afresh. The panel's own close button (or a key in it) may be
    // what hid the slot: it goes once that event is over.
    if (GitPanel* panel = m_panel) {
        // Cleared before the deferred deletion, so a follow() in between makes a new panel instead
        // of keeping this one. Hiding the old panel keeps it from showing beside the new one until
        // it is deleted.
        m_panel = nullptr;
        setProperty(LayerFade::kPending, false);
        panel->hide();
        panel->deleteLater();
    }
}

} // namespace vesk

#include "moc_git_panel.cpp"

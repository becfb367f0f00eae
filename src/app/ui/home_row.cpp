/*
 * Builds one row of the home list from a HomeRow and keeps what it was built from, so that shows()
 * can tell whether the view still fits. Branch, live count and path are adjusted in place
 * afterwards; other differences call for a new view. Requests go to the model, mostly through
 * queued calls, because acting on them may delete this very row. The menus are therefore filled on
 * opening, and their actions carry copies of the ids and URLs they need.
 */
#include "app/ui/home_row.h"
#include "common/local_format.h"

#include "ui_kit/alert_prompts.h"

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "board/workspace_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>

#include <functional>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace vesk {

namespace {

// Works on a copy, so the colour passed in keeps its own alpha.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// Converts to local time before splitting, so date and time belong together: 23:30 UTC on the 4th
// reads as 01:30 on the 5th in a zone two hours ahead.
QString snapshotTitle(const QDateTime& date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return abbreviatedDate(local.date(), locale) + QStringLiteral(", ")
        + shortTime(local.time(), locale);
}

} // namespace

// The model and the terminals are kept by reference and must outlive the view. m_current,
// m_workspaceLine and the presence of m_history are a record of the state at construction, which
// shows() compares later; nothing updates them.
HomeRowView::HomeRowView(HomeModel& model, const Terminals& terminals, const HomeRow& row, QWidget* parent)
    : QFrame(parent), m_model(model), m_terminals(terminals), m_repo(row.repo), m_row(row)
{
    const Board open = model.openBoard();
    m_current = HomeList::isCurrent(row, open);
    m_fullPath = HomeList::folderPath(row.repo);
    m_workspaceLine = HomeList::workspaceLine(row, open);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    auto* folder = new QLabel(this);
    folder->setPixmap(Icons::icon(QStringLiteral("folder.fill"), m_current ? Theme::accent() : Theme::textSecondary())
                          .pixmap(20, 20));
    folder->setFixedSize(20, 20);
    layout->addWidget(folder, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    m_name = Theme::plainLabel(HomeList::folderName(row.repo),
                               Theme::systemFont(14, QFont::DemiBold), Theme::text(), this);
    first->addWidget(m_name);

    // Icon and text share one box, so setBranch() can hide both together and leave no lone icon or
    // gap.
    m_branchBox = new QWidget(this);
    auto* branchLayout = new QHBoxLayout(m_branchBox);
    branchLayout->setContentsMargins(0, 0, 0, 0);
    branchLayout->setSpacing(3);
    auto* branchIcon = new QLabel(m_branchBox);
    branchIcon->setPixmap(Icons::icon(QStringLiteral("arrow.triangle.branch"), Theme::textSecondary()).pixmap(12, 12));
    branchLayout->addWidget(branchIcon);
    m_branch = Theme::plainLabel(QString(), Theme::systemFont(12, QFont::Normal), Theme::textSecondary(), m_branchBox);
    branchLayout->addWidget(m_branch);
    first->addWidget(m_branchBox);

    m_active = Theme::plainLabel(QStringLiteral("active"), Theme::systemFont(12, QFont::Bold), Theme::green(), this);
    m_active->setVisible(m_current);
    first->addWidget(m_active);
    m_live = Theme::plainLabel(QString(), Theme::systemFont(12, QFont::Normal), Theme::textTertiary(), this);
    first->addWidget(m_live);
    first->addStretch(1);
    column->addLayout(first);

    m_path = Theme::plainLabel(m_fullPath, Theme::systemFont(11.5, QFont::Normal), Theme::textSecondary(), this);
    m_path->setMinimumWidth(40);
    // Ignored keeps the path's length out of the row's width: a long path is shortened instead of
    // widening the list, and the text elidePath() sets cannot feed back into the layout. The
    // minimum of 40 keeps a little of it visible.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_path->setToolTip(m_fullPath);
    column->addWidget(m_path);

    m_workspaces = Theme::plainLabel(m_workspaceLine,
                                     Theme::systemFont(12, QFont::Normal), Theme::textTertiary(), this);
    m_workspaces->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_workspaces);
    layout->addLayout(column, 1);

    // Stamping a team preset onto the row's workspace.
    m_presets = new QToolButton(this);
    m_presets->setText(QStringLiteral("With preset"));
    m_presets->setFont(Theme::systemFont(12.5, QFont::Medium));
    m_presets->setAutoRaise(true);
    m_presets->setPopupMode(QToolButton::InstantPopup);
    Styles::flatMenuButton(m_presets, Theme::textSecondary());
    // Both menus are filled anew each time they open, so they show what is there now.
    const auto lazyMenu = [this](QToolButton* button, std::function<void(QMenu&)> fill) {
        auto* menu = new QMenu(button);
        // The menu's old actions have to go first, or each opening would append the entries again.
        connect(menu, &QMenu::aboutToShow, this, [menu, fill = std::move(fill)] {
            menu->clear();
            fill(*menu);
        });
        button->setMenu(menu);
    };
    lazyMenu(m_presets, [this](QMenu& m) { fillPresetMenu(m); });
    layout->addWidget(m_presets, 0, Qt::AlignVCenter);

    // Without history the button is never made and m_history stays null; shows() reads that null
    // as "built without history", so the pointer must be checked before use.
    if (HomeList::hasHistory(row)) {
        m_history = new QToolButton(this);
        m_history->setIcon(Icons::icon(QStringLiteral("clock.arrow.circlepath"), Theme::textSecondary()));
        m_history->setIconSize(QSize(16, 16));
        m_history->setToolTip(QStringLiteral("Archive and snapshots"));
        m_history->setAccessibleName(QStringLiteral("Archive and snapshots"));
        m_history->setAutoRaise(true);
        m_history->setPopupMode(QToolButton::InstantPopup);
        Styles::flatMenuButton(m_history);
        lazyMenu(m_history, [this](QMenu& m) { fillHistoryMenu(m); });
        layout->addWidget(m_history, 0, Qt::AlignVCenter);
    }

    m_open = new VeskButton(QStringLiteral("Open"), true, this);
    // Queued: what the click leads to may ask a question and rebuild the rows meanwhile, and
    // this button must have returned from its click before its row goes.
    connect(m_open, &QPushButton::clicked, this, [this] { m_model.open(m_repo); }, Qt::QueuedConnection);
    layout->addWidget(m_open, 0, Qt::AlignVCenter);

    setBranch(model.branch(row.repo));
    updateLive();
}

// True when a view built now from `row` and `open` would look the same, so this one can stay. The
// branch and the live count are left out on purpose: setBranch() and updateLive() change them
// without a rebuild.
bool HomeRowView::shows(const HomeRow& row, const Board& open) const
{
    return row == m_row && HomeList::isCurrent(row, open) == m_current
        && HomeList::workspaceLine(row, open) == m_workspaceLine && HomeList::hasHistory(row) == (m_history != nullptr);
}

void HomeRowView::fillPresetMenu(QMenu& menu)
{
    const auto add = [&](const Preset& preset) {
        QAction* a = menu.addAction(preset.name);
        // Queued: the request may rebuild the rows, this one included. The answer goes to the
        // model, which outlives the rows.
        connect(a, &QAction::triggered, this, [this, preset] {
            // Copied out of the row before anything is asked or queued. The callbacks below hold
            // the model, the URL and the preset, and nothing of this view, so they still work when
            // the row has been deleted by then.
            HomeModel* model = &m_model;
            const QUrl repo = m_repo;
            // A preset with a question starts only once that is confirmed; one without goes
            // straight to the queued call. Both end in openWithPreset().
            if (const auto question = Preset::startQuestion(preset)) {
                alertPrompts().confirm(question->first, question->second, QStringLiteral("Start"), model,
                                       [model, repo, preset] { model->openWithPreset(repo, preset); });
                return;
            }
            QMetaObject::invokeMethod(
                model, [model, repo, preset] { model->openWithPreset(repo, preset); }, Qt::QueuedConnection);
        });
    };
    for (const Preset& p : Preset::library())
        add(p);
    // The separator is added only when saved presets follow, so the menu does not end in a bare
    // line.
    if (!PresetStore::shared().saved().empty())
        menu.addSeparator();
    for (const Preset& p : PresetStore::shared().saved())
        add(p);
}

void HomeRowView::fillHistoryMenu(QMenu& menu) const
{
    // Looked up again by repository instead of using m_row, since the model may have moved on
    // since this view was built. When the row is gone the menu stays empty.
    const HomeRow* row = m_model.row(m_repo);
    if (!row)
        return;
    const QUrl repo = m_repo;
    HomeModel* model = &m_model;
    const auto archived = HomeList::archived(*row);
    if (!archived.empty()) {
        menu.addSection(QStringLiteral("Archive"));
        for (const Board& b : archived) {
            // The action gets the id alone: `b` lives in a local list that is gone by the time the
            // entry is chosen.
            const QUuid id = b.id;
            QAction* a = menu.addAction(BoardOps::displayName(b));
            // The receiver is the model, not the view, so a queued choice is still delivered if
            // this row is deleted before the event loop gets to it.
            connect(a, &QAction::triggered, model, [model, repo, id] { model->openArchived(repo, id); }, Qt::QueuedConnection);
        }
    }
    // Each workspace with a group gets its own submenu; its entries pass the workspace's id along
    // with the file, as openSnapshot() needs both.
    for (const auto& group : HomeList::snapshotGroups(*row, m_model.openBoard())) {
        const QString title = QStringLiteral("Snapshots of \u201C") + BoardOps::displayName(group.workspace)
            + QStringLiteral("\u201D");
        QMenu* sub = menu.addMenu(title);
        const QUuid id = group.workspace.id;
        for (const auto& entry : group.entries) {
            const QUrl file = entry.url;
            QAction* a = sub->addAction(snapshotTitle(entry.date));
            connect(a, &QAction::triggered, model, [model, repo, id, file] { model->openSnapshot(repo, id, file); },
                    Qt::QueuedConnection);
        }
    }
}

// No branch hides the whole box; an empty but present one would still show the icon.
void HomeRowView::setBranch(const std::optional<QString>& branch)
{
    m_branch->setText(branch.value_or(QString()));
    m_branchBox->setVisible(branch.has_value());
}

// Only the current row counts consoles, since the count is taken on the open board; other rows get
// 0 and hide the label. Nothing here listens to the terminals, so the number moves only when this
// is called.
void HomeRowView::updateLive()
{
    const int live = m_current ? HomeList::liveCount(m_terminals, m_model.openBoard()) : 0;
    m_live->setText(live > 0 ? QString::number(live) + QStringLiteral(" live") : QString());
    m_live->setVisible(live > 0);
}

void HomeRowView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Qt has already laid out the children for the new size when this handler runs, so m_path has
    // its new width.
    elidePath();
}

void HomeRowView::elidePath()
{
    const int width = m_path->width();
    // Always shortened from m_fullPath, never from the text on display, so a widened row gets the
    // lost characters back. Cutting in the middle keeps the start of the path and the folder at
    // its end. The floor of 10 covers a label that has no width yet.
    m_path->setText(m_path->fontMetrics().elidedText(m_fullPath, Qt::ElideMiddle, qMax(width, 10)));
}

void HomeRowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-wide outline inside the widget: at a width of 100 the line
    // runs from 0.5 to 99.5 and covers exactly 0 to 100, sharp and not cut off.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 14, 14);
    p.fillPath(path, Theme::surface2());
    p.setPen(QPen(m_current ? withAlpha(Theme::accent(), 0.5) : Theme::border(), 1));
    p.drawPath(path);
}

} // namespace vesk

#include "moc_home_row.cpp"

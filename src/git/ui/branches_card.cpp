/*
 * Shows the agent branches of one repository as rows, each with a summary and buttons to view its
 * diff, merge it or remove it. Clicks go to the model, and its signals bring the outcome back: a
 * changed list replaces the rows through `rebuild`, while a changed state only adjusts the
 * existing ones through `follow` and opens, fills or closes the diff window through `followDiff`.
 * The board, which may be null, supplies the title of the console working in a branch, and an edit
 * that alters those titles also replaces the rows. Rows are never replaced while one of their
 * buttons is held down. The model is active only while the card is shown.
 */
#include "git/ui/branches_card.h"

#include "board/board.h"
#include "ui_kit/floating.h"
#include "ui_kit/mini_spinner.h"
#include "ui_kit/grain.h"
#include "ui_kit/icons.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "ui_kit/alert_prompts.h"
#include "ui_kit/styles.h"
#include "orchestration/open_board.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

QFont mono(double size, QFont::Weight weight = QFont::Normal)
{
    QFont f = Theme::systemFont(size, weight);
    f.setStyleHint(QFont::Monospace);
    // The families are tried in order, replacing the theme's own family; its size and weight stay.
    f.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    return f;
}

QPushButton* plainText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setFont(font);
    b->setCursor(Qt::PointingHandCursor);
    Look::setBareButton(b, color, 3);
    // Read back after `setBareButton`, so the colours it may have set are kept and only the
    // disabled text changes: the same colour at alpha 100 of 255.
    QPalette p = b->palette();
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(color.red(), color.green(), color.blue(), 100));
    b->setPalette(p);
    return b;
}

// A rounded row on the raised surface.
class RowFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::surface2());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// The review text's window: on the raised grain, both ways scrollable.
class DiffPopup : public QDialog {
public:
    // As a `Qt::Popup` it closes on a click outside it, so the user can end it without the model
    // knowing; `followDiff` reports that back.
    explicit DiffPopup(QWidget* parent) : QDialog(parent, Qt::Popup)
    {
        Floating::detach(this);
        resize(640, 480);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Grain::surface2());
    }
};

} // namespace

BranchesCard::BranchesCard(const QString& repo, OpenBoard* board, QWidget* parent)
    : QWidget(parent), m_model(new BranchesCardModel(repo, this)), m_board(board)
{
    setObjectName(QStringLiteral("branches-card"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    setPalette(pal);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(Theme::plainLabel(QStringLiteral("Into"), Theme::systemFont(12), Theme::textTertiary(), this));
    m_base = Theme::plainLabel(QStringLiteral("—"), mono(12, QFont::DemiBold), Theme::text(), this);
    head->addWidget(m_base);
    head->addStretch(1);
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), Theme::textTertiary()));
    m_refresh->setIconSize(QSize(12, 12));
    m_refresh->setAutoRaise(true);
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    head->addWidget(m_refresh);
    col->addLayout(head);
    connect(m_refresh, &QToolButton::clicked, m_model, &BranchesCardModel::refresh);

    m_message = Theme::wrappedLabel(QString(), Theme::systemFont(11.5), Theme::amber(), this);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(m_message);

    m_emptyBox = new QWidget(this);
    auto* empty = new QVBoxLayout(m_emptyBox);
    empty->setContentsMargins(16, 16, 16, 16);
    empty->setSpacing(8);
    empty->addStretch(1);
    auto* symbol = new QLabel(m_emptyBox);
    symbol->setPixmap(Icons::icon(QStringLiteral("arrow.triangle.branch"), Theme::accent()).pixmap(24, 24));
    symbol->setAlignment(Qt::AlignHCenter);
    empty->addWidget(symbol);
    m_empty = Theme::wrappedLabel(QStringLiteral("Loading…"), Theme::systemFont(12), Theme::textTertiary(), m_emptyBox);
    m_empty->setAlignment(Qt::AlignHCenter);
    empty->addWidget(m_empty);
    empty->addStretch(1);
    // This box and the list below have the same stretch and share one place: `rebuild` shows one
    // and hides the other.
    col->addWidget(m_emptyBox, 1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(inner);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    // The stretch stays last, as rows are inserted before it by index; it takes the spare height
    // and keeps a short list at the top.
    m_rows->addStretch(1);
    scroll->setWidget(inner);
    m_scroll = scroll;
    col->addWidget(scroll, 1);

    // Connected before the first `rebuild` at the end, which shows whatever the model holds by
    // then.
    connect(m_model, &BranchesCardModel::listChanged, this, &BranchesCard::rebuild);
    connect(m_model, &BranchesCardModel::stateChanged, this, &BranchesCard::follow);
    connect(m_model, &BranchesCardModel::stateChanged, this, &BranchesCard::followDiff);
    // Titles are compared on the next turn, once the edit that changed them is over.
    if (m_board)
        followBoardEdits(*m_board, this, [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Most board edits leave the titles alone, and then the comparison is all that
                    // happens. The queued call is dropped if the card is destroyed first.
                    if (consoles() != m_consoles)
                        rebuild();
                },
                Qt::QueuedConnection);
        });
    rebuild();
}

std::optional<QString> BranchesCard::consoleTitle(const QString& branch) const
{
    if (!m_board)
        return std::nullopt;
    // The first tile in board order wins if several work in the same branch. A tile with an empty
    // title still counts as a console, unlike no tile at all.
    for (const Tile& t : m_board->board().tiles)
        if (t.worktree && *t.worktree == branch)
            return t.title;
    return std::nullopt;
}

QStringList BranchesCard::consoles() const
{
    QStringList titles;
    // One entry for each item, in list order. A lone NUL stands for "no console", so a console
    // with an empty title appearing or going away still makes the lists differ.
    for (const BranchList::Item& item : m_model->items())
        titles << consoleTitle(item.branch).value_or(QString(QChar(0)));
    return titles;
}

void BranchesCard::rebuild()
{
    const BranchesCardModel& m = *m_model;
    // The header and the choice between list and empty text are brought up to date even when the
    // rows below have to wait.
    m_base->setText(m.base().value_or(QStringLiteral("—")));
    m_empty->setText(m.loaded() ? QStringLiteral("No agent branches yet. Turn on «Own copy of the repo» in Agent team or "
                                                 "Presets, or pick «Work in its own repo copy» on a console.")
                                : QStringLiteral("Loading…"));
    m_emptyBox->setVisible(m.items().empty());
    m_scroll->setVisible(!m.items().empty());

    // A row whose button is held down stays until the button is let go: rebuilt now, the
    // press would end on a button that is gone and the click would do nothing.
    for (const auto& [branch, row] : m_rowWidgets)
        for (QPushButton* b : {row.diff, row.merge, row.remove})
            if (b && b->isDown()) {
                // The `released` handler of the row's buttons sees this and queues the rebuild put
                // off here.
                m_rebuildWhenReleased = true;
                return;
            }
    m_rebuildWhenReleased = false;
    // Later, not now: a row's button may be the one whose click led here.
    for (auto& [branch, row] : m_rowWidgets) {
        // Hidden at once, because `deleteLater` leaves the widget alive until control is back in
        // the event loop and it would otherwise show beside the new rows.
        row.widget->hide();
        m_rows->removeWidget(row.widget);
        row.widget->deleteLater();
    }
    m_rowWidgets.clear();
    // Taken together with the rows, so a later board edit is compared with the titles on display.
    m_consoles = consoles();
    int at = 0;
    for (const BranchList::Item& item : m.items()) {
        Row r;
        auto* frame = new RowFrame(m_scroll);
        r.widget = frame;
        auto* lines = new QVBoxLayout(frame);
        lines->setContentsMargins(10, 10, 10, 10);
        lines->setSpacing(6);
        auto* first = new QHBoxLayout;
        first->setSpacing(6);
        first->addWidget(Theme::plainLabel(QStringLiteral("⑂ ") + item.branch, mono(12, QFont::DemiBold), Theme::text(), frame));
        const std::optional<QString> console = consoleTitle(item.branch);
        if (console) {
            r.console = Theme::plainLabel(*console, Theme::systemFont(11), Theme::textTertiary(), frame);
            first->addWidget(r.console);
        }
        first->addStretch(1);
        lines->addLayout(first);
        auto* second = new QHBoxLayout;
        second->setSpacing(10);
        // Text is brighter when there is something to act on: commits ahead or uncommitted
        // changes.
        r.summary = Theme::plainLabel(BranchesCardModel::summary(item), Theme::systemFont(11),
                                      item.ahead != 0 || item.dirty != 0 ? Theme::textSecondary() : Theme::textTertiary(), frame);
        second->addWidget(r.summary);
        second->addStretch(1);
        r.spinner = new MiniSpinner(frame, 12);
        r.spinner->hide();
        second->addWidget(r.spinner, 0, Qt::AlignVCenter);
        r.diff = plainText(QStringLiteral("Diff"), Theme::systemFont(11.5), Theme::textSecondary(), frame);
        // With no commits ahead the button stays in place but disabled. `follow` doesn't touch it,
        // so a diff can be asked for even while another action runs.
        r.diff->setEnabled(item.ahead != 0);
        second->addWidget(r.diff);
        // The handlers keep copies, since `item` refers into the model's list, which may be
        // replaced before a click comes.
        const QString branch = item.branch;
        connect(r.diff, &QPushButton::clicked, m_model, [this, branch] { m_model->showDiff(branch); });
        // A row offers Merge or Remove, never both. With 3 commits ahead it has Merge; with 0 and
        // no console it has Remove; with 0 and a console it has neither, as removing would delete
        // the copy that console works in.
        if (item.ahead >= 1) {
            r.merge = plainText(QStringLiteral("Merge"), Theme::systemFont(11.5, QFont::DemiBold), Theme::accent(), frame);
            r.merge->setToolTip(m.mergeTitle(branch));
            second->addWidget(r.merge);
            // The question is modal: asked once the click is over, never from inside it.
            connect(r.merge, &QPushButton::clicked, this, [this, item] { Floating::later(this, [this, item] { askMerge(item); }); });
        } else if (!console) {
            r.remove = plainText(QStringLiteral("Remove"), Theme::systemFont(11.5), Theme::textTertiary(), frame);
            r.remove->setToolTip(QStringLiteral("Merged — delete the branch and its copy"));
            second->addWidget(r.remove);
            connect(r.remove, &QPushButton::clicked, m_model, [this, item] { m_model->remove(item); });
        }
        // Qt emits `released` before `clicked`, so the rebuild is queued rather than called: the
        // click still reaches its handler while the row exists. By then the button is no longer
        // down, and the check at the top lets the rebuild through unless another one is held.
        for (QPushButton* b : {r.diff, r.merge, r.remove})
            if (b)
                connect(b, &QPushButton::released, this, [this] {
                    if (m_rebuildWhenReleased)
                        QMetaObject::invokeMethod(this, &BranchesCard::rebuild, Qt::QueuedConnection);
                });
        lines->addLayout(second);
        // Counting up from 0 keeps the model's order and leaves the stretch at the end.
        m_rows->insertWidget(at++, frame);
        m_rowWidgets.emplace_back(item.branch, r);
    }
    // New rows start with a hidden spinner and enabled buttons, so an action already running has
    // to be applied to them here.
    follow();
}

void BranchesCard::follow()
{
    const BranchesCardModel& m = *m_model;
    m_message->setVisible(m.message().has_value());
    m_message->setText(m.message().value_or(QString()));
    for (auto& [branch, r] : m_rowWidgets) {
        // Only the row of the branch being worked on spins, but Merge and Remove are disabled in
        // every row, as one action runs at a time.
        r.spinner->setVisible(m.busy() == branch);
        if (r.merge)
            r.merge->setEnabled(!m.busy());
        if (r.remove)
            r.remove->setEnabled(!m.busy());
    }
}

void BranchesCard::followDiff()
{
    const std::optional<BranchesCardModel::Diff>& d = m_model->diff();
    // The model decides whether the window is open: once it holds no diff, for whatever reason,
    // the window goes.
    if (!d) {
        if (m_popup)
            m_popup->close();
        return;
    }
    if (!m_popup) {
        m_popup = new DiffPopup(this);
        // Closing destroys the window, whichever side closed it, so the `destroyed` handler below
        // covers both cases.
        m_popup->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(0, 0, 0, 0);
        m_diffText = new QPlainTextEdit(m_popup);
        m_diffText->setReadOnly(true);
        m_diffText->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_diffText->setFont(mono(11));
        m_diffText->setFrameShape(QFrame::NoFrame);
        Styles::plainTextPage(m_diffText, 12);
        layout->addWidget(m_diffText);
        // The text widget is a child of the window and goes with it, so its pointer is cleared
        // before the model is told. With the model as context, the handler no longer runs once the
        // model is gone.
        connect(m_popup, &QObject::destroyed, m_model, [this] {
            m_diffText = nullptr;
            m_model->closeDiff();
        });
    }
    // An open window is reused: a diff for another branch replaces the text in place.
    m_diffText->setPlainText(d->text.isEmpty() ? QStringLiteral("No changes") : d->text);
    // Centred only when it isn't on screen yet, so new text doesn't make an open window jump.
    if (!m_popup->isVisible())
        Floating::showCentred(m_popup, this);
}

void BranchesCard::askMerge(const BranchList::Item& item)
{
    // Asked again here because the question comes a turn after the click, and another action may
    // have started in between.
    if (m_model->busy())
        return;
    const QString message = m_model->mergeTitle(item.branch) + QStringLiteral("?");
    const QString informative
        = BranchesCardModel::summary(item) + QStringLiteral(". On conflicts the merge is cancelled and nothing changes.");
    // A `prompts` object set on the card takes the place of the standard alerts.
    Prompts& asking = prompts ? *prompts : alertPrompts();
    // The branch is merged by name when the answer comes, if the card is still there.
    asking.confirm(message, informative, QStringLiteral("Merge"), this,
                   [this, branch = item.branch] { m_model->merge(branch); });
}

BranchesCard::Row BranchesCard::row(const QString& branch) const
{
    // Returns a copy of the row's pointers. They hold until the next `rebuild`, which schedules
    // the widgets for deletion; an unknown branch gives an empty row.
    for (const auto& [b, r] : m_rowWidgets)
        if (b == branch)
            return r;
    return {};
}

QStringList BranchesCard::rowBranches() const
{
    QStringList out;
    // The order is that of the rows on display, which can lag behind the model while a button is
    // held.
    for (const auto& [b, r] : m_rowWidgets)
        out.append(b);
    return out;
}

void BranchesCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt also sends show and hide events when the window is minimised and restored, so the model
    // follows those too.
    m_model->setActive(true);
}

void BranchesCard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The counterpart of `showEvent`; the two must stay paired, or the model would remain active
    // behind a hidden card.
    m_model->setActive(false);
}

} // namespace vesk

#include "moc_branches_card.cpp"

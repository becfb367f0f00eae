/*
 * Builds the panel where the facts of a repository, or those shared by all repositories, are
 * edited, checked, proposed by a scan and added. User actions go to the store, and its changed
 * signal refreshes the blocks that show the changed field. Two keys steer this: repoKey() for
 * proposals and scans, viewKey() for the fact list on view. Fact rows are matched by id and reused
 * across refreshes so that typing is not disturbed, while proposal rows are rebuilt each time from
 * the store and the ticks in m_accepted. m_applying marks text that comes from the store, so it is
 * not written back as an edit.
 */
#include "automation/ui/memory_panel.h"

#include "board/board_ops.h"
#include "ui_kit/icons.h"
#include "ui_kit/mini_spinner.h"
#include "ui_kit/sheet_overlay.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "automation/memory_card.h"
#include "automation/project_memory.h"
#include "board/board_document.h"
#include "orchestration/orchestration.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    Styles::framelessDivider(line);
    return line;
}

// A row of exclusive choices drawn as one segmented control.
QWidget* segments(const QStringList& titles, int width, QList<QPushButton*>& buttons, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setFixedWidth(width);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = new QPushButton(titles[i], box);
        b->setCheckable(true);
        // Exclusive among buttons of the same parent, so each control needs its own box: the scope
        // and the effort choices do not uncheck one another.
        b->setAutoExclusive(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(Theme::systemFont(12, QFont::Medium));
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->setFixedHeight(26);
        Styles::segment(b, i == 0, i == titles.size() - 1);
        row->addWidget(b);
        buttons << b;
    }
    return box;
}

QToolButton* symbolButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(Icons::icon(symbol, Theme::textTertiary()));
    b->setIconSize(QSize(14, 14));
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    Styles::flatToolButton(b, 2);
    return b;
}

// Clicking a proposal's labels ticks its box, as clicking the box itself does.
class ToggleOnClick : public QObject {
public:
    // The box owns the filter, so both go away with the proposal's row.
    ToggleOnClick(QCheckBox* box) : QObject(box), m_box(box) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // click() emits clicked(), which records the choice; setChecked() would change the
            // tick without telling the panel. It also leads to refreshProposals() while this
            // filter is still running, which is why the old row is released with deleteLater().
            m_box->click();
            return true;
        }
        return false;
    }

private:
    QCheckBox* m_box;
};

} // namespace

// ---- GrowingTextEdit -----------------------------------------------------------------------

GrowingTextEdit::GrowingTextEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    connect(this, &QTextEdit::textChanged, this, &GrowingTextEdit::fit);
    fit();
}

// At least one line high, even when empty. A document 31.2 high is rounded up to 32 and, with 2 to
// spare, gives 34.
QSize GrowingTextEdit::sizeHint() const
{
    const int h = std::max(fontMetrics().lineSpacing(), int(std::ceil(document()->size().height())));
    return {200, h + 2};
}

void GrowingTextEdit::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fit();
}

// Wraps the document to the visible width before measuring it, since the height depends on the
// line breaks. Changing the height causes a resize event, which calls this again; the comparison
// ends that round once the height is right.
void GrowingTextEdit::fit()
{
    document()->setTextWidth(viewport()->width());
    const int h = sizeHint().height();
    if (height() != h)
        setFixedHeight(h);
}

// ---- MemoryPanel ---------------------------------------------------------------------------

MemoryPanel::MemoryPanel(Orchestration& orchestration, MemoryStore& store, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_orchestration(orchestration), m_store(store), m_close(std::move(close))
{
    // Without this attribute a style sheet background is not painted on a QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("memoryPanel"));
    Styles::panelFrame(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    header->setFixedHeight(54);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(16, 0, 16, 0);
    hl->setSpacing(12);
    hl->addWidget(Theme::plainLabel(QStringLiteral("Project memory"), Theme::systemFont(15, QFont::DemiBold), Theme::text(), header));
    QList<QPushButton*> scope;
    hl->addWidget(segments({QStringLiteral("repo"), QStringLiteral("All repos")}, 240, scope, header));
    m_repoChoice = scope[0];
    m_allChoice = scope[1];
    m_repoChoice->setChecked(true);
    hl->addStretch(1);
    m_place = new VeskButton(QStringLiteral("Place card"), false, header);
    hl->addWidget(m_place);
    m_closeButton = symbolButton(QStringLiteral("xmark"), QStringLiteral("Close"), header);
    hl->addWidget(m_closeButton);
    column->addWidget(header);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Styles::transparentScrollArea(scroll);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("memoryContent"));
    Styles::transparentBox(content);
    auto* blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(18, 18, 18, 18);
    blocks->setSpacing(18);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // Proposals.
    m_proposals = new QWidget(content);
    m_proposals->setObjectName(QStringLiteral("memoryProposals"));
    m_proposals->setAttribute(Qt::WA_StyledBackground);
    QColor tint = Theme::accent();
    tint.setAlphaF(0.06);
    Styles::roundedBox(m_proposals, tint, 10);
    auto* pl = new QVBoxLayout(m_proposals);
    pl->setContentsMargins(12, 12, 12, 12);
    pl->setSpacing(8);
    m_proposalHeader = new QWidget(m_proposals);
    auto* ph = new QHBoxLayout(m_proposalHeader);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->addWidget(Theme::sectionLabel(QStringLiteral("Scan proposals"), m_proposalHeader));
    ph->addStretch(1);
    m_selectAll = new VeskButton(QStringLiteral("Select all"), false, m_proposalHeader);
    m_discard = new VeskButton(QStringLiteral("Discard"), false, m_proposalHeader);
    m_addAccepted = new VeskButton(QStringLiteral("Add to memory (0)"), true, m_proposalHeader);
    ph->addWidget(m_selectAll);
    ph->addWidget(m_discard);
    ph->addWidget(m_addAccepted);
    pl->addWidget(m_proposalHeader);
    m_proposalRows = new QVBoxLayout;
    m_proposalRows->setSpacing(8);
    pl->addLayout(m_proposalRows);
    blocks->addWidget(m_proposals);

    // Facts.
    m_facts = new QWidget(content);
    m_factsLayout = new QVBoxLayout(m_facts);
    m_factsLayout->setContentsMargins(0, 0, 0, 0);
    m_factsLayout->setSpacing(10);
    m_saveError = Theme::wrappedLabel(QString(), Theme::systemFont(11.5), Theme::red(), m_facts);
    m_saveError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_empty = Theme::wrappedLabel(QStringLiteral("Empty for now. Scan the repo or add a fact by hand."), Theme::systemFont(12),
                                  Theme::textTertiary(), m_facts);
    m_addFact = new QToolButton(m_facts);
    m_addFact->setText(QStringLiteral("Add fact"));
    m_addFact->setIcon(Icons::icon(QStringLiteral("plus"), Theme::textSecondary()));
    m_addFact->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addFact->setPopupMode(QToolButton::InstantPopup);
    m_addFact->setAutoRaise(true);
    m_addFact->setCursor(Qt::PointingHandCursor);
    m_addFact->setFont(Theme::systemFont(12.5));
    Styles::textMenuButton(m_addFact, Theme::textSecondary());
    auto* menu = new QMenu(m_addFact);
    for (Fact::Kind k : FactKinds::all())
        menu->addAction(FactKinds::title(k), this, [this, k] { addFact(k); });
    m_addFact->setMenu(menu);
    blocks->addWidget(m_facts);

    // Scan.
    auto* scanBlock = new QWidget(content);
    auto* sl = new QVBoxLayout(scanBlock);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(10);
    sl->addWidget(divider(scanBlock));
    sl->addWidget(Theme::sectionLabel(QStringLiteral("Repo scan"), scanBlock));
    sl->addWidget(Theme::wrappedLabel(
        QStringLiteral("Claude reads the repo (without changing it) and proposes 6\u201314 facts. Nothing is saved until you add them."),
        Theme::systemFont(12), Theme::textTertiary(), scanBlock));
    auto* run = new QHBoxLayout;
    run->setSpacing(10);
    QStringList efforts;
    for (MemoryScan::Effort e : MemoryScan::efforts())
        efforts << MemoryScan::title(e);
    run->addWidget(segments(efforts, 300, m_effortChoices, scanBlock));
    m_scan = new VeskButton(QStringLiteral("Scan"), true, scanBlock);
    run->addWidget(m_scan);
    m_scanSpinner = new MiniSpinner(scanBlock);
    run->addWidget(m_scanSpinner);
    run->addStretch(1);
    sl->addLayout(run);
    m_message = Theme::wrappedLabel(QString(), Theme::systemFont(11.5), Theme::red(), scanBlock);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sl->addWidget(m_message);
    blocks->addWidget(scanBlock);
    blocks->addStretch(1);

    // Behaviour.
    connect(m_repoChoice, &QPushButton::clicked, this, [this] { setAllRepos(false); });
    connect(m_allChoice, &QPushButton::clicked, this, [this] { setAllRepos(true); });
    connect(m_place, &QPushButton::clicked, this, &MemoryPanel::placeCard);
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works while the focus is in the panel or one of its children, a fact field included, and
    // leaves Escape alone elsewhere in the window.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] {
        if (m_close)
            m_close();
    });
    connect(m_selectAll, &QPushButton::clicked, this, &MemoryPanel::selectAll);
    connect(m_discard, &QPushButton::clicked, this, &MemoryPanel::discard);
    connect(m_addAccepted, &QPushButton::clicked, this, &MemoryPanel::addAccepted);
    // Buttons and efforts are matched by position, so both lists must keep the order of
    // MemoryScan::efforts().
    for (int i = 0; i < m_effortChoices.size(); ++i)
        connect(m_effortChoices[i], &QPushButton::clicked, this,
                [this, i] { setEffort(MemoryScan::efforts()[static_cast<size_t>(i)]); });
    connect(m_scan, &QPushButton::clicked, this, &MemoryPanel::scan);

    // Maps each store field to the blocks that show it. Proposals also refresh the facts, because
    // the note for an empty memory is hidden while proposals wait.
    connect(&m_store, &MemoryStore::changed, this, [this](MemoryStore::Field f) {
        switch (f) {
        case MemoryStore::Field::version:
        case MemoryStore::Field::refreshing:
        case MemoryStore::Field::saveError: refreshFacts(); break;
        case MemoryStore::Field::proposals:
            refreshProposals();
            refreshFacts();
            break;
        case MemoryStore::Field::scanning:
        case MemoryStore::Field::scanError: refreshScan(); break;
        }
    });
    connect(&m_orchestration.openBoard(), &OpenBoard::documentChanged, this, [this](BoardDocument* d) { follow(d); });
    follow(m_orchestration.openBoard().document());
    setEffort(MemoryScan::Effort::balanced);
}

BoardDocument* MemoryPanel::document() const { return m_orchestration.openBoard().document(); }

std::optional<QUrl> MemoryPanel::repo() const
{
    const BoardDocument* d = document();
    return d ? d->board().repo : std::nullopt;
}

// The key of the open board's repository, asked for even when there is none. Proposals and scans
// use it whichever list is on view.
QString MemoryPanel::repoKey() const { return MemoryStore::key(repo()); }

// The key of the fact list on view; edits, additions and deletions go to it. It is computed at
// each use, so it follows a switch of scope or board.
QString MemoryPanel::viewKey() const { return m_allRepos ? QStringLiteral("all") : repoKey(); }

// Moves the panel to another board, or to none. The old connection is cut first, or changes to the
// board left behind would still refresh the panel. A replaced board may have another repository,
// and so other keys, hence the full refresh.
void MemoryPanel::follow(BoardDocument* document)
{
    disconnect(m_docChanged);
    m_followed = document;
    if (document)
        m_docChanged = connect(document, &BoardDocument::replaced, this, &MemoryPanel::refreshAll);
    refreshAll();
}

void MemoryPanel::refreshAll()
{
    refreshHeader();
    refreshProposals();
    refreshFacts();
    refreshScan();
}

void MemoryPanel::refreshHeader()
{
    const auto r = repo();
    const QString name = r ? MemoryCards::repoName(BoardOps::repoPath(*r)) : QString();
    m_repoChoice->setText(name.isEmpty() ? QStringLiteral("repo") : name);
    m_repoChoice->setToolTip(m_repoChoice->text());
    // Qt ignores unchecking the checked button of an exclusive pair; checking the other one is
    // what clears it. When the view moves from the repository to all, the first call has no effect
    // and the second moves the mark.
    m_repoChoice->setChecked(!m_allRepos);
    m_allChoice->setChecked(m_allRepos);
}

// Proposals and the scan belong to the repository, not to the chosen list, so they need no refresh
// here.
void MemoryPanel::setAllRepos(bool all)
{
    m_allRepos = all;
    refreshHeader();
    refreshFacts();
}

// Remembers the effort for the next scan; one already started keeps the effort it was given.
void MemoryPanel::setEffort(MemoryScan::Effort effort)
{
    m_effort = effort;
    for (int i = 0; i < m_effortChoices.size(); ++i)
        m_effortChoices[i]->setChecked(MemoryScan::efforts()[static_cast<size_t>(i)] == effort);
}

// ---- Facts ---------------------------------------------------------------------------------

MemoryPanel::Row MemoryPanel::makeRow(const Fact& fact)
{
    // Builds the widgets of one fact and wires them to its id, not to the Fact itself, since the
    // list it came from is a copy that does not outlive the refresh.
    Row row;
    auto* frame = new QWidget(m_facts);
    frame->setObjectName(QStringLiteral("memoryFact"));
    frame->setAttribute(Qt::WA_StyledBackground);
    Styles::roundedBox(frame, Theme::surface2(), 9);
    auto* h = new QHBoxLayout(frame);
    h->setContentsMargins(10, 10, 10, 10);
    h->setSpacing(8);
    row.widget = frame;
    row.field = new GrowingTextEdit(frame);
    row.field->setPlaceholderText(QStringLiteral("Fact\u2026"));
    row.field->setFont(Theme::systemFont(13));
    Styles::bareTextEdit(row.field, Theme::text());
    row.field->setPlainText(fact.text);
    row.check = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Check against the repo"), frame);
    row.spinner = new MiniSpinner(frame);
    row.remove = symbolButton(QStringLiteral("trash"), QStringLiteral("Delete"), frame);
    h->addWidget(row.field, 1, Qt::AlignTop);
    h->addWidget(row.check, 0, Qt::AlignTop);
    h->addWidget(row.spinner, 0, Qt::AlignTop);
    h->addWidget(row.remove, 0, Qt::AlignTop);

    const QUuid id = fact.id;
    // Sends each edit to the store as it is typed. Text set by refreshFacts() is skipped, as it
    // came from the store.
    connect(row.field, &QTextEdit::textChanged, this, [this, id] {
        if (m_applying)
            return;
        if (GrowingTextEdit* f = field(id))
            m_store.setText(viewKey(), id, f->toPlainText());
    });
    connect(row.check, &QToolButton::clicked, this, [this, id] { refresh(id); });
    connect(row.remove, &QToolButton::clicked, this, [this, id] { m_store.removeFact(viewKey(), id); });
    return row;
}

// Brings the rows in line with the store in two stages: the layout is redone if the facts, their
// kinds, their order or the key changed, then text and buttons are updated row by row. Typing
// changes none of the first, so the field being edited stays in place.
void MemoryPanel::refreshFacts()
{
    const QString key = viewKey();
    const std::vector<Fact> facts = m_store.facts(key);
    const auto proposals = m_store.proposalsOf(repoKey());
    const bool hasRepo = repo().has_value();

    // The order of rows: kind by kind, in stored order within a kind.
    std::vector<std::pair<QUuid, Fact::Kind>> shape;
    for (Fact::Kind k : FactKinds::all())
        for (const Fact& f : facts)
            if (f.kind == k)
                shape.emplace_back(f.id, k);

    if (shape != m_shape || key != m_shapeKey) {
        // This deletes the layout items, not the widgets: the rows, the notes and the add button
        // stay children of m_facts and are laid out again below.
        while (m_factsLayout->count() > 0)
            delete m_factsLayout->takeAt(0);
        for (QWidget* h : std::as_const(m_headings))
            h->deleteLater();
        m_headings.clear();
        QHash<QUuid, Row> kept;
        m_factsLayout->addWidget(m_saveError);
        m_factsLayout->addWidget(m_empty);
        std::optional<Fact::Kind> section;
        for (const auto& [id, kind] : shape) {
            // The rows are grouped by kind, so a heading is due where the kind changes: two facts
            // of one kind and one of another give two headings.
            if (section != kind) {
                section = kind;
                QLabel* heading = Theme::sectionLabel(FactKinds::title(kind), m_facts);
                m_headings << heading;
                m_factsLayout->addWidget(heading);
            }
            // Reusing the row keeps its focus, cursor and undo steps. take() also removes it from
            // m_rows, so what is left there after the loop belongs to facts no longer listed.
            Row row = m_rows.take(id);
            if (!row.widget) {
                const auto it = std::find_if(facts.begin(), facts.end(), [&](const Fact& f) { return f.id == id; });
                m_applying = true;
                row = makeRow(*it);
                m_applying = false;
            }
            m_factsLayout->addWidget(row.widget);
            kept.insert(id, row);
        }
        for (const Row& gone : std::as_const(m_rows))
            gone.widget->deleteLater();
        m_rows = kept;
        m_factsLayout->addWidget(m_addFact, 0, Qt::AlignLeft);
        m_shape = shape;
        m_shapeKey = key;
    }

    for (const Fact& f : facts) {
        const Row row = m_rows.value(f.id);
        if (!row.widget)
            continue;
        // setPlainText() moves the cursor to the start and clears the undo steps, so it runs just
        // when the store holds a different text. m_applying keeps that text from being sent back
        // as an edit.
        if (row.field->toPlainText() != f.text) {
            m_applying = true;
            row.field->setPlainText(f.text);
            m_applying = false;
        }
        // During a check the spinner takes the place of the button, so a second check of the same
        // fact cannot be started from its row.
        const bool checking = m_store.refreshing().contains(f.id);
        row.check->setVisible(!checking);
        row.spinner->setVisible(checking);
        row.check->setEnabled(hasRepo && !f.text.isEmpty());
    }

    m_empty->setVisible(facts.empty() && proposals.empty());
    QStringList errors;
    // Both the list on view and the repository's own list can fail to save. In the repository view
    // the two keys are equal, and the same message is shown once.
    for (const QString& k : {key, repoKey()})
        if (const auto e = m_store.saveError(k); e && !errors.contains(*e))
            errors << *e;
    m_saveError->setText(errors.isEmpty() ? QString()
                                          : QStringLiteral("Couldn't save the project memory: ") +
                                                errors.join(QStringLiteral("; ")) +
                                                QStringLiteral(". The changes are kept only until Vesk quits."));
    m_saveError->setVisible(!errors.isEmpty());
}

// The field is there if the store's changed signal has run refreshFacts() before addFact()
// returns; without a row the focus stays where it is.
void MemoryPanel::addFact(Fact::Kind kind)
{
    const QUuid id = m_store.addFact(viewKey(), kind);
    if (GrowingTextEdit* f = field(id))
        f->setFocus();
}

// Checks one fact against the open repository. The key is read now and handed over with the fact,
// so a later switch of list does not alter which list the check was started for. An id no longer
// in the list does nothing.
void MemoryPanel::refresh(const QUuid& fact)
{
    const auto r = repo();
    if (!r)
        return;
    const QString key = viewKey();
    const std::vector<Fact> facts = m_store.facts(key);
    for (const Fact& f : facts)
        if (f.id == fact)
            // A message goes to the repository of the board open when the check ends.
            return m_store.check(f, r, key, [b = QPointer<OpenBoard>(&m_orchestration.openBoard())]() -> std::optional<QUrl> {
                const BoardDocument* d = b ? b->document() : nullptr;
                return d ? d->board().repo : std::nullopt;
            });
}

// ---- Proposals -----------------------------------------------------------------------------

QPushButton* MemoryPanel::selectAllButton() const { return m_selectAll; }

// Rebuilds the proposal rows from the store and takes the ticks from m_accepted, as the boxes do
// not survive a rebuild. With 8 proposals and 3 ticked, the buttons read "Select all" and "Add to
// memory (3)"; with 8 ticked, "Deselect all" and "Add to memory (8)".
void MemoryPanel::refreshProposals()
{
    const auto proposals = m_store.proposalsOf(repoKey());
    while (QLayoutItem* item = m_proposalRows->takeAt(0)) {
        // A click on a box in this very row may have led here, so its widget must live until that
        // signal has returned.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_boxes.clear();
    for (const Fact& p : proposals) {
        auto* row = new QWidget(m_proposals);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* box = new QCheckBox(row);
        box->setChecked(m_accepted.contains(p.id));
        QLabel* kind = Theme::plainLabel(FactKinds::title(p.kind), Theme::systemFont(10.5, QFont::DemiBold), Theme::accent(), row);
        kind->setFixedWidth(110);
        kind->setContentsMargins(0, 2, 0, 0);  // level with the first line of the larger text
        QLabel* text = Theme::wrappedLabel(p.text, Theme::systemFont(13), Theme::text(), row);
        auto* toggle = new ToggleOnClick(box);
        kind->installEventFilter(toggle);
        text->installEventFilter(toggle);
        h->addWidget(box, 0, Qt::AlignTop);
        h->addWidget(kind, 0, Qt::AlignTop);
        h->addWidget(text, 1, Qt::AlignTop);
        const QUuid id = p.id;
        connect(box, &QCheckBox::clicked, this, [this, id] { toggleAccepted(id); });
        m_boxes.insert(id, box);
        m_proposalRows->addWidget(row);
    }
    m_proposals->setVisible(!proposals.empty());
    const qsizetype count = m_accepted.size();
    m_selectAll->setText(count == qsizetype(proposals.size()) ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
    m_addAccepted->setText(QStringLiteral("Add to memory (%1)").arg(count));
    m_addAccepted->setEnabled(count > 0);
}

void MemoryPanel::toggleAccepted(const QUuid& proposal)
{
    if (m_accepted.contains(proposal))
        m_accepted.remove(proposal);
    else
        m_accepted.insert(proposal);
    refreshProposals();
}

// Ticks all proposals, or clears the ticks when their number already equals that of the proposals.
// The old set is emptied in both cases, so ids of earlier proposals do not linger.
void MemoryPanel::selectAll()
{
    const auto proposals = m_store.proposalsOf(repoKey());
    if (m_accepted.size() == qsizetype(proposals.size()))
        m_accepted.clear();
    else {
        m_accepted.clear();
        for (const Fact& p : proposals)
            m_accepted.insert(p.id);
    }
    refreshProposals();
}

void MemoryPanel::discard() { m_store.discardProposals(repoKey()); }

// Uses the repository's key even while the list of all repositories is on view, as the proposals
// are kept under it.
void MemoryPanel::addAccepted() { m_store.addProposals(repoKey(), m_accepted); }

// ---- Scan and card -------------------------------------------------------------------------

void MemoryPanel::refreshScan()
{
    // Scans are tracked by repository, so one running for another board's repository does not
    // disable the button here.
    const QString key = repoKey();
    const bool scanning = m_store.scanning().contains(key);
    m_scan->setText(scanning ? QStringLiteral("Scanning\u2026") : QStringLiteral("Scan"));
    m_scan->setEnabled(!scanning && repo().has_value());
    m_scanSpinner->setVisible(scanning);
    const auto it = m_store.scanError().find(key);
    m_message->setText(it != m_store.scanError().end() ? *it : QString());
    m_message->setVisible(it != m_store.scanError().end());
}

void MemoryPanel::scan()
{
    const auto r = repo();
    if (!r)
        return;
    // Ticks refer to the ids of the old proposals, so they are dropped before new ones arrive.
    m_accepted.clear();
    refreshProposals();
    m_store.scan(r, m_effort);
}

void MemoryPanel::placeCard()
{
    // Connect mode starts on the new card, ready to link consoles to it. If no card could be added
    // the mode is left alone; the panel closes in either case.
    if (BoardDocument* d = document())
        if (const auto id = MemoryCards::add(*d))
            m_orchestration.connectMode().setConnecting(*id);
    if (m_close)
        m_close();
}

// ---- Test access ---------------------------------------------------------------------------

GrowingTextEdit* MemoryPanel::field(const QUuid& fact) const { return m_rows.value(fact).field; }
// For an id without a row value() gives a default Row, so these accessors return null.
QToolButton* MemoryPanel::checkButton(const QUuid& fact) const { return m_rows.value(fact).check; }
QWidget* MemoryPanel::checkSpinner(const QUuid& fact) const { return m_rows.value(fact).spinner; }
QToolButton* MemoryPanel::deleteButton(const QUuid& fact) const { return m_rows.value(fact).remove; }

QStringList MemoryPanel::sections() const
{
    QStringList out;
    for (QWidget* h : m_headings)
        out << static_cast<QLabel*>(h)->text();
    return out;
}

// Read from m_shape, the order last laid out, not from the widgets.
std::vector<QUuid> MemoryPanel::rowOrder() const
{
    std::vector<QUuid> out;
    for (const auto& [id, kind] : m_shape)
        out.push_back(id);
    return out;
}

} // namespace vesk

#include "moc_memory_panel.cpp"

/*
 * Builds the preset panel and carries a chosen preset through to the open board. The panel shows
 * one of two bodies, the list or a lane inspector, and rebuild() makes the right one afresh from
 * the stores and from m_editing and m_lanes. A click passes through PresetMenu::deploy(), then
 * PresetDeploy::confirm() for the start question, then PresetDeploy::deploy(). That last step
 * edits the board at once when no repository copies are wanted, and otherwise edits it in the
 * callback of Stamp::copiesAsync(). Progress is told by a note that belongs to the window, not to
 * the panel, so it stays up when the panel goes.
 */
#include "orchestration/ui/preset_menu.h"

#include "board/board_document.h"
#include "ui_kit/elided_label.h"

#include "ui_kit/icons.h"
#include "ui_kit/rail_button.h"
#include "ui_kit/rail_button_style.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "board/board_ops.h"
#include "common/prompts.h"
#include "common/settings.h"
#include "consoles/profiles.h"
#include "orchestration/open_board.h"
#include "orchestration/stamp.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The settings key that copies() reads and setCopies() writes; with nothing stored, copies() gives
// false.
const QString kCopies = QStringLiteral("teamCopies");

// The note over the window while copies are made, and after too few were made. The window
// holds it as a child (none open: it stands alone, hidden); there is one at a time.
class StampNote : public QLabel {
public:
    // The object name the constructor sets and find() searches by; the two must stay the same, or
    // each text would make another note.
    static constexpr const char* kName = "stampNote";

    // The note there is, wherever it is; none yet: nothing.
    static StampNote* find()
    {
        // A note made while no window was active is itself a top-level widget, and one made over a
        // window is that window's direct child, so both places are looked at for each top-level
        // widget.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* note = dynamic_cast<StampNote*>(top); note && note->objectName() == QLatin1String(kName))
                return note;
            // The cast turns down a label that has the name but is of another class.
            if (auto* note = dynamic_cast<StampNote*>(top->findChild<QLabel*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)))
                return note;
        }
        return nullptr;
    }

    // The note over the active window, moved there (made afresh) when it was over another.
    static StampNote& at()
    {
        // With no window active, an existing note stays where it is. A standalone note is its own
        // window(), so as soon as some window is active it counts as being elsewhere and is made
        // again as that window's child. Deleting the old note takes its text and timer along, so a
        // caller has to say its text afterwards, as setNote() does.
        StampNote* note = find();
        QWidget* window = QApplication::activeWindow();
        if (!note || (window && note->window() != window)) {
            delete note;
            note = new StampNote(window);
        }
        return *note;
    }
    void say(const QString& text, bool busy)
    {
        // Kept apart from what is visible: PresetDeploy::note() reads this text even while the
        // label is hidden for want of a parent.
        m_text = text;
        setText(text);
        // A label without a parent would open as a window of its own, so it stays hidden.
        setVisible(!text.isEmpty() && parentWidget());
        // The size has to fit the new text before the centring below uses it. In a window of 1000
        // by 800, a note of 300 by 30 lands at x = 350 and y = 800 - 30 - 60 = 710.
        adjustSize();
        if (parentWidget())
            move((parentWidget()->width() - width()) / 2, parentWidget()->height() - height() - 60);
        raise();
        // Stopped first, so that the time left from an earlier text cannot clear this one. A busy
        // text starts no timer and stays until the next say().
        m_hide.stop();
        if (!busy && !text.isEmpty())
            m_hide.start();
    }
    QString m_text;

private:
    // Private, so that at() is the one place that makes a note and there are never two by way of
    // it.
    explicit StampNote(QWidget* parent) : QLabel(parent)
    {
        setObjectName(QLatin1String(kName));
        setFont(Theme::systemFont(12.5, QFont::Medium));
        Styles::toastLabel(this);
        hide();
        m_hide.setSingleShot(true);
        // Eight seconds; the timeout says an empty text, which hides the note and starts no new
        // timer.
        m_hide.setInterval(8000);
        QObject::connect(&m_hide, &QTimer::timeout, this, [this] { say(QString(), false); });
    }
    QTimer m_hide;
};

void setNote(const QString& text, bool busy) { StampNote::at().say(text, busy); }

// A zero timer lets the calling code and the board edit finish before `landed` runs. An empty
// function is left out, since calling one would throw.
void landLater(const std::function<void()>& landed)
{
    if (landed)
        QTimer::singleShot(0, landed);
}

// The accounts a lane can be given, "Main" first and without an id. The list is therefore never
// empty, which laneAccount() relies on when it falls back to the front entry, and the menus take
// the missing id to mean "drop this lane's pick".
std::vector<std::pair<std::optional<QUuid>, QString>> accounts()
{
    std::vector<std::pair<std::optional<QUuid>, QString>> out{{std::nullopt, QStringLiteral("Main")}};
    for (const Profile& p : Profiles::shared().all())
        out.emplace_back(p.id, p.name);
    return out;
}

QLabel* plain(const QString& text, double size, const QColor& color, QWidget* parent, QFont::Weight w = QFont::Normal)
{
    return Theme::plainLabel(text, Theme::systemFont(size, w), color, parent);
}

} // namespace

// --- Deploying -----------------------------------------------------------------------------

void PresetDeploy::confirm(const Preset& preset, Prompts* prompts, QObject* context, std::function<void(bool start)> then)
{
    // Without a question `then` runs inside this call, so callers must have their state ready
    // before they call confirm().
    const auto question = Preset::startQuestion(preset);
    if (!question) {
        then(true);
        return;
    }
    // Nobody can be asked, so the answer is no: a preset that needs the question is not started
    // unasked.
    if (!prompts) {
        then(false);
        return;
    }
    // "Start" is choice 0, the one tested in the callback; changing the order of the choices means
    // changing that test too.
    prompts->ask(Question{question->first, question->second, {QStringLiteral("Start"), QStringLiteral("Cancel")},
                          std::nullopt, {}, std::nullopt},
                 context, [then = std::move(then)](const Answer& a) { then(a.is(0)); });
}

QString PresetDeploy::note()
{
    const StampNote* note = StampNote::find();
    return note ? note->m_text : QString();
}

void PresetDeploy::deploy(OpenBoard& board, const Preset& preset, const std::map<int, QUuid>& accounts,
                          std::function<void()> landed)
{
    // With no board open, or a board without a repository, nothing is stamped, yet `landed` still
    // runs.
    BoardDocument* doc = board.document();
    if (!doc || !doc->board().repo) {
        landLater(landed);
        return;
    }
    // No node wants a copy: the stamp needs no Git work and goes in at once, with an empty set of
    // copies.
    if (Stamp::wanted(preset).empty()) {
        doc->edit([&](BoardDocument::Edit& e) { Stamp::apply(e, preset, accounts, {}); });
        landLater(landed);
        return;
    }
    // Git runs on a worker; the stamp lands on the board the copies were made for, if it is
    // still the open one.
    setNote(QStringLiteral("Making a copy of the repository for each agent…"), true);
    // The document and the OpenBoard may both be destroyed while the worker runs, so they are held
    // by guarded pointers that turn null. The preset, the accounts and `landed` are captured by
    // value, because the caller's references are gone by the time the callback comes.
    QPointer<BoardDocument> target(doc);
    QPointer<OpenBoard> open(&board);
    Stamp::copiesAsync(BoardOps::repoPath(*doc->board().repo), preset, doc,
                       [target, open, preset, accounts, landed](Stamp::Copies copies) {
                           // Being alive is not enough: the document must also still be the open
                           // one, or the team would be stamped onto a board the user has left.
                           if (!target || !open || open->document() != target) {
                               setNote(QStringLiteral("The team was not added: another board was opened meanwhile."), false);
                               return;
                           }
                           target->edit([&](BoardDocument::Edit& e) { Stamp::apply(e, preset, accounts, copies); });
                           // An empty shortfall takes the "Making a copy" note down at once; a
                           // text replaces it and stays for the eight seconds.
                           setNote(copies.shortfall(), false);
                           landLater(landed);
                       });
}

// --- Panel ---------------------------------------------------------------------------------

PresetMenu::PresetMenu(OpenBoard& board, int listHeight, std::function<void()> done, Prompts* prompts, QWidget* parent)
    : QWidget(parent), m_board(board), m_listHeight(listHeight), m_done(std::move(done)), m_prompts(prompts)
{
    // The width never changes between the two bodies, so adjustSize() in rebuild() alters the
    // height alone.
    setFixedWidth(300);
    m_box = new QVBoxLayout(this);
    m_box->setContentsMargins(0, 0, 0, 0);
    // A body is a snapshot of the stores, so a change in them has to build it again. m_editing is
    // kept through this, so an open inspector comes back as the inspector.
    connect(&PresetStore::shared(), &PresetStore::savedChanged, this, &PresetMenu::rebuild);
    connect(&PresetStore::shared(), &PresetStore::problemChanged, this, &PresetMenu::rebuild);
    connect(&PresetStore::shared(), &PresetStore::noticeChanged, this, &PresetMenu::rebuild);
    connect(&Profiles::shared(), &Profiles::allChanged, this, &PresetMenu::rebuild);
    rebuild();
}

bool PresetMenu::copies() { return Settings::shared().boolValue(kCopies, false); }
void PresetMenu::setCopies(bool on) { Settings::shared().setValue(kCopies, on); }

// Names each kind of node once, however many there are. Four agents with a web node and an
// orchestrator without autopilot give "4 agents · preview · orchestrator".
QString PresetMenu::detail(const Preset& p)
{
    const auto has = [&](const char* kind) {
        return std::any_of(p.nodes.begin(), p.nodes.end(), [&](const Preset::Node& n) { return n.kind == kind; });
    };
    QStringList parts{QString::number(p.agentCount()) + QStringLiteral(" agents")};
    if (has("kanban"))
        parts << QStringLiteral("kanban");
    if (has("web"))
        parts << QStringLiteral("preview");
    if (has("orchestrator")) {
        // The flag counts on whichever node carries it, not just on the orchestrator; an unset one
        // counts as off.
        const bool autopilot = std::any_of(p.nodes.begin(), p.nodes.end(),
                                           [](const Preset::Node& n) { return n.autopilot.value_or(false); });
        parts << (autopilot ? QStringLiteral("👑 lead · autopilot loop") : QStringLiteral("orchestrator"));
    }
    if (has("memory"))
        parts << QStringLiteral("memory");
    return parts.join(QStringLiteral(" · "));
}

void PresetMenu::edit(const std::optional<Preset>& preset)
{
    // Lanes are node indices, so picks made for one preset would fall on unrelated nodes of the
    // next. Going back to the list leaves them in place, which has no effect there: the rows
    // deploy with an empty map.
    if (preset)
        m_lanes.clear();
    m_editing = preset;
    rebuild();
}

QString PresetMenu::laneAccount(const Preset& preset, int lane) const
{
    // A pick made in this panel comes first, then the profile the preset's own node carries. A
    // lane outside the nodes has neither and shows "Main".
    std::optional<QUuid> id;
    if (const auto it = m_lanes.find(lane); it != m_lanes.end())
        id = it->second;
    else if (lane >= 0 && std::size_t(lane) < preset.nodes.size())
        id = preset.nodes[std::size_t(lane)].profile;
    const auto list = accounts();
    // An id that matches no account, such as one since removed, also ends at the front entry,
    // "Main".
    for (const auto& [account, name] : list)
        if (account == id)
            return name;
    return list.front().second;
}

void PresetMenu::deploy(const Preset& preset, const std::map<int, QUuid>& accounts)
{
    // The start question, with the popover this panel lives in stepped aside while it is asked
    // (it would take the question's clicks and close); declined, the panel is back as it was.
    std::function<void()> back;
    // Stepping aside happens just when a question will really be shown; otherwise `back` stays
    // empty and the popover is left alone.
    if (auto* popover = qobject_cast<RailPopover*>(window()); popover && m_prompts && Preset::startQuestion(preset))
        back = popover->stepAside();
    // The answer may come much later, so the preset and accounts are captured by value: the
    // inspector passes m_lanes itself, which can change meanwhile. `back` runs before the answer
    // is looked at, so the popover returns after a yes as well as a no.
    PresetDeploy::confirm(preset, m_prompts, this, [this, preset, accounts, back](bool start) {
        if (back)
            back();
        if (!start)
            return;
        // Read when the answer arrives, so the checkbox counts as it stands then.
        const Preset copy = copies() ? Stamp::withCopies(preset) : preset;
        m_editing.reset();
        // Taken as a local copy and called last: nothing here touches the panel after done(),
        // which may lead to its closing.
        const auto done = m_done;
        PresetDeploy::deploy(m_board, copy, accounts, m_landed);
        rebuild();
        if (done)
            done();
    });
}

void PresetMenu::saveLayout()
{
    // With no board open nothing is saved, but m_done still runs.
    if (BoardDocument* doc = m_board.document())
        PresetStore::shared().save(doc->board());
    if (m_done)
        m_done();
}

// Swaps the body for a new one of the kind m_editing asks for, then fits the sizes around it.
void PresetMenu::rebuild()
{
    // The old body leaves at once: the panel and the popover it is in take the new one's size
    // (the inspector is shorter than the list).
    if (m_body) {
        // Hidden at once but deleted later: the account menus call this directly from their
        // actions, so the menu whose signal is being handled is still part of the old body.
        m_box->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = m_editing ? inspector(*m_editing) : list();
    m_box->addWidget(m_body);
    // The layout has to take in the new body before adjustSize() asks for a size. The surrounding
    // window follows last, as its size depends on the panel's.
    m_box->activate();
    adjustSize();
    // window() gives the panel itself when it sits in no other widget; its size is already set
    // then.
    if (QWidget* popover = window(); popover != this)
        popover->adjustSize();
}

QWidget* PresetMenu::list()
{
    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(2);
    QLabel* heading = Theme::sectionLabel(QStringLiteral("Presets"), body);
    heading->setContentsMargins(8, 0, 8, 4);
    col->addWidget(heading);

    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Styles::transparentScrollArea(scroll);
    auto* rows = new QWidget(scroll);
    rows->setObjectName(QStringLiteral("presetRows"));
    auto* rowsBox = new QVBoxLayout(rows);
    rowsBox->setContentsMargins(0, 0, 0, 0);
    rowsBox->setSpacing(2);
    // "Main" counts as one, so the lane button appears once at least one further account exists.
    const bool several = accounts().size() >= 2;
    // Builds one row and adds it to rowsBox. The handlers capture the preset by value, since `p`
    // refers to an entry of a list that need not outlive the loop.
    const auto row = [&](const Preset& p, bool deletable) {
        auto* r = new QWidget(rows);
        r->setFixedHeight(30);
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto* button = new RailButton(r);
        button->setObjectName(QStringLiteral("preset"));
        button->setAccessibleName(p.name);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* label = new QHBoxLayout(button);
        label->setContentsMargins(8, 0, 8, 0);
        label->addWidget(plain(p.name, 13, Theme::text(), button));
        // The detail gives way first: a long one ends in "…" within the panel's width.
        auto* details = new ElidedLabel(detail(p), button);
        details->setObjectName(QStringLiteral("detail"));
        details->setFont(Theme::systemFont(11));
        QPalette tertiary = details->palette();
        tertiary.setColor(QPalette::WindowText, Theme::textTertiary());
        details->setPalette(tertiary);
        details->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->addWidget(details, 1);
        // Queued, so the button has finished its own click before deploying rebuilds the panel and
        // discards the row.
        connect(button, &QAbstractButton::clicked, this, [this, p] { deploy(p, {}); }, Qt::QueuedConnection);
        h->addWidget(button, 1);
        if (several) {
            auto* lanes = new QToolButton(r);
            lanes->setObjectName(QStringLiteral("lanes"));
            lanes->setAutoRaise(true);
            lanes->setIcon(Icons::icon(QStringLiteral("slider.horizontal.3"), Theme::textTertiary()));
            lanes->setToolTip(QStringLiteral("Claude accounts for lanes"));
            connect(lanes, &QToolButton::clicked, this, [this, p] { edit(p); }, Qt::QueuedConnection);
            h->addWidget(lanes);
        }
        if (deletable) {
            auto* x = new QToolButton(r);
            x->setObjectName(QStringLiteral("delete"));
            x->setAutoRaise(true);
            x->setIcon(Icons::icon(QStringLiteral("xmark"), Theme::textTertiary()));
            x->setToolTip(QStringLiteral("Delete"));
            const QUuid id = p.id;
            connect(x, &QToolButton::clicked, this, [id] { PresetStore::shared().remove(id); }, Qt::QueuedConnection);
            h->addWidget(x);
        }
        rowsBox->addWidget(r);
    };
    // Built-in presets come first and get no delete button; the "Saved" heading appears only when
    // something is saved.
    for (const Preset& p : Preset::library())
        row(p, false);
    if (!PresetStore::shared().saved().empty()) {
        QLabel* saved = Theme::sectionLabel(QStringLiteral("Saved"), rows);
        saved->setContentsMargins(8, 10, 8, 4);
        rowsBox->addWidget(saved);
        for (const Preset& p : PresetStore::shared().saved())
            row(p, true);
    }
    scroll->setWidget(rows);
    // On the panel's own surface: setWidget() turns filling on, and the viewport fills by default.
    rows->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The list is as high as its rows, up to m_listHeight. With a limit of 400, ten rows take 10 ×
    // 30 + 9 × 2 = 318 and show whole, while twenty would take 638 and are held at 400. The scroll
    // bars are off, so the rest is reached by scrolling without them.
    scroll->setMaximumHeight(m_listHeight);
    scroll->setMinimumHeight(std::min(m_listHeight, rows->sizeHint().height()));
    col->addWidget(scroll);

    auto* line = new QWidget(body);
    line->setFixedHeight(1);
    Styles::divider(line);
    col->addSpacing(6);
    col->addWidget(line);
    col->addSpacing(6);

    auto* copiesBox = new QCheckBox(QStringLiteral("Own copy of the repo for each agent"), body);
    copiesBox->setObjectName(QStringLiteral("copies"));
    // Set before the signal is connected, so showing the stored state does not write it back.
    copiesBox->setChecked(copies());
    copiesBox->setFont(Theme::systemFont(12));
    Styles::secondaryCheckBox(copiesBox);
    copiesBox->setFixedHeight(26);
    copiesBox->setToolTip(QStringLiteral("Every agent works on its own branch vesk/<name> in .vesk/worktrees; the lead "
                                         "or you merge what's ready"));
    connect(copiesBox, &QCheckBox::toggled, this, [](bool on) { setCopies(on); });
    col->addWidget(copiesBox);

    auto* save = new RailButton(body);
    save->setObjectName(QStringLiteral("save"));
    save->setFixedHeight(30);
    auto* saveRow = new QHBoxLayout(save);
    saveRow->setContentsMargins(8, 0, 8, 0);
    saveRow->setSpacing(8);
    auto* icon = new QLabel(save);
    icon->setPixmap(Icons::icon(QStringLiteral("square.and.arrow.down"), Theme::text()).pixmap(14, 14));
    saveRow->addWidget(icon);
    saveRow->addWidget(plain(QStringLiteral("Save current layout"), 13, Theme::text(), save));
    saveRow->addStretch(1);
    const BoardDocument* doc = m_board.document();
    // An empty board has no layout worth a preset, so saving needs at least one tile. This is read
    // when the list is built.
    save->setEnabled(doc && !doc->board().tiles.empty());
    connect(save, &QAbstractButton::clicked, this, &PresetMenu::saveLayout, Qt::QueuedConnection);
    col->addWidget(save);

    // Each text is optional and takes no room when absent; the signals connected in the
    // constructor bring the panel up to date when one comes or goes.
    if (const auto& problem = PresetStore::shared().problem()) {
        auto* warn = Theme::wrappedLabel(*problem, Theme::systemFont(11), Theme::amber(), body);
        warn->setObjectName(QStringLiteral("problem"));
        warn->setContentsMargins(8, 4, 8, 0);
        col->addWidget(warn);
    }
    // Saved presets that could not be read: why, and where they are kept.
    if (const auto& notice = PresetStore::shared().notice()) {
        auto* note = Theme::wrappedLabel(*notice, Theme::systemFont(11), Theme::textTertiary(), body);
        note->setObjectName(QStringLiteral("notice"));
        // Selectable, so that the location in the text can be copied.
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        note->setContentsMargins(8, 4, 8, 0);
        col->addWidget(note);
    }
    return body;
}

// Builds the body for one preset's lanes. `preset` refers to the contents of m_editing, which
// deploying resets, so the handlers below hold copies of it.
QWidget* PresetMenu::inspector(const Preset& preset)
{
    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 4);
    header->setSpacing(6);
    auto* back = new QToolButton(body);
    back->setObjectName(QStringLiteral("back"));
    back->setAutoRaise(true);
    back->setIcon(Icons::icon(QStringLiteral("chevron.left"), Theme::textSecondary()));
    connect(back, &QToolButton::clicked, this, [this] { edit(std::nullopt); }, Qt::QueuedConnection);
    header->addWidget(back);
    header->addWidget(plain(preset.name, 13, Theme::text(), body, QFont::DemiBold));
    header->addStretch(1);
    const auto list = accounts();
    auto* fill = new QToolButton(body);
    fill->setObjectName(QStringLiteral("fill"));
    fill->setText(QStringLiteral("Fill every lane with"));
    fill->setFont(Theme::systemFont(11.5));
    fill->setPopupMode(QToolButton::InstantPopup);
    fill->setAutoRaise(true);
    auto* fillMenu = new QMenu(fill);
    for (const auto& [account, name] : list) {
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const std::optional<QUuid> id = account;
        // Sets the whole map first and rebuilds once, so that the lane buttons show their new
        // accounts together.
        fillMenu->addAction(name, this, [this, id, preset] {
            for (int lane : preset.lanes()) {
                if (id)
                    m_lanes[lane] = *id;
                else
                    m_lanes.erase(lane);
            }
            rebuild();
        });
    }
    fill->setMenu(fillMenu);
    header->addWidget(fill);
    col->addLayout(header);

    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* lanes = new QWidget(scroll);
    auto* lanesBox = new QVBoxLayout(lanes);
    lanesBox->setContentsMargins(0, 0, 0, 0);
    lanesBox->setSpacing(0);
    // A lane is an index into preset.nodes; the same number keys m_lanes and the accounts handed
    // on to the stamp.
    for (int lane : preset.lanes()) {
        auto* r = new QWidget(lanes);
        r->setFixedHeight(28);
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(8, 0, 8, 0);
        h->addWidget(plain(preset.nodes[std::size_t(lane)].title, 12.5, Theme::text(), r));
        h->addStretch(1);
        auto* pick = new QToolButton(r);
        pick->setObjectName(QStringLiteral("lane"));
        // Shows the account in effect, including one that comes from the preset and was not picked
        // here.
        pick->setText(laneAccount(preset, lane));
        pick->setFont(Theme::systemFont(12));
        pick->setPopupMode(QToolButton::InstantPopup);
        pick->setAutoRaise(true);
        auto* menu = new QMenu(pick);
        for (const auto& [account, name] : list) {
            const std::optional<QUuid> id = account;
            menu->addAction(name, this, [this, id, lane] {
                if (id)
                    m_lanes[lane] = *id;
                else
                    m_lanes.erase(lane);
                rebuild();
            });
        }
        pick->setMenu(menu);
        h->addWidget(pick);
        lanesBox->addWidget(r);
    }
    scroll->setWidget(lanes);
    // Turned off after setWidget(), which turns filling on, as for the rows of the list.
    lanes->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // As high as its rows, up to listHeight − 40.
    scroll->setFixedHeight(std::min(m_listHeight - 40, lanes->sizeHint().height()));
    col->addWidget(scroll);

    auto* line = new QWidget(body);
    line->setFixedHeight(1);
    Styles::divider(line);
    col->addWidget(line);
    auto* deployButton = new VeskButton(QStringLiteral("Deploy"), true, body);
    deployButton->setObjectName(QStringLiteral("deploy"));
    // m_lanes is read when the click is handled, so the latest picks go along.
    connect(deployButton, &QPushButton::clicked, this, [this, preset] { deploy(preset, m_lanes); }, Qt::QueuedConnection);
    col->addWidget(deployButton, 0, Qt::AlignRight);
    return body;
}

} // namespace vesk

#include "moc_preset_menu.cpp"

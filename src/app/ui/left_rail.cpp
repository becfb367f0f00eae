/*
 * Builds the rail's column of buttons and the contents of its popovers, and turns clicks into
 * changes of the window's shared state. A click on a tool or console button does not touch its own
 * highlight: it changes the drawing tool or the spawner, whose change signals bring refresh() to
 * recolour the buttons. That way a change made elsewhere shows here too. followEnabled()
 * separately decides whether the panel can be used, from the board's repository and the open
 * overlays. Popover builders receive a `done` callback, which their rows call before acting and
 * the diagram form calls after its order was accepted. Image import and zoom leave the rail as
 * signals.
 */
#include "app/ui/left_rail.h"

#include "app/board_lifecycle.h"
#include "app/chrome_rules.h"
#include "board/agent.h"
#include "board/board_document.h"
#include "shell/window_state.h"
#include "ui_kit/claude_icon.h"
#include "ui_kit/file_dialogs.h"
#include "ui_kit/floating.h"
#include "ui_kit/icons.h"
#include "ui_kit/pill_button_style.h"
#include "ui_kit/rail_button.h"
#include "ui_kit/theme.h"
#include "ui_kit/styles.h"
#include "board/board_ops.h"
#include "consoles/profiles.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orders/orders.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Falls back to the first catalogue entry when no id is "claude", so the catalogue must hold at
// least one agent.
const Agent& claudeAgent()
{
    for (const Agent& a : Agent::catalog())
        if (a.id == QLatin1String("claude"))
            return a;
    return Agent::catalog().front();
}

// `alpha` runs from 0 (clear) to 1 (solid). The armed console buttons use 0.25, a quarter-strength
// accent, while a chosen drawing tool gets the full accent.
QColor accentAt(double alpha)
{
    QColor c = Theme::accent();
    c.setAlphaF(float(alpha));
    return c;
}

// Nothing is returned: the files arrive through `chosen`, which is handed on to
// FileDialogs::open(). The dialog hangs on the top-level window rather than on the calling widget,
// or on nothing when `parent` is null.
void pickImages(QWidget* parent, std::function<void(const QList<QUrl>&)> chosen)
{
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.tif *.tiff *.heic *.svg)"));
    FileDialogs::open(dialog, parent, std::move(chosen));
}

// One row of the spawn menu: badge, title over subtitle, check mark when armed.
RailButton* spawnRow(const QString& symbol, const QColor& tint, const QString& title, const QString& subtitle,
                     bool armed, QWidget* parent)
{
    auto* row = new RailButton(parent);
    // The row's texts are child labels, so the button itself needs a name made from both for
    // screen readers.
    row->setAccessibleName(title + QLatin1Char(' ') + subtitle);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(10);
    auto* badge = new QLabel(row);
    badge->setFixedSize(30, 30);
    badge->setAlignment(Qt::AlignCenter);
    // A copy is thinned to 14% for the badge's ground; `tint` stays as it was for the icon drawn
    // on it.
    QColor fill = tint;
    fill.setAlphaF(0.14f);
    Styles::roundedFill(badge, fill, 8);
    // The logo is no entry of the icon set and ignores `tint`, which then colours only the badge's
    // ground. Both kinds are drawn at the screen's pixel ratio: at a ratio of 2 the 13-point icon
    // has 26 pixels a side and stays sharp.
    if (symbol == QLatin1String("claude"))
        badge->setPixmap(ClaudeLogo::pixmap(17, std::nullopt, row->devicePixelRatioF()));
    else
        badge->setPixmap(Icons::icon(symbol, tint).pixmap(QSize(13, 13), row->devicePixelRatioF()));
    layout->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(Theme::plainLabel(title, Theme::systemFont(13, QFont::DemiBold), Theme::text(), row));
    texts->addWidget(Theme::plainLabel(subtitle, Theme::systemFont(11), Theme::textTertiary(), row));
    layout->addLayout(texts);
    layout->addStretch(1);
    if (armed) {
        auto* check = new QLabel(row);
        check->setObjectName(QStringLiteral("armed-check"));
        check->setPixmap(Icons::icon(QStringLiteral("checkmark"), Theme::accent()).pixmap(QSize(11, 11), row->devicePixelRatioF()));
        layout->addWidget(check);
    }
    return row;
}

// The "Diagram by agent" form until the drawing layer brings its own: what to draw and which
// running agent draws it; "Draw" sends the order, and the agent writes a new diagram file into
// the repository folder, where the drawing layer finds it.
QWidget* diagramRequestForm(Orders& orders, QWidget* parent, const std::optional<QString>& repo,
                            std::function<void()> done)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("diagram-form"));
    box->setFixedWidth(380);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);
    l->addWidget(Theme::sectionLabel(QStringLiteral("Diagram by agent"), box));
    auto* what = new QPlainTextEdit(box);
    what->setPlaceholderText(QStringLiteral("Repo architecture: modules and dependencies"));
    what->setFont(Theme::systemFont(13));
    // Measured after the font is set, since the height depends on it: with a line spacing of 17
    // the field is 3 * 17 + 16 = 67 high.
    const int line = QFontMetrics(what->font()).lineSpacing();
    what->setFixedHeight(3 * line + 16);
    Styles::promptField(what);
    l->addWidget(what);
    l->addWidget(Theme::sectionLabel(QStringLiteral("Who draws"), box));

    // The agents are read once, as the form is built. A console that starts or ends while the form
    // is open does not change the choice offered.
    const auto agents = Chrome::drawingAgents(orders.consoles().sessions(), orders.terminals().table(),
                                              orders.consoles().titles());
    // The choice is shared by the pill, text and "Draw" handlers, which outlive this function. It
    // starts as the first agent and stays empty when none runs.
    auto chosen = std::make_shared<std::optional<QUuid>>();
    if (!agents.empty())
        *chosen = agents.front().first;
    auto* draw = new VeskButton(QStringLiteral("Draw"), true, box);
    // The one place that sets the state of "Draw". It has to run after every change of the text or
    // of the chosen agent.
    const auto follow = [what, draw, chosen] {
        draw->setEnabled(Chrome::canRequestDiagram(what->toPlainText(), *chosen));
    };
    if (agents.empty()) {
        l->addWidget(Theme::plainLabel(QStringLiteral("No running Claude \u2014 add an agent to the board."),
                                       Theme::systemFont(12), Theme::textTertiary(), box));
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        QList<PillButton*> pills;
        // The double dereference goes through the shared pointer and then the optional. It holds
        // only because this branch has at least one agent, so a choice was set above.
        for (const auto& [id, title] : agents)
            pills << new PillButton(title, id == **chosen, box);
        // A second loop, because each handler copies the list of pills and must get it complete. A
        // click on pill 1 of three selects it and clears 0 and 2.
        for (int i = 0; i < pills.size(); ++i) {
            row->addWidget(pills[i]);
            QObject::connect(pills[i], &QAbstractButton::clicked, box, [pills, i, chosen, id = agents[i].first, follow] {
                *chosen = id;
                for (int j = 0; j < pills.size(); ++j)
                    pills[j]->setSelected(j == i);
                follow();
            });
        }
        row->addStretch(1);
        l->addLayout(row);
    }
    l->addWidget(Theme::wrappedLabel(QStringLiteral("The agent writes a file to diagrams/ \u2014 the shapes appear on the "
                                                    "board, and you can move and edit them."),
                                     Theme::systemFont(11), Theme::textTertiary(), box));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(draw);
    l->addLayout(actions);
    QObject::connect(what, &QPlainTextEdit::textChanged, box, follow);
    // Return in the text sends, as "Draw" does.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // With the widget context the key works only while the text field itself has the focus. It
        // also takes the key before the field can insert a line break.
        auto* shortcut = new QShortcut(key, what);
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, draw, [draw] {
            if (draw->isEnabled())
                draw->click();
        });
    }
    // When the order is refused, `done` is not called and the form stays with its text. `repo` is
    // the folder that was passed in when the form was built.
    QObject::connect(draw, &QAbstractButton::clicked, box, [orders = &orders, what, chosen, repo, done] {
        if (Chrome::requestDiagram(*orders, what->toPlainText(), *chosen, repo))
            done();
    });
    // No text or pill signal has come yet, so the button's first state is set by hand.
    follow();
    // The focus waits for the next turn of the event loop, when the caller has had the chance to
    // place and show the form. With the field as context, the call is dropped if the field is gone
    // by then.
    QTimer::singleShot(0, what, [what] { what->setFocus(); });
    return box;
}

} // namespace

LeftRail::LeftRail(WindowState& state, BoardLifecycle* lifecycle, Orders& orders, Actions actions, QWidget* parent)
    : QWidget(parent), m_state(state), m_lifecycle(lifecycle), m_orders(orders), m_actions(std::move(actions)),
      m_pickImages(pickImages)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_panel = new RailPanel(this);
    outer->addWidget(m_panel);
    QVBoxLayout* stack = m_panel->stack();

    // The symbol's name is kept as a property because refresh() draws it again in another colour
    // whenever the tool changes. The button has no symbol until the first refresh(), and its place
    // in m_tools is what gets it one.
    const auto tool = [this, stack](const QString& symbol, const QString& help, const QString& id) {
        auto* b = new RailToggleButton(m_panel);
        b->setToolTip(help);
        b->setAccessibleName(help);
        connect(b, &QAbstractButton::clicked, this, [this, id] { m_state.drawingTool.choose(id); });
        b->setProperty("symbol", symbol);
        stack->addWidget(b);
        m_tools.emplace_back(b, id);
    };

    tool(QStringLiteral("cursorarrow"), QStringLiteral("Select and move (V)"), QStringLiteral("selection"));
    m_panel->addDivider();

    m_addAgent = new RailPopoverButton(QStringLiteral("claude"), QStringLiteral("Add agent"), PopoverSide::trailing,
                                       [this](QWidget* parent, std::function<void()> done) {
                                           return spawnMenu(parent, std::move(done));
                                       },
                                       m_panel);
    stack->addWidget(m_addAgent);

    auto* shell = new RailToggleButton(m_panel);
    setRailSymbol(shell, QStringLiteral("terminal"), Theme::textSecondary());
    shell->setToolTip(QStringLiteral("Shell (right-click — custom command)"));
    shell->setAccessibleName(shell->toolTip());
    connect(shell, &QAbstractButton::clicked, this,
            [this] { Chrome::toggleConsole(m_state.spawner, Agent::shell(), std::nullopt, QStringLiteral("Shell")); });
    // Without this policy the widget does not send customContextMenuRequested.
    shell->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(shell, &QWidget::customContextMenuRequested, this, [this, shell](const QPoint& at) {
        auto* menu = new QMenu(shell);
        // Each right click makes a new menu owned by the button; without this attribute they would
        // pile up until the rail goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Custom command…"), this, [this] {
            if (m_actions.customCommand)
                m_actions.customCommand();
        });
        // `at` is in the button's own coordinates, while a popup is placed in screen coordinates.
        Floating::popup(menu, shell->mapToGlobal(at));
    });
    m_shell = shell;
    stack->addWidget(shell);
    m_panel->addDivider();

    m_shapes = new RailPopoverButton(QStringLiteral("square.on.circle"), QStringLiteral("Shapes"), PopoverSide::trailing,
                                     [this](QWidget* parent, std::function<void()> done) {
                                         return shapeMenu(parent, std::move(done));
                                     },
                                     m_panel);
    stack->addWidget(m_shapes);
    stack->addWidget(new RailPopoverButton(QStringLiteral("scribble.variable"), QStringLiteral("Diagram by agent"),
                                           PopoverSide::trailing,
                                           [this](QWidget* parent, std::function<void()> done) -> QWidget* {
                                               // Looked up when the popover asks for its content,
                                               // so a form set after the rail was built is still
                                               // used.
                                               if (m_diagramForm)
                                                   return m_diagramForm(parent, std::move(done));
                                               // Stays empty without a lifecycle or on a board
                                               // without a folder; the built-in form then gets no
                                               // repository.
                                               std::optional<QString> repo;
                                               if (m_lifecycle && m_lifecycle->board().repo)
                                                   repo = m_lifecycle->board().repo->toLocalFile();
                                               return diagramRequestForm(m_orders, parent, repo, std::move(done));
                                           },
                                           m_panel));
    tool(QStringLiteral("textformat"), QStringLiteral("Text (T)"), QStringLiteral("text"));
    tool(QStringLiteral("pencil.tip"), QStringLiteral("Pen (P)"), QStringLiteral("freedraw"));
    tool(QStringLiteral("eraser"), QStringLiteral("Eraser (E)"), QStringLiteral("eraser"));
    m_panel->addDivider();
    stack->addWidget(railButton(QStringLiteral("globe"), QStringLiteral("Web tile"),
                                [this] { m_state.spawner.setArmed(Chrome::webCard()); }, m_panel));
    stack->addWidget(railButton(QStringLiteral("photo"), QStringLiteral("Image…"), [this] { importImages(); }, m_panel));
    m_panel->addDivider();
    stack->addWidget(railButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Show all (Ctrl+1)"),
                                [this] { Q_EMIT zoomRequested(QStringLiteral("fit")); }, m_panel));

    // These signals report later changes only, hence the two direct calls at the end. The first
    // refresh() also gives the drawing tools their symbols.
    connect(&m_state.spawner, &Spawner::armedChanged, this, &LeftRail::refresh);
    connect(&m_state.drawingTool, &Chrome::DrawingTool::changed, this, &LeftRail::refresh);
    connect(&m_state.overlays, &Overlays::openChanged, this, &LeftRail::followEnabled);
    if (m_lifecycle)
        connect(&m_lifecycle->document(), &BoardDocument::replaced, this, &LeftRail::followEnabled);
    refresh();
    followEnabled();
}

void LeftRail::paintEvent(QPaintEvent*) {}

// No value and an empty set differ: the first still offers the Claude rows, the second makes
// spawnMenu() say that claude was not found. The value is read when a menu is built, so one
// already open does not change.
void LeftRail::setInstalled(std::optional<std::set<QString>> installed) { m_installed = std::move(installed); }

// Matches the whole tooltip among the panel's direct children and gives null when none fits.
// Tooltips therefore serve as keys: changing one's wording changes what must be passed here.
RailButton* LeftRail::button(const QString& help) const
{
    for (RailButton* b : m_panel->findChildren<RailButton*>(Qt::FindDirectChildrenOnly))
        if (b->toolTip() == help)
            return b;
    return nullptr;
}

bool LeftRail::addAgentHighlighted() const { return m_addAgent->highlight().has_value(); }

bool LeftRail::shellHighlighted() const { return m_shell->highlight().has_value(); }

void LeftRail::refresh()
{
    const QString active = m_state.drawingTool.tool();
    // With "text" chosen, that button gets a canvas-coloured symbol on the accent, and the others
    // the secondary colour and no highlight.
    for (auto& [button, id] : m_tools) {
        const bool on = active == id;
        setRailSymbol(button, button->property("symbol").toString(), on ? Theme::canvas() : Theme::textSecondary());
        // The cast holds because m_tools is filled only by the constructor's `tool` helper, which
        // makes toggle buttons.
        static_cast<RailToggleButton*>(button)->setHighlight(on ? std::optional<QColor>(Theme::accent()) : std::nullopt);
    }
    m_addAgent->setHighlight(Chrome::claudeArmed(m_state.spawner) ? std::optional<QColor>(accentAt(0.25)) : std::nullopt);
    m_shell->setHighlight(
        Chrome::isArmed(m_state.spawner, QStringLiteral("shell"), std::nullopt) ? std::optional<QColor>(accentAt(0.25)) : std::nullopt);
    // "square.on.circle" is the resting symbol. Any other one stands for the active tool, and the
    // flag is then true.
    const QString shape = Chrome::shapesSymbol(active);
    m_shapes->setSymbol(shape, shape != QLatin1String("square.on.circle"));
}

// A missing lifecycle counts as no repository. With a folder and no overlay open the panel is
// enabled; opening an overlay disables it, and closing the last one brings it back through the
// same signal.
void LeftRail::followEnabled()
{
    const bool hasRepo = m_lifecycle && m_lifecycle->board().repo.has_value();
    m_panel->setDisabledPanel(!hasRepo || m_state.overlays.anyOpen());
}

namespace {

// A rail menu's panel: `width` wide, `margin` round its rows, a section heading on top.
std::pair<QWidget*, QVBoxLayout*> railMenu(QWidget* parent, int width, int margin, const QString& title,
                                           int headingGap)
{
    auto* menu = new QWidget(parent);
    menu->setFixedWidth(width);
    auto* layout = new QVBoxLayout(menu);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(2);
    QLabel* heading = Theme::sectionLabel(title, menu);
    // These margins add to the layout's: with a margin of 10 the heading text starts 20 from the
    // edge, while the rows start at 10.
    heading->setContentsMargins(margin, 0, margin, headingGap);
    layout->addWidget(heading);
    return {menu, layout};
}

} // namespace

// Builds the list of accounts that can be armed: the main one without an account id, then one row
// per saved profile, then "New account…". The check marks and the profiles are those of the moment
// of building. Choosing an account that is already armed goes through the same toggle as arming
// it.
QWidget* LeftRail::spawnMenu(QWidget* parent, std::function<void()> done)
{
    const auto [panel, rows] = railMenu(parent, 290, 10, QStringLiteral("Add agent"), 6);
    QWidget* menu = panel;
    QVBoxLayout* layout = rows;

    // Gives each row the same order: `done` first, then the action, so a prompt that the action
    // opens comes after the popover was told to finish. `done` is copied into every handler
    // because each row needs its own.
    const auto addRow = [&](RailButton* row, std::function<void()> action) {
        connect(row, &QAbstractButton::clicked, menu, [done, action = std::move(action)] {
            done();
            action();
        });
        layout->addWidget(row);
    };
    if (m_installed && !m_installed->contains(QStringLiteral("claude"))) {
        QLabel* missing = Theme::plainLabel(QStringLiteral("claude not found in PATH"), Theme::systemFont(12),
                                            Theme::textTertiary(), menu);
        missing->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(missing);
    } else {
        addRow(spawnRow(QStringLiteral("claude"), Theme::accent(), QStringLiteral("Claude"),
                        QStringLiteral("Anthropic · main account"),
                        Chrome::isArmed(m_state.spawner, QStringLiteral("claude"), std::nullopt), menu),
               [this] { Chrome::toggleConsole(m_state.spawner, claudeAgent(), std::nullopt, QStringLiteral("Claude")); });
        for (const Profile& account : Profiles::shared().all()) {
            // The profile is copied into the handler, so a later click does not depend on the
            // list. For a profile named "work" the row reads "account «work»" and the console is
            // titled "Claude · work".
            addRow(spawnRow(QStringLiteral("claude"), Theme::accent(), QStringLiteral("Claude"),
                            QStringLiteral("account «%1»").arg(account.name),
                            Chrome::isArmed(m_state.spawner, QStringLiteral("claude"), account.id), menu),
                   [this, account] {
                       Chrome::toggleConsole(m_state.spawner, claudeAgent(), account.id, QStringLiteral("Claude · ") + account.name);
                   });
        }
        // This row starts a flow instead of arming a console, so it never carries the check mark.
        // The callback may be unset, in which case a click only closes the menu through `done`.
        addRow(spawnRow(QStringLiteral("person.crop.circle.badge.plus"), Theme::textSecondary(),
                        QStringLiteral("New account…"), QStringLiteral("separate config folder, /login"), false, menu),
               [this] {
                   if (m_actions.newAccount)
                       m_actions.newAccount();
               });
    }
    QLabel* hint = Theme::wrappedLabel(
        QStringLiteral("Then click an empty spot on the board to drop the console there (↩ — any free spot)."),
        Theme::systemFont(11), Theme::textTertiary(), menu);
    hint->setContentsMargins(10, 6, 10, 0);
    layout->addWidget(hint);
    return menu;
}

// Offers the shape tools with the active one in the accent colour, judged as the menu is built. A
// click only sets the drawing tool; the rail button's symbol follows through refresh().
QWidget* LeftRail::shapeMenu(QWidget* parent, std::function<void()> done)
{
    const auto [menu, layout] = railMenu(parent, 190, 8, QStringLiteral("Shapes"), 4);
    const QString active = m_state.drawingTool.tool();
    for (const Chrome::ShapeTool& s : Chrome::shapeTools()) {
        const QString id = QString::fromLatin1(s.id);
        RailButton* row = railMenuRow(QString::fromLatin1(s.symbol), QString::fromLatin1(s.title), std::nullopt,
                                      active == id ? Theme::accent() : Theme::text(), menu);
        connect(row, &QAbstractButton::clicked, menu, [this, done, id] {
            done();
            m_state.drawingTool.choose(id);
        });
        layout->addWidget(row);
    }
    return menu;
}

void LeftRail::importImages()
{
    // Calling an empty std::function throws, so an unset picker is checked for as well. Without a
    // lifecycle there is no board to place images on.
    if (!m_lifecycle || !m_pickImages)
        return;
    m_pickImages(this, [this](const QList<QUrl>& files) {
        // An empty choice must not reach the signal, whose receiver is to add files at the given
        // point.
        if (files.isEmpty() || !m_lifecycle)
            return;
        // Placed on the board open when the choice is made.
        BoardDocument& doc = m_lifecycle->document();
        // The free spot is sought for a fixed 640 by 420, whatever the number and size of the
        // pictures, because the files are not read here. All of them go out with that one point.
        const QPointF at
            = BoardOps::freeOrigin(doc.board(), doc.placement().view, QSizeF(640, 420), doc.placement().drawings);
        Q_EMIT dropRequested(files, at);
    });
}

} // namespace vesk

#include "moc_left_rail.cpp"

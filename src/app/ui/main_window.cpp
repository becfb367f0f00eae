/*
 * Builds the main window as one stack: the canvas, the save note and the overlay host share a
 * single grid cell, and the chrome lies over them. The constructor makes the parts that need no
 * board, then, given a lifecycle, fills the board actions and adds the home screen, the tabs and
 * the layers, in that order. From there the window mostly passes things on: requests from menus
 * and chrome become lifecycle calls, document edits or the window's own signals, and changes of
 * document or flag lead back to a refresh. Callbacks that may outlast the window hold it through a
 * QPointer. Without a lifecycle, the home, tabs and layers pointers stay null, so code that uses
 * them has to check.
 */
#include "app/ui/main_window.h"

#include "app/board_lifecycle.h"
#include "app/chrome_rules.h"
#include "app/home_model.h"
#include "board/agent.h"
#include "board/board_document.h"
#include "shell/window_state.h"
#include "app/startup.h"
#include "app/ui/content_layers.h"
#include "app/ui/feedback_sheet.h"
#include "app/ui/guards.h"
#include "app/ui/home_screen.h"
#include "app/ui/empty_board.h"
#include "app/ui/left_rail.h"
#include "app/ui/resume_toast.h"
#include "app/ui/top_bar.h"
#include "app/ui/zoom_control.h"
#include "app/ui/menus.h"
#include "shell/overlay_host.h"
#include "ui_kit/theme.h"
#include "ui_kit/alert_prompts.h"
#include "ui_kit/file_dialogs.h"
#include "app/ui/welcome_screen.h"
#include "ui_kit/window_chrome.h"
#include "app/ui/workspace_tabs.h"
#include "board/board_index.h"
#include "board/board.h"
#include "common/settings.h"
#include "common/text.h"
#include "consoles/profiles.h"
#include "orders/orders.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

namespace vesk {

MainWindow::MainWindow(WindowState& state, Welcome& welcome, Feedback& feedback, Orders& orders,
                       BoardLifecycle* lifecycle, ConnectMode* connectMode, ConsoleRegistry* consoles, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_welcome(welcome), m_feedback(feedback), m_orders(orders),
      m_lifecycle(lifecycle), m_connectMode(connectMode), m_consoles(consoles)
{
    setWindowTitle(QStringLiteral("Vesk"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
    // Set at once so the first frame is already the canvas colour; the chrome applies the rest.
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::canvas());
    setPalette(p);
    setAutoFillBackground(true);

    auto* content = new QWidget(this);
    m_grid = new QGridLayout(content);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    m_canvas = new QWidget(content);
    m_canvas->setObjectName(QStringLiteral("canvas-slot"));
    m_grid->addWidget(m_canvas, 0, 0);

    // The note about saves that fail: shown once when they start failing, until one works
    // again or the user closes it.
    m_saveNote = new QWidget(content);
    m_saveNote->setObjectName(QStringLiteral("save-note"));
    m_saveNote->setAutoFillBackground(true);
    QPalette np = m_saveNote->palette();
    np.setColor(QPalette::Window, QColor(0x5a, 0x1f, 0x1f));
    np.setColor(QPalette::WindowText, Qt::white);
    m_saveNote->setPalette(np);
    auto* noteRow = new QHBoxLayout(m_saveNote);
    noteRow->setContentsMargins(14, 8, 8, 8);
    m_saveNoteLabel = new QLabel(m_saveNote);
    m_saveNoteLabel->setWordWrap(true);
    auto* dismiss = new QPushButton(QStringLiteral("OK"), m_saveNote);
    noteRow->addWidget(m_saveNoteLabel, 1);
    noteRow->addWidget(dismiss);
    connect(dismiss, &QPushButton::clicked, m_saveNote, &QWidget::hide);
    m_saveNote->hide();
    // Same cell as the canvas, so the note lies over the board instead of pushing it down. The top
    // alignment keeps it at its own height; without it the note would be stretched over the whole
    // cell.
    m_grid->addWidget(m_saveNote, 0, 0, Qt::AlignTop);

    // Added after the note and therefore above it among the siblings, which is why the note has to
    // be raised when it is shown.
    m_host = new OverlayHost(m_state.overlays, content);
    m_grid->addWidget(m_host, 0, 0);
    setCentralWidget(content);
    m_chrome = new WindowChrome(content);

    // The menus get the address of m_boardActions while it is still empty and look into it when an
    // item is triggered. The actions must therefore be filled in that very member later, and an
    // item does nothing until they are. The live-status lambda likewise reads its hook when it
    // fires, so the hook may be set after construction.
    Menus::build(this, m_state.overlays, m_welcome, m_feedback, {[this](bool on) {
                            if (m_liveStatusHook)
                                m_liveStatusHook(on);
                        },
                        [this] { requestQuit(); }, &m_boardActions, &orders.commandBar(),
                        [this](const QString& how) { Q_EMIT zoomRequested(how); }});
    // The gate belongs to the application, not to this window: a second call finds the first gate
    // and returns.
    ShortcutGate::install();
    m_state.undo.attach(this);

    FeedbackSheet::follow(content, m_feedback);
    WelcomeScreen::follow(content, m_welcome, {[this] { openRepo(); },
                                    [this] {
                                        if (m_liveStatusHook)
                                            m_liveStatusHook(true);
                                    }});

    if (m_lifecycle) {
        connect(m_lifecycle, &BoardLifecycle::saveFailing, this, [this](const QString& reason) {
            m_saveNoteLabel->setText(QStringLiteral("Vesk can't save this board (%1). Your changes stay open here; "
                                                    "Vesk keeps trying with every change.")
                                         .arg(reason));
            m_saveNote->show();
            // Showing alone keeps the old place in the stack, below whatever was raised or added
            // since.
            m_saveNote->raise();
        });
        connect(m_lifecycle, &BoardLifecycle::saveRecovered, m_saveNote, &QWidget::hide);
        connect(m_lifecycle, &BoardLifecycle::leaveRefused, this, [this](const QString& reason) {
            alertPrompts().inform(QStringLiteral("This board stays open"),
                                  QStringLiteral("Vesk can't save it (%1), and leaving it would lose its changes.")
                                      .arg(reason),
                                  this);
        });
        // The lifecycle asks through this callback before it leaves a board. Leaving goes on only
        // when `leave` is called, so the guard takes it over and holds the decision.
        m_lifecycle->setLeaveQuestion([this](const Board& board, std::function<void()> leave) {
            Guards::confirmLeaving(m_state.overlays, m_orders.terminals(), board, this, std::move(leave));
        });
        installBoardActions();
        installHome();
    }
}

void MainWindow::setCloseGuardInstaller(std::function<void(QWidget* window)> installer)
{
    m_chrome->setCloseGuardInstaller(std::move(installer));
}

// Needs a lifecycle; the constructor calls it only with one. The layers are installed last because
// they are given the tabs made here.
void MainWindow::installHome()
{
    m_home = new HomeScreen(m_lifecycle->openBoard(), m_state.overlays, m_orders.terminals(),
                            defaultBoardSource(&m_lifecycle->openBoard()));
    m_home->setObjectName(QStringLiteral("home-screen"));
    m_host->setView(Overlays::Studio::home, m_home);
    connect(&m_home->model(), &HomeModel::openRequested, this, &MainWindow::openFromHome);
    connect(&m_home->model(), &HomeModel::addRepoRequested, this, &MainWindow::openRepo);

    // The tabs lie over the top of the board, below the studios.
    m_tabs = new WorkspaceTabs(m_lifecycle->openBoard(), defaultBoardSource(&m_lifecycle->openBoard()), centralWidget());
    m_tabs->setObjectName(QStringLiteral("workspace-tabs"));
    connect(&m_tabs->model(), &WorkspaceTabsModel::switchRequested, this,
            [this](const Board& target) { m_lifecycle->replace(target); });
    connect(&m_tabs->model(), &WorkspaceTabsModel::addRequested, this,
            [this](const Board& workspace) { m_lifecycle->addWorkspace(workspace); });
    // The request carries no workspace into this call: what gets archived is the open board.
    connect(&m_tabs->model(), &WorkspaceTabsModel::archiveRequested, this, [this] { m_lifecycle->archiveOpen(); });

    connect(&m_state.overlays, &Overlays::openChanged, this, [this](Overlays::Studio studio, bool) {
        if (studio == Overlays::Studio::home)
            followHome();
    });
    // Another board may have a repository folder where the last one had none, which alone can
    // change whether the home screen stands in.
    connect(&m_lifecycle->document(), &BoardDocument::replaced, this, &MainWindow::followHome);
    // The connections above report changes only, so the starting state is applied by hand.
    followHome();
    installLayers();
}

void MainWindow::installLayers()
{
    // The layers keep these actions, so each one checks that the window still exists before using
    // it; the two questions below answer false once it is gone.
    QPointer<MainWindow> self(this);
    ContentLayers::Actions actions;
    actions.openRepo = [self] {
        if (self)
            self->openRepo();
    };
    // Reads the board action at the time of the call instead of copying it, so the layers and the
    // menus run the same function.
    actions.compose = [self] {
        if (self && self->m_boardActions.compose)
            self->m_boardActions.compose();
    };
    actions.loops = [self] {
        if (self && self->m_boardActions.loops)
            self->m_boardActions.loops();
    };
    actions.arrange = [self] {
        if (self && self->m_boardActions.arrange)
            self->m_boardActions.arrange();
    };
    actions.liveStatus = [self](bool on) {
        if (self && self->m_liveStatusHook)
            self->m_liveStatusHook(on);
    };
    actions.newAccount = [self] {
        if (self)
            self->newAccount();
    };
    actions.customCommand = [self] {
        if (self)
            self->askCustomCommand();
    };
    actions.composing = [self] { return self && self->m_composing; };
    actions.showingLoops = [self] { return self && self->m_showingLoops; };
    m_layers = new ContentLayers(m_state, m_welcome, m_feedback, centralWidget(), m_host, m_lifecycle, m_orders,
                                 m_connectMode, m_tabs, std::move(actions));
    m_layers->keepOnTop(m_saveNote);
    // What the chrome asks of the board view is the window's to hand on.
    connect(m_layers->topBar(), &TopBar::zoomRequested, this, &MainWindow::zoomRequested);
    connect(m_layers->topBar(), &TopBar::focusRequested, this, &MainWindow::focusRequested);
    connect(m_layers->topBar(), &TopBar::exportDrawingRequested, this, &MainWindow::exportDrawingRequested);
    connect(m_layers->leftRail(), &LeftRail::zoomRequested, this, &MainWindow::zoomRequested);
    connect(m_layers->leftRail(), &LeftRail::dropRequested, this, &MainWindow::dropRequested);
    connect(m_layers->zoomControl(), &ZoomControl::zoomRequested, this, &MainWindow::zoomRequested);
    connect(m_layers->emptyBoard(), &EmptyBoard::zoomRequested, this, &MainWindow::zoomRequested);
    connect(m_layers->resumeToast(), &ResumeAllToast::resumeAllRequested, this, &MainWindow::resumeAllRequested);
    // The signals carry a flag, but refresh() takes none; the layers can read the current values
    // back through the composing and showingLoops actions.
    connect(this, &MainWindow::composingChanged, m_layers, &ContentLayers::refresh);
    connect(this, &MainWindow::showingLoopsChanged, m_layers, &ContentLayers::refresh);
    // Connected after followHome() was connected to the same signal. Qt calls direct slots in the
    // order of connection, so the home screen's state is already up to date when the layers
    // refresh.
    connect(&m_lifecycle->document(), &BoardDocument::replaced, m_layers, &ContentLayers::refresh);
    m_layers->refresh();
}

MainWindow::~MainWindow()
{
    // The layers watch the board area, whose children go after this window stopped being one.
    if (m_layers)
        m_layers->detach();
}

// The search runs on a pool thread, and its result is posted to the application object, so the
// left rail is touched only on that object's thread. The window may close in the meantime, hence
// the check on arrival; without layers the result is dropped.
void MainWindow::detectInstalledAgents()
{
    QPointer<MainWindow> self(this);
    QThreadPool::globalInstance()->start([self] {
        std::set<QString> found = Agent::installed();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, found = std::move(found)] {
                if (self && self->m_layers)
                    self->m_layers->leftRail()->setInstalled(found);
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::newAccount()
{
    if (!m_lifecycle)
        return;
    Question q{QStringLiteral("New Claude account"),
               QStringLiteral("Claude opens with a separate config — sign in to another account with /login."),
               {QStringLiteral("Create"), QStringLiteral("Cancel")}, QStringLiteral("Work"), {}, std::nullopt};
    alertPrompts().ask(q, this, [this](const Answer& a) {
        // Answer 0 is "Create". Every other answer gives an empty name, the same as a field with
        // nothing left after trimming, so one test covers both and no account is made.
        const QString name = a.is(0) ? trimHorizontalSpace(a.field) : QString();
        if (!name.isEmpty())
            addAccount(name);
    });
}

// Takes the name as it is: trimming and the test for an empty one are done in newAccount(), so
// other callers must do their own.
void MainWindow::addAccount(const QString& name)
{
    const Profile account = Profiles::shared().create(name);
    // The first catalogue entry is the fallback if no agent has the id "claude", so the catalogue
    // must not be empty.
    const Agent* claude = &Agent::catalog().front();
    for (const Agent& a : Agent::catalog())
        if (a.id == QLatin1String("claude"))
            claude = &a;
    // Arming comes before placing, as the placing call says nothing about what to place. An
    // account named Work is armed with the label "Claude · Work".
    m_state.spawner.setArmed(Spawner::Armed{*claude, account.id, QStringLiteral("Claude · ") + account.name,
                                              std::nullopt, QSizeF(640, 420), {}});
    m_state.spawner.placeAnywhere();
}

// Unlike addAccount(), this only arms the console and leaves the placing to a later step.
// Cancelling keeps the text remembered from last time.
void MainWindow::askCustomCommand()
{
    Question q{QStringLiteral("Custom command"), QString(), {QStringLiteral("Add"), QStringLiteral("Cancel")},
               m_customCommand, QStringLiteral("npm run dev"), std::nullopt};
    alertPrompts().ask(q, this, [this](const Answer& a) {
        if (!a.is(0))
            return;
        // The text stays for the next time the prompt opens.
        m_customCommand = a.field;
        // No value means the text gives nothing to run; the spawner then keeps what it had, while
        // the text is still remembered.
        if (auto armed = Chrome::customCommand(m_customCommand))
            m_state.spawner.setArmed(std::move(*armed));
    });
}

bool MainWindow::homeShown() const
{
    if (m_state.overlays.isOpen(Overlays::Studio::home))
        return true;
    // With the flag off, a board without a folder and three saved boards gives true; the same
    // board with none saved gives false, which leaves the empty board in view. Without a lifecycle
    // only the flag counts.
    return m_lifecycle && !m_lifecycle->board().repo && !BoardIndex::shared().entries().empty();
}

void MainWindow::followHome()
{
    if (!m_home)
        return;
    // The flag alone decides for every other studio; the home screen also stands in for a
    // board without a repository folder once boards have been saved.
    m_host->setAlsoShown(Overlays::Studio::home, homeShown());
}

void MainWindow::openFromHome(const OpenRequest& request)
{
    // The home screen closes in the callback, not here, so it stays up until the lifecycle reports
    // back. Whether there was an edit is copied into the callback because `request` is only a
    // reference and may be gone by then.
    m_lifecycle->replace(request.target, request.edit, [this, edited = bool(request.edit)] {
        m_state.overlays.setOpen(Overlays::Studio::home, false);
        if (edited)
            // After the canvas has taken the edited board.
            QTimer::singleShot(0, this, [this] { Q_EMIT zoomRequested(QStringLiteral("fit")); });
    });
}

QString MainWindow::saveNoteText() const { return m_saveNoteLabel->text(); }

void MainWindow::setCanvas(QWidget* canvas)
{
    // Also keeps the current canvas from being replaced by itself and then deleted below.
    if (!canvas || canvas == m_canvas)
        return;
    // The layout hands back the item that held the old widget; it is ours to delete.
    delete m_grid->replaceWidget(m_canvas, canvas);
    // Deleted from the event loop, so events still under way for the old widget find it alive.
    m_canvas->deleteLater();
    m_canvas = canvas;
    // Below the chrome (top bar, rails, tabs, welcome) that was laid over the slot before it.
    m_canvas->lower();
    // raise() lifts a widget over all its siblings, so the order of the two calls counts: the host
    // ends above the note.
    m_saveNote->raise();
    m_host->raise();
    if (m_layers)
        m_layers->refresh();
}

void MainWindow::setComposing(bool on)
{
    if (m_composing == on)
        return;
    // Set before the signal, so that a slot reading composing() sees the new value. The early
    // return above keeps a repeated call from causing another refresh.
    m_composing = on;
    Q_EMIT composingChanged(on);
}

void MainWindow::setShowingLoops(bool on)
{
    if (m_showingLoops == on)
        return;
    m_showingLoops = on;
    Q_EMIT showingLoopsChanged(on);
}

// Builds the actions in a local and moves them into m_boardActions at the end, the member whose
// address the menus hold.
void MainWindow::installBoardActions()
{
    QPointer<MainWindow> self(this);
    BoardActions actions;
    actions.group = [self] {
        if (self)
            self->groupSelected();
    };
    actions.ungroup = [self] {
        if (!self)
            return;
        BoardLifecycle* life = self->m_lifecycle;
        // With no tile selected, the group meant is the one whose halo is selected. This window
        // does not know it, so the request goes out as a signal.
        if (life->selection().isEmpty()) {
            Q_EMIT self->ungroupSelectedGroupRequested();
            return;
        }
        const QSet<QUuid> selection = life->selection().ids();
        life->document().edit([&](BoardDocument::Edit& e) { e.ungroup(selection); });
        life->selection().clear();
    };
    actions.hasRepo = [self] { return self && self->m_lifecycle->board().repo.has_value(); };
    // hasRepo() is false once the window is gone, so it also guards the use of `self` that
    // follows; the same holds for the loops action.
    actions.compose = [self, hasRepo = actions.hasRepo] {
        if (hasRepo())
            self->setComposing(true);
    };
    actions.loops = [self, hasRepo = actions.hasRepo] {
        if (hasRepo())
            self->setShowingLoops(true);
    };
    actions.arrange = [self] {
        if (!self)
            return;
        self->m_lifecycle->document().edit([](BoardDocument::Edit& e) { e.arrange(); });
        // After the canvas has taken the new frames.
        QTimer::singleShot(0, self, [self] { Q_EMIT self->zoomRequested(QStringLiteral("fit")); });
    };
    // Must come before the move below, which would leave hasRepo empty.
    m_state.overlays.setRepoCheck(actions.hasRepo);
    m_boardActions = std::move(actions);
    m_state.spawner.setPlaceAnywhere([self] {
        if (self)
            self->m_state.spawner.dropAnywhere(self->m_lifecycle->document());
    });
}

void MainWindow::groupSelected()
{
    // Walks the board's tiles rather than the selection, so an id whose tile has left the board
    // drops out and the result follows the board's order.
    const auto selected = [this] {
        std::vector<QUuid> ids;
        for (const Tile& t : m_lifecycle->board().tiles)
            if (m_lifecycle->selection().contains(t.id))
                ids.push_back(t.id);
        return ids;
    };
    // A group needs two tiles. Too few at the start gives a beep. If three are selected and two of
    // them vanish while the question is open, the second count is 1 and the answer is dropped
    // without a sound.
    if (selected().size() < 2) {
        QApplication::beep();
        return;
    }
    alertPrompts().ask(Question{QStringLiteral("Group name"), QStringLiteral("Orders to a group: @Name text"),
                                {QStringLiteral("Group"), QStringLiteral("Cancel")}, QStringLiteral("Team"), {},
                                std::nullopt},
                       this, [this, selected](const Answer& a) {
                           const QString name = a.is(0) ? a.field.trimmed() : QString();
                           if (name.isEmpty())
                               return;
                           // The board may have changed while the question was open: the tiles
                           // are looked up again.
                           const std::vector<QUuid> ids = selected();
                           if (ids.size() < 2)
                               return;
                           m_lifecycle->document().edit([&](BoardDocument::Edit& e) { e.group(ids, name); });
                           m_lifecycle->selection().clear();
                       });
}

void MainWindow::openRepo()
{
    if (!m_lifecycle)
        return;
    // Project folders are looked for from the user's home, not from wherever Vesk was started.
    auto* dialog = new QFileDialog(this, QString(), QDir::homePath());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    // The callback takes the first folder, so it needs a list with at least one entry. The home
    // screen is closed only when the lifecycle calls back, not as soon as a folder is picked.
    FileDialogs::open(dialog, this, [this](const QList<QUrl>& folders) {
        if (m_lifecycle)
            m_lifecycle->openRepo(folderUrl(folders.constFirst().toLocalFile()),
                                  [this] { m_state.overlays.setOpen(Overlays::Studio::home, false); });
    });
}

void MainWindow::requestQuit()
{
    // Everything sits in the callback, so a quit that is not confirmed changes nothing here.
    // Startup::finish() comes before quit(), while the board and the consoles can still be worked
    // on; m_consoles may be null.
    Guards::confirmQuit(m_state.overlays, this, [this] {
        if (m_lifecycle)
            Startup::finish(*m_lifecycle, m_consoles);
        QCoreApplication::quit();
    });
}

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    // Only looks at the message: the return value and `result` come from the base class, so normal
    // window handling goes on.
    WindowLoss::nativeEvent(this, eventType, message);
    return QMainWindow::nativeEvent(eventType, message, result);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // closeTop() stands last because it acts as well as answers: it must run only for a plain Esc.
    // Shift+Esc, or Esc with nothing to close, goes on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_state.overlays.closeTop()) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace vesk

#include "moc_main_window.cpp"

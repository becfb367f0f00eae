#pragma once
// The application's single window: the menu bar, the board area (a slot the canvas fills), the
// layers over it (ContentLayers: top bar with the workspace tabs, rails, chips, ...), the note
// shown when the board cannot be saved, and the layer of studios over the board (the home
// screen among them). With a
// board lifecycle it owns the open board's actions (BoardActions, handed to the menus, the
// layers and the installers), installs the spawner's drop-anywhere and the leave question, and
// routes Esc to Overlays::closeTop(). The window's state (studio flags, spawner, drawing tool)
// and the welcome and feedback sheets' state are built by the composition root and handed in.
// What the window and its chrome ask of the board view (zoom steps, a tile to show, files to
// add, a group to dissolve, the drawing to export) are the window's signals, which the
// composition root hands to the canvas and the drawing layer.
#include "shell/overlays.h"

#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QUrl>
#include <QUuid>

#include <functional>

class QLabel;
class QGridLayout;

namespace vesk {

class BoardLifecycle;
class ConnectMode;
class ConsoleRegistry;
class ContentLayers;
class Feedback;
class HomeScreen;
class Orders;
class OverlayHost;
class Welcome;
class WindowChrome;
class WorkspaceTabs;
struct OpenRequest;
struct WindowState;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `state`, `welcome`, `feedback` and `orders` outlive the window; its chrome shows the
    // consoles of `orders` and its command bar shortcut focuses their command bar. With
    // `lifecycle`, the window shows its board (the home screen and the tabs follow the registry it
    // opens boards in); the rails' memory card goes into `connectMode`; quitting closes the
    // consoles of `consoles`. Each outlives the window; none: that part is left out.
    MainWindow(WindowState& state, Welcome& welcome, Feedback& feedback, Orders& orders,
               BoardLifecycle* lifecycle = nullptr, ConnectMode* connectMode = nullptr,
               ConsoleRegistry* consoles = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr int defaultWidth = 1400;
    static constexpr int defaultHeight = 900;
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 680;

    // The board area: a plain placeholder until the canvas takes its place.
    QWidget* canvasSlot() const { return m_canvas; }
    void setCanvas(QWidget* canvas);
    OverlayHost* overlayHost() const { return m_host; }
    // The window's state, for the installers that wire views into the window.
    WindowState& state() const { return m_state; }
    // The home screen (in the overlay layer) and the workspace tabs over the board; none
    // without a board lifecycle.
    HomeScreen* homeScreen() const { return m_home; }
    WorkspaceTabs* workspaceTabs() const { return m_tabs; }
    // Whether the home screen is in front: its flag is set, or the open board has no
    // repository folder while saved boards exist.
    bool homeShown() const;
    // The note about failed saves (hidden while saves work).
    QWidget* saveNote() const { return m_saveNote; }
    QString saveNoteText() const;

    // Presentation state of the sheets that come later: the agent-team composer and loops.
    bool composing() const { return m_composing; }
    bool showingLoops() const { return m_showingLoops; }
    // Set by the menus, the rails and the command bar; the sheets follow the signals.
    void setComposing(bool on);
    void setShowingLoops(bool on);

    // The quit command: asks (Guards::confirmQuit), then saves, stops every child process and
    // ends the application. `liveStatusChanged` is the hook behind the live-status toggle.
    void requestQuit();
    void setLiveStatusHook(std::function<void(bool)> hook) { m_liveStatusHook = std::move(hook); }
    // Installs the close guard on this window when its chrome is set up (on the event loop's
    // first turn); unset, the window closes the ordinary way.
    void setCloseGuardInstaller(std::function<void(QWidget* window)> installer);

    // Asks for a repository folder and opens its workspace.
    void openRepo();

    // The open board's actions; all empty without a board lifecycle.
    const BoardActions& boardActions() const { return m_boardActions; }

    // The layers over the board (top bar, rails, chips, ...); none without a board lifecycle.
    ContentLayers* layers() const { return m_layers; }
    // Looks for the installed agent programs on a worker and hands them to the left rail.
    void detectInstalledAgents();
    // The new-account flow for claude: asks for a name, makes the account and puts a console
    // that uses it on the board.
    void newAccount();
    void addAccount(const QString& name);
    // The custom-command prompt: "Add" arms a console that runs the text typed.
    void askCustomCommand();

Q_SIGNALS:
    void composingChanged(bool on);
    void showingLoopsChanged(bool on);
    // A zoom step of the View menu, the top bar, the rails or the zoom control, or the fit after
    // an arrange or an edited board opened (CanvasView::applyZoom).
    void zoomRequested(const QString& how);
    // The top bar's next waiting tile.
    void focusRequested(const QUuid& tile);
    // Images the left rail imported, as files dropped at a board point.
    void dropRequested(const QList<QUrl>& files, QPointF boardPoint);
    // Ungroup with no tile selected: the group whose halo is selected goes.
    void ungroupSelectedGroupRequested();
    // The top bar's "Export board drawings (PNG)…".
    void exportDrawingRequested();
    // The resume toast's "Yes".
    void resumeAllRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The window destroyed from outside ends the application (WindowLoss).
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void installBoardActions();
    void installHome();
    void installLayers();
    void openFromHome(const OpenRequest& request);
    void followHome();
    void groupSelected();

    WindowState& m_state;
    Welcome& m_welcome;
    Feedback& m_feedback;
    Orders& m_orders;
    BoardLifecycle* m_lifecycle = nullptr;
    ConnectMode* m_connectMode = nullptr;
    ConsoleRegistry* m_consoles = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_canvas = nullptr;
    QWidget* m_saveNote = nullptr;
    QLabel* m_saveNoteLabel = nullptr;
    OverlayHost* m_host = nullptr;
    HomeScreen* m_home = nullptr;
    WorkspaceTabs* m_tabs = nullptr;
    ContentLayers* m_layers = nullptr;
    WindowChrome* m_chrome = nullptr;
    BoardActions m_boardActions;
    QString m_customCommand;
    bool m_composing = false;
    bool m_showingLoops = false;
    std::function<void(bool)> m_liveStatusHook;
};

} // namespace vesk

#pragma once
// The bridge between the open board's document and the canvas view: it hands the document to
// the synchronisation, turns every intent of the view and of the tile items into one edit of
// the document (or of the selection), restores the board's saved viewport and writes every
// scroll and zoom step back, carries out the commands other parts send through
// the command channel, and opens a web tile for a console's local development
// server.
//
// It never writes a file: the document's owner saves after edits. Frames that moves, resizes
// and drops write are kept inside the board.
//
// Main thread only.
#include "board/board_fwd.h"
#include "canvas/ui/card_context.h"
#include "common/events.h"
#include "orchestration/orchestration.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QImage;
class QMimeData;

namespace vesk {

class CanvasCommands;
class CanvasMenus;
class CanvasSync;
class CanvasView;
class ConsoleRegistry;
class Orders;
class Prompts;
class RadialMenu;
class Selection;

class BoardCanvas : public QObject {
    Q_OBJECT
public:
    // Works on `view` (which it does not own) and makes the synchronisation for it; the
    // selection is its own. It follows the open board, installs the command channel and shows
    // connect mode of `orchestration`; its console tiles show (and its closes stop) the consoles
    // of `consoles`; its tiles and cards show the consoles' status of `orders` and order through
    // it. All outlive it.
    BoardCanvas(Orchestration& orchestration, ConsoleRegistry& consoles, Orders& orders, CanvasView* view,
                QObject* parent = nullptr);
    // The same, showing and editing `selection` (owned elsewhere, outliving the bridge).
    BoardCanvas(Orchestration& orchestration, ConsoleRegistry& consoles, Orders& orders, CanvasView* view,
                Selection* selection, QObject* parent = nullptr);
    ~BoardCanvas() override;

    // Shows the open board from now on, following OpenBoard::documentChanged.
    void followOpenBoard();
    // Shows `document` (none: an empty canvas): the synchronisation rebuilds, the saved
    // viewport is restored, the selection is emptied.
    void setDocument(BoardDocument* document);
    BoardDocument* document() const;
    Orchestration& orchestration() const { return m_orchestration; }
    ConsoleRegistry& consoles() const { return m_consoles; }
    CanvasView* view() const;
    CanvasSync& sync() const { return *m_sync; }

    const QSet<QUuid>& selection() const;
    void setSelection(QSet<QUuid> ids);
    Selection& selectionObject() const { return *m_selection; }
    CanvasCommands& commands() const { return *m_commands; }
    CanvasMenus& menus() const { return *m_menus; }

    // --- Hooks installed by the application ---------------------------------------------------
    // Drops the armed tile for a click at a board point; true when the click was used.
    std::function<bool(BoardDocument&, QPointF)> placeHook;
    // Decides, before anything is added, which dropped files to add (it may ask about files
    // outside the repository folder `repo`) and hands them to `resolved`, now or after the
    // question's answer while `context` lives; a cancelled drop hands nothing. Without it every
    // dropped file is added.
    using ResolveFiles = std::function<void(const QList<QUrl>&, const QString& repo, QObject* context,
                                            std::function<void(const QList<QUrl>&)> resolved)>;
    ResolveFiles resolveFilesHook;
    // Adds one dropped file at a board point (the files subsystem); files are ignored without it.
    std::function<void(BoardDocument&, const QUrl&, QPointF)> addFileHook;
    // Inserts a pasted image into the board's drawing at a board point.
    std::function<void(const QImage&, QPointF)> insertImageHook;

    // --- What the view's intents become (public for the tests) -------------------------------
    // Sets the tile's frame, kept inside the board; an unknown id changes nothing.
    void setTileFrame(const QUuid& tile, const QRectF& frame);
    void setTileSession(const QUuid& tile, const QUuid& session);
    // A second console of the same program beside a console; a copy of a card at a free spot.
    void duplicateTile(const QUuid& tile);
    // Files dropped at a board point: the i-th at (p.x + 40 i, p.y + 40 i). Nothing without a
    // repository folder.
    void drop(const QList<QUrl>& urls, QPointF point);
    // Pastes files (as a drop) or an image at the point, or the middle of the view.
    void paste(const QMimeData* mime, std::optional<QPointF> point);
    // A console's local development server: one web tile per console, only for loopback http(s).
    void localServer(const Events::LocalServer::Payload& p);
    // Delete from the board's keys: a group (closed whole) or the selection.
    void deleteRequested(std::optional<QUuid> group);
    void closeTile(const QUuid& tile);
    // Restarts a console through commands().restart, asking the prompts first while its agent
    // works (without prompts a working agent is not restarted). The tile menu's Restart comes here.
    void restartTile(const QUuid& tile);
    // The questions of the tile items go to `prompts` (owned elsewhere, outliving the bridge).
    void setPrompts(Prompts* prompts)
    {
        m_prompts = prompts;
        m_cards.prompts = prompts;
        setCommandPrompts(prompts);
    }
    // The cards are made with the window's state `state` (owned elsewhere, outliving the bridge).
    void setWindowState(WindowState* state) { m_cards.windowState = state; }
    // The radial menu a right click on bare board opens (owned elsewhere, outliving the bridge).
    void setRadialMenu(RadialMenu* menu) { m_radial = menu; }
    // The notes studio and the loops the cards are made with (owned elsewhere, outliving the
    // bridge); set before the cards are made.
    void setNotes(NoteStudio* notes) { m_cards.notes = notes; }
    void setLoops(Loops* loops) { m_cards.loops = loops; }
    // The tile's context menu; on bare board the radial menu (none set: nothing), which a
    // board without a repository folder does not take.
    void openTileMenu(const QUuid& tile, QPoint screenPos);
    void openBackgroundMenu(QPointF boardPoint, QPoint screenPos);

Q_SIGNALS:
    void selectionChanged(const QSet<QUuid>& ids);

private:
    void attach();
    void restoreViewport();
    void writeViewport(QPointF origin, double zoom);
    void installCommandChannel();
    bool carryOut(const Canvas::Command& c);
    void setCommandPrompts(Prompts* prompts);

    Orchestration& m_orchestration;
    ConsoleRegistry& m_consoles;
    QPointer<CanvasView> m_view;
    // What the cards of this canvas are made with.
    CardContext m_cards;
    CanvasSync* m_sync = nullptr;
    QPointer<BoardDocument> m_document;
    QList<QMetaObject::Connection> m_connections;
    Selection* m_selection = nullptr;
    Prompts* m_prompts = nullptr;
    RadialMenu* m_radial = nullptr;
    CanvasCommands* m_commands = nullptr;
    CanvasMenus* m_menus = nullptr;
    bool m_following = false;
};

} // namespace vesk

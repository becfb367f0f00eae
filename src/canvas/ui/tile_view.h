#pragma once
// One tile of the open board on the canvas scene. The item sits at the tile's frame (scene
// coordinates are board points) and paints its own chrome: the rounded, bordered frame, the
// 34-point title bar with the kind's icon, the identity dot, the title line, the buttons and the
// status pill, and the resize grip. Below the title bar it shows the tile's content: a console's
// terminal painted straight into the scene, or a card widget (TileContent) in a proxy.
//
// The view never edits the board. Presses are dispatched by region and leave as signals
// carrying intents in board points; the canvas turns them into document edits, which come back
// through setTile(). During a move or resize the view follows the pointer itself and reports
// every step (frameChangeRequested) and the end (gestureEnded); while the gesture runs
// (isInteracting) the canvas should not set its frame from the board.
//
// Below a zoom of about 0.4 the content is painted from a cached picture, refreshed when the
// canvas calls refreshZoom() after a zoom burst.
//
// A card's widget may be made on demand (Content::onDemand): until makeContent() runs, the
// tile paints its chrome over an empty body, keeping the latest tile value to make the card
// from. A board of thousands of cards thus makes widgets only for the cards that come near the
// view. A console's item is always made at once: its process runs whether it shows or not.
#include "board/board_fwd.h"
#include "canvas/tile_chrome.h"
#include "canvas/ui/card_context.h"
#include "common/agent_status.h"
#include "orchestration/orchestration.h"

#include <QColor>
#include <QGraphicsObject>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStaticText>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsProxyWidget;
class QPen;

namespace vesk {

class ConnectOverlay;
class ConsoleItem;
class ConsoleStatus;
class Prompts;
class TerminalItem;

class TileView : public QGraphicsObject {
    Q_OBJECT
public:
    // Zoom below which the content is painted from its cached picture.
    static constexpr double pictureZoom = 0.4;
    // The frame's corner radius and its widest border, in board points.
    static constexpr double cornerRadius = 12;
    static constexpr double widestBorder = 2;

    // What a press at a point of the tile does.
    enum class Region {
        none,      // outside the tile
        title,     // the title bar away from its buttons: moves the tile
        close,
        duplicate,
        restart,   // consoles only
        link,      // kinds with a link tip only
        grip,      // the bottom-right grip: resizes
        edge,      // the band along the border: resizes from that edge or corner
        content,   // below the title bar
    };
    Q_ENUM(Region)

    // When a card's widget is made: with the view, or at the first makeContent().
    enum class Content { now, onDemand };

    // A card's content is made with `cards` (TileContent::make).
    explicit TileView(const Tile& tile, const CardContext& cards = {}, QGraphicsItem* parent = nullptr);
    TileView(const Tile& tile, const CardContext& cards, Content content, QGraphicsItem* parent = nullptr);
    ~TileView() override;

    QUuid id() const { return m_id; }
    const QString& kind() const { return m_kind; }
    bool isTerminal() const { return m_terminal; }

    // The board changed the tile: frame (unless a gesture runs), title line, console. Cheap when
    // nothing it shows changed.
    void setTile(const Tile& tile);
    // The title line: the title, then the account and the worktree branch when given.
    void setTitle(const QString& title, const std::optional<QString>& account = std::nullopt,
                  const std::optional<QString>& branch = std::nullopt);
    QString shownTitle() const { return m_shownTitle; }

    // The frame in board points (the item's position and size).
    QRectF frame() const { return QRectF(pos(), m_size); }
    // Sets the frame (ignored while a gesture runs: the pointer owns it then).
    void setFrame(const QRectF& frame);
    bool isInteracting() const { return m_gesture != Gesture::none; }

    void setSelectedLook(bool selected);
    bool selectedLook() const { return m_selected; }

    // Link button: `linking` tints it (this tile is in connect mode); `canLink` false disables
    // it with the tip "No agents to connect to — add Claude first".
    void setLinking(bool linking);
    void setCanLink(bool canLink);
    bool linking() const { return m_linking; }
    bool canLink() const { return m_canLink; }
    // Connect mode offers this tile (linked or not) or not at all (none): the connect overlay
    // over the body takes clicks and reports them as connectClicked.
    void setConnect(std::optional<bool> linked);
    std::optional<bool> connectShown() const { return m_connect; }

    // The status the pill shows; none hides it.
    std::optional<AgentStatus> status() const { return m_status; }
    bool pillVisible() const { return m_status && *m_status != AgentStatus::idle; }
    QColor borderColor() const;
    double borderWidth() const;
    // Strokes the rounded border of `frame` (item coordinates of `painter`) inside it, in `pen`.
    // Looks as QPainter::drawRoundedRect of the frame inset by half the pen would; on a raster
    // painter it is cheaper for a translucent pen.
    static void strokeBorder(QPainter& painter, const QRectF& frame, const QPen& pen, double radius);

    // Canvas magnification, for level of detail and the width of the resize band.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // After a zoom burst: redraws the cached picture when one is used.
    void refreshZoom();
    bool showsPicture() const { return m_zoom < pictureZoom; }

    // The body below the title bar, in scene coordinates (web views are laid over it).
    QRectF contentRect() const;
    // Whether the body is made (a console's always is).
    bool hasContent() const { return m_body != nullptr; }
    // Makes a card's widget that was left for later; nothing when it exists.
    void makeContent();
    // The card widget, when the tile shows one (made now if it was left for later); the
    // console, when it shows a terminal.
    QWidget* contentWidget();
    ConsoleItem* consoleItem() const { return m_console; }
    TerminalItem* terminalItem() const;

    // The region under `p` (item coordinates) and, for edge, the edges (TileChrome::Edge).
    Region regionAt(QPointF p) const;
    int edgesAt(QPointF p) const;
    // The rectangle of a title-bar button (item coordinates); empty when the kind has none.
    QRectF buttonRect(Region button) const;
    // The tooltip at `p`.
    QString toolTipAt(QPointF p) const;
    // The cursor shape at `p` when no gesture runs.
    Qt::CursorShape cursorAt(QPointF p) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // --- Statics for tiles anywhere in the application ------------------------------------
    static QString symbol(const QString& kind) { return TileChrome::symbol(kind); }
    static QColor identityColor(const QUuid& id);
    static QString linkTip(const QString& kind) { return TileChrome::linkTip(kind); }
    // Runs `restart` for `tile`: at once, or, while its agent works by `consoles`, after
    // "Restart <title>?" put to `prompts` was answered "Restart" (and `context` still lives).
    // Without prompts a working agent is not restarted.
    static void requestRestart(const ConsoleStatus& consoles, const QUuid& tile, Prompts* prompts, QObject* context,
                               std::function<void()> restart);

Q_SIGNALS:
    // One step of a move or resize: the frame the tile should have, in board points.
    void frameChangeRequested(QUuid tile, QRectF frame);
    // The move or resize ended (after its last frameChangeRequested).
    void gestureEnded(QUuid tile);
    // Any press on the tile (title bar or body), with the modifiers held.
    void pressed(QUuid tile, Qt::KeyboardModifiers modifiers);
    // Shift-click on the title bar: toggle the tile in the selection.
    void toggleSelectRequested(QUuid tile);
    void closeRequested(QUuid tile);
    void duplicateRequested(QUuid tile);
    // The Restart button: restart the console (the canvas asks first while it works).
    void restartRequested(QUuid tile);
    // A double-click on the title bar: fit the view to this tile.
    void frameRequested(QUuid tile);
    // The Link button toggled connect mode (ConnectMode) for this tile.
    void linkRequested(QUuid tile);
    // A click on the connect overlay: toggle this tile's link to the tile in connect mode.
    void connectClicked(QUuid tile);
    // The console started a new conversation.
    void sessionChangeRequested(QUuid tile, QUuid session);
    // A board edit the tile's content asks for.
    void commandRequested(const vesk::Canvas::Command& command);
    // Right-click on the title bar.
    void contextMenuRequested(QUuid tile, QPoint screenPos);
    // The tile was clicked or took the keyboard focus: bring it to the front.
    void focused(QUuid tile);
    void contentRectChanged();
    void statusChanged(QUuid tile);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    friend class TileEdges;
    enum class Gesture { none, move, grip, edges };

    void showStatus(std::optional<AgentStatus> status);
    void layoutChildren();
    void beginGesture(Gesture gesture, QPointF scenePos, int edges = 0);
    void stepGesture(QPointF scenePos);
    void endGesture();
    void applyFrame(const QRectF& frame);
    void updatePicture();
    void layoutTitle(double width) const;
    double screenScale() const;
    void updateCursor(QPointF p);

    QUuid m_id;
    QString m_kind;
    bool m_terminal = false;
    QSizeF m_size;
    QString m_title;
    std::optional<QString> m_account;
    std::optional<QString> m_branch;
    QString m_shownTitle;
    // The title line laid out for a width of the title area: the title, the account and the
    // branch, each cut to what fits, with its font, colour and place.
    struct TitleRun {
        QStaticText text;
        QFont font;
        QColor color;
        QPointF at;
    };
    mutable std::vector<TitleRun> m_titleRuns;
    mutable double m_titleLaidOut = -1;

    bool m_selected = false;
    bool m_linking = false;
    bool m_canLink = true;
    std::optional<bool> m_connect;
    std::optional<AgentStatus> m_status;
    double m_zoom = 1;

    Gesture m_gesture = Gesture::none;
    int m_edges = 0;
    QPointF m_last;       // scene position at the previous step (move, grip)
    QPointF m_from;       // scene position at the press (edges)
    QRectF m_start;       // frame at the press (edges)
    Region m_pressedButton = Region::none;

    CardContext m_cards;                         // what a card left for later is made with
    std::unique_ptr<Tile> m_later;               // the tile value a card left for later is made from
    QGraphicsItem* m_body = nullptr;             // the content: console or card proxy
    QGraphicsProxyWidget* m_proxy = nullptr;     // card content
    ConsoleItem* m_console = nullptr;            // console content
    QGraphicsObject* m_edgesItem = nullptr;      // the resize band and grip on top of the body
    ConnectOverlay* m_cover = nullptr;           // while connect mode offers the tile
    QImage m_picture;                            // the body at low zoom
    QTimer m_pictureTimer;                       // refreshes the picture while output arrives
};

} // namespace vesk

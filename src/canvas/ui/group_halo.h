#pragma once
// The halo of a board group: a rounded outline around the group's tiles with a header line
// (colour bullet, name, member and running counts, a menu chevron) along its top edge and four
// round handles on its corners while it is selected.
//
// It lies above the wire layer and below every tile and takes the pointer only on its header,
// its border band and its handles: a press inside the band reaches the tiles and the board.
// It turns presses into intents, in board points (scene coordinates), whatever the zoom:
// drags move or resize the group, a click on the header asks for the group menu, a click on
// the band selects, a click in connect mode toggles the group's link. The canvas decides the
// halo's frame (setGroup) and carries the intents out.
#include "board/board_fwd.h"

#include <QColor>
#include <QGraphicsObject>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

class Orchestration;

class GroupHalo : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr double zValue = -10;
    static constexpr double minWidth = 200;
    static constexpr double minHeight = 160;

    // The six group colours: lilac, teal, rose, periwinkle, peach, sage.
    static const QList<QColor>& palette();
    // The colour of a group at `position` in the board's group list.
    static QColor colorFor(const BoardGroup& group, int position);

    // `index` is the group's position in the board's group list. A click in connect mode of
    // `orchestration` (which outlives the halo) toggles the group's link; none: clicks only
    // select and open the menu.
    GroupHalo(const BoardGroup& group, int index, Orchestration* orchestration, QGraphicsItem* parent = nullptr);

    QUuid id() const { return m_id; }

    // Shows `group` around its members: `membersFrame` is the union of the member tiles' frames
    // (board points); the halo's frame is that grown by the header and the band. `running` is
    // the number of members whose agent is working.
    void setGroup(const BoardGroup& group, const QRectF& membersFrame, int index, int running = 0);
    // The frame alone (a group move or resize driven by the canvas).
    void setFrame(const QRectF& frame);
    QRectF frame() const { return QRectF(pos(), m_size); }

    // Selected: accent border, corner handles that resize.
    void setSelectedLook(bool selected);
    bool selectedLook() const { return m_selected; }
    // In connect mode, whether the connecting tile links this group; none outside it.
    void setConnect(std::optional<bool> linked);
    std::optional<bool> connect() const { return m_connect; }

    QColor color() const { return m_color; }
    // The header line as shown: "●  NAME   4 · 2 running  ⌄".
    QString headerText() const;
    // "4 · idle" or "5 · 3 running".
    static QString summary(int count, int running);
    // The accessible name: "Group " and the header without the chevron.
    QString accessibleName() const;

    // Geometry in the halo's own coordinates (origin at its top-left corner).
    QRectF headerRect() const;
    QRectF innerRect() const;
    // The frame a corner drag proposes: corner 0 top-left, 1 top-right, 2 bottom-left,
    // 3 bottom-right; the opposite corner stays, never below 200 × 160.
    static QRectF resized(const QRectF& start, int corner, QPointF delta);

    // How many times the header's layout and the shape were worked out so far.
    int geometryBuilds() const { return m_geometryBuilds; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

Q_SIGNALS:
    // One drag step: the pointer's movement since the previous step, in board points.
    void moveRequested(const QUuid& group, const QPointF& delta);
    // One resize step: the proposed halo frame in board points.
    void resizeRequested(const QUuid& group, const QRectF& frame);
    // The move or resize ended (after its last step).
    void gestureEnded(const QUuid& group);
    // A click on the band outside the header.
    void selectRequested(const QUuid& group);
    // The group menu, at a screen point (a click on the header, a right click).
    void contextMenuRequested(const QUuid& group, const QPoint& screenPos);
    // A click in connect mode: the link was toggled through the command channel.
    void connectClicked(const QUuid& group);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    std::optional<int> cornerAt(const QPointF& p) const;
    QPoint menuScreenPos(QGraphicsSceneMouseEvent* event) const;
    void updateCursor(const QPointF& p);
    // Lays the header out and builds the shape for the current name, counts, size and selection.
    void relayout();

    QUuid m_id;
    Orchestration* m_orchestration;
    QString m_name;
    int m_count = 0;
    int m_running = 0;
    QColor m_color;
    QSizeF m_size;
    bool m_selected = false;
    std::optional<bool> m_connect;

    // Worked out by relayout().
    QString m_summaryText;       // "   4 · 2 running  ⌄"
    double m_bulletWidth = 0;
    double m_nameWidth = 0;
    QRectF m_header;
    QPainterPath m_shape;
    int m_geometryBuilds = 0;

    // The current press.
    enum class Mode { none, move, resize };
    Mode m_mode = Mode::none;
    int m_corner = 0;
    QRectF m_startFrame;
    QPointF m_dragStart;
    std::optional<QPointF> m_dragLast;
    bool m_dragged = false;
    bool m_downOnHeader = false;
};

} // namespace vesk

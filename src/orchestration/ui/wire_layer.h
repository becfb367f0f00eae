#pragma once
// The wire layer: one item under every tile and halo that paints all the board's wires in one
// pass and plays the packets that run along them when a message passes.
//
// It follows a BoardDocument by itself (tiles inserted, removed, their frames and links
// changed, groups changed; never the viewport) or is fed with setBoard(). The views at the
// wire ends report their frames while they are dragged (setLiveFrame) so that the wires follow
// them before the board changes.
//
// Packets: every wire-pulse event (Wires::flow) plays a packet, a flash of the wire and a ping
// at the arrival along the matching wires (Wires::pulses). Nothing is played while the
// "reduceMotion" default is on, nor along a wire no view shows; each packet is dropped 0.5 s
// after it ends. Pulses along a wire that already carries a packet the same way, still
// travelling, join that packet: however many messages pass, a wire plays at most two packets
// each way (one travelling, one fading), so its cost per frame stays that of a frame's paint.
// Another board (the document replaced, or another document) ends every packet at once.
// Packets are painted by a child item of their own, repainted once per frame (16 ms) while any
// plays and only where a view shows them, so the wires' cached picture beneath stays as it is;
// each packet keeps its flash stroked once per zoom as a picture.
//
// Each wire's curve is worked out when the board or a live frame changes, and flattened once per
// zoom; the layer's picture is kept at screen size like a tile's chrome, so a frame in which no
// wire changed copies it.
#include "board/board_fwd.h"
#include "orchestration/wires.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGraphicsObject>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

namespace vesk {

class BoardDocument;

class WireLayer : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr double sceneSize = 24000;
    static constexpr double zValue = -20;

    explicit WireLayer(QGraphicsItem* parent = nullptr);
    ~WireLayer() override;

    // Follows the document's tile and group changes (null: follows none and shows nothing).
    void setDocument(BoardDocument* document);

    // Every tile in `tiles` has a view at its frame; every group with at least one member among
    // them has a halo around its members. Drops the live frames.
    void setBoard(const QList<Tile>& tiles, const QList<BoardGroup>& groups);
    void setBoard(const std::vector<Tile>& tiles, const std::vector<BoardGroup>& groups);

    // The frame of a tile view or group halo while it moves, before the board follows; none
    // returns to the board's frame.
    void setLiveFrame(const QUuid& id, const std::optional<QRectF>& frame);
    // Several at once (a group drag moves its members and its halo in one step).
    void setLiveFrames(const QHash<QUuid, QRectF>& frames);

    const std::vector<Wires::Wire>& wires() const { return m_wires; }
    // How many times a wire's curve was worked out or flattened so far.
    int geometryBuilds() const { return m_geometryBuilds; }

    // The colour a wire or group colour stands for.
    static QColor color(Wires::Colour c);

    // Announces a message from one tile to another (or to none): see Wires::flow.
    static void flow(const QUuid& from, const std::optional<QUuid>& to);

    // Plays one packet along `wire` (backwards when `reverse`), unless motion is reduced.
    void animate(const Wires::Wire& wire, bool reverse);
    // The packets playing or waiting for removal.
    int packetCount() const { return int(m_packets.size()); }
    // How many times a packet was painted, and how many packet frames were asked for (each a
    // repaint of the packets on screen), so far.
    int packetPaints() const { return m_packetPaints; }
    int packetFrames() const { return m_packetFrames; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

Q_SIGNALS:
    // The wire list was rebuilt.
    void wiresChanged();

private:
    class PacketItem;
    friend class PacketItem;

    struct Packet {
        Wires::Route route;
        QPainterPath travel;  // the curve the packet runs along
        QColor color;
        bool reverse = false;
        double seconds = 0;   // travel time
        qint64 startMs = 0;   // on m_clock
        // The flash stroked once at `flashScale` device pixels per point, and where its top left
        // lies on the board.
        QPixmap flash;
        double flashScale = 0;
        QPointF flashOrigin;
    };

    void rebuild();
    void pulse(const QUuid& from, const std::optional<QUuid>& to);
    void tick();
    // Ends every packet at once and repaints where they were.
    void dropPackets();
    QRectF packetRect(const Packet& p) const;
    // Whether a view shows `rect` (board points); true when the scene has no view (whoever
    // renders it paints it).
    bool onScreen(const QRectF& rect) const;
    void paintPackets(QPainter* painter, const QRectF& dirty);
    void paintPacket(QPainter* painter, Packet& p, double nowSeconds);
    void paintFlash(QPainter* painter, Packet& p, double alpha);

    QPointer<BoardDocument> m_document;
    std::vector<Tile> m_tiles;
    std::vector<BoardGroup> m_groups;
    QHash<QUuid, QRectF> m_tileFrames;
    QHash<QUuid, QRectF> m_haloFrames;
    QHash<QUuid, QRectF> m_live;
    std::vector<Wires::Wire> m_wires;
    // Per wire: its curve, the curve's bounds grown by the pen and the end dots.
    std::vector<Wires::Route> m_routes;
    std::vector<QRectF> m_routeBounds;
    // Per wire: the curve flattened in board points, fine enough for m_flatScale.
    std::vector<QPolygonF> m_flat;
    double m_flatScale = 0;
    int m_geometryBuilds = 0;
    std::vector<Packet> m_packets;
    PacketItem* m_packetItem = nullptr;
    int m_packetPaints = 0;
    int m_packetFrames = 0;
    QElapsedTimer m_clock;
    QTimer m_ticker;
};

} // namespace vesk

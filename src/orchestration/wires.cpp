/*
 * Turns tiles, links and groups into a flat list of wires, gives a pair of frames a cubic curve,
 * and picks the wires that a message lights up. The list from build carries the frames that route
 * needs, and pulses answers with indices into the list it was given, so its result is void once
 * that list is rebuilt. Nothing is remembered between calls except the constant palette. The
 * connect functions at the end only read links; a change goes out as a command, not as a direct
 * edit of the board.
 */
#include "orchestration/wires.h"

#include "board/agent.h"
#include "board/board.h"
#include "common/event_bus.h"
#include "common/events.h"
#include "common/settings.h"
#include "orchestration/canvas_command.h"
#include "orchestration/orchestration.h"

#include <QHash>
#include <QLineF>

#include <algorithm>
#include <cmath>

namespace vesk::Wires {

const std::array<Colour, 6>& groupPalette()
{
    static const std::array<Colour, 6> palette{Colour::lilac, Colour::teal,  Colour::rose,
                                               Colour::periwinkle, Colour::peach, Colour::sage};
    return palette;
}

int paletteIndex(const Board::Group& group, int position)
{
    const std::int64_t n = std::int64_t(groupPalette().size());
    // The remainder keeps the sign of the dividend, so a stored index of -1 stays -1 here and
    // becomes 5 below, while 8 becomes 2.
    const std::int64_t i = group.color.value_or(position) % n;
    return int(i < 0 ? i + n : i);
}

QRectF haloFrame(const QRectF& u)
{
    // Members covering (100, 100) to (300, 200) give a halo from (86, 66) to (314, 214).
    return u.adjusted(-14, -34, 14, 14);
}

QRectF haloContent(const QRectF& h)
{
    // These offsets must mirror haloFrame exactly, or a frame sent through both would drift.
    return h.adjusted(14, 34, -14, -14);
}

std::optional<Colour> kindColour(const QString& kind)
{
    const CardKind* card = CardKinds::find(kind);
    // An unknown kind and a known kind without a colour both come back as none, which is why
    // holdsWires has to name the orchestrator separately.
    return card ? card->colour : std::nullopt;
}

bool holdsWires(const QString& kind)
{
    return kind == CardKinds::orchestrator || kindColour(kind).has_value();
}

std::vector<Wire> build(const std::vector<Tile>& tiles, const std::vector<Board::Group>& groups,
                        const Frames& tileFrame, const Frames& haloFrame)
{
    // Serves twice below: as the colour of a group and as the test of whether a linked id is a
    // group at all. A group without its own colour takes one from its place in the list, so
    // reordering groups can recolour wires.
    QHash<QUuid, Colour> groupColour;
    for (int i = 0; i < int(groups.size()); ++i)
        groupColour.insert(groups[i].id, groupPalette()[paletteIndex(groups[i], i)]);

    // Three lists let one pass over the tiles still give the fixed order web, card, lead.
    std::vector<Wire> web, card, lead;
    for (const Tile& t : tiles) {
        const auto own = tileFrame(t.id);
        if (!own)
            continue;
        // A web tile holds the link but is the target: the wire starts at the linked tile, so the
        // ends are swapped compared with card wires.
        if (t.kind == CardKinds::web && t.links) {
            for (const QUuid& id : *t.links) {
                if (const auto f = tileFrame(id))
                    web.push_back({*f, *own, Colour::teal, id, t.id, QString(CardKinds::web)});
            }
        }
        if (holdsWires(t.kind) && t.links) {
            const auto kc = kindColour(t.kind);
            for (const QUuid& id : *t.links) {
                // A linked group needs its halo on view; otherwise the id is tried as a tile. The
                // card's own colour wins, and only an orchestrator, having none, takes the group's
                // colour or the accent.
                if (const auto h = groupColour.contains(id) ? haloFrame(id) : std::nullopt)
                    card.push_back({*own, *h, kc.value_or(groupColour.value(id)), t.id, id, t.kind});
                else if (const auto f = tileFrame(id))
                    card.push_back({*own, *f, kc.value_or(Colour::accent), t.id, id, t.kind});
            }
        }
        if (t.kind == CardKinds::orchestrator && t.lead) {
            if (const auto f = tileFrame(*t.lead))
                lead.push_back({*f, *own, Colour::accent, *t.lead, t.id, QStringLiteral("lead")});
        }
    }
    web.insert(web.end(), card.begin(), card.end());
    web.insert(web.end(), lead.begin(), lead.end());
    return web;
}

QRectF Route::bounds() const
{
    // A cubic curve never leaves the hull of its four points, so their extremes suffice without
    // solving for the curve's own. The result can be larger than the curve.
    const double l = std::min({start.x(), end.x(), c1.x(), c2.x()});
    const double r = std::max({start.x(), end.x(), c1.x(), c2.x()});
    const double t = std::min({start.y(), end.y(), c1.y(), c2.y()});
    const double b = std::max({start.y(), end.y(), c1.y(), c2.y()});
    return QRectF(QPointF(l, t), QPointF(r, b));
}

QPointF Route::at(double t) const
{
    const double u = 1 - t;
    return u * u * u * start + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * end;
}

Route route(const QRectF& f, const QRectF& t)
{
    // Signed gaps between the frames on each axis; a negative one means they overlap there. Frames
    // (0, 0, 100, 100) and (300, 50, 100, 100) give gx 200 and gy -50, so the wire runs sideways.
    // A tie also goes sideways.
    const double gy = std::max(t.top() - f.bottom(), f.top() - t.bottom());
    const double gx = std::max(t.left() - f.right(), f.left() - t.right());
    Route r;
    if (gx >= gy) {
        double s = 1;
        if (t.center().x() >= f.center().x()) {
            r.start = {f.right(), f.center().y()};
            r.end = {t.left(), t.center().y()};
        } else {
            r.start = {f.left(), f.center().y()};
            r.end = {t.right(), t.center().y()};
            s = -1;
        }
        // The sign makes both control points pull away from their edges. In the example above the
        // ends are (100, 50) and (300, 100), the reach is 100, and both control points land at x
        // 200.
        const double reach = s * std::max(40.0, std::abs(r.end.x() - r.start.x()) * 0.5);
        r.c1 = {r.start.x() + reach, r.start.y()};
        r.c2 = {r.end.x() - reach, r.end.y()};
    } else {
        double s = 1;
        if (t.center().y() >= f.center().y()) {
            r.start = {f.center().x(), f.bottom()};
            r.end = {t.center().x(), t.top()};
        } else {
            r.start = {f.center().x(), f.top()};
            r.end = {t.center().x(), t.bottom()};
            s = -1;
        }
        const double reach = s * std::max(40.0, std::abs(r.end.y() - r.start.y()) * 0.5);
        r.c1 = {r.start.x(), r.start.y() + reach};
        r.c2 = {r.end.x(), r.end.y() - reach};
    }
    return r;
}

double packetSeconds(const Route& r)
{
    // A distance of 600 takes 0.8 s; anything under 337.5 is held at 0.45 s and anything over 750
    // at 1 s.
    const double d = QLineF(r.start, r.end).length() * 1.2 / 900;
    return std::clamp(d, 0.45, 1.0);
}

bool endMatches(const std::optional<QUuid>& end, const QUuid& tile, const std::vector<Board::Group>& groups)
{
    if (!end)
        return false;
    if (*end == tile)
        return true;
    // A group id that is not in the list matches no tile, so a wire to a deleted group stays dark.
    return std::any_of(groups.begin(), groups.end(), [&](const Board::Group& g) {
        return g.id == *end && std::find(g.members.begin(), g.members.end(), tile) != g.members.end();
    });
}

std::vector<Pulse> pulses(const std::vector<Wire>& wires, const std::vector<Board::Group>& groups,
                          const QUuid& from, const std::optional<QUuid>& to)
{
    std::vector<Pulse> out;
    for (int i = 0; i < int(wires.size()); ++i) {
        const Wire& w = wires[i];
        if (!w.source || !w.target)
            continue;
        // Tested first and followed by continue, so a wire yields at most one pulse even when both
        // directions would match, as when a tile messages itself through its group.
        if (*w.source == from && to && endMatches(w.target, *to, groups)) {
            out.push_back({i, false});
            continue;
        }
        if (endMatches(w.target, from, groups)
            && ((to && *w.source == *to) || (!to && w.kind == CardKinds::orchestrator)))
            out.push_back({i, true});
    }
    return out;
}

void flow(const QUuid& from, const std::optional<QUuid>& to)
{
    EventBus::shared().post<Events::WirePulse>({from, to});
}

bool reduceMotion()
{
    return Settings::shared().reduceMotion();
}

} // namespace vesk::Wires

namespace vesk::Connect {

bool isTarget(const Tile& tile, const std::optional<QUuid>& connecting)
{
    if (!connecting || tile.id == *connecting)
        return false;
    const auto& catalog = Agent::catalog();
    return std::any_of(catalog.begin(), catalog.end(), [&](const Agent& a) { return a.id == tile.kind; });
}

std::optional<bool> linkState(const std::vector<Tile>& tiles, const std::optional<QUuid>& connecting,
                              const QUuid& target)
{
    if (!connecting)
        return std::nullopt;
    // The first tile with the id decides, and one without a links list counts as not connected.
    for (const Tile& t : tiles) {
        if (t.id == *connecting)
            return t.links && std::find(t.links->begin(), t.links->end(), target) != t.links->end();
    }
    return false;
}

bool click(Orchestration& o, const QUuid& target, bool keepConnecting)
{
    // Read once before sending, so the toggle applies to the tile that was in connect mode at the
    // click.
    const std::optional<QUuid> owner = o.connectMode().connecting();
    if (!owner)
        return false;
    o.commands().send(Canvas::Command::toggleLink(*owner, target));
    if (!keepConnecting)
        o.connectMode().setConnecting(std::nullopt);
    return true;
}

} // namespace vesk::Connect

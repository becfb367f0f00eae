/*
 * Captures a board as a preset, converts presets to and from JSON, and keeps the user's list of
 * them in one file. Capture replaces tile and group ids by index references, so a preset no longer
 * depends on the board it came from. Reading is strict: a failed check throws, and the store then
 * treats the whole file as unreadable. The store loads in its constructor, and each save or
 * removal changes the list in memory first and then rewrites the file. An unreadable file blocks
 * that write until it has been moved aside.
 */
#include "orchestration/presets.h"

#include "board/board.h"
#include "common/paths.h"
#include "board/board_store.h"
#include "common/clock.h"
#include "common/std/atomic_file.h"
#include "common/std/json_parse.h"
#include "common/std/log.h"
#include "orchestration/orchestration.h"
#include "orchestration/teams.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRectF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vesk {

namespace {

using nlohmann::json;

// The index is written zero-based, and the first letter must keep the two forms apart: stamping
// reads the number with Stamp::refNumber and picks the group list for "g" and the tile list
// otherwise.
QString nodeRef(int index) { return QStringLiteral("n") + QString::number(index); }
QString groupRef(int index) { return QStringLiteral("g") + QString::number(index); }

// Upper case without braces is only the written form. Ids are compared as QUuid values, so the
// case of the text does not matter when it is read back.
std::string idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// The text travels as the exception's what() to PresetStore::load, which puts it in parentheses in
// the notice for the user. Keep it a short phrase without a full stop.
[[noreturn]] void refuse(const char* what) { throw std::runtime_error(what); }

// The reference points into `object`, so it is valid only as long as that JSON value lives and is
// not changed.
const json& member(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        refuse("a required key is missing");
    return *it;
}

// Null means "not set" to the callers, which leave the optional field empty. A present value of
// the wrong type is still refused by whichever reader receives it.
const json* optionalMember(const json& object, const char* key)
{
    const auto it = object.find(key);
    // A null stands for an absent value, as it is never written.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

QString text(const json& value)
{
    if (!value.is_string())
        refuse("a text was expected");
    const std::string& s = value.get_ref<const std::string&>();
    // A cheap test on the UTF-8 bytes before converting: with kMaxText at 100000, more than 400000
    // bytes cannot fit, since a UTF-16 unit never needs more than four. The exact limit is checked
    // on the converted text below.
    if (s.size() > std::size_t(PresetJson::kMaxText) * 4)
        refuse("a text is too long");
    const QString out = QString::fromStdString(s);
    if (out.size() > PresetJson::kMaxText)
        refuse("a text is too long");
    return out;
}

std::optional<QString> optionalText(const json& object, const char* key)
{
    const json* v = optionalMember(object, key);
    return v ? std::optional<QString>(text(*v)) : std::nullopt;
}

std::optional<bool> optionalBool(const json& object, const char* key)
{
    const json* v = optionalMember(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        refuse("true or false was expected");
    return v->get<bool>();
}

QUuid uuid(const json& value)
{
    const QUuid id = QUuid::fromString(text(value));
    // fromString gives a null id for malformed text, so this one test refuses both bad syntax and
    // an id of zeros.
    if (id.isNull())
        refuse("an id was expected");
    return id;
}

double number(const json& value)
{
    if (!value.is_number())
        refuse("a number was expected");
    const double d = value.get<double>();
    // The limit holds in both directions and is itself allowed: -100000 and 100000 pass, 100000.5
    // is refused.
    if (!std::isfinite(d) || std::abs(d) > PresetJson::kMaxExtent)
        refuse("a number is out of range");
    return d;
}

std::int64_t integer(const json& value)
{
    if (!value.is_number_integer())
        refuse("an integer was expected");
    // The parser stores large positive integers as unsigned. Without this test a value such as
    // 9223372036854775808, one above the signed maximum, would turn negative in the conversion
    // below.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        refuse("an integer is out of range");
    return value.get<std::int64_t>();
}

std::pair<double, double> pairOf(const json& value)
{
    if (!value.is_array() || value.size() != 2)
        refuse("a pair of numbers was expected");
    return {number(value[0]), number(value[1])};
}

// Checks the length before the caller walks the elements, so an oversized array is refused without
// converting its entries. The same reference is handed back for use in a range-for.
const json& arrayOf(const json& value, std::size_t limit)
{
    if (!value.is_array())
        refuse("an array was expected");
    if (value.size() > limit)
        refuse("an array is too long");
    return value;
}

// Optional fields are written only when set, which is what lets nodeFrom restore them as unset. A
// new field of Node has to be added to both functions, or it is lost on the next load.
json nodeJson(const Preset::Node& n)
{
    json o = json::object();
    o["kind"] = n.kind.toStdString();
    o["title"] = n.title.toStdString();
    o["offset"] = json::array({n.offset.x(), n.offset.y()});
    o["size"] = json::array({n.size.width(), n.size.height()});
    if (n.links) {
        json links = json::array();
        for (const QString& l : *n.links)
            links.push_back(l.toStdString());
        o["links"] = std::move(links);
    }
    const auto put = [&o](const char* key, const std::optional<QString>& v) {
        if (v)
            o[key] = v->toStdString();
    };
    put("file", n.file);
    put("command", n.command);
    if (n.profile)
        o["profile"] = idText(*n.profile);
    put("url", n.url);
    put("prompt", n.prompt);
    put("lead", n.lead);
    if (n.autopilot)
        o["autopilot"] = *n.autopilot;
    if (n.isolated)
        o["isolated"] = *n.isolated;
    return o;
}

Preset::Node nodeFrom(const json& o)
{
    if (!o.is_object())
        refuse("a node must be an object");
    Preset::Node n;
    n.kind = text(member(o, "kind"));
    n.title = text(member(o, "title"));
    const auto [x, y] = pairOf(member(o, "offset"));
    n.offset = QPointF(x, y);
    const auto [w, h] = pairOf(member(o, "size"));
    // Zero and negative sides make the file invalid, while sides above kMaxTileSide are merely cut
    // down to it. An offset has no such rule and may be negative.
    if (w <= 0 || h <= 0)
        refuse("a size must be positive");
    n.size = QSizeF(std::min(w, kMaxTileSide), std::min(h, kMaxTileSide));
    if (const json* links = optionalMember(o, "links")) {
        std::vector<QString> out;
        for (const json& l : arrayOf(*links, PresetJson::kMaxRefs))
            out.push_back(text(l));
        n.links = std::move(out);
    }
    n.file = optionalText(o, "file");
    n.command = optionalText(o, "command");
    if (const json* p = optionalMember(o, "profile"))
        n.profile = uuid(*p);
    n.url = optionalText(o, "url");
    n.prompt = optionalText(o, "prompt");
    n.lead = optionalText(o, "lead");
    n.autopilot = optionalBool(o, "autopilot");
    n.isolated = optionalBool(o, "isolated");
    return n;
}

// Digits only, as a non-negative number; none for anything else or beyond the int range.
std::optional<std::int64_t> lastNumber(const QString& name)
{
    // Only the last word counts: "Set 12" gives 12, "Set 12 b" gives none, and so does a name of
    // nothing but spaces.
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    const QString& last = words.last();
    bool ok = false;
    const qlonglong n = last.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

} // namespace

// --- Derived values ------------------------------------------------------------------------

int Preset::agentCount() const { return int(lanes().size()); }

// The indices are positions in `nodes`, in ascending order, so they can be used directly as node
// references and as keys of the per-node maps used in stamping.
std::vector<int> Preset::lanes() const
{
    std::vector<int> out;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (Teams::isAgentKind(nodes[i].kind))
            out.push_back(int(i));
    return out;
}

// Measured from (0, 0), not from the first node, so an empty margin counts: a single node at (0,
// 40) of 300 by 200 gives 300 by 240. A preset without nodes gives 0 by 0.
QSizeF Preset::bounds() const
{
    double w = 0, h = 0;
    for (const Node& n : nodes) {
        w = std::max(w, n.offset.x() + n.size.width());
        h = std::max(h, n.offset.y() + n.size.height());
    }
    return {w, h};
}

// Works in two passes: first the union of the frames and the index of each id are collected, then
// groups and tiles are copied. A link may point to a later tile, so the indexes must be complete
// before the second pass.
std::optional<Preset> Preset::capture(const Board& board, const QString& name)
{
    if (board.tiles.empty())
        return std::nullopt;
    QRectF all;
    QHash<QUuid, int> tileIndex;
    for (std::size_t i = 0; i < board.tiles.size(); ++i) {
        all = i == 0 ? board.tiles[i].frame : all.united(board.tiles[i].frame);
        tileIndex.insert(board.tiles[i].id, int(i));  // the first tile of an id wins, as Board::tile does
    }
    // united() skips empty rectangles; a board of empty frames still has a corner.
    if (all.isNull())
        all.setTopLeft(board.tiles.front().frame.topLeft());
    QHash<QUuid, int> groupIndex;
    const std::vector<Board::Group> noGroups;
    const std::vector<Board::Group>& groups = board.groups ? *board.groups : noGroups;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (!groupIndex.contains(groups[i].id))
            groupIndex.insert(groups[i].id, int(i));

    Preset p;
    p.name = name;
    for (const Board::Group& g : groups) {
        Group out{g.name, {}, g.color};
        // A member id without a tile on the board is left out, as an index could not express it.
        // The group itself is kept even if it ends up empty, so that "g" references keep their
        // positions.
        for (const QUuid& m : g.members)
            if (tileIndex.contains(m))
                out.members.push_back(tileIndex.value(m));
        p.groups.push_back(std::move(out));
    }
    for (const Tile& t : board.tiles) {
        Node n;
        n.kind = t.kind;
        n.title = t.title;
        // Example: tiles at (100, 200) and (500, 300) have a union starting at (100, 200), so they
        // get the offsets (0, 40) and (400, 140).
        n.offset = QPointF(t.frame.x() - all.x(), t.frame.y() - all.y() + 40);
        n.size = t.frame.size();
        if (t.links) {
            std::vector<QString> refs;
            // Tiles are looked up before groups, and an id that is neither is dropped. If all are
            // dropped the node still gets an empty list, which differs from a tile that had no
            // list.
            for (const QUuid& id : *t.links) {
                if (tileIndex.contains(id))
                    refs.push_back(nodeRef(tileIndex.value(id)));
                else if (groupIndex.contains(id))
                    refs.push_back(groupRef(groupIndex.value(id)));
            }
            n.links = std::move(refs);
        }
        n.file = t.file;
        n.profile = t.profile;
        n.url = t.url;
        n.autopilot = t.autopilot;
        // Agents and the shell run their own program when stamped, so a command stored for them
        // would be ignored there.
        if (!(Teams::isAgentKind(t.kind) || t.kind == u"shell"))
            n.command = t.command;
        // A lead that is not on this board is left unset rather than kept as an id, since a preset
        // can only name its own nodes.
        if (t.lead && tileIndex.contains(*t.lead))
            n.lead = nodeRef(tileIndex.value(*t.lead));
        p.nodes.push_back(std::move(n));
    }
    return p;
}

std::optional<std::pair<QString, QString>> Preset::startQuestion(const Preset& preset)
{
    // Only agent nodes count, so seven agents and any number of other tiles start without a
    // question, while eight agents bring it up.
    const int n = preset.agentCount();
    if (n < 8)
        return std::nullopt;
    return std::pair{QStringLiteral("Start ") + QString::number(n) + QStringLiteral(" agents?"),
                     QStringLiteral("«") + preset.name + QStringLiteral("» opens ") + QString::number(n)
                         + QStringLiteral(" consoles at once — each one uses your account's limit.")};
}

// --- JSON ----------------------------------------------------------------------------------

namespace PresetJson {

nlohmann::json toJson(const std::vector<Preset>& presets)
{
    json out = json::array();
    for (const Preset& p : presets) {
        json o = json::object();
        o["id"] = idText(p.id);
        o["name"] = p.name.toStdString();
        json nodes = json::array();
        for (const Preset::Node& n : p.nodes)
            nodes.push_back(nodeJson(n));
        o["nodes"] = std::move(nodes);
        json groups = json::array();
        for (const Preset::Group& g : p.groups) {
            json go = json::object();
            go["name"] = g.name.toStdString();
            // Written as a plain array of integers, unlike links, which are texts because they
            // have to tell nodes from groups.
            go["members"] = g.members;
            if (g.color)
                go["color"] = *g.color;
            groups.push_back(std::move(go));
        }
        o["groups"] = std::move(groups);
        out.push_back(std::move(o));
    }
    return out;
}

// Presets are collected in a local list and returned only when the last one has passed, so a fault
// in any entry yields no partial result. References are not resolved here: a link naming a node
// that does not exist is accepted and dropped when stamping.
std::vector<Preset> fromJson(const nlohmann::json& value)
{
    std::vector<Preset> out;
    for (const json& o : arrayOf(value, kMaxPresets)) {
        if (!o.is_object())
            refuse("a preset must be an object");
        Preset p;
        p.id = uuid(member(o, "id"));
        p.name = text(member(o, "name"));
        for (const json& n : arrayOf(member(o, "nodes"), kMaxNodes))
            p.nodes.push_back(nodeFrom(n));
        for (const json& g : arrayOf(member(o, "groups"), kMaxGroups)) {
            if (!g.is_object())
                refuse("a group must be an object");
            Preset::Group group;
            group.name = text(member(g, "name"));
            for (const json& m : arrayOf(member(g, "members"), kMaxRefs)) {
                const std::int64_t i = integer(m);
                // Out-of-range members are dropped when stamping; here they only must fit an int.
                if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
                    refuse("a member is out of range");
                group.members.push_back(int(i));
            }
            if (const json* c = optionalMember(g, "color"))
                group.color = integer(*c);
            p.groups.push_back(std::move(group));
        }
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace PresetJson

// --- Store ---------------------------------------------------------------------------------

PresetStore& PresetStore::shared()
{
    // Allocated once and never deleted, so the store stays usable during shutdown and references
    // to it do not dangle.
    static PresetStore* store = new PresetStore(BoardStore::root() + QStringLiteral("/presets.json"));
    return *store;
}

// Loading happens before anyone can connect to the signals, so load() sets the notice without
// emitting; a caller reads notice() after construction.
PresetStore::PresetStore(QString file, QObject* parent) : QObject(parent), m_file(std::move(file)) { load(); }

void PresetStore::load()
{
    const std::string path = m_file.toStdString();
    // Leaves the store empty but usable. The flag makes persist() move the old file away first, so
    // that the empty list does not replace the user's data.
    const auto unreadable = [&](const std::string& why) {
        m_saved.clear();
        m_unreadable = true;
        log("presets: " + path + " cannot be read (" + why + "); it is moved aside before the next save");
        m_notice = QStringLiteral("Saved presets cannot be read (%1). They stay in %2 and are set aside when a preset "
                                  "is next saved.")
                       .arg(QString::fromStdString(why), m_file);
    };
    // Comes before readFile so that an oversized file is never brought into memory. A missing file
    // has size 0 and passes on to the check below.
    if (QFileInfo(m_file).size() > PresetJson::kMaxFileBytes) {
        unreadable("larger than " + std::to_string(PresetJson::kMaxFileBytes / (1024 * 1024)) + " MB");
        return;
    }
    const auto bytes = readFile(path);
    if (!bytes) {
        // Missing is the usual first run; anything else at the path is not ours to overwrite.
        if (QFileInfo::exists(m_file) || QFileInfo(m_file).isSymLink())
            unreadable("not a readable file");
        return;
    }
    // The assignment is reached only after a complete parse. Both the parser's and our own
    // exceptions end in the same notice, so a damaged file does not stop the program.
    try {
        const auto value = parseJson(*bytes);
        if (!value)
            refuse("not JSON");
        m_saved = PresetJson::fromJson(*value);
    } catch (const std::exception& e) {
        unreadable(e.what());
    }
}

// Example: saved names "Set 3", "Team 7" and "Alpha" give "Set 8", because the word before the
// number is not looked at. With no numbered name the result is "Set 1".
QString PresetStore::nextName() const
{
    std::optional<std::int64_t> largest;
    for (const Preset& p : m_saved) {
        const auto n = lastNumber(p.name);
        // A number at the limit cannot be followed; it is passed over rather than wrapped.
        if (!n || *n == std::numeric_limits<std::int64_t>::max())
            continue;
        if (!largest || *n > *largest)
            largest = n;
    }
    return QStringLiteral("Set ") + QString::number(largest ? *largest + 1 : 1);
}

std::optional<Preset> PresetStore::save(const Board& board)
{
    auto preset = Preset::capture(board, nextName());
    if (!preset)
        return std::nullopt;
    // The list changes and is announced before the write, and it is not rolled back if the write
    // fails. The preset is returned either way; a failure shows only in problem(), and the next
    // successful write includes it, since the whole list is written.
    m_saved.push_back(*preset);
    Q_EMIT savedChanged();
    persist();
    return preset;
}

void PresetStore::remove(const QUuid& id)
{
    const auto before = m_saved.size();
    std::erase_if(m_saved, [&](const Preset& p) { return p.id == id; });
    if (m_saved.size() != before)
        Q_EMIT savedChanged();
    // Runs even when no preset matched, so a call can also retry an earlier write that failed.
    persist();
}

void PresetStore::persist()
{
    const std::string path = m_file.toStdString();
    std::string error;
    if (m_unreadable) {
        // The old file may hold presets someone wants back: keep it beside the new one.
        if (const auto aside = moveAside(path, Clock::system().now().toSecsSinceEpoch(), &error)) {
            log("presets: the unreadable file was kept as " + *aside);
            m_notice = QStringLiteral("Saved presets that could not be read were set aside as %1.")
                           .arg(QString::fromStdString(*aside));
            Q_EMIT noticeChanged();
        } else if (!error.empty()) {
            log("presets: cannot move the unreadable file aside: " + error);
            setProblem(QStringLiteral("Presets not saved: the old presets file cannot be moved aside (%1).")
                           .arg(QString::fromStdString(error)));
            // Stops before anything is written and leaves m_unreadable set, so the next save tries
            // the move again. When moveAside gives neither a path nor an error, the code goes on
            // to the write.
            return;
        }
        m_unreadable = false;
    }
    // Everything before the last slash: "/data/presets.json" gives "/data". A bare file name gives
    // an empty text, and no folder is created.
    const QString folder = m_file.section(u'/', 0, -2);
    if (!folder.isEmpty())
        Paths::makeDataDir(folder);
    // The output is compact JSON. The replace handler puts a substitute character in place of
    // invalid UTF-8, where the default handler would throw out of this function.
    if (!writeFileAtomic(path, PresetJson::toJson(m_saved).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), &error,
                         privateFile())) {
        log("presets: cannot write " + path + ": " + error);
        setProblem(QStringLiteral("Presets not saved: %1").arg(QString::fromStdString(error)));
        return;
    }
    setProblem(std::nullopt);
}

void PresetStore::setProblem(std::optional<QString> problem)
{
    // Listeners hear only of changes: repeated successful saves stay silent, and so does the same
    // failure message twice in a row.
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

} // namespace vesk

#include "moc_presets.cpp"

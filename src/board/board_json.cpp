/*
 * Turns a board into the bytes of its file and back. Reading parses the bytes into an nlohmann
 * document and walks it record by record; a faulty member throws, and decodeBoard turns the throw
 * into an error text and an empty result, so its caller gets a whole board or none. Numbers and
 * sizes out of range are not faults: coordinates and zoom are clamped, while long texts and
 * surplus tiles are cut and counted in BoardCuts, which cutNote puts into words. Writing builds no
 * document and streams the records directly, so the code itself has to emit the keys in sorted
 * order.
 */
#include "board/board_json.h"

// Records are built with designated initializers naming only the id, so that reading a file
// does not draw a fresh random id first; the other members keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "board/board.h"
#include "board/board_limits.h"
#include "common/std/json_parse.h"
#include "common/std/json_writer.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"
#include "records/planning_json.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vesk {

using nlohmann::json;
using namespace json_read;

namespace {

// Takes exactly two elements: [1, 2] gives {1, 2}, while [1], [1, 2, 3] and an object are refused.
// The size has to be checked first, because operator[] on a const json array does no bounds check.
std::pair<double, double> readPair(const json& v)
{
    if (!v.is_array() || v.size() != 2) throw JsonDecodeError("expected a pair of numbers");
    return {number(v[0]), number(v[1])};
}

// The repository: an absolute file URL of a local folder. Anything else (a relative URL,
// another scheme, a host, a query or fragment, a NUL in the path) names no folder of this
// machine, and a board that claims one is as faulty as one with a broken UUID.
QUrl readRepo(const json& v)
{
    const QString s = string(v);
    // StrictMode makes QUrl reject malformed input, where the default mode would try to repair it
    // and might name a different folder.
    const QUrl url(s, QUrl::StrictMode);
    if (s.isEmpty() || !url.isValid()) throw JsonDecodeError("repo is not a URL");
    if (url.scheme() != QLatin1String("file") || !url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        throw JsonDecodeError("repo is not the file URL of a local folder");
    // The path is decoded here rather than by QUrl, which turns some valid characters (the
    // non-characters such as U+FFFF) into replacement characters; rebuilt the way every
    // folder URL of ours is made, the board reads back equal to the one that was written.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toUtf8();
    // Taking the path fully encoded means one decoding undoes it exactly: /a%2520b becomes /a%20b,
    // not "/a b".
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
    // Checked on the decoded path, since an escaped NUL (%00) is still plain text before that.
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')))
        throw JsonDecodeError("repo is not the file URL of a local folder");
    return localFolderUrl(path);
}

// Numbers that place things on the board. The file may hold any finite JSON number (1e-310,
// 1e308); bounded here, placement and arranging, which add and divide them, can never reach a
// number that cannot be saved.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 2.0;
// Far outside the 24000 x 24000 board, and small enough that sums of any number of tiles
// stay finite.
constexpr double kCoordinateLimit = 1e9;

double boardZoom(double zoom)
{
    // Zero, negative, subnormal and non-finite zooms scale nothing sensibly: the default.
    if (!std::isnormal(zoom) || zoom < 0) return 1;
    // The result lies between 0.1 and 2: 0.05 becomes 0.1 and 3 becomes 2, while 0, -1 and 1e-310
    // were already turned into 1 above.
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

double coordinate(double v)
{
    // NaN needs its own case because std::clamp would hand it back: comparisons with it are false.
    // Infinities need none and end at plus or minus 1e9.
    if (std::isnan(v)) return 0;
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// Only the color may be missing, and it then stays unset so that streamBoard leaves the key out
// again. Member ids are not compared with the board's tiles here, so a group can name a tile that
// is gone or was left out by the limit.
Board::Group groupFromJson(const json& o)
{
    expectObject(o, "group");
    Board::Group g{.id = uuid(required(o, "id"))};
    g.name = string(required(o, "name"));
    g.members = uuids(required(o, "members"));
    if (auto v = optional(o, "color")) g.color = integer(*v);
    return g;
}

// Cuts `text` to `limit` characters, never between the two halves of a surrogate pair; true
// when it was longer.
bool cut(QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return false;
    // Lengths count UTF-16 units. With limit 3 and "ab" followed by an emoji (two units), unit 2
    // is the high half, so the text is cut to "ab", one unit short of the limit.
    const bool pairSplit = limit > 0 && text.at(limit - 1).isHighSurrogate();
    text.truncate(pairSplit ? limit - 1 : limit);
    return true;
}

// Shortens the texts in place after the tile has been decoded. cut() answers a bool, so each +=
// adds 1 for a shortened text and 0 for one left alone.
void keepWithinLimits(Tile& t, BoardCuts& cuts)
{
    cuts.titles += cut(t.title, BoardLimits::kTitleChars);
    if (t.text)
        cuts.texts += cut(*t.text, BoardLimits::kTextChars);
    if (t.checklist)
        for (Checklist::Item& item : t.checklist->items)
            cuts.items += cut(item.text, BoardLimits::kItemChars);
    if (t.kanban)
        for (Kanban::Column& column : t.kanban->columns)
            for (Kanban::Card& card : column.cards) {
                cuts.titles += cut(card.title, BoardLimits::kTitleChars);
                cuts.items += cut(card.notes, BoardLimits::kItemChars);
            }
    if (t.events)
        for (CalendarEvent& event : *t.events)
            cuts.titles += cut(event.title, BoardLimits::kTitleChars);
}

QString counted(std::size_t n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

} // namespace

QString cutNote(const Board& board, const BoardCuts& cuts)
{
    // A board without a name is called by its repository's folder: /src/app gives "app". When that
    // is empty too, the sentence starts with a plain "The board".
    QString name = board.name.value_or(QString());
    if (name.isEmpty() && board.repo)
        name = QDir(board.repo->toLocalFile()).dirName();
    // One phrase for each counter above zero. Callers should have at least one such counter, or
    // nothing would follow the colon in the sentence.
    QStringList what;
    if (cuts.tiles)
        what << counted(cuts.tiles, "tile", "tiles") + QStringLiteral(" past the first ")
                    + QString::number(BoardLimits::kTiles) + QStringLiteral(" left out");
    // Two cut texts read "the text of 2 tiles cut to 1000000 characters".
    if (cuts.texts)
        what << QStringLiteral("the text of ") + counted(cuts.texts, "tile", "tiles") + QStringLiteral(" cut to ")
                    + QString::number(BoardLimits::kTextChars) + QStringLiteral(" characters");
    if (cuts.titles)
        what << counted(cuts.titles, "title", "titles") + QStringLiteral(" cut to ")
                    + QString::number(BoardLimits::kTitleChars) + QStringLiteral(" characters");
    if (cuts.items)
        what << counted(cuts.items, "item", "items") + QStringLiteral(" cut to ")
                    + QString::number(BoardLimits::kItemChars) + QStringLiteral(" characters");
    const QString subject = name.isEmpty() ? QStringLiteral("The board")
                                           : QStringLiteral("The board \u00AB") + name + QStringLiteral("\u00BB");
    return subject + QStringLiteral(" held more than a board keeps and was cut as it was read: ") + what.join(QStringLiteral(", "))
           + QStringLiteral(". Its file holds the cut board from its next save.");
}

// A missing id, kind, title, command, cwd or frame throws. The other members stay unset when their
// key is absent, which is how streamTile knows to leave the key out again.
Tile tileFromJson(const json& o)
{
    expectObject(o, "tile");
    Tile t{.id = uuid(required(o, "id"))};
    t.kind = string(required(o, "kind"));
    t.title = string(required(o, "title"));
    t.command = string(required(o, "command"));
    t.cwd = string(required(o, "cwd"));
    const json& frame = required(o, "frame");
    // readPair only vets the inner pairs, so the outer array is checked here before it is indexed.
    // [[10, 20], [640, 420]] is a tile at 10, 20 that is 640 wide and 420 high.
    if (!frame.is_array() || frame.size() != 2) throw JsonDecodeError("frame is not [[x, y], [w, h]]");
    const auto [x, y] = readPair(frame[0]);
    const auto [w, h] = readPair(frame[1]);
    // std::min only lowers a side, so one below kMaxTileSide keeps its value. coordinate() runs
    // first and has already replaced NaN, which leaves min two ordinary numbers to compare.
    t.frame = QRectF(coordinate(x), coordinate(y), std::min(coordinate(w), kMaxTileSide), std::min(coordinate(h), kMaxTileSide));
    if (auto v = optional(o, "sessionID")) t.sessionID = uuid(*v);
    if (auto v = optional(o, "initialPrompt")) t.initialPrompt = string(*v);
    if (auto v = optional(o, "profile")) t.profile = uuid(*v);
    if (auto v = optional(o, "file")) t.file = string(*v);
    // Links, like the lead below, are taken as written without checking that they name something
    // on the board; BoardOps::pruneLinks is what drops stale ones.
    if (auto v = optional(o, "links")) t.links = uuids(*v);
    if (auto v = optional(o, "lead")) t.lead = uuid(*v);
    if (auto v = optional(o, "autopilot")) t.autopilot = boolean(*v);
    if (auto v = optional(o, "worktree")) t.worktree = string(*v);
    if (auto v = optional(o, "checklist")) t.checklist = checklistFromJson(*v);
    if (auto v = optional(o, "kanban")) t.kanban = kanbanFromJson(*v);
    if (auto v = optional(o, "events")) t.events = list(*v, "events", eventFromJson);
    if (auto v = optional(o, "questions"))
        t.questions = list(*v, "questions", questionFromJson);
    if (auto v = optional(o, "systemCalendars")) t.systemCalendars = strings(*v);
    if (auto v = optional(o, "writeCalendar")) t.writeCalendar = string(*v);
    if (auto v = optional(o, "url")) t.url = string(*v);
    if (auto v = optional(o, "tabs")) t.tabs = strings(*v);
    if (auto v = optional(o, "device")) t.device = string(*v);
    if (auto v = optional(o, "landscape")) t.landscape = boolean(*v);
    if (auto v = optional(o, "text")) t.text = string(*v);
    return t;
}

Board boardFromJson(const json& o, BoardCuts* cutsOut)
{
    expectObject(o, "board");
    // The version is kept as read and compared with nothing here; encodeBoard writes the same
    // number back.
    Board b{.version = integer(required(o, "version")), .id = uuid(required(o, "id"))};
    if (auto v = optional(o, "name")) b.name = string(*v);
    if (auto v = optional(o, "archived")) b.archived = boolean(*v);
    if (auto v = optional(o, "repo")) b.repo = readRepo(*v);
    // Tiles past the number a board holds are not read at all.
    BoardCuts cuts;
    const json& tiles = required(o, "tiles");
    expectArray(tiles, "tiles");
    // With 10003 tiles in the file, kept is 10000 and cuts.tiles ends as 3. A fault inside a
    // surplus tile does not make the board faulty, as that tile is never decoded.
    const std::size_t kept = std::min(tiles.size(), BoardLimits::kTiles);
    b.tiles.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        // Each tile is shortened as soon as it is stored, so apart from the parsed document no
        // more than one overlong tile is held at a time.
        b.tiles.push_back(tileFromJson(tiles[i]));
        keepWithinLimits(b.tiles.back(), cuts);
    }
    // Cannot wrap below zero, because kept is at most the number of tiles.
    cuts.tiles = tiles.size() - kept;
    const json& viewport = required(o, "viewport");
    expectObject(viewport, "viewport");
    const auto [x, y] = readPair(required(viewport, "origin"));
    b.viewport.origin = QPointF(coordinate(x), coordinate(y));
    b.viewport.zoom = boardZoom(number(required(viewport, "zoom")));
    // An absent list stays distinct from an empty one: streamBoard writes no key for the first and
    // [] for the second.
    if (auto v = optional(o, "groups")) b.groups = list(*v, "groups", groupFromJson);
    // Written only after everything has been read, so a board that throws leaves the caller's
    // counters as they were. A successful read overwrites them, zeros included, and does not add
    // to them.
    if (cutsOut)
        *cutsOut = cuts;
    return b;
}

namespace {

// Order and duplicates are written as they stand in the list.
void streamIds(JsonStream& out, const std::vector<QUuid>& list)
{
    out.beginArray();
    for (const auto& u : list) streamId(out, u);
    out.endArray();
}

void streamTexts(JsonStream& out, const std::vector<QString>& list)
{
    out.beginArray();
    for (const auto& s : list) streamText(out, s);
    out.endArray();
}

// Writes the form readPair accepts; a tile's frame is two of these, the viewport's origin one.
void streamPair(JsonStream& out, double a, double b)
{
    out.beginArray();
    out.number(a);
    out.number(b);
    out.endArray();
}

// Keys in ascending order.
void streamTile(JsonStream& out, const Tile& t)
{
    // Nothing sorts the keys afterwards, so a new member has to be put in at its alphabetical
    // place, as "device" is between "cwd" and "events".
    out.beginObject();
    // Tests whether the member is set, not its value: a set false is written as false, so it stays
    // different from an absent key when read back.
    if (t.autopilot) { out.key("autopilot"); out.boolean(*t.autopilot); }
    if (t.checklist) { out.key("checklist"); streamJson(out, *t.checklist); }
    out.key("command"); streamText(out, t.command);
    out.key("cwd"); streamText(out, t.cwd);
    if (t.device) { out.key("device"); streamText(out, *t.device); }
    if (t.events) {
        out.key("events");
        out.beginArray();
        for (const auto& e : *t.events) streamJson(out, e);
        out.endArray();
    }
    if (t.file) { out.key("file"); streamText(out, *t.file); }
    out.key("frame");
    out.beginArray();
    streamPair(out, t.frame.x(), t.frame.y());
    streamPair(out, t.frame.width(), t.frame.height());
    out.endArray();
    out.key("id"); streamId(out, t.id);
    if (t.initialPrompt) { out.key("initialPrompt"); streamText(out, *t.initialPrompt); }
    if (t.kanban) { out.key("kanban"); streamJson(out, *t.kanban); }
    out.key("kind"); streamText(out, t.kind);
    if (t.landscape) { out.key("landscape"); out.boolean(*t.landscape); }
    if (t.lead) { out.key("lead"); streamId(out, *t.lead); }
    if (t.links) { out.key("links"); streamIds(out, *t.links); }
    if (t.profile) { out.key("profile"); streamId(out, *t.profile); }
    if (t.questions) {
        out.key("questions");
        out.beginArray();
        for (const auto& q : *t.questions) streamJson(out, q);
        out.endArray();
    }
    if (t.sessionID) { out.key("sessionID"); streamId(out, *t.sessionID); }
    if (t.systemCalendars) { out.key("systemCalendars"); streamTexts(out, *t.systemCalendars); }
    if (t.tabs) { out.key("tabs"); streamTexts(out, *t.tabs); }
    if (t.text) { out.key("text"); streamText(out, *t.text); }
    out.key("title"); streamText(out, t.title);
    if (t.url) { out.key("url"); streamText(out, *t.url); }
    if (t.worktree) { out.key("worktree"); streamText(out, *t.worktree); }
    if (t.writeCalendar) { out.key("writeCalendar"); streamText(out, *t.writeCalendar); }
    out.endObject();
}

void streamBoard(JsonStream& out, const Board& b)
{
    out.beginObject();
    if (b.archived) { out.key("archived"); out.boolean(*b.archived); }
    if (b.groups) {
        out.key("groups");
        out.beginArray();
        for (const auto& g : *b.groups) {
            out.beginObject();
            if (g.color) { out.key("color"); out.integer(*g.color); }
            out.key("id"); streamId(out, g.id);
            out.key("members"); streamIds(out, g.members);
            out.key("name"); streamText(out, g.name);
            out.endObject();
        }
        out.endArray();
    }
    out.key("id"); streamId(out, b.id);
    if (b.name) { out.key("name"); streamText(out, *b.name); }
    if (b.repo) { out.key("repo"); out.string(b.repo->toString(QUrl::FullyEncoded).toStdString()); }
    out.key("tiles");
    out.beginArray();
    for (const auto& t : b.tiles) streamTile(out, t);
    out.endArray();
    out.key("version"); out.integer(b.version);
    out.key("viewport");
    out.beginObject();
    out.key("origin"); streamPair(out, b.viewport.origin.x(), b.viewport.origin.y());
    out.key("zoom"); out.number(b.viewport.zoom);
    out.endObject();
    out.endObject();
}

} // namespace

std::optional<std::string> encodeBoard(const Board& board, std::string* error, JsonFormat format)
{
    // Written straight from the records (no intermediate document): saves run often.
    std::string text;
    // A starting size that spares regrowing while streaming: 64 KiB plus 1 KiB a tile, so 167936
    // bytes for 100 tiles. It is no limit, as the string grows when it needs more.
    text.reserve(64 * 1024 + board.tiles.size() * 1024);
    JsonStream out(text, format);
    streamBoard(out, board);
    // Asked once, after the whole board is streamed and before the text is handed out. Reading
    // bounds the coordinates and the zoom, but a value changed in memory since then can still be
    // infinite or NaN.
    if (!out.ok()) {
        if (error) *error = "the board holds a number that is not finite";
        return std::nullopt;
    }
    return text;
}

std::optional<Board> decodeBoard(std::string_view bytes, std::string* error, BoardCuts* cuts)
{
    // `error` may be null and is written only on failure, so callers must go by the returned
    // optional and not by an empty error text.
    const auto doc = parseJson(bytes);
    if (!doc) {
        if (error) *error = "not one JSON value, or nested too deeply";
        return std::nullopt;
    }
    // Catches every std::exception, which also turns a library's own exception or a failed
    // allocation into an error text.
    try {
        return boardFromJson(*doc, cuts);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

} // namespace vesk

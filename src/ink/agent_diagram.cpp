/*
 * Follows diagram files that agents were asked to draw and passes them on as reduced, bounded
 * JSON. A request records the file with its current date and sends the order; each call of `check`
 * then compares dates, runs changed files through `sanitize` and hands the result to the caller's
 * `insert`. Diagrams for a board other than the one passed in stay in `m_waiting` until a call
 * names their board. `m_boards` remembers a file's board as long as the file is watched or
 * waiting.
 */
#include "ink/agent_diagram.h"

#include "common/clock.h"
#include "common/text_file.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "ink/ink_state.h"
#include "orders/delivery.h"
#include "orders/orders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vesk::AgentDiagram {

namespace {

using json = nlohmann::json;

// Returns a finite number within the range whatever the file holds: with `width` missing a shape
// gets 180, with 0 it gets 1, and with a string in its place 180 again.
double number(const json& object, const char* key, double fallback, double low, double high)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return fallback;
    const double v = it->get<double>();
    if (!std::isfinite(v))
        return fallback;
    return std::clamp(v, low, high);
}

// A text field, cut to the longest text the editor is given (whole characters).
std::optional<std::string> text(const json& object, const char* key, int limit = kMaxTextLength)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const QString s = QString::fromStdString(it->get<std::string>());
    if (s.size() <= limit)
        return s.toStdString();
    int cut = limit;
    // The limit counts UTF-16 units; if the cut would part a surrogate pair, the whole character
    // goes, leaving one unit less.
    if (s.at(cut - 1).isHighSurrogate())
        --cut;
    return s.left(cut).toStdString();
}

// {"text": ...} of a nested object such as "label".
std::optional<std::string> nestedText(const json& object, const char* key, const char* field)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    return text(*it, field);
}

// Builds a new object from known keys instead of deleting from `in`, so unlisted fields and types
// do not get through. Shapes get defaults for bad numbers, but an arrow without both end ids, or a
// text element without text, is dropped.
std::optional<json> element(const json& in)
{
    if (!in.is_object())
        return std::nullopt;
    const auto type = in.find("type");
    if (type == in.end() || !type->is_string())
        return std::nullopt;
    const std::string kind = type->get<std::string>();
    json out = json::object();
    out["type"] = kind;
    if (const auto id = text(in, "id", 120))
        out["id"] = *id;
    if (kind == "rectangle" || kind == "ellipse" || kind == "diamond") {
        out["x"] = number(in, "x", 0, -kMaxCoordinate, kMaxCoordinate);
        out["y"] = number(in, "y", 0, -kMaxCoordinate, kMaxCoordinate);
        out["width"] = number(in, "width", 180, 1, kMaxExtent);
        out["height"] = number(in, "height", 70, 1, kMaxExtent);
        if (const auto label = nestedText(in, "label", "text"))
            out["label"] = {{"text", *label}};
        if (const auto style = text(in, "strokeStyle", 16);
            style && (*style == "solid" || *style == "dashed" || *style == "dotted"))
            out["strokeStyle"] = *style;
        return out;
    }
    if (kind == "arrow") {
        const auto start = nestedText(in, "start", "id");
        const auto end = nestedText(in, "end", "id");
        if (!start || !end)
            return std::nullopt;
        out["start"] = {{"id", start->substr(0, 120)}};
        out["end"] = {{"id", end->substr(0, 120)}};
        if (const auto label = nestedText(in, "label", "text"))
            out["label"] = {{"text", *label}};
        return out;
    }
    if (kind == "text") {
        const auto t = text(in, "text");
        if (!t)
            return std::nullopt;
        out["x"] = number(in, "x", 0, -kMaxCoordinate, kMaxCoordinate);
        out["y"] = number(in, "y", 0, -kMaxCoordinate, kMaxCoordinate);
        out["text"] = *t;
        out["fontSize"] = number(in, "fontSize", 20, 6, 200);
        return out;
    }
    return std::nullopt;
}

std::optional<QDateTime> modified(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    const QDateTime at = info.lastModified().toUTC();
    if (!at.isValid())
        return std::nullopt;
    return at;
}

} // namespace

std::optional<Sanitized> sanitize(const QByteArray& bytes)
{
    if (bytes.size() > kMaxFileBytes)
        return std::nullopt;
    // With exceptions turned off, broken JSON such as a half-written file comes back as discarded.
    const json in = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (in.is_discarded() || !in.is_object())
        return std::nullopt;
    const auto list = in.find("elements");
    if (list == in.end() || !list->is_array())
        return std::nullopt;
    json elements = json::array();
    for (const json& e : *list) {
        // Counts kept elements, so dropped ones use up no places.
        if (int(elements.size()) >= kMaxElements)
            break;
        if (auto kept = element(e))
            elements.push_back(std::move(*kept));
    }
    const json out = {{"type", "excalidraw"}, {"version", 2}, {"elements", elements}};
    // The default handler would throw on invalid UTF-8; `replace` writes a replacement character
    // instead.
    return Sanitized{QString::fromStdString(out.dump(-1, ' ', false, json::error_handler_t::replace)),
                     int(elements.size())};
}

// `age` is in seconds. A finished or stopped agent leaves the file watched up to 15, so a request
// to an idle agent is not given up before it can start; at 16 it ends. A running agent with
// another status, or none known, has until 1200.
bool keepWatching(double age, const std::optional<AgentStatus>& status, bool running)
{
    const bool finished = status && (*status == AgentStatus::ready || *status == AgentStatus::error
                                     || *status == AgentStatus::idle);
    if (finished || !running)
        return age <= 15;
    return age <= 1200;
}

// ---- Requests ------------------------------------------------------------------------------

void Requests::requestAt(Orders& orders, const QString& what, const QUuid& agent, const QString& path,
                         const QUuid& board, QPointF target)
{
    m_boards.insert(path, board);
    m_waiting.remove(path);
    // The date is taken before the order goes out, so a file already there does not count as the
    // agent's answer until it changes.
    m_ink.setDrawing(path, Ink::Drawing{agent, target, modified(path), orders.clock().now()});
    orders.delivery().deliver(prompt(what, path), agent, orders.consoles().title(agent, QStringLiteral("Claude")));
}

std::optional<QString> Requests::request(Orders& orders, const QString& what, const std::optional<QUuid>& agent,
                                         const QString& repoFolder, const QUuid& board, QPointF target)
{
    // `agent` is dereferenced below, so `canSend` has to refuse an empty one.
    if (!canSend(what, agent) || repoFolder.isEmpty())
        return std::nullopt;
    const QString path = fileFor(repoFolder, [this](const QString& p) { return reserved(p); });
    requestAt(orders, what, *agent, path, board, target);
    return path;
}

bool Requests::reserved(const QString& path) const
{
    // A path is taken from the request on, even before its file exists, so two requests in a row
    // do not get the same name.
    return m_ink.drawings().contains(path) || m_waiting.contains(path);
}

std::optional<QUuid> Requests::board(const QString& path) const
{
    const auto it = m_boards.constFind(path);
    if (it == m_boards.cend())
        return std::nullopt;
    return it.value();
}

bool Requests::watching() const { return !m_waiting.isEmpty() || !m_ink.drawings().isEmpty(); }

void Requests::check(const Orders& orders, const QUuid& board, const Insert& insert, const QDateTime& now)
{
    // Finished diagrams that waited for this board.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->board != board) {
            ++it;
            continue;
        }
        // Copied first, since erasing ends the entry's life.
        const Waiting w = *it;
        const QString path = it.key();
        it = m_waiting.erase(it);
        // A file still being watched may change again and then needs its board.
        if (!m_ink.drawings().contains(path))
            m_boards.remove(path);
        if (insert)
            insert(w.diagram, path, w.target);
    }

    // A copy, because `removeDrawing` below changes the collection being walked.
    const QMap<QString, Ink::Drawing> entries = m_ink.drawings();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString& path = it.key();
        const Ink::Drawing& d = it.value();
        const std::optional<QDateTime> at = modified(path);
        // A file missing at the request has no stored date, so its first appearance counts as a
        // change; a file missing now is passed over.
        if (at && at != d.modified) {
            std::optional<Sanitized> diagram;
            if (const auto bytes = readUserFile(path, kMaxFileBytes))
                diagram = sanitize(*bytes);
            // A file being written is tried again on the next pass: its date is not taken.
            if (diagram) {
                if (m_ink.drawings().contains(path))
                    m_ink.setDrawingModified(path, at);
                const QUuid owner = m_boards.value(path, board);
                // A valid but empty diagram inserts nothing, yet its date has been taken, so it is
                // not read again until it changes.
                if (diagram->elements > 0) {
                    if (owner == board) {
                        if (insert)
                            insert(diagram->json, path, d.target);
                    } else {
                        // A newer diagram for the same path replaces the one waiting.
                        m_waiting.insert(path, Waiting{owner, diagram->json, d.target});
                    }
                }
            }
        }
        const double age = d.started.msecsTo(now) / 1000.0;
        const auto& statuses = orders.consoles().status();
        const auto status = statuses.constFind(d.agent);
        const std::optional<AgentStatus> s =
            status == statuses.cend() ? std::nullopt : std::optional<AgentStatus>(status.value());
        // Decided after the read, so a last change is still picked up in the pass that ends the
        // watch.
        if (!keepWatching(age, s, orders.terminals().running(d.agent))) {
            m_ink.removeDrawing(path);
            if (!m_waiting.contains(path))
                m_boards.remove(path);
        }
    }
}

} // namespace vesk::AgentDiagram

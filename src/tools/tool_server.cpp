#include "tools/tool_server.h"

#include "common/std/json_parse.h"
#include "common/std/json_writer.h"
#include "common/std/unix_socket.h"
#include "records/planning_json.h"

#include <QMetaObject>

#include <algorithm>
#include <thread>

namespace vesk {

namespace {

const ToolAnswer kBadRequest{false, QStringLiteral("Bad request")};

// Written to a client the moment its call is carried out, ahead of the answer: JSON readers
// skip white space, and a client that gives up can tell from it whether its call ran.
constexpr std::string_view kTaken = " ";

ToolAnswer tooLong()
{
    return {false, QStringLiteral("The request is too long: the tool socket takes at most %1 bytes (1 MiB) per call. "
                                  "Nothing was done. Keep arguments short; put long text in a file and name the file.")
                       .arg(UnixSocket::kMaxLine)};
}

} // namespace

ToolServer::Service ToolServer::serve(Handler handler)
{
    Service service;
    service.batch = [handler = std::move(handler)](const std::vector<ToolRequest>& requests, const Send& send) {
        std::vector<ToolAnswer> answers;
        answers.reserve(requests.size());
        for (const ToolRequest& r : requests)
            answers.push_back(handler(r.tile, r.tool, r.args));
        send(answers);
    };
    return service;
}

ToolServer::ToolServer(Handler handler, QObject* parent) : ToolServer(serve(std::move(handler)), Limits{}, parent) {}

ToolServer::ToolServer(Handler handler, Limits limits, QObject* parent)
    : ToolServer(serve(std::move(handler)), limits, parent)
{
}

ToolServer::ToolServer(Service service, QObject* parent) : ToolServer(std::move(service), Limits{}, parent) {}

ToolServer::ToolServer(Service service, Limits limits, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_limits(limits)
{
    UnixSocket::ignoreSigpipe();
}

// The server threads end before anything they use goes away.
ToolServer::~ToolServer() { m_server.reset(); }

bool ToolServer::listen(const std::string& path)
{
    if (m_server)
        return true;
    const int fd = UnixSocket::listen(path);
    if (fd < 0)
        return false;
    UnixSocket::LineServer::Limits limits;
    limits.firstByte = m_limits.firstByte;
    limits.idle = m_limits.idle;
    limits.connection = m_limits.connection;
    limits.answer = m_limits.answer;
    limits.maxConnections = m_limits.maxConnections;
    // Half the processors, up to 4: enough to keep reads from queueing behind one another,
    // while the agents' own vesk-mcp processes have the rest.
    limits.threads = m_limits.threads
        ? m_limits.threads
        : std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    // Only this user's own programs may drive the tools.
    limits.refusal = encodeAnswer(kBadRequest);
    m_server = std::make_unique<UnixSocket::LineServer>(
        fd, "vesk.tools", limits,
        [this](UnixSocket::LineServer::Id id, UnixSocket::Line line) { return take(id, line); });
    return true;
}

std::optional<std::string> ToolServer::take(UnixSocket::LineServer::Id id, const UnixSocket::Line& line)
{
    if (line.end == UnixSocket::LineEnd::tooLong)
        return encodeAnswer(tooLong());
    auto request = parseRequest(line.text);
    if (!request)
        return encodeAnswer(kBadRequest);
    if (m_service.read)
        if (const auto answer = m_service.read(*request))
            return encodeAnswer(*answer);
    bool first = false;
    {
        const std::lock_guard lock(m_mutex);
        first = m_waiting.empty();
        m_waiting.push_back({id, std::move(*request)});
    }
    // One call for all that wait: the requests arriving before it runs join its batch. It runs
    // only while this server exists (Qt drops the call with its context object); the server
    // threads themselves never touch m_server.
    if (first)
        QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
    return std::nullopt;
}

void ToolServer::drain()
{
    std::vector<Waiting> taken;
    {
        const std::lock_guard lock(m_mutex);
        taken.swap(m_waiting);
    }
    if (taken.empty() || !m_server)
        return;
    // A call whose client has gone, or has given up waiting and shut its reading side, is not
    // carried out: the client has already said it failed. The others are told now that they run.
    std::vector<UnixSocket::LineServer::Id> ids;
    std::vector<ToolRequest> requests;
    ids.reserve(taken.size());
    requests.reserve(taken.size());
    for (Waiting& w : taken) {
        if (m_server->sendAhead(w.id, kTaken)) {
            ids.push_back(w.id);
            requests.push_back(std::move(w.request));
        } else {
            m_server->answer(w.id, std::string());
        }
    }
    if (requests.empty())
        return;
    bool sent = false;
    const Send send = [&](const std::vector<ToolAnswer>& answers) {
        if (sent)
            return;
        sent = true;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (m_server)
                m_server->answer(ids[i], encodeAnswer(i < answers.size() ? answers[i] : kBadRequest));
    };
    m_service.batch(requests, send);
    send({});
}

std::size_t ToolServer::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

std::optional<ToolRequest> ToolServer::parseRequest(std::string_view line)
{
    const auto parsed = parseJson(line);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const nlohmann::json& value = *parsed;
    const auto tile = value.find("tile");
    const auto tool = value.find("tool");
    if (tile == value.end() || tool == value.end() || !tool->is_string())
        return std::nullopt;
    ToolRequest request;
    try {
        // The canonical hyphenated form, either letter case; nothing else counts as an id.
        request.tile = json_read::uuid(*tile);
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
    request.tool = QString::fromStdString(tool->get<std::string>());
    if (const auto args = value.find("args"); args != value.end() && args->is_object())
        request.args = *args;
    return request;
}

std::string ToolServer::encodeAnswer(const ToolAnswer& answer)
{
    nlohmann::json object = {{"ok", answer.ok}, {"text", answer.text.toStdString()}};
    std::string out = writeJson(object, JsonFormat{false, true}).value_or(std::string());
    out.push_back('\n');
    return out;
}

} // namespace vesk

#include "moc_tool_server.cpp"

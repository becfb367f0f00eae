/*
 * Turns lines of JSON-RPC into answers, tool calls and cancellations. The reading thread splits
 * its input at line feeds, has a MessageScanner take the outline of each line, and lets dispatch
 * turn that into a Work: a ready answer, a request for the ask function, an id to cancel, or
 * nothing. A Session queues the work for a second thread, which asks and writes, so answers leave
 * in the order the lines came in. The two threads share the queue, the call in flight and the end
 * flags under one mutex, and an eventfd tells a running ask to give up.
 */
#include "mcp/mcp_server.h"

#include "common/std/json_parse.h"
#include "mcp/message_scanner.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace vesk::mcp {

namespace {

const char kDefaultProtocol[] = "2025-06-18";

// JSON-RPC error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// Indent -1 gives the compact form on a single line, and line feeds inside strings come out
// escaped, so a value cannot split an answer in two for a client that reads by lines.
std::string dump(const Json& value)
{
    // Text that is not UTF-8 cannot reach here (the reader refuses it and the tool client
    // repairs answers), but an answer must never fail to be written.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// {"jsonrpc":"2.0","id":<id>,"<key>":<body>} and a line feed; the id written exactly as given.
std::string answerLine(std::string_view id, const char* key, const Json& body)
{
    // Pieced together by hand because the id must go back byte for byte: read into a value and
    // dumped again, 1.0e2 would return as 100.0. The id must therefore already be valid JSON text,
    // and the key a name that needs no escaping.
    std::string out = R"({"jsonrpc":"2.0","id":)";
    out += id;
    out += R"(,")";
    out += key;
    out += R"(":)";
    out += dump(body);
    out += "}\n";
    return out;
}

Json errorBody(int code, const std::string& message) { return Json{{"code", code}, {"message", message}}; }

std::string errorLine(std::string_view id, int code, const std::string& message)
{
    return answerLine(id, "error", errorBody(code, message));
}

// The value of a member as written: the line's bytes, or what the scanner kept of a line that
// was not held.
std::optional<std::string_view> textOf(const MessageScanner::Member& m, std::optional<std::string_view> line)
{
    if (line)
        return line->substr(m.begin, m.end - m.begin);
    if (m.whole)
        return std::string_view(m.text);
    return std::nullopt;
}

std::string megabytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Writes all bytes; false when the reader has gone.
bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor handed over non-blocking: wait for room rather than lose the answer.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

McpServer::McpServer(std::string tile, Ask ask)
    : m_tile(std::move(tile)), m_ask(std::move(ask))
{
}

// A tool that failed still gives a JSON-RPC result, with isError true and its text as the content,
// so the client can tell it from a message that was refused.
std::string McpServer::callAnswer(const std::string& id, const ToolResult& result)
{
    Json content = Json::array();
    content.push_back(Json{{"type", "text"}, {"text", result.text}});
    Json body = Json::object();
    body["content"] = std::move(content);
    body["isError"] = !result.ok;
    return answerLine(id, "result", body);
}

// Decides by shape first, then checks the message step by step. The order matters: the textOf
// results for method and params are dereferenced unchecked, which holds only because a missing
// line has returned by then. It carries nothing out itself, and the Work it returns owns its data,
// so the caller may reuse the line buffer at once.
McpServer::Work McpServer::dispatch(const MessageScanner& outline, std::optional<std::string_view> line) const
{
    Work work;
    switch (outline.shape()) {
    case MessageScanner::Shape::blank:
        return work;
    case MessageScanner::Shape::broken:
        work.answer = errorLine("null", kParseError, "Parse error");
        return work;
    case MessageScanner::Shape::scalar:
        work.answer = errorLine("null", kInvalidRequest, "Invalid Request");
        return work;
    case MessageScanner::Shape::array: {
        // Batches are not part of the protocol revisions served here: each element with an id
        // is told so.
        const auto& ids = outline.batchIds();
        if (ids.empty()) {
            work.answer = errorLine("null", kInvalidRequest, "Invalid Request: batches are not supported");
            return work;
        }
        std::string out = "[";
        for (const auto& id : ids) {
            if (out.size() > 1)
                out += ',';
            out += answerLine(id.text.empty() ? "null" : id.text, "error",
                              errorBody(kInvalidRequest, "Invalid Request: batches are not supported"));
            out.pop_back();  // its line feed
        }
        out += "]\n";
        work.answer = std::move(out);
        return work;
    }
    case MessageScanner::Shape::object:
        break;
    }

    const MessageScanner::Message& m = outline.message();
    // The id as it goes back: exactly as written, or null when it cannot be written back.
    std::optional<std::string> id;
    std::string idProblem;
    if (m.id) {
        // With the line at hand textOf finds the id whatever its length, so only echoable can
        // refuse it; without the line the id must also have been kept whole.
        if (const auto text = MessageScanner::echoable(*m.id) ? textOf(*m.id, line) : std::nullopt) {
            id = std::string(*text);
        } else {
            idProblem = m.id->detail.empty() ? "the id is too long" : "the id holds " + m.id->detail;
        }
    }
    const std::string answerId = id.value_or("null");
    auto invalid = [&](const std::string& why) {
        work.answer = errorLine(answerId, kInvalidRequest, why.empty() ? "Invalid Request" : "Invalid Request: " + why);
        return work;
    };

    // Comes before the length check so that an overlong answer from the client is dropped rather
    // than answered with an error.
    if (!m.method && m.response)
        return work;  // an answer to a request; vesk-mcp sends none
    if (!line) {
        // Too long to hold: only its id was read.
        if (!m.id)
            return work;  // a notification, dropped
        return invalid("the message is longer than " + megabytes(kMaxLine));
    }
    if (!m.method)
        return invalid("");
    if (m.id && !id)
        return invalid(idProblem);

    std::optional<std::string> method;
    if (m.method->flaw == MessageScanner::Flaw::none)
        if (auto parsed = parseJson(*textOf(*m.method, line)); parsed && parsed->is_string())
            method = parsed->get<std::string>();
    if (!method)
        return invalid(m.method->flaw == MessageScanner::Flaw::none ? "the method must be a string"
                                                                     : "the method holds " + m.method->detail);

    // "params" when it is an object; an error text when it cannot be read at all.
    std::optional<Json> params;
    // Kept for later instead of answered here, because only initialize and tools/call refuse
    // unreadable parameters; ping and tools/list answer without looking at them. Parameters that
    // are valid but no object, such as [1], count as absent.
    std::string paramsProblem;
    if (m.params) {
        if (m.params->flaw != MessageScanner::Flaw::none) {
            paramsProblem = "Invalid params: the parameters hold " + m.params->detail;
        } else if (auto parsed = parseJson(*textOf(*m.params, line)); !parsed) {
            paramsProblem = "Invalid params";
        } else if (parsed->is_object()) {
            params = Json(std::move(*parsed));
        }
    }
    auto reply = [&](Json result) {
        if (id)
            work.answer = answerLine(*id, "result", result);
        return work;
    };
    auto refuseParams = [&] {
        if (id)
            work.answer = errorLine(*id, kInvalidParams, paramsProblem);
        return work;
    };

    const Catalogue& cat = catalogue();
    if (*method == "initialize") {
        if (!paramsProblem.empty())
            return refuseParams();
        Json result = Json::object();
        result["protocolVersion"] = kDefaultProtocol;
        if (params) {
            if (auto it = params->find("protocolVersion"); it != params->end() && it->is_string())
                result["protocolVersion"] = *it;
        }
        result["capabilities"] = Json{{"tools", Json::object()}};
        result["serverInfo"] = Json{{"name", "vesk"}, {"version", "1.0"}};
        result["instructions"] = cat.instructions;
        return reply(std::move(result));
    }
    if (*method == "tools/list")
        return reply(Json{{"tools", cat.tools}});
    if (*method == "tools/call") {
        if (!paramsProblem.empty())
            return refuseParams();  // not carried out: the arguments could not be read as sent
        Json request = Json::object();
        request["tile"] = m_tile;
        // A missing or mistyped name or arguments is not refused here: the application gets an
        // empty tool name or an empty object in its place.
        request["tool"] = "";
        request["args"] = Json::object();
        if (params) {
            if (auto it = params->find("name"); it != params->end() && it->is_string())
                request["tool"] = *it;
            if (auto it = params->find("arguments"); it != params->end() && it->is_object())
                request["args"] = *it;
        }
        work.request = std::move(request);
        work.hasId = id.has_value();
        if (id) {
            work.id = *id;
            // Cancellations are matched on this value, not on the text. If the id does not parse,
            // the call still runs and is answered, but no cancellation can name it.
            if (auto value = parseJson(*id))
                work.idValue = Json(std::move(*value));
        }
        return work;
    }
    if (*method == "ping")
        return reply(Json::object());
    if (*method == "notifications/cancelled" && !m.id) {
        if (params)
            if (auto it = params->find("requestId"); it != params->end())
                work.cancel = *it;
        return work;
    }
    if (id)
        work.answer = errorLine(*id, kMethodNotFound, "Method not found");
    return work;
}

std::optional<std::string> McpServer::handle(std::string_view line) const
{
    MessageScanner outline;
    outline.feed(line);
    outline.finish();
    Work work = dispatch(outline, line);
    if (work.request) {
        const ToolResult result = m_ask(*work.request, -1);
        if (work.hasId)
            return callAnswer(work.id, result);
        return std::nullopt;
    }
    return std::move(work.answer);
}

// The messages read and not yet answered, and the thread that carries them out in order.
class McpServer::Session {
public:
    // The eventfd must exist before the thread starts, since work reads m_abandon without the
    // lock. If it cannot be made, m_abandon is -1, which means none to the ask function; a
    // cancelled call may then run to its end, but its answer is still held back.
    Session(const McpServer& server, int out) : m_server(server), m_out(out)
    {
        m_abandon = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_thread = std::thread([this] { work(); });
    }

    ~Session()
    {
        end();
        if (m_abandon >= 0)
            ::close(m_abandon);
    }

    // False once nobody reads the answers any more.
    bool open() const
    {
        std::lock_guard lock(m_mutex);
        return !m_outClosed;
    }

    void submit(Work work)
    {
        // A cancellation acts at once on the reading thread and takes no place in the queue;
        // queued, it would arrive only after the call it is meant to stop.
        if (work.cancel)
            cancel(*work.cancel);
        if (!work.answer && !work.request)
            return;
        std::unique_lock lock(m_mutex);
        // Reading waits while many messages are queued, so a flood is held back in the pipe.
        m_room.wait(lock, [&] { return m_queue.size() < kQueued || m_outClosed; });
        if (m_outClosed)
            return;
        m_queue.push_back(std::make_shared<Job>(Job{std::move(work)}));
        m_ready.notify_one();
    }

    // Every message read is carried out and answered (or dropped because nobody reads).
    void end()
    {
        {
            std::lock_guard lock(m_mutex);
            // Set under the lock so that the worker cannot miss it between testing its condition
            // and going to sleep. The worker returns only once the queue is empty.
            m_ended = true;
            m_ready.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Held through shared pointers by the worker and m_inFlight at once, so that cancel can mark a
    // call already taken from the queue. The cancelled flag is guarded by m_mutex.
    struct Job {
        Work work;
        bool cancelled = false;
    };

    static bool names(const Job& job, const Json& requestId)
    {
        return job.work.idValue && *job.work.idValue == requestId;
    }

    void cancel(const Json& requestId)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& job : m_queue)
            if (names(*job, requestId))
                job->cancelled = true;
        if (m_inFlight && names(*m_inFlight, requestId)) {
            m_inFlight->cancelled = true;
            // The count stays in the eventfd, so the descriptor remains readable even if the ask
            // function has not begun to watch it yet.
            const std::uint64_t one = 1;
            ssize_t n = ::write(m_abandon, &one, sizeof one);
            (void)n;
        }
    }

    void work()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_queue.empty() || m_ended; });
                if (m_queue.empty())
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
                m_room.notify_one();
                // Nothing is carried out for a client that has gone.
                if (job->cancelled || m_outClosed)
                    continue;
                // Set under the same lock as the removal from the queue, so cancel finds the call
                // in one place or the other, with no gap between.
                if (job->work.request)
                    m_inFlight = job;
            }
            std::optional<std::string> line = std::move(job->work.answer);
            if (job->work.request) {
                // Asked without the lock, so that lines can still be queued and calls cancelled
                // while the application works.
                const ToolResult result = m_server.m_ask(*job->work.request, m_abandon);
                {
                    std::lock_guard lock(m_mutex);
                    // Clearing the call and draining the eventfd under one lock keeps a
                    // cancellation of this call from making the descriptor readable for the next
                    // one. The descriptor is non-blocking, so the read returns at once when
                    // nothing was written.
                    m_inFlight.reset();
                    std::uint64_t count;
                    ssize_t n = ::read(m_abandon, &count, sizeof count);  // a cancellation that came late
                    (void)n;
                    if (job->cancelled)
                        continue;
                }
                if (job->work.hasId)
                    line = callAnswer(job->work.id, result);
            }
            if (line && !writeAll(m_out, *line)) {
                std::lock_guard lock(m_mutex);
                // Wakes a submit that waits for room; jobs still queued are then taken out and
                // dropped.
                m_outClosed = true;
                m_room.notify_all();
            }
        }
    }

    const McpServer& m_server;
    int m_out;
    int m_abandon = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<std::shared_ptr<Job>> m_queue;  // guarded by m_mutex, as all below
    std::shared_ptr<Job> m_inFlight;
    bool m_ended = false;
    bool m_outClosed = false;
    std::thread m_thread;
};

int McpServer::run(int in, int out) const
{
    Session session(*this, out);
    std::string line;                         // the current line so far
    std::optional<MessageScanner> longLine;   // a line over kMaxLine: read on for its outline only
    auto endLine = [&] {
        if (longLine) {
            longLine->finish();
            session.submit(dispatch(*longLine, std::nullopt));
            longLine.reset();
        } else {
            MessageScanner outline;
            outline.feed(line);
            outline.finish();
            session.submit(dispatch(outline, std::string_view(line)));
        }
        // Clearing keeps the capacity, so after a large line the buffer is swapped for a new one
        // to give the memory back.
        if (line.capacity() > kKeptBuffer)
            std::string().swap(line);
        else
            line.clear();
    };
    // Each byte is looked at once, however long its line.
    char chunk[65536];
    while (session.open()) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{in, POLLIN, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        if (n <= 0)
            break;
        std::string_view data(chunk, static_cast<std::size_t>(n));
        while (!data.empty()) {
            const std::size_t lf = data.find('\n');
            const std::string_view part = data.substr(0, lf);
            if (longLine) {
                longLine->feed(part);
            } else if (line.size() + part.size() > kMaxLine) {
                // The held part goes to the scanner before the new part, so that it sees the line
                // from its first byte and its offsets hold. A line of exactly kMaxLine bytes is
                // still held; one more byte leads here.
                longLine.emplace();
                longLine->feed(line);
                longLine->feed(part);
                std::string().swap(line);
            } else {
                line.append(part);
            }
            if (lf == std::string_view::npos)
                break;
            endLine();
            data.remove_prefix(lf + 1);
        }
    }
    // A last line that lacks its line feed still counts as a message.
    if (session.open() && (longLine || !line.empty()))
        endLine();
    session.end();
    return 0;
}

std::string socketPathFromEnvironment()
{
    if (const char* path = std::getenv("VESK_TOOLS_SOCKET"))
        return path;
    // An empty HOME counts as unset and the password database is asked; with no home from either,
    // the path becomes /.vesk/tools.sock.
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    return home + "/.vesk/tools.sock";
}

std::string tileFromEnvironment()
{
    const char* tile = std::getenv("VESK_TILE_ID");
    // A string must not be built from the null pointer that getenv returns for an unset name.
    return tile ? tile : "";
}

} // namespace vesk::mcp

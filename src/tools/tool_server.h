#pragma once
// The tool socket server: one JSON request line in, one JSON answer line out, per connection.
//
// A few threads named "vesk.tools" serve the connections side by side (UnixSocket::LineServer),
// so clients that are slow to send, or send nothing, hold up nobody, and many clients are served
// at once. The thread that accepted a connection reads and parses its request line; a request
// that only reads may be answered there at once (Service::read, which may so run on several
// threads at the same time), without the main thread. Every other request waits for the main thread, where the requests
// that arrived meanwhile are carried out together, in arrival order, as one batch
// (Service::batch), and each client gets its own answer. A connection from another user is
// answered "Bad request" without running anything.
//
// A call reported as failed is never carried out later. Right before the main thread carries
// requests out, it writes one space to each of their connections, ahead of the answer (JSON
// readers skip it); a request whose client has gone, or has shut its reading side, is dropped
// unanswered instead. A client that gives up waiting shuts its reading side first and then looks
// for that space: without it, its call will never run.
//
// A request line over 1 MiB is answered with a text that says the limit.
#include "common/std/line_server.h"
#include "common/std/unix_socket.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// What a tool says back: whether it did what was asked, and the text the agent reads.
struct ToolAnswer {
    bool ok = false;
    QString text;
    friend bool operator==(const ToolAnswer&, const ToolAnswer&) = default;
};

// One parsed request line.
struct ToolRequest {
    QUuid tile;
    QString tool;
    nlohmann::json args = nlohmann::json::object();  // always an object
};

class ToolServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ToolAnswer(const QUuid& tile, const QString& tool, const nlohmann::json& args)>;

    // Hands the answers of a batch, one per request in their order, to their clients at once.
    using Send = std::function<void(const std::vector<ToolAnswer>&)>;
    struct Service {
        // Main thread: carries out the requests that arrived together and hands one answer per
        // request, in their order, to `send`, once, as soon as they are known: ahead of the
        // work the edits set off (views following the change), which the clients need not wait
        // for. A request left without an answer is answered "Bad request".
        std::function<void(const std::vector<ToolRequest>&, const Send& send)> batch;
        // Server threads (may be empty; called from several at once): the answer to a request
        // that needs nothing of the main thread, or nothing to hand the request to `batch`.
        std::function<std::optional<ToolAnswer>(const ToolRequest&)> read;
    };
    // A batch that runs `handler` once per request.
    static Service serve(Handler handler);

    struct Limits {
        std::chrono::milliseconds firstByte{2000};    // longest wait for the first byte
        std::chrono::milliseconds idle{5000};         // longest wait for each next byte
        std::chrono::milliseconds connection{10000};  // a request must arrive within this
        std::chrono::milliseconds answer{5000};       // and its answer must be taken within this
        std::size_t maxConnections = 0;               // held at once; 0: a share of the descriptor limit
        std::size_t threads = 0;                      // serving threads; 0: by the number of processors
    };

    // Lives on the main thread, where `handler` (the service's batch) runs.
    explicit ToolServer(Handler handler, QObject* parent = nullptr);
    ToolServer(Handler handler, Limits limits, QObject* parent = nullptr);
    explicit ToolServer(Service service, QObject* parent = nullptr);
    ToolServer(Service service, Limits limits, QObject* parent = nullptr);
    // Stops serving and closes the open connections and the socket. The socket file stays; the
    // next listen() replaces it.
    ~ToolServer() override;

    // Opens the socket at `path` and starts serving. False (with a log line) when another
    // process serves the path or the socket cannot be opened.
    bool listen(const std::string& path);
    bool isListening() const { return m_server != nullptr; }
    // Requests read and waiting for the main thread. Any thread.
    std::size_t waiting() const;

    // The request in a line, or nothing for a line that gets "Bad request": not JSON (or nested
    // deeper than any request needs), not an object, "tile" missing or not an id, "tool"
    // missing or not text.
    static std::optional<ToolRequest> parseRequest(std::string_view line);
    // {"ok":…,"text":…} and a line feed; a lone line feed when the answer cannot be written.
    static std::string encodeAnswer(const ToolAnswer& answer);

private:
    // On a server thread: the answer at once, or nothing when the handler will give it.
    std::optional<std::string> take(UnixSocket::LineServer::Id id, const UnixSocket::Line& line);
    // On the main thread: carries out and answers every waiting request.
    void drain();

    struct Waiting {
        UnixSocket::LineServer::Id id;
        ToolRequest request;
    };

    Service m_service;
    Limits m_limits;
    mutable std::mutex m_mutex;
    std::vector<Waiting> m_waiting;  // guarded by m_mutex
    std::unique_ptr<UnixSocket::LineServer> m_server;
};

} // namespace vesk

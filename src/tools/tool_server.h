#pragma once
// The tool socket server: one JSON request line in, one JSON answer line out, per connection.
//
// A thread named "vesk.tools" serves every connection side by side (UnixSocket::LineServer), so
// clients that are slow to send, or send nothing, hold up nobody. Each request runs on the main
// thread, one at a time, and its answer goes back to the client through that thread. A
// connection from another user is answered "Bad request" without running anything.
#include "common/std/line_server.h"
#include "common/std/unix_socket.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

    struct Limits {
        std::chrono::milliseconds firstByte{2000};    // longest wait for the first byte
        std::chrono::milliseconds idle{5000};         // longest wait for each next byte
        std::chrono::milliseconds connection{10000};  // a request must arrive within this
        std::chrono::milliseconds answer{5000};       // and its answer must be taken within this
        std::size_t maxConnections = 0;               // held at once; 0: a share of the descriptor limit
    };

    // Lives on the main thread, where `handler` runs.
    explicit ToolServer(Handler handler, QObject* parent = nullptr);
    ToolServer(Handler handler, Limits limits, QObject* parent = nullptr);
    // Stops serving and closes the open connections and the socket. The socket file stays; the
    // next listen() replaces it.
    ~ToolServer() override;

    // Opens the socket at `path` and starts serving. False (with a log line) when another
    // process serves the path or the socket cannot be opened.
    bool listen(const std::string& path);
    bool isListening() const { return m_server != nullptr; }

    // The request in a line, or nothing for a line that gets "Bad request": not JSON (or nested
    // deeper than any request needs), not an object, "tile" missing or not an id, "tool"
    // missing or not text.
    static std::optional<ToolRequest> parseRequest(std::string_view line);
    // {"ok":…,"text":…} and a line feed; a lone line feed when the answer cannot be written.
    static std::string encodeAnswer(const ToolAnswer& answer);

private:
    // On the server thread: the answer at once, or nothing when the handler will give it.
    std::optional<std::string> take(UnixSocket::LineServer::Id id, const UnixSocket::Line& line);

    Handler m_handler;
    Limits m_limits;
    std::unique_ptr<UnixSocket::LineServer> m_server;
};

} // namespace vesk

#pragma once
// The tool socket server: one JSON request line in, one JSON answer line out, per connection.
//
// A thread named "vesk.tools" accepts connections and hands each to a worker of a small pool
// (grown on demand, shrunk when idle), so one client that is slow to send cannot hold up the
// others. Every handler runs on
// the main thread, one at a time, and the worker waits for its answer. A connection from
// another user is answered "Bad request" without running anything.
#include <QObject>
#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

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
        std::chrono::milliseconds idle{5000};         // longest wait for the next byte
        std::chrono::milliseconds connection{10000};  // a request must arrive within this
        std::chrono::milliseconds answer{5000};       // and its answer must be taken within this
        int maxConnections = 64;                      // served at once; more wait in the backlog
    };

    // Lives on the main thread, where `handler` runs.
    explicit ToolServer(Handler handler, QObject* parent = nullptr);
    ToolServer(Handler handler, Limits limits, QObject* parent = nullptr);
    // Stops accepting, lets the open connections end and closes the socket. The socket file
    // stays; the next listen() replaces it.
    ~ToolServer() override;

    // Opens the socket at `path` and starts serving. False (with a log line) when another
    // process serves the path or the socket cannot be opened.
    bool listen(const std::string& path);
    bool isListening() const { return m_fd >= 0; }

    // The request in a line, or nothing for a line that gets "Bad request": not JSON, not an
    // object, "tile" missing or not an id, "tool" missing or not text.
    static std::optional<ToolRequest> parseRequest(std::string_view line);
    // {"ok":…,"text":…} and a line feed; a lone line feed when the answer cannot be written.
    static std::string encodeAnswer(const ToolAnswer& answer);

private:
    void acceptLoop();
    void workLoop();
    void serve(int fd);
    ToolAnswer runOnMainThread(const ToolRequest& request);

    Handler m_handler;
    Limits m_limits;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptor;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<int> m_open;      // connections accepted and not yet closed
    std::deque<int> m_queue;   // accepted, waiting for a worker
    int m_workers = 0;         // worker threads alive
    int m_idle = 0;            // of them, waiting for a connection
};

} // namespace vesk

#pragma once
// The MCP server of vesk-mcp: newline-delimited JSON-RPC 2.0 on standard input and output.
// It answers the handshake, the tool listing and pings from the fixed catalogue and hands
// every tool call to the application through an ask function.
//
// Every request that carries an id gets exactly one answer, unless the client cancels it
// ("notifications/cancelled"): a line that is not JSON gets a parse error with the id null; a
// message whose id can be read but whose content cannot (a lone surrogate escape, a string that
// is not UTF-8, a number beyond the range of a double, nesting too deep, a line over kMaxLine)
// gets an error with its id; a batch gets one error per element that is a request. Answers from
// the client (a "result" or an "error" and no "method") are never answered, alone or in a batch.
#include "mcp/catalogue.h"
#include "mcp/tool_client.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::mcp {

class MessageScanner;

class McpServer {
public:
    // Takes the tool request {"tile", "tool", "args"} and returns the application's answer.
    // `abandon` (-1: none) is a descriptor that becomes readable when the client has cancelled
    // the call: the ask function should then give it up at once; its result is not used.
    using Ask = std::function<ToolResult(const Json& request, int abandon)>;

    McpServer(std::string tile, Ask ask);

    // Longest line held as a message. A longer one is read on without being held, for its id
    // only, and answered with an error.
    static constexpr std::size_t kMaxLine = std::size_t(16) << 20;
    // A line buffer above this size is released after its line.
    static constexpr std::size_t kKeptBuffer = std::size_t(1) << 20;
    // Messages read ahead of the one being carried out; reading pauses when this many wait.
    static constexpr std::size_t kQueued = 256;

    // Handles one input line (without its line feed) at once, a tool call included. Returns
    // the answer line, ending in one line feed, or nothing when nothing is to be written. The
    // id comes back exactly as written. A cancellation has nothing to cancel here.
    std::optional<std::string> handle(std::string_view line) const;

    // Reads lines from `in` until it ends, writes each answer to `out` in one write, in the order
    // of the requests. Tool calls are carried out one at a time, in order, while the next lines
    // are read, so that a cancellation reaches the call it names: one not yet sent is never
    // sent, one in flight is given up and its answer never written, and the next goes ahead.
    // Returns the exit status (0) once every call read has been answered.
    int run(int in, int out) const;

    const std::string& tile() const { return m_tile; }

    // What one line asks for.
    struct Work {
        std::optional<std::string> answer;  // a line to write
        std::optional<Json> request;        // a tool call to carry out
        bool hasId = false;                 // the call is answered (with `id`)
        std::string id;                     // the id as it is written back
        std::optional<Json> idValue;        // the id as a value, for a cancellation to name
        std::optional<Json> cancel;         // the id of a request to cancel
    };
    // Reads the outline of a line (and the line itself when it was held).
    Work dispatch(const MessageScanner& outline, std::optional<std::string_view> line) const;
    // The answer to a tool call with the id `id`.
    static std::string callAnswer(const std::string& id, const ToolResult& result);

private:
    class Session;

    std::string m_tile;
    Ask m_ask;
};

// The socket path from the environment: $VESK_TOOLS_SOCKET (even when empty), else the home
// folder followed by "/.vesk/tools.sock".
std::string socketPathFromEnvironment();
// $VESK_TILE_ID, or the empty text.
std::string tileFromEnvironment();

} // namespace vesk::mcp

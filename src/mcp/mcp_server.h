#pragma once
// The MCP server of vesk-mcp: newline-delimited JSON-RPC 2.0 on standard input and output.
// It answers the handshake, the tool listing and pings from the fixed catalogue and hands
// every tool call to the application through an ask function.
#include "mcp/catalogue.h"
#include "mcp/tool_client.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::mcp {

class McpServer {
public:
    // Takes the tool request {"tile", "tool", "args"} and returns the application's answer.
    using Ask = std::function<ToolResult(const Json& request)>;

    McpServer(std::string tile, Ask ask);

    // Longest line taken as a message; a longer one is skipped up to its line feed without
    // being held, and dropped like any line that is not JSON.
    static constexpr std::size_t kMaxLine = std::size_t(16) << 20;
    // A line buffer above this size is released after its line.
    static constexpr std::size_t kKeptBuffer = std::size_t(1) << 20;

    // Handles one input line (without its line feed). Returns the answer line, ending in one
    // line feed, or nothing when nothing is to be written. A numeric id comes back exactly as
    // written, whatever its size.
    std::optional<std::string> handle(std::string_view line) const;

    // Reads lines from `in` until it ends, writes each answer to `out` in one write.
    // Returns the exit status (0).
    int run(int in, int out) const;

    const std::string& tile() const { return m_tile; }

private:
    std::string m_tile;
    Ask m_ask;
};

// The socket path from the environment: $VESK_TOOLS_SOCKET (even when empty), else the home
// folder followed by "/.vesk/tools.sock".
std::string socketPathFromEnvironment();
// $VESK_TILE_ID, or the empty text.
std::string tileFromEnvironment();

} // namespace vesk::mcp

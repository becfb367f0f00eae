#pragma once
// The tool socket client: carries one tool call to the running application and brings its
// answer back. Every failure becomes a short text for the agent.
#include "mcp/catalogue.h"

#include <chrono>
#include <string>

namespace vesk::mcp {

struct ToolResult {
    bool ok = false;
    std::string text;
    bool operator==(const ToolResult&) const = default;
};

// Longest wait for the application: to connect, to take the request and to answer it. Every
// tool answers at once, so only an application that hangs or a flooded socket takes this long.
inline constexpr std::chrono::milliseconds kAnswerWait{30000};

// Opens a fresh connection to `socketPath`, writes `request` ({"tile", "tool", "args"}) as one
// compact line, reads one line back and closes. After `wait` without a whole answer it gives up
// with "Vesk is not reachable".
ToolResult ask(const std::string& socketPath, const Json& request, std::chrono::milliseconds wait = kAnswerWait);

} // namespace vesk::mcp

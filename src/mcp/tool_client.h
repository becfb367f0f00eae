#pragma once
// The tool socket client: carries one tool call to the running application and brings its
// answer back. Every failure becomes a short text for the agent.
#include "mcp/catalogue.h"

#include <string>

namespace vesk::mcp {

struct ToolResult {
    bool ok = false;
    std::string text;
    bool operator==(const ToolResult&) const = default;
};

// Opens a fresh connection to `socketPath`, writes `request` ({"tile", "tool", "args"}) as one
// compact line, reads one line back and closes. Blocks without a time-out while the
// application holds the connection open.
ToolResult ask(const std::string& socketPath, const Json& request);

} // namespace vesk::mcp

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

// The texts of a call that gave up.
inline constexpr const char* kNotReachable = "Vesk is not reachable";
inline constexpr const char* kMayHaveRun =
    "Vesk took the call but did not answer in time; it may have been carried out. Check before calling again.";
inline constexpr const char* kCancelled = "Cancelled";

// Opens a fresh connection to `socketPath`, writes `request` ({"tile", "tool", "args"}) as one
// compact line, reads one line back and closes.
//
// Giving up never leaves a call to be carried out later. The application writes a space ahead
// of its answer the moment it carries a call out, and carries out no call whose client has shut
// its reading side. So after `wait` without a whole answer the client shuts its reading side and
// looks at what came: nothing means the call will never run ("Vesk is not reachable"); the space
// means it is running, and its answer is waited for once more as long before the client says it
// may have been carried out. When `abandon` (a descriptor; -1: none) becomes readable, the call
// is given up the same way at once ("Cancelled").
ToolResult ask(const std::string& socketPath, const Json& request, std::chrono::milliseconds wait = kAnswerWait,
               int abandon = -1);

} // namespace vesk::mcp

#pragma once
// What a console needs to reach the agent tools: the tool socket's path, the vesk-mcp helper
// and the per-console tool configuration file that names them. Main thread only.
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk::AgentTools {

// "tools.sock" in the agent folder.
QString socket();

// "vesk-mcp" beside the running executable when it is an executable file, else nothing.
std::optional<QString> helper();

// Writes the console's tool configuration, "mcp/<TILE-ID>.json" in the agent folder (0600),
// naming vesk-mcp with the console's id and the tool socket. Its path, or nothing when there
// is no vesk-mcp or the file cannot be written.
std::optional<QString> config(const QUuid& tile);

} // namespace vesk::AgentTools

#pragma once
// What an agent learns about the tools before it calls one: the instructions text of the
// handshake and the seventeen tool descriptors of the tool listing. Fixed data, built once.
#include <nlohmann/json.hpp>

#include <string>

namespace vesk::mcp {

// Objects keep their members in the order written, so schemas read as they were declared.
using Json = nlohmann::ordered_json;

struct Catalogue {
    std::string instructions;
    Json itemProperty;
    Json checklistProperty;
    Json kanbanProperty;
    Json calendarProperty;
    Json tools;  // array of {"name", "description", "inputSchema"}, in catalogue order
};

Catalogue buildCatalogue();

// The process-wide catalogue, built on first use.
const Catalogue& catalogue();

} // namespace vesk::mcp

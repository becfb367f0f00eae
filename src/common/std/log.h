#pragma once
#include <string_view>

namespace vesk {

// One diagnostic line, "Vesk: " + message, to the system log and to standard error.
void log(std::string_view message);

} // namespace vesk

#pragma once
// The environment every child program of Vesk starts from: a few variables of our own
// environment, a fixed PATH, SHELL set to the login shell and LANG defaulted. Callers add
// their own variables to the returned copy.
#include <map>
#include <string>

namespace vesk {

std::map<std::string, std::string> loginEnvironment();

} // namespace vesk

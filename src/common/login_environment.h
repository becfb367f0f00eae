#pragma once
// The user's login shell and the environment every child program of Vesk starts from: a few
// variables of our own environment, a fixed PATH, SHELL set to the login shell and LANG
// defaulted. Callers add their own variables to the returned copy.
#include <QString>

#include <map>
#include <string>

namespace vesk {

// $SHELL as given (even empty), else the user database entry, else "/bin/sh". Worked out once
// per process.
const QString& loginShell();

std::map<std::string, std::string> loginEnvironment();

} // namespace vesk

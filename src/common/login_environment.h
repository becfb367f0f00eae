#pragma once
// The user's login shell and the environment every child program of Vesk starts from: a few
// variables of our own environment, a fixed PATH, SHELL set to the login shell and LANG
// defaulted. Callers add their own variables to the returned copy.
#include <QString>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// $SHELL as given (even empty), else the user database entry, else "/bin/sh". Worked out once
// per process.
const QString& loginShell();

std::map<std::string, std::string> loginEnvironment();

// A login shell run whose standard error is read (document and memory runs). The shell runs
// as a login and interactive shell, so that the user's profile and interactive start-up files
// put their programs on the search path, with job control off. Without a terminal such a shell
// still reports on standard error that it has none to control ("cannot set terminal process
// group", "no job control in this shell") before it runs anything, and those lines are not the
// run's. So the shell starts with standard error on the null device and the captured pipe on
// descriptor kLoginShellStderr (ProcessRequest::stderrDescriptor), and `script` runs with that
// pipe moved back to its standard error.
inline constexpr int kLoginShellStderr = 3;
std::vector<std::string> loginShellArguments(const std::string& script);

// Whether an environment variable of this name holds a credential (an API key or an access
// token: ANTHROPIC_API_KEY, OPENAI_API_KEY, GEMINI_API_KEY, GITHUB_TOKEN and the like).
bool isCredentialVariable(std::string_view name);

// Removes every credential variable from this process's environment, so that nothing it starts
// without an environment of its own (the web engine's helper processes) inherits one. Children
// started from loginEnvironment() never had them; the login shell of a console sets them anew.
// Call at start-up, before any thread or the web engine.
void dropCredentialsFromEnvironment();

} // namespace vesk

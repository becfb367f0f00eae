#pragma once
// The agent programs a console can run, and the user's login shell.
#include <QString>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk {

struct Agent {
    QString id;       // the kind of console tiles that run this agent
    QString name;     // display name and stem of console titles
    QString command;  // the program a console runs

    // claude, codex, gemini, in that order.
    static const std::vector<Agent>& catalog();
    // id "shell", name "Shell", command the login shell: $SHELL as given (even empty), else
    // the user database entry, else "/bin/sh". Worked out once per process.
    static const Agent& shell();
    // The ids of the catalogue agents the login shell finds. Blocking (up to 15 s): call it
    // off the main thread. Empty when the shell cannot be started or runs out of time.
    static std::set<QString> installed();

    friend bool operator==(const Agent&, const Agent&) = default;
};

namespace detail {
// installed() with the shell, its environment and the time limit given.
std::set<QString> installedAgents(const std::string& shell,
                                  const std::map<std::string, std::string>& environment,
                                  std::chrono::milliseconds limit);
// The ids named by "@<command>" lines of the detection output.
std::set<QString> parseInstalled(const std::string& output);
} // namespace detail

} // namespace vesk

#include "board/agent.h"

#include "common/std/process_runner.h"
#include "common/login_environment.h"

#include <QStringList>


namespace vesk {

const std::vector<Agent>& Agent::catalog()
{
    static const std::vector<Agent> agents{
        {QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("claude")},
        {QStringLiteral("codex"), QStringLiteral("Codex"), QStringLiteral("codex")},
        {QStringLiteral("gemini"), QStringLiteral("Gemini"), QStringLiteral("gemini")},
    };
    return agents;
}

const Agent& Agent::shell()
{
    static const Agent agent{QStringLiteral("shell"), QStringLiteral("Shell"), loginShell()};
    return agent;
}

std::set<QString> Agent::installed()
{
    return detail::installedAgents(shell().command.toStdString(), loginEnvironment(),
                                   std::chrono::seconds(15));
}

namespace detail {

std::set<QString> parseInstalled(const std::string& output)
{
    const QString text = QString::fromUtf8(output.data(), static_cast<qsizetype>(output.size()));
    std::set<QString> found;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1Char('@')))
            found.insert(line.mid(1));
    std::set<QString> ids;
    for (const Agent& agent : Agent::catalog())
        if (found.count(agent.command))
            ids.insert(agent.id);
    return ids;
}

std::set<QString> installedAgents(const std::string& shell,
                                  const std::map<std::string, std::string>& environment,
                                  std::chrono::milliseconds limit)
{
    std::string names;
    for (const Agent& agent : Agent::catalog()) {
        if (!names.empty()) names += ' ';
        names += agent.command.toStdString();
    }
    ProcessRequest request;
    request.program = shell;
    request.arguments = {"-l", "-i", "+m", "-c",
                         "for c in " + names + "; do command -v $c >/dev/null && echo \"@$c\"; done"};
    request.environment = environment;
    request.captureStderr = false;
    request.timeout = limit;
    request.grace = std::chrono::seconds(1);
    // The shell and everything it started run in their own process group; at the limit the
    // group is stopped and whatever was printed so far does not count, since a start-up file
    // that never returned may not have let the loop run at all.
    const ProcessResult result = runProcess(request);
    if (!result.started || result.timedOut)
        return {};
    return parseInstalled(result.out);
}

} // namespace detail

} // namespace vesk

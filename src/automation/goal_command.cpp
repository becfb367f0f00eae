#include "automation/goal_command.h"

#include "board/agent.h"
#include "common/login_environment.h"
#include "common/std/process_runner.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk::GoalCommand {

std::vector<std::string> shellArguments(const QString& command)
{
    return {"-l", "-i", "+m", "-c", command.toStdString()};
}

bool run(const QString& command, const QString& cwd, Limits limits)
{
    ProcessRequest request;
    request.program = QFile::encodeName(Agent::shell().command).toStdString();
    request.arguments = shellArguments(command);
    request.environment = loginEnvironment();
    request.workingDirectory = QFile::encodeName(cwd).toStdString();
    // An empty folder would keep ours; the goal runs in the console's folder or not at all.
    if (request.workingDirectory.empty())
        return false;
    // Read and dropped as it comes; standard error goes to the null device.
    request.onStdout = [](std::string_view) {};
    request.captureStderr = false;
    request.timeout = limits.timeout;
    request.grace = limits.grace;
    return runProcess(request).ok();
}

QFuture<bool> start(const QString& command, const QString& cwd, Limits limits)
{
    // A pool of their own: goals wait on their commands for minutes, and must not take the
    // threads that transcript polls and other short jobs share.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(64);
        return p;
    }();
    return QtConcurrent::run(pool, [command, cwd, limits] { return run(command, cwd, limits); });
}

} // namespace vesk::GoalCommand

/*
 * Writes the JSON file that tells a console's agent how to start the vesk-mcp helper, and which
 * tile and socket it serves. config() builds on the other two functions: helper() decides whether
 * there is anything to write, and socket() supplies the path handed over in the environment.
 */
#include "consoles/tool_config.h"

#include "common/paths.h"
#include "common/std/atomic_file.h"
#include "common/std/json_writer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace vesk::AgentTools {

QString socket()
{
    // Worked out on the first call and kept, so later calls return the same path.
    static const QString path = Paths::agentDir() + QStringLiteral("/tools.sock");
    return path;
}

std::optional<QString> helper()
{
    // applicationDirPath() needs an application object to exist.
    if (!QCoreApplication::instance())
        return std::nullopt;
    const QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        return std::nullopt;
    const QFileInfo file(dir + QStringLiteral("/vesk-mcp"));
    if (!file.isFile() || !file.isExecutable())
        return std::nullopt;
    return file.absoluteFilePath();
}

std::optional<QString> config(const QUuid& tile)
{
    // Checked before anything touches the disk: without the helper no folder or file is made.
    const auto program = helper();
    if (!program)
        return std::nullopt;
    Paths::ensurePrivateDir(Paths::agentDir());
    const QString folder = Paths::agentDir() + QStringLiteral("/mcp");
    Paths::ensurePrivateDir(folder);
    const std::string id = tile.toString(QUuid::WithoutBraces).toUpper().toStdString();
    const QString path = folder + QLatin1Char('/') + QString::fromStdString(id) + QStringLiteral(".json");

    nlohmann::json env = {{"VESK_TILE_ID", id}, {"VESK_TOOLS_SOCKET", socket().toStdString()}};
    // The empty argument list is spelled array(), as bare braces would give null.
    nlohmann::json entry = {{"command", program->toStdString()}, {"args", nlohmann::json::array()}, {"env", env}};
    nlohmann::json object = {{"mcpServers", {{"vesk", entry}}}};
    const auto text = writeJson(object, JsonFormat{true, false});
    if (!text)
        return std::nullopt;
    const std::string file = QFile::encodeName(path).toStdString();
    if (!writeFileAtomic(file, *text, nullptr, AtomicWriteOptions{0600, false}))
        return std::nullopt;
    // The file names the socket that drives the tools: keep it private even when an older
    // copy had wider permissions.
    ::chmod(file.c_str(), 0600);
    return path;
}

} // namespace vesk::AgentTools

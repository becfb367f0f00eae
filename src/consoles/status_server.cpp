#include "consoles/status_server.h"

#include "common/event_bus.h"
#include "common/paths.h"
#include "common/std/json_parse.h"
#include "common/std/line_server.h"
#include "common/std/unix_socket.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>

namespace vesk::StatusServer {

namespace {

std::optional<QUuid> uuidOf(std::string_view text)
{
    // The hyphenated 36-character form only, either case.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(QLatin1StringView(text.data(), qsizetype(text.size())));
    if (id.isNull() && text != "00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

// On the server's thread: the bus hands the event to the main thread.
void post(const Event& event)
{
    EventBus::shared().post<Events::AgentStatusChanged>({event.tile, event.status, event.reply, event.session});
}

} // namespace

QString dir() { return Paths::agentDir(); }

QString socket() { return dir() + QStringLiteral("/vesk.sock"); }

bool start() { return start(Limits{}); }

bool start(const Limits& limits)
{
    static std::once_flag once;
    static bool serving = false;
    std::call_once(once, [&] {
        UnixSocket::ignoreSigpipe();
        Paths::ensurePrivateDir(dir());
        const int fd = UnixSocket::listen(QFile::encodeName(socket()).toStdString());
        if (fd < 0)
            return;
        serving = true;
        UnixSocket::LineServer::Limits serverLimits;
        serverLimits.firstByte = limits.firstByte;
        serverLimits.idle = limits.idle;
        serverLimits.connection = limits.connection;
        serverLimits.maxConnections = limits.maxConnections;
        // Serves for the life of the process; stopped only when static objects go at exit.
        static std::unique_ptr<UnixSocket::LineServer> server;
        server = std::make_unique<UnixSocket::LineServer>(fd, "vesk.status", serverLimits, [](auto, UnixSocket::Line line) {
            // A line cut at the limit cannot be a hook line.
            if (line.end != UnixSocket::LineEnd::tooLong)
                if (auto event = parse(line.text))
                    post(*event);
            return std::optional<std::string>(std::string());  // nothing is written back
        });
    });
    return serving;
}

std::optional<Event> parse(std::string_view line)
{
    // The first word is the tile id; everything after the blank that ends it is the JSON.
    size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    const size_t space = line.find(' ', start);
    if (space == std::string_view::npos || space + 1 >= line.size())
        return std::nullopt;
    const auto tile = uuidOf(line.substr(start, space - start));
    if (!tile)
        return std::nullopt;
    const auto parsed = parseJson(line.substr(space + 1));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const nlohmann::json& doc = *parsed;

    auto text = [&doc](const char* key) -> std::optional<std::string> {
        const auto it = doc.find(key);
        if (it == doc.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    const QString event = QString::fromStdString(text("hook_event_name").value_or(std::string()));
    std::optional<QString> notificationType;
    if (auto t = text("notification_type"))
        notificationType = QString::fromStdString(*t);
    const auto status = AgentStatus::fromHook(event, notificationType);
    if (!status)
        return std::nullopt;

    Event out{*tile, *status, QString::fromStdString(text("last_assistant_message").value_or(std::string())), {}};
    if (event == u"SessionStart" && text("source") == "clear")
        if (auto id = text("session_id"))
            out.session = uuidOf(*id);
    return out;
}

} // namespace vesk::StatusServer

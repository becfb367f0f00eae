#include "consoles/status_server.h"

#include "common/event_bus.h"
#include "common/paths.h"
#include "common/std/unix_socket.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk::StatusServer {

namespace {

using Clock = std::chrono::steady_clock;

// A client gets this long for its whole line, and at most kIdle between two reads.
constexpr auto kConnectionLimit = std::chrono::seconds(3);
constexpr auto kIdle = std::chrono::seconds(1);
// Connections served at once; more wait in the listen backlog.
constexpr size_t kMaxClients = 32;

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

void handle(std::string_view line)
{
    if (auto event = parse(line))
        post(*event);
}

struct Client {
    int fd;
    std::string bytes;
    Clock::time_point deadline;
    Clock::time_point idleUntil;
};

// Serves every connection side by side, so a client that sends slowly or not at all holds up
// nobody: each has its own deadline and is read only when poll says it has bytes.
[[noreturn]] void serve(int listener)
{
    ::pthread_setname_np(::pthread_self(), "vesk.status");
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back({listener, short(clients.size() < kMaxClients ? POLLIN : 0), 0});
        auto wake = Clock::time_point::max();
        for (const Client& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
            wake = std::min({wake, c.deadline, c.idleUntil});
        }
        int timeout = -1;
        if (wake != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
            timeout = int(std::clamp<long long>(left + 1, 0, 60000));
        }
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeout);
        if (ready < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = Clock::now();

        // Clients: read what arrived; finish on a line feed, the end, an error or a time-out.
        std::vector<Client> open;
        open.reserve(clients.size());
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            bool done = false;
            if (ready > 0 && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[16384];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) {
                    c.bytes.append(buf, size_t(n));
                    c.idleUntil = now + kIdle;
                    const size_t nl = c.bytes.find('\n');
                    if (nl != std::string::npos) {
                        c.bytes.resize(nl);
                        done = true;
                    } else if (c.bytes.size() >= UnixSocket::kMaxLine) {
                        c.bytes.resize(UnixSocket::kMaxLine);
                        done = true;
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    done = true;
                }
            }
            if (!done && (now >= c.deadline || now >= c.idleUntil))
                done = true; // a stalled client: what came is handled as it is
            if (done) {
                ::close(c.fd);
                handle(UnixSocket::sanitizeUtf8(c.bytes));
            } else {
                open.push_back(std::move(c));
            }
        }
        clients = std::move(open);

        if (ready > 0 && (fds[0].revents & POLLIN)) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                if (!UnixSocket::peerIsSameUser(fd))
                    ::close(fd);
                else
                    clients.push_back({fd, {}, Clock::now() + kConnectionLimit, Clock::now() + kIdle});
            }
        }
    }
}

} // namespace

QString dir() { return Paths::agentDir(); }

QString socket() { return dir() + QStringLiteral("/vesk.sock"); }

bool start()
{
    static std::once_flag once;
    static bool serving = false;
    std::call_once(once, [] {
        UnixSocket::ignoreSigpipe();
        Paths::ensurePrivateDir(dir());
        const int fd = UnixSocket::listen(QFile::encodeName(socket()).toStdString());
        if (fd < 0)
            return;
        serving = true;
        std::thread(serve, fd).detach();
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
    const nlohmann::json doc = nlohmann::json::parse(line.substr(space + 1), nullptr, false);
    if (!doc.is_object())
        return std::nullopt;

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

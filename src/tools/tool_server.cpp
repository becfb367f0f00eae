#include "tools/tool_server.h"

#include "common/std/json_writer.h"
#include "common/std/unix_socket.h"
#include "planning/planning_json.h"

#include <QMetaObject>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk {

namespace {

void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

} // namespace

ToolServer::ToolServer(Handler handler, QObject* parent) : ToolServer(std::move(handler), Limits{}, parent) {}

ToolServer::ToolServer(Handler handler, Limits limits, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_limits(limits)
{
    UnixSocket::ignoreSigpipe();
}

ToolServer::~ToolServer()
{
    m_stopping = true;
    if (m_wake[1] >= 0) {
        const char b = 1;
        ssize_t n = ::write(m_wake[1], &b, 1);
        (void)n;
    }
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        std::unique_lock lock(m_mutex);
        for (int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_workers == 0; });
        for (int fd : m_queue)
            ::close(fd);
        m_queue.clear();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

bool ToolServer::listen(const std::string& path)
{
    if (m_fd >= 0)
        return true;
    const int fd = UnixSocket::listen(path);
    if (fd < 0)
        return false;
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void ToolServer::acceptLoop()
{
    nameThread("vesk.tools");
    while (!m_stopping) {
        {
            // Beyond the limit, new connections wait in the listen backlog.
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] {
                return m_stopping || static_cast<int>(m_open.size()) < m_limits.maxConnections;
            });
        }
        if (m_stopping)
            break;
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[1].revents)
            break;
        if (!(p[0].revents & POLLIN))
            continue;
        const int conn = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_open.insert(conn);
        m_queue.push_back(conn);
        if (m_idle > static_cast<int>(m_queue.size()) - 1) {
            m_changed.notify_all();
        } else {
            ++m_workers;
            std::thread([this] { workLoop(); }).detach();
        }
    }
}

void ToolServer::workLoop()
{
    nameThread("vesk.tools");
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        // An idle worker waits a while for the next connection before it ends.
        const bool got = m_changed.wait_for(lock, std::chrono::seconds(30),
                                            [&] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        if (m_stopping || !got) {
            // Connections still queued are closed by the destructor.
            break;
        }
        const int fd = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        serve(fd);
        lock.lock();
        m_open.erase(fd);
        ::close(fd);
        m_changed.notify_all();
    }
    --m_workers;
    m_changed.notify_all();
}

void ToolServer::serve(int fd)
{
    ToolAnswer answer{false, QStringLiteral("Bad request")};
    // Only this user's own programs may drive the tools.
    if (UnixSocket::peerIsSameUser(fd)) {
        UnixSocket::ReadLimits limits;
        limits.idle = m_limits.idle;
        limits.deadline = UnixSocket::Deadline::in(m_limits.connection);
        const UnixSocket::Line line = UnixSocket::readLine(fd, limits);
        if (const auto request = parseRequest(line.text); request && !m_stopping)
            answer = runOnMainThread(*request);
    }
    if (!m_stopping)
        UnixSocket::sendAll(fd, encodeAnswer(answer), UnixSocket::Deadline::in(m_limits.answer));
}

ToolAnswer ToolServer::runOnMainThread(const ToolRequest& request)
{
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<ToolAnswer> answer;
    };
    auto pending = std::make_shared<Pending>();
    Handler handler = m_handler;
    QMetaObject::invokeMethod(this, [pending, handler, request] {
        ToolAnswer a = handler(request.tile, request.tool, request.args);
        std::lock_guard lock(pending->mutex);
        pending->answer = std::move(a);
        pending->done.notify_all();
    }, Qt::QueuedConnection);

    std::unique_lock lock(pending->mutex);
    while (!pending->answer) {
        if (m_stopping)
            return {false, QStringLiteral("Bad request")};
        pending->done.wait_for(lock, std::chrono::milliseconds(100));
    }
    return *pending->answer;
}

std::optional<ToolRequest> ToolServer::parseRequest(std::string_view line)
{
    const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    const auto tile = value.find("tile");
    const auto tool = value.find("tool");
    if (tile == value.end() || tool == value.end() || !tool->is_string())
        return std::nullopt;
    ToolRequest request;
    try {
        // The canonical hyphenated form, either letter case; nothing else counts as an id.
        request.tile = json_read::uuid(*tile);
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
    request.tool = QString::fromStdString(tool->get<std::string>());
    if (const auto args = value.find("args"); args != value.end() && args->is_object())
        request.args = *args;
    return request;
}

std::string ToolServer::encodeAnswer(const ToolAnswer& answer)
{
    nlohmann::json object = {{"ok", answer.ok}, {"text", answer.text.toStdString()}};
    std::string out = writeJson(object, JsonFormat{false, true}).value_or(std::string());
    out.push_back('\n');
    return out;
}

} // namespace vesk

#pragma once
// A crowd of clients that hold connections to a Unix-domain socket without ever finishing a
// line: some connect and never write, the others send one blank at a time on a timer.
#include "common/std/unix_socket.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace vesk::test {

class SocketCrowd {
public:
    SocketCrowd(const std::string& path, int idle, int slow,
                std::chrono::milliseconds every = std::chrono::milliseconds(200))
    {
        for (int i = 0; i < idle + slow; ++i) {
            const int fd = UnixSocket::connect(path, std::chrono::seconds(10));
            if (fd < 0) {
                m_failed = true;
                break;
            }
            (i < idle ? m_idle : m_slow).push_back(fd);
        }
        m_dribbler = std::thread([this, every] {
            while (!m_stop) {
                for (int fd : m_slow)
                    UnixSocket::sendAll(fd, " ", UnixSocket::Deadline::in(std::chrono::milliseconds(0)));
                for (auto waited = std::chrono::milliseconds(0); waited < every && !m_stop;
                     waited += std::chrono::milliseconds(10))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~SocketCrowd()
    {
        m_stop = true;
        m_dribbler.join();
        for (int fd : m_idle)
            ::close(fd);
        for (int fd : m_slow)
            ::close(fd);
    }
    SocketCrowd(const SocketCrowd&) = delete;
    SocketCrowd& operator=(const SocketCrowd&) = delete;

    // Every client got its connection.
    bool connected() const { return !m_failed; }
    // Clients the server has written to or closed so far.
    int answered() const
    {
        int n = 0;
        for (const auto* group : {&m_idle, &m_slow})
            for (int fd : *group) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 0) > 0)
                    ++n;
            }
        return n;
    }
    int size() const { return int(m_idle.size() + m_slow.size()); }

private:
    std::vector<int> m_idle;
    std::vector<int> m_slow;
    bool m_failed = false;
    std::atomic<bool> m_stop{false};
    std::thread m_dribbler;
};

} // namespace vesk::test

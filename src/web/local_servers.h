#pragma once
// Development servers on the user's own machine: the ports they usually listen on, their
// addresses as a console shows them, and a quick check whether one answers. Only loopback
// addresses are ever taken from text or asked.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <vector>

namespace vesk::LocalServers {

// The ports development servers usually listen on, in the order the start page offers them.
const std::vector<int>& ports();

// The distinct loopback server addresses in `text`, in order of first appearance, each as
// scheme "://" host ":" port without a path. "0.0.0.0" and "[::]" (a server listening on every
// interface, which the loopback reaches too) are given as "localhost"; an address written as
// the user part of another one ("http://localhost:80@host") is left out, and so is any port
// outside 1..65535. Pure; any thread.
QStringList urls(const QString& text);

inline constexpr std::chrono::milliseconds kProbeTimeout{800};

// Blocking: one HEAD request to `url`; true when an HTTP answer came back within `timeout`,
// whatever its status. False for anything but an http or https address on a loopback host,
// a refused connection, a failed TLS handshake or the time-out. For worker threads.
bool answers(const QUrl& url, std::chrono::milliseconds timeout = kProbeTimeout);

// answers() on a worker thread; `done` runs afterwards on `context`'s thread, and never once
// `context` has gone.
void isUp(const QUrl& url, QObject* context, std::function<void(bool)> done);

} // namespace vesk::LocalServers

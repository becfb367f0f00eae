/*
 * Finds loopback server addresses in text and probes whether one speaks HTTP. urls() matches
 * candidates, normalises them and drops duplicates without touching the network. isUp() hands a
 * URL to a worker, where answers() checks it again and tries its loopback addresses in turn
 * through headAt(), all under one deadline.
 */
#include "web/local_servers.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace vesk::LocalServers {

namespace {

// Scheme, loopback host, two to five digits of port, and whether an "@" follows (then the
// loopback text is the user part of a longer address).
const QRegularExpression& pattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"((https?)://(localhost|127\.0\.0\.1|0\.0\.0\.0|\[::\]|\[::1\]):(\d{2,5})(@?))"));
    return re;
}

// QUrl::host() gives an IPv6 address without brackets, hence "::1" here but "[::1]" in the
// pattern.
bool loopbackHost(const QString& host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

QThreadPool& probePool()
{
    // Never deleted, since a pool's destructor waits for its running tasks and a blocked probe
    // would hold up the exit. At most six probes block at once; further ones queue.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("vesk.probes"));
        p->setMaxThreadCount(6);
        return p;
    }();
    return *pool;
}

// The loopback addresses to try for a host name already known to be a loopback one. "localhost"
// is never looked up: whatever the resolver says, only the loopback is asked.
QList<QHostAddress> addressesOf(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    return {QHostAddress(host)};
}

// Connecting, the TLS handshake and reading each get only what is left of `deadline`, so together
// they cannot add up to several time-outs.
bool headAt(const QHostAddress& address, const QUrl& url, const QDeadlineTimer& deadline)
{
    const bool tls = url.scheme() == QLatin1String("https");
    if (tls && !QSslSocket::supportsSsl())
        return false;
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
        auto* ssl = new QSslSocket;
        socket.reset(ssl);
        // Connects to the numeric address but checks the certificate against the URL's host name;
        // a certificate Qt does not accept counts as no answer.
        ssl->connectToHostEncrypted(address.toString(), quint16(url.port()), url.host());
        if (!ssl->waitForEncrypted(int(deadline.remainingTime())))
            return false;
    } else {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(address, quint16(url.port()));
        if (!socket->waitForConnected(int(deadline.remainingTime())))
            return false;
    }
    // The Host header needs the brackets back: "::1" with port 3000 is sent as "[::1]:3000".
    const QString host = url.host(QUrl::FullyEncoded).contains(':') ? '[' + url.host() + ']' : url.host();
    const QByteArray request = "HEAD / HTTP/1.1\r\nHost: " + host.toLatin1() + ':' + QByteArray::number(url.port())
                               + "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
    socket->write(request);
    QByteArray answer;
    // The first five bytes decide, and they may arrive in pieces, such as "HT" and then "TP/".
    while (answer.size() < 5 && !deadline.hasExpired()) {
        // Buffered bytes are taken first, because waitForReadyRead() waits for new data even when
        // some is already there.
        if (!socket->bytesAvailable() && !socket->waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket->read(5 - answer.size());
    }
    return answer.startsWith("HTTP/");
}

} // namespace

const std::vector<int>& ports()
{
    static const std::vector<int> list{3000, 3001, 4200, 5173, 8000, 8080};
    return list;
}

QStringList urls(const QString& input)
{
    QString text = input;
    text.replace(QChar(0), QChar(' '));
    QStringList result;
    QSet<QString> seen;
    auto it = pattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedView(4) == QLatin1String("@"))
            continue;
        // The pattern lets through "00" and "99999", which the range check drops. Going through a
        // number also removes leading zeros, so ":03000" and ":3000" give the same address.
        const int port = m.capturedView(3).toInt();
        if (port < 1 || port > 65535)
            continue;
        QString host = m.captured(2);
        if (host == QLatin1String("0.0.0.0") || host == QLatin1String("[::]"))
            host = QStringLiteral("localhost");
        const QString address = m.captured(1) + QStringLiteral("://") + host + ':' + QString::number(port);
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || !url.userName().isEmpty() || !url.password().isEmpty() || !loopbackHost(url.host()))
            continue;
        if (seen.contains(address))
            continue;
        seen.insert(address);
        result.append(address);
    }
    return result;
}

bool answers(const QUrl& url, std::chrono::milliseconds timeout)
{
    const QString scheme = url.scheme();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !loopbackHost(url.host())
        || url.port() < 1 || url.port() > 65535)
        return false;
    const QDeadlineTimer deadline(timeout);
    // For "localhost", IPv4 goes first and IPv6 gets the time left. A refused connection fails
    // quickly and leaves nearly all of it; one that hangs until the deadline leaves none, and IPv6
    // is not tried.
    for (const QHostAddress& address : addressesOf(url.host())) {
        if (deadline.hasExpired())
            return false;
        if (headAt(address, url, deadline))
            return true;
    }
    return false;
}

void isUp(const QUrl& url, QObject* context, std::function<void(bool)> done)
{
    // The URL is copied into the task, which may outlive the caller's. The time-out starts when a
    // worker picks the probe up, so waiting in the queue does not count against it.
    QtConcurrent::run(&probePool(), [url] { return answers(url); })
        .then(context, [done = std::move(done)](bool up) { done(up); });
}

} // namespace vesk::LocalServers

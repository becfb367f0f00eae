/*
 * Gathers the bytes of each connection until a whole request has arrived, parses it into
 * `requests`, then replies and closes the connection. A request is recorded before its reply, so a
 * test can look at it while holdAnswer keeps the client waiting for answer(). All of this runs
 * from socket signals, so nothing is received unless the event loop of the object's thread turns.
 */
#pragma once
// A one-request-at-a-time HTTP server on 127.0.0.1 for the feedback tests: it records each
// request and answers with the status it is given (or hangs up without answering).
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace vesk::test {

class FeedbackServer : public QObject {
public:
    struct Request {
        QByteArray method, path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The first match wins, whatever its case; a missing header and an empty one both give an
        // empty value.
        QByteArray header(const QByteArray& name) const
        {
            for (const auto& h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                    return h.second;
            return {};
        }
    };

    int status = 200;           // 0: close the connection without an answer
    bool holdAnswer = false;    // keep the request waiting until answer() is called
    QList<Request> requests;

    FeedbackServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back from the server.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feedback").arg(m_server.serverPort())); }

    // Does nothing when no request is held. `status` is read only now, so it may still be changed
    // during the wait.
    void answer()
    {
        if (m_waiting) {
            reply(m_waiting);
            m_waiting = nullptr;
        }
    }

private:
    void read(QTcpSocket* socket)
    {
        // One request may come in several reads, so the bytes add up per socket.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed(), value = lines[i].mid(colon + 1).trimmed();
            r.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With the blank line at 60 and a length of 10, reading goes on until 74 bytes are there;
        // without a Content-Length the head alone completes the request.
        if (buffer.size() < end + 4 + length)
            return;
        r.body = buffer.mid(end + 4, length);
        requests.append(r);
        m_buffers.remove(socket);
        if (holdAnswer)
            m_waiting = socket;
        else
            reply(socket);
    }

    void reply(QTcpSocket* socket)
    {
        if (status != 0)
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Bytes already written are still sent before the socket closes.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QTcpSocket* m_waiting = nullptr;
};

} // namespace vesk::test

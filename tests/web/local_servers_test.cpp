// Local development servers: addresses found in console text, and the HEAD check against real
// servers on the loopback.
#include "web/local_servers.h"
#include "support/wait.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <ostream>

using namespace vesk;

namespace {

// A python3 server on a free loopback port, started with `script` ("-m http.server 0 ..." or
// a program of its own); its port is read from the banner it prints.
struct PythonServer {
    QProcess process;
    int port = 0;
    QString banner;
    explicit PythonServer(const QStringList& arguments)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-u")} + arguments);
        // python3 may be slow to start on a loaded machine (a version manager's shim adds more).
        test::waitFor(
            [&] {
                banner += QString::fromUtf8(process.readAll());
                return banner.contains('\n') || process.state() == QProcess::NotRunning;
            },
            90000);
        const auto m = QRegularExpression(QStringLiteral(R"(port (\d+))")).match(banner);
        if (m.hasMatch())
            port = m.captured(1).toInt();
    }
    ~PythonServer()
    {
        process.kill();
        process.waitForFinished();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)); }
};

} // namespace

TEST(LocalServers, AddressesInText)
{
    struct Case {
        QString text;
        QStringList expected;
    };
    const QString nul(QChar(0));
    const std::vector<Case> cases{
        {"nothing here, not even http://192.168.1.5:8080 or https://example.com:443", {}},
        // The banners of python's http.server: every interface (either family), and one address.
        {"Serving HTTP on 0.0.0.0 port 8000 (http://0.0.0.0:8000/) ...", {"http://localhost:8000"}},
        {"Serving HTTP on :: port 8000 (http://[::]:8000/) ...", {"http://localhost:8000"}},
        {"Serving HTTP on 127.0.0.1 port 46495 (http://127.0.0.1:46495/) ...", {"http://127.0.0.1:46495"}},
        // A Node dev server: the local line counts, the network one does not.
        {"  ➜  Local:   http://localhost:5173/\n  ➜  Network: http://192.168.1.5:5173/", {"http://localhost:5173"}},
        {"http://0.0.0.0:8000 and http://localhost:8000", {"http://localhost:8000"}},
        {"http://127.0.0.1:5173 then http://localhost:5173/app/", {"http://127.0.0.1:5173", "http://localhost:5173"}},
        {"https://[::1]:4433/x", {"https://[::1]:4433"}},
        {"localhost:3000 HTTP://localhost:3000 http://LOCALHOST:3000 http://localhost:3", {}},
        {"http://localhost:123456 http://localhost:99999 http://localhost:00", {"http://localhost:12345"}},
        {"http://localhost:0080", {"http://localhost:80"}},
        {"http://localhost:8080@evil.example/", {}},
        {nul + "http://localhost:3000" + nul, {"http://localhost:3000"}},
        {"http://local" + nul + "host:3000 http://localhost:30" + nul + "00", {"http://localhost:30"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalServers::urls(c.text), c.expected) << c.text.toStdString();
}

// Any HTTP answer counts, whatever its status; no answer, a closed port or an address that is
// not on the loopback do not. Servers that answer get a patient check: a loaded machine may
// keep python from answering within the usual 0.8 s.
TEST(LocalServers, HeadCheckAgainstRealServers)
{
    constexpr std::chrono::seconds patient{10};
    PythonServer files({"-m", "http.server", "0", "--bind", "127.0.0.1"});
    ASSERT_GT(files.port, 0) << files.banner.toStdString();
    EXPECT_EQ(LocalServers::urls(files.banner), QStringList{files.url().toString()});
    EXPECT_TRUE(LocalServers::answers(files.url(), patient));
    // "localhost" reaches a server on 127.0.0.1.
    EXPECT_TRUE(LocalServers::answers(QUrl(QStringLiteral("http://localhost:%1").arg(files.port)), patient));

    // A handler without HEAD answers 501.
    PythonServer bare({"-c", "import http.server as h; h.test(h.BaseHTTPRequestHandler, port=0, bind='127.0.0.1')"});
    ASSERT_GT(bare.port, 0) << bare.banner.toStdString();
    EXPECT_TRUE(LocalServers::answers(bare.url(), patient));

    // Accepts (the kernel does), never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    EXPECT_FALSE(LocalServers::answers(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()))));

    const int closed = silent.serverPort();
    silent.close();
    EXPECT_FALSE(LocalServers::answers(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed))));
    EXPECT_FALSE(LocalServers::answers(QUrl(QStringLiteral("http://192.0.2.1:%1").arg(files.port))));
    EXPECT_FALSE(LocalServers::answers(QUrl(QStringLiteral("ftp://127.0.0.1:%1").arg(files.port))));
}

// The check runs off the main thread: a server that can only answer while the main loop runs
// is reached, and the answer comes back on the main thread; once its receiver is gone, never.
TEST(LocalServers, CheckRunsOffTheMainThread)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                peer->readAll();
                peer->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                peer->disconnectFromHost();
            });
        }
    });
    const QUrl url(QStringLiteral("http://localhost:%1").arg(server.serverPort()));

    std::optional<bool> up;
    Qt::HANDLE thread = nullptr;
    QObject receiver;
    LocalServers::isUp(url, &receiver, [&](bool answer) {
        up = answer;
        thread = QThread::currentThreadId();
    });
    ASSERT_TRUE(test::waitFor([&] { return up.has_value(); }));
    EXPECT_TRUE(*up);
    EXPECT_EQ(thread, QThread::currentThreadId());

    bool called = false;
    auto* gone = new QObject;
    LocalServers::isUp(url, gone, [&](bool) { called = true; });
    delete gone;
    up.reset();
    LocalServers::isUp(url, &receiver, [&](bool answer) { up = answer; });
    ASSERT_TRUE(test::waitFor([&] { return up.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

#pragma once
// Web card tests: a folder of pages served by python3's http.server on the loopback, a free
// usual development-server port, and a board with one web tile registered as the open board.
#include "board/board_document.h"
#include "orchestration/orchestration.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include <memory>

namespace vesk::test {

// python3 -m http.server over `dir` on 127.0.0.1:`port` (0: any free port).
struct PageServer {
    QProcess process;
    int port = 0;
    PageServer(const std::string& dir, int wanted = 0)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("python3"),
                      {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(wanted),
                       QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                       QString::fromStdString(dir)});
        QString banner;
        waitFor([&] {
            banner += QString::fromUtf8(process.readAll());
            return banner.contains(u'\n') || process.state() == QProcess::NotRunning;
        }, 30000);  // the interpreter can take long to start on a busy machine
        const auto m = QRegularExpression(QStringLiteral(R"(port (\d+))")).match(banner);
        if (m.hasMatch())
            port = m.captured(1).toInt();
    }
    ~PageServer()
    {
        process.kill();
        process.waitForFinished();
    }
    QString url(const QString& path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    }
};

// The same server over `dir` on 127.0.0.1:`port`, with Python already started: it binds only
// when listen() is called, so a test can bring a server up at a moment of its choosing without
// waiting for the interpreter to start.
struct CuedPageServer {
    QProcess process;
    QString said;
    CuedPageServer(const std::string& dir, int port)
    {
        static const char* script = R"(import functools, http.server, sys
print('ready', flush=True)
sys.stdin.readline()
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[2])
server = http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), handler)
print('listening', flush=True)
server.serve_forever()
)";
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(script),
                                                  QString::number(port), QString::fromStdString(dir)});
        waitUntil(QStringLiteral("ready"));
    }
    ~CuedPageServer()
    {
        process.kill();
        process.waitForFinished();
    }
    // Binds the port; true once the server is listening.
    bool listen()
    {
        process.write("\n");
        return waitUntil(QStringLiteral("listening"));
    }

private:
    bool waitUntil(const QString& word)
    {
        return waitFor([&] {
            said += QString::fromUtf8(process.readAll());
            return said.contains(word) || process.state() == QProcess::NotRunning;
        }, 30000) && said.contains(word);
    }
};

// A loopback port nothing listens on (on either loopback address), from `candidates` when given.
inline int freePort(const std::vector<int>& candidates = {})
{
    const auto isFree = [](int port) {
        QTcpServer v4, v6;
        return v4.listen(QHostAddress::LocalHost, quint16(port)) && v6.listen(QHostAddress::LocalHostIPv6, quint16(port));
    };
    for (int p : candidates)
        if (isFree(p))
            return p;
    if (!candidates.empty())
        return 0;
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class WebFixture : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(pages.file("index.html"),
                  "<html><head><title>Hello</title></head><body><a id='next' href='/two.html'>next</a></body></html>");
        writeFile(pages.file("two.html"), "<html><head><title>Two</title></head><body>two</body></html>");
        Board board;
        board.repo = folderUrl(QString::fromStdString(repo.path()));
        Tile web;
        web.kind = QStringLiteral("web");
        web.title = QStringLiteral("Web");
        web.frame = QRectF(100, 100, 720, 520);
        board.tiles.push_back(web);
        id = web.id;
        doc = std::make_unique<BoardDocument>(board);
        orchestration.openBoard().setDocument(doc.get());
    }

    const Tile& stored() const { return *doc->tile(id); }

    Orchestration orchestration;
    TempDir repo;
    TempDir pages;
    std::unique_ptr<BoardDocument> doc;
    QUuid id;
};

} // namespace vesk::test

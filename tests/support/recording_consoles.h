#pragma once
// Consoles that record what is typed into them: each runs `cat` in a real pseudo-terminal (after
// asking for bracketed paste, as the agent CLIs do) and writes every byte it receives to a file; listed as running with orders owners of their own.
#include "board/board_document.h"
#include "orders/order_thread.h"
#include "consoles/terminals.h"
#include "orders/orders.h"
#include "support/orders_set.h"
#include "platform/terminal/terminal_session.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QUuid>

#include <memory>

namespace vesk::test {

class RecordingConsoles {
public:
    ~RecordingConsoles() { m_orders.table.clear(); }

    Orders& orders() { return m_orders.orders; }

    // A console tile of `kind` on `doc`, running when `run`.
    QUuid add(BoardDocument& doc, const QString& kind, const QString& title, bool run = true)
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        if (run)
            start(t.id);
        return t.id;
    }

    void start(const QUuid& id)
    {
        auto session = std::make_shared<TerminalSession>();
        const QString file = QString::fromStdString(m_dir.file(id.toString(QUuid::WithoutBraces).toStdString()));
        session->start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("stty raw -echo; printf '\\033[?2004h'; echo ready; exec cat > \"$1\""),
                        QStringLiteral("sh"), file},
                       {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm")});
        TerminalSession* s = session.get();
        waitFor([&] { return s->visibleLines().join('\n').contains("ready"); }, 30000);
        m_orders.table.insert(id, s);
        m_sessions.insert(id, session);
        m_files.insert(id, file);
    }

    // The thread's texts from entry `from` on.
    QStringList threadTexts(qsizetype from = 0)
    {
        QStringList out;
        const auto& thread = orders().thread().entries();
        for (qsizetype i = from; i < thread.size(); ++i)
            out << thread[i].text;
        return out;
    }

    QByteArray received(const QUuid& id) const
    {
        QFile f(m_files.value(id));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Waits until the console has received `bytes`; false after `ms`.
    bool receives(const QUuid& id, const QByteArray& bytes, int ms = 10000) const
    {
        return waitFor([&] { return received(id).contains(bytes); }, ms);
    }

private:
    OrdersSet m_orders;
    TempDir m_dir;
    QHash<QUuid, std::shared_ptr<TerminalSession>> m_sessions;
    QHash<QUuid, QString> m_files;
};

} // namespace vesk::test

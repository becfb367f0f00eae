#pragma once
// Local development servers that a console shows: every loopback address on a changed screen
// is looked at once per console for the life of the process (recorded in ConsoleStatus::previewed
// before it is asked), checked with a HEAD request off the main thread, and, when it answers,
// announced as Events::LocalServer so the board opens it beside the console. The loopback
// spellings of one port (localhost, 127.0.0.1, [::1]) are one server, announced once per console.
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

namespace vesk {

class ConsoleStatus;

class ServerPreview : public QObject {
    Q_OBJECT
public:
    explicit ServerPreview(ConsoleStatus& consoles, QObject* parent = nullptr);

    // A console's screen text changed (or was seen for the first time).
    void look(const QUuid& tile, const QString& text);

private:
    ConsoleStatus& m_consoles;
    QSet<QString> m_announced;  // "TILE port"
};

} // namespace vesk

#pragma once
// The terminals of the running consoles by tile id, as their owner (the console registry) hands
// them out. The orders side looks a console's terminal up here whenever it types into it or reads
// its screen; it keeps no copy. Main thread only.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

namespace vesk {

class TerminalSession;

class Terminals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The terminal of the tile's running console; none while its program does not run.
    virtual TerminalSession* terminal(const QUuid& tile) const = 0;
    // The tiles whose console runs.
    virtual QList<QUuid> tiles() const = 0;

    bool running(const QUuid& tile) const { return terminal(tile) != nullptr; }
    // The running terminals as they are now, for rules that read a table of them.
    QHash<QUuid, QPointer<TerminalSession>> table() const;

Q_SIGNALS:
    // A console started or stopped running, or runs in a new terminal.
    void changed();
};

// Terminals listed by hand: a terminal counts while it is listed and not deleted.
class TerminalTable final : public Terminals {
    Q_OBJECT
public:
    using Terminals::Terminals;

    TerminalSession* terminal(const QUuid& tile) const override;
    QList<QUuid> tiles() const override;

    void insert(const QUuid& tile, TerminalSession* terminal);
    void remove(const QUuid& tile);
    void clear();

private:
    QHash<QUuid, QPointer<TerminalSession>> m_table;
};

} // namespace vesk

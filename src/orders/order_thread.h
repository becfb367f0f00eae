#pragma once
// The thread of orders: the orders sent, the replies picked up and the notes about both, oldest
// first, as the command bar shows them. Main thread only; nothing is stored on disk.
#include "common/observed_field.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

class Clock;

class OrderThread : public QObject {
    Q_OBJECT
public:
    // One line of the thread.
    struct Entry {
        enum class Kind { order, reply, note };
        QUuid id;
        QDateTime date;
        std::optional<QUuid> tile;
        QString text;
        Kind kind = Kind::note;
        bool operator==(const Entry&) const = default;
    };

    // New lines are dated by `clock`.
    explicit OrderThread(Clock& clock, QObject* parent = nullptr);

    VESK_OBSERVED_FIELD(QList<Entry>, entries, Entries)

public:
    // Appends a line of `kind` about `tile` (or a general one), dated now.
    void append(Entry::Kind kind, const QString& text, std::optional<QUuid> tile = std::nullopt);
    // Appends a note about `tile` (or a general one).
    void note(const QString& text, std::optional<QUuid> tile = std::nullopt) { append(Entry::Kind::note, text, tile); }

Q_SIGNALS:
    void entriesChanged();

private:
    Clock& m_clock;
};

} // namespace vesk

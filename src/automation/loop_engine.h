#pragma once
// Loops: one order sent to one console again and again, on an interval or each time the agent
// has finished a turn, until a goal command passes, a run or time limit is reached, the console
// stops running, the agent's reply carries a done marker, or the user stops it. Every event is a
// note in the orders thread. Loops live in memory only; quitting ends them without a note.
//
// Each active loop is one task on the main thread that gives way only while it sleeps, waits
// for the agent's next reply or waits for its goal command (which runs on a worker). There is
// no timer of the engine's own. The composition root builds the one engine of the window and
// hands it to the loop panel and the autopilot. Main thread only.
#include "board/board.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

class Orders;

class Loops : public QObject {
    Q_OBJECT
public:
    // What a loop waits for after each pass.
    struct Trigger {
        enum class Kind { every, idle };
        Kind kind = Kind::idle;
        int minutes = 0; // for `every`

        static Trigger every(int minutes) { return {Kind::every, minutes}; }
        static Trigger idle() { return {Kind::idle, 0}; }
        bool operator==(const Trigger& o) const { return kind == o.kind && (kind == Kind::idle || minutes == o.minutes); }
    };

    struct Loop {
        int id = 0;
        Orders* orders = nullptr;         // its orders and notes go through these; it ends with them
        Tile tile;                        // a copy taken at the start
        QString prompt;                   // sent on every run
        Trigger trigger;
        std::optional<QString> goal;      // a shell command whose success ends the loop
        int maxRuns = 0;
        int maxMinutes = 0;               // counted from `started`
        std::vector<QUuid> team;          // while any of these or the console works, hold back
        std::optional<QString> doneMarker;// found in a reply, ends the loop
        bool waitFirst = false;           // the first pass only waits
        int runs = 0;                     // orders delivered so far
        QDateTime started;
        QPointer<QObject> task;           // the loop's running task
    };

    // The waits of a loop (tests shorten them).
    struct Timing {
        double holdSeconds = 30;      // the hold while a teammate works
        double spacingSeconds = 120;  // the least time between two orders of an `idle` loop
        double minuteSeconds = 60;    // one minute of intervals and time limits
    };

    explicit Loops(QObject* parent = nullptr);
    Loops(const Timing& timing, QObject* parent = nullptr);
    // Ends every loop's waits without a note.
    ~Loops() override;

    const Timing& timing() const { return m_timing; }
    const QList<Loop>& active() const { return m_active; }
    // The active loop with this id, or null.
    const Loop* find(int id) const;

    // Creates a loop, notes its start and starts its task, which orders and notes through
    // `orders` (outliving the loop). Never refuses: several loops may run on one console.
    void start(Orders& orders, const Tile& tile, const QString& prompt, Trigger trigger, std::optional<QString> goal, int maxRuns,
               int maxMinutes, std::vector<QUuid> team = {}, std::optional<QString> doneMarker = std::nullopt,
               bool waitFirst = false);
    // Stops the loop with this id and notes why; nothing when it is not active.
    void stop(int id, const QString& reason);
    // Stops every loop without a note (quitting, tests).
    void clear();

Q_SIGNALS:
    // `active` changed: a loop started, stopped, or counted a run.
    void activeChanged();

private:
    friend class LoopTask;
    Loop* entry(int id);
    // Stops the loop with this id without a note.
    void drop(int id);

    Timing m_timing;
    QList<Loop> m_active;
    int m_nextID = 1;
};

} // namespace vesk

#pragma once
// Which key presses are automatic repeats of a key held down. The window system does not always
// say so: the repeats of a held key may come as a release and a press of their own with one time
// stamp, of which only the first few are marked (X does so under load, and its virtual servers
// always). A press counts as a repeat when the event says so, when its key is still down (no
// release came since its press), or when the key's last release came at the same moment.
//
// Watches the key events of the whole application from its first use. Main thread only.
#include <QHash>
#include <QObject>

class QKeyEvent;

namespace vesk {

class KeyRepeats : public QObject {
public:
    static KeyRepeats& shared();
    // Puts its filter before those installed so far (the filter installed last sees an event
    // first), so that a filter that takes a key does not hide it from this one.
    void watchFirst();
    // Whether `press` (a key press or its shortcut override, not yet seen as a press) repeats
    // a key held down.
    bool isRepeat(const QKeyEvent& press) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyRepeats();
    static quint32 keyOf(const QKeyEvent& e);
    bool repeats(const QKeyEvent& press) const;
    struct Held {
        bool down = false;
        quint64 releasedAt = 0;
    };
    QHash<quint32, Held> m_keys;
    // The last event recorded: one event is delivered again to each parent of its receiver.
    const QEvent* m_last = nullptr;
    int m_lastType = 0;
    quint64 m_lastAt = 0;
    // Whether the last press recorded repeated its key.
    bool m_lastRepeated = false;
};

} // namespace vesk

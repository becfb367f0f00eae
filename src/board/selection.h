#pragma once
// The tiles selected on the window's canvas, by id: view state, never saved. The window owns
// one (BoardLifecycle) and hands it to the canvas bridge, so the canvas, its commands and the
// window's group actions all read and change the same set; the views follow `changed`.
#include <QObject>
#include <QSet>
#include <QUuid>

namespace vesk {

class Selection : public QObject {
    Q_OBJECT
public:
    explicit Selection(QObject* parent = nullptr) : QObject(parent) {}

    const QSet<QUuid>& ids() const { return m_ids; }
    bool contains(const QUuid& id) const { return m_ids.contains(id); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    qsizetype size() const { return m_ids.size(); }

    // Each of these emits `changed` only when the set actually changes.
    void set(const QSet<QUuid>& ids);
    void toggle(const QUuid& id);
    void add(const QUuid& id);
    void remove(const QSet<QUuid>& ids);
    void remove(const QUuid& id) { remove(QSet<QUuid>{id}); }
    void clear();

Q_SIGNALS:
    void changed();

private:
    QSet<QUuid> m_ids;
};

} // namespace vesk

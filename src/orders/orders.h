#pragma once
// The orders registry: running consoles, their titles, sessions and statuses, the order
// language and the orders thread. Main thread only.
#include <QObject>
#include <QString>

namespace vesk {

class Orders : public QObject {
    Q_OBJECT
public:
    static Orders& shared();

    // The key by which tile, group and orchestrator names are matched and made unique:
    // the name lower-cased with every whitespace character removed.
    static QString key(const QString& name);

private:
    Orders() = default;
};

} // namespace vesk

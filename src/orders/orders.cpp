#include "orders/orders.h"

namespace vesk {

Orders& Orders::shared()
{
    static Orders* o = new Orders;
    return *o;
}

QString Orders::key(const QString& name)
{
    QString out;
    out.reserve(name.size());
    const QString lower = name.toLower();
    for (QChar c : lower)
        if (!c.isSpace())
            out.append(c);
    return out;
}

} // namespace vesk

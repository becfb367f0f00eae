#include "orchestration/orchestration.h"

namespace vesk {

Orchestration& Orchestration::shared()
{
    static Orchestration* o = new Orchestration;
    return *o;
}

} // namespace vesk

#include "orchestration/orchestration.h"

#include <QtGlobal>

namespace vesk {

namespace {
Orchestration* g_current = nullptr;
}

Orchestration::Orchestration()
{
    if (g_current)
        qFatal("Vesk: a second Orchestration was built while one lives");
    g_current = this;
}

Orchestration::~Orchestration()
{
    if (g_current == this)
        g_current = nullptr;
}

Orchestration& Orchestration::current()
{
    if (!g_current)
        qFatal("Vesk: no Orchestration was built");
    return *g_current;
}

bool Orchestration::exists() { return g_current != nullptr; }

} // namespace vesk

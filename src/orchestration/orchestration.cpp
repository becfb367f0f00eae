/*
 * Defines the holder's constructor and destructor out of line, both defaulted.
 */
#include "orchestration/orchestration.h"

namespace vesk {

Orchestration::Orchestration() = default;

Orchestration::~Orchestration() = default;

} // namespace vesk

// The compiler tool runs before the driver exists: an empty one of its own.
#include "numerics/analysis/ode_driver.h"

const int32_t odeDriverCodeUnits = 0;
alignas(8) const uint16_t odeDriverCode[] = {0};

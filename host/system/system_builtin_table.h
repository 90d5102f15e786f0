// The built-ins of the host that need no window: the clock and the
// environment. The desktop host's own table holds the same records among
// its others; the script runner registers this one.
#pragma once

#include "engine/core/tables.h"

extern const BuiltinRecord systemBuiltinTable[];

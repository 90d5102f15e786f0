// The kernel's built-in tables: the main table registered by createKernel
// and the figure table registered with the host's figure callbacks. Rows
// stand in a fixed order, since compiled code in packed applications names
// built-ins by their index.
#pragma once

#include "engine/core/tables.h"

extern const BuiltinRecord kernelBuiltinTable[];
extern const BuiltinRecord kernelFigureTable[];

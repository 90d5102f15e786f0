// The kernel's built-in tables: the main table registered by createKernel
// and the figure table registered with the host's figure callbacks. Rows
// stand in a fixed order, since compiled code in packed applications names
// built-ins by their index. Both are assembled above the kernel, beside the
// figures' built-ins they list.
#pragma once

#include "engine/core/tables.h"

extern const BuiltinRecord kernelBuiltinTable[];
extern const BuiltinRecord kernelFigureTable[];
// The engine's own table, registered before the kernel's (defined with the
// tables; builtin_tables/engine_tables.h says more).
int registerEngineTables(EngineContext* ctx);

// The layout built-ins through which saved data writes and reads a figure's
// layout (_plots, _plotprops and _plot3d, _plotpos, _plotsize, _plotspring,
// _plotparam). The figures define them above the kernel; the built-in
// tables, assembled above both, name them here as they name their rows.
struct LayoutBuiltins {
  BuiltinFn subplots;
  BuiltinFn subplotprops;
  BuiltinFn subplotpos;
  BuiltinFn subplotsize;
  BuiltinFn subplotspring;
  BuiltinFn subplotparam;
};
extern const LayoutBuiltins kernelLayoutBuiltins;

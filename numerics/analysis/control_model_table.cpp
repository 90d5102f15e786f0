/*
 * Ties each control model function to its name and argument limits in one constant table.
 */
#include "numerics/analysis/control_model_builtins.h"
#include "numerics/analysis/stability_margins.h"

// The cast erases the function's type, so a mismatched signature would still compile.
#define NVX_ROW(fn, name, minIn, maxIn, minOut, maxOut) \
  { reinterpret_cast<void*>(&fn), 0, 0, name, minIn, maxIn, minOut, maxOut }

// The header's extern declaration gives this const array external linkage; new rows go before the
// last record.
const BuiltinRecord controlModelBuiltinTable[] = {
    {nullptr, 0, 0, "!Orvane", 0, 0, 0, 0},
    NVX_ROW(c2dmBuiltin, "c2dm", 3, 6, 1, 4),
    NVX_ROW(d2cmBuiltin, "d2cm", 3, 6, 1, 4),
    NVX_ROW(ss2tfBuiltin, "ss2tf", 4, 5, 1, 2),
    NVX_ROW(tf2ssBuiltin, "tf2ss", 2, 2, 1, 4),
    NVX_ROW(zp2ssBuiltin, "zp2ss", 3, 3, 1, 4),
    NVX_ROW(marginBuiltin, "margin", 2, 3, 1, 4),
    NVX_ROW(dmarginBuiltin, "dmargin", 2, 4, 1, 4),
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

/*
 * Lists the clock and environment built-ins as records pairing a script name with its handler,
 * each group headed by an @ row without one.
 */
#include "host/system/system_builtin_table.h"

#include "host/system/environment_builtins.h"
#include "host/system/process_clock.h"

namespace {
// A record keeps its handler untyped, so it must be cast back to BuiltinFn before a call.
void* fn(BuiltinFn f) { return reinterpret_cast<void*>(f); }
}  // namespace

const BuiltinRecord systemBuiltinTable[] = {
    {nullptr, 0, 0, "@Nuvex", 0, 0, 0, 0},
    {fn(&clockBuiltin), 0, 0, "clock", 0, 0, 1, 1},
    {fn(&ticBuiltin), 0, 0, "tic", 0, 0, 0, 0},
    {fn(&tocBuiltin), 0, 0, "toc", 0, 0, 1, 1},
    {nullptr, 0, 0, "@unix", 0, 0, 0, 0},
    {fn(&getenvBuiltin), 0, 0, "getenv", 1, 1, 1, 1},
    {fn(&setenvBuiltin), 0, 0, "setenv", 2, 2, 0, 0},
    {fn(&setenvBuiltin), 0, 0, "unsetenv", 1, 1, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

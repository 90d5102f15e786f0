// The engine's built-in table.
#include "engine/compiler/engine_tables.h"

#include "engine/compiler/compile.h"
#include "engine/compiler/library.h"
#include "engine/core/errors.h"
#include "numerics/linalg/lu.h"

// Holds the built-in records the engine contributes, among them two error tables and the lu
// routine, and hands them to a context on registration.
const BuiltinRecord engineBuiltinTable[] = {
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {const_cast<ErrorTableRow*>(plotErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    // Built-ins that sandboxed code may call.
    {nullptr, 0, 0, "!Nuvex", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&lu), 0, 0, "lu", 1, 1, 1, 3},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// The install calls take no context and run first; the status returned is that of the table
// registration alone.
int registerEngineTables(EngineContext* ctx) {
  installCompileUnit();
  installLibraryReader();
  return registerBuiltinTable(ctx, engineBuiltinTable, true);
}

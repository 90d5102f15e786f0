#include "host/host_builtin_tables.h"

#include <cstring>

#include "engine/core/status.h"
#include "host/files/runtime_files.h"

namespace {

const BuiltinRecord consoleTable[] = {
    {reinterpret_cast<void*>(&hostConsoleWrite), 0, 0, "+write", 1, 0, 0, 0},
    {nullptr, 0, 0, "@Orvane", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Registers one table, growing the block while the kernel asks for room.
int registerGrowing(RuntimeHost* host, const BuiltinRecord* table) {
  for (;;) {
    int status = registerKernelBuiltinTable(host->kernel.kernel, table);
    if (status == 0 || !growKernelMemoryAfterError(&host->kernel, status)) return status;
  }
}

}  // namespace

int hostConsoleWrite(EngineContext*, int fd, const char* text, int length, void* data) {
  if (fd < 1 || fd > 3) return StatusHookNotMyFile;
  auto* tables = static_cast<HostBuiltinTables*>(data);
  if (tables != nullptr && tables->write != nullptr && length > 0)
    tables->write(fd, text, length, tables->writeData);
  return 0;
}

int installHostBuiltinTables(RuntimeHost* host, HostBuiltinTables* tables) {
  if (host->kernel.kernel == nullptr) return host->createStatus;
  static_assert(sizeof consoleTable == sizeof HostBuiltinTables::console);
  std::memcpy(tables->console, consoleTable, sizeof consoleTable);
  for (BuiltinRecord& r : tables->console)
    if (r.name[0] == '+') r.data = reinterpret_cast<intptr_t>(tables);
  int status = registerGrowing(host, tables->console);
  clearRuntimeFileTable();
  if (status == 0) status = registerGrowing(host, runtimeFileTable);
  return status;
}

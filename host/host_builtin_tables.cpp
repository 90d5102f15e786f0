#include "host/host_builtin_tables.h"

#include <cstring>

#include "engine/core/status.h"
#include "engine/text/streams.h"
#include "host/files/runtime_files.h"

namespace {

// `quit`: the request is left to the window (the callback posts a close).
int hostQuit(EngineContext*, int, int, void* data) {
  auto* tables = static_cast<HostBuiltinTables*>(data);
  tables->quitRequested = true;
  if (tables->quit != nullptr) tables->quit(tables->quitData);
  return 0;
}

// "+write" ends lines with LF; `quit` takes and gives nothing.
const BuiltinRecord consoleTable[HostConsoleRecordCount] = {
    {nullptr, 0, 0, "!Nuvex", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&hostConsoleWrite), 0, 0, "+write", StreamLineEndLf, 0, 0, 0},
    {reinterpret_cast<void*>(&hostConsoleBuffering), 0, 0, "+iocbuffering", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&hostConsoleControl), 0, 0, "+iocontrol", 0, 0, 0, 0},
    {nullptr, 0, 0, "@Nuvex", 0, 0, 0, 0},
    {nullptr, 0, 0, "@Orvane", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&hostQuit), 0, 0, "quit", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Registers one table, growing the block while the kernel asks for room.
int registerGrowing(RuntimeHost* host, const BuiltinRecord* table) {
  for (;;) {
    int status = registerKernelBuiltinTable(host->kernel.kernel, table);
    if (status == 0 || !growKernelMemoryAfterError(&host->kernel, status)) return status;
  }
}

bool isConsoleStream(int fd) { return fd >= StreamFdOutput && fd <= StreamFdPrompt; }

}  // namespace

int hostConsoleWrite(EngineContext*, int fd, const char* text, int length, void* data) {
  if (!isConsoleStream(fd)) return StatusHookNotMyFile;
  auto* tables = static_cast<HostBuiltinTables*>(data);
  if (tables != nullptr && tables->write != nullptr && length > 0)
    tables->write(fd, text, length, tables->writeData);
  return 0;
}

int hostConsoleBuffering(EngineContext*, int fd, int, void*) {
  return isConsoleStream(fd) ? 0 : StatusHookNotMyFile;
}

int hostConsoleControl(EngineContext*, int fd, int, int32_t*, void*) {
  return fd == StreamFdOutput || fd == StreamFdError ? 0 : StatusHookNotMyFile;
}

int installHostBuiltinTables(RuntimeHost* host, HostBuiltinTables* tables) {
  if (host->kernel.kernel == nullptr) return host->createStatus;
  std::memcpy(tables->console, consoleTable, sizeof consoleTable);
  for (BuiltinRecord& r : tables->console)
    if (r.function != nullptr) r.data = reinterpret_cast<intptr_t>(tables);
  int status = registerGrowing(host, tables->console);
  clearRuntimeFileTable();
  if (status == 0) status = registerGrowing(host, runtimeFileTable);
  return status;
}

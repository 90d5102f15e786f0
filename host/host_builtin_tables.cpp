#include "host/host_builtin_tables.h"

#include <cstring>
#include <iterator>

#include "engine/core/status.h"
#include "engine/library/library_path.h"
#include "engine/text/introspect.h"
#include "engine/text/source_charset.h"
#include "engine/text/streams.h"
#include "host/files/runtime_files.h"
#include "host/library_reader.h"
#include "host/system/system_builtin_table.h"
#include "host/text_conversions.h"
#include "kernel/growth_request.h"
#include "numerics/analysis/control_model_builtins.h"
#include "numerics/linalg/lapack_builtins.h"

namespace {

// `quit`: the request is left to the window (the callback posts a close).
int hostQuit(EngineContext*, int, int, void* data) {
  auto* tables = static_cast<HostBuiltinTables*>(data);
  tables->quitRequested = true;
  if (tables->quit != nullptr) tables->quit(tables->quitData);
  return 0;
}

template <class F>
void* fn(F* f) {
  return reinterpret_cast<void*>(f);
}

// Registers one table, growing the block while the kernel asks for room.
int registerGrowing(RuntimeHost* host, const BuiltinRecord* table) {
  return runWithGrowth(&host->kernel, [host, table] {
    return registerKernelBuiltinTable(host->kernel.kernel, table);
  });
}

bool isConsoleStream(int fd) { return fd >= StreamFdOutput && fd <= StreamFdPrompt; }

BuiltinRecord* recordOf(BuiltinRecord* copy, const BuiltinRecord* table, const char* name) {
  const BuiltinRecord* r = findHostBuiltinRecord(table, name);
  return r != nullptr ? copy + (r - table) : nullptr;
}

void setData(BuiltinRecord* copy, const BuiltinRecord* table, const char* name, const void* data) {
  if (BuiltinRecord* r = recordOf(copy, table, name); r != nullptr)
    r->data = reinterpret_cast<intptr_t>(data);
}

// "+write" ends lines with LF. The records whose data word is 0 here get
// this host's objects at start-up.
const BuiltinRecord consoleRecords[] = {
    {nullptr, 0, 0, "!Nuvex", 0, 0, 0, 0},
    {fn(&hostConsoleWrite), 0, 0, "+write", StreamLineEndLf, 0, 0, 0},
    {fn(&hostConsoleBuffering), 0, 0, "+iocbuffering", 0, 0, 0, 0},
    {fn(&hostConsoleControl), 0, 0, "+iocontrol", 0, 0, 0, 0},
    {nullptr, 0, 0, "@Nuvex", 0, 0, 0, 0},
    {nullptr, 0, 0, "@Orvane", 0, 0, 0, 0},
    {fn(&hostQuit), 0, 0, "quit", 0, 0, 0, 0},
    {fn(&hasfeature), reinterpret_cast<intptr_t>("fileio"), 0, "hasfeature", 1, 1, 1, 1},
};
const BuiltinRecord dialogRecords[] = {
    {nullptr, 0, 0, "@OVdlg", 0, 0, 0, 0},
    {fn(&getfileBuiltin), 0, 0, "getfile", 0, 2, 1, 1},
    {fn(&putfileBuiltin), 0, 0, "putfile", 0, 2, 1, 1},
};
const BuiltinRecord launchRecords[] = {
    {nullptr, 0, 0, "@Nuvex", 0, 0, 0, 0},
    {nullptr, 0, 0, "@lnchurl", 0, 0, 0, 0},
    {fn(&launchurlBuiltin), 0, 0, "launchurl", 1, 1, 0, 1},
};

// The end record of a table.
const BuiltinRecord* endOf(const BuiltinRecord* table) {
  while (table->name[0] != 0) table++;
  return table;
}

// Appends [from, to) when it fits before limit; null when it does not.
BuiltinRecord* appendRecords(BuiltinRecord* out, const BuiltinRecord* limit,
                             const BuiltinRecord* from, const BuiltinRecord* to) {
  if (out == nullptr || to - from > limit - out) return nullptr;
  std::memcpy(static_cast<void*>(out), from, size_t(to - from) * sizeof *from);
  return out + (to - from);
}

// The host's table in its order: the console and `quit`, the clock, the
// dialogs, the "!lapack" section, launchurl, then the environment. The
// clock, environment and LAPACK records are the ones the script runner
// registers too. False when it does not fit.
bool composeHostBuiltinTable(BuiltinRecord* out) {
  const BuiltinRecord* limit = out + HostBuiltinRecordCount - 1;
  const BuiltinRecord* environment = findHostBuiltinRecord(systemBuiltinTable, "@unix");
  out = appendRecords(out, limit, std::begin(consoleRecords), std::end(consoleRecords));
  out = appendRecords(out, limit, systemBuiltinTable, environment);
  out = appendRecords(out, limit, std::begin(dialogRecords), std::end(dialogRecords));
  out = appendRecords(out, limit, lapackBuiltinTable, endOf(lapackBuiltinTable));
  out = appendRecords(out, limit, std::begin(launchRecords), std::end(launchRecords));
  out = appendRecords(out, limit, environment, endOf(environment));
  if (out == nullptr) return false;
  *out = BuiltinRecord{};
  return true;
}

}  // namespace

// fopen's data word is the path encoder (fopen itself reads paths as
// UTF-8); "+readlib" gets the library reader at start-up.
const BuiltinRecord hostFileBuiltinTable[HostFileRecordCount] = {
    {nullptr, 0, 0, "@Nuvex", 0, 0, 0, 0},
    {fn(&fopenBuiltin), reinterpret_cast<intptr_t>(&encodeUtf16AsUtf8), 0, "fopen", 1, 2, 1, 1},
    {fn(&runtimeFileReadHook), 0, 0, "+read", StreamReadLinesOnRequest, 0, 0, 0},
    {fn(&runtimeFileWriteHook), 0, 0, "+write", 1, 0, 0, 0},
    {fn(&runtimeFileCloseHook), 0, 0, "+fclose", 0, 0, 0, 0},
    {fn(&runtimeFileControlHook), 0, 0, "+iocontrol", 0, 0, 0, 0},
    {fn(&readLibraryFromSearchPath), 0, 0, "+readlib", 0, 0, 0, 0},
    {fn(&convertSourceCharset), 0, 0, "+convertcharset", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

const BuiltinRecord* findHostBuiltinRecord(const BuiltinRecord* table, const char* name) {
  for (const BuiltinRecord* r = table; r->name[0] != 0; r++)
    if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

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
  BuiltinRecord* builtins = tables->builtins;
  if (!composeHostBuiltinTable(builtins)) return ErrorBadArgument;
  for (const char* name : {"+write", "+iocbuffering", "+iocontrol", "quit"})
    setData(builtins, builtins, name, tables);
  for (const char* name : {"getfile", "putfile", "launchurl"})
    setData(builtins, builtins, name, &tables->shell);
  std::memcpy(tables->files, hostFileBuiltinTable, sizeof hostFileBuiltinTable);
  setData(tables->files, hostFileBuiltinTable, "+readlib",
          reinterpret_cast<const void*>(&readLibraryHook));
  // The control model rows (tf2ss, margin, ...) join the kernel's plot
  // section, as in the script runner.
  int status = registerGrowing(host, controlModelBuiltinTable);
  if (status == 0) status = registerGrowing(host, builtins);
  clearRuntimeFileTable();
  if (status == 0) status = registerGrowing(host, tables->files);
  // No figure windows: the kernel's figure built-ins answer "Not
  // supported".
  if (status == 0) setFigureWindowCallbacks(host->kernel.kernel, nullptr, nullptr, nullptr);
  return status;
}

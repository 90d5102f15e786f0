/*
 * Loads shared objects that add built-ins, in two separate ways. loadExtensionLibraries opens one
 * file or a folder's files through loadExtensionLibrary, which picks the new or old style by the
 * exports it finds. A new-style table is registered at once, while old-style descriptors gather in
 * the registry's shared record array and are registered as one table when the request ends. The
 * run-time slots stand apart: their functions are called by name through callRuntimeExtensionSlot.
 * shutdownExtensionLibraries undoes the first way alone, and closes no library.
 */
#include "host/extension_loader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/status.h"
#include "host/old_extension_callbacks.h"
#include "kernel/kernel_extensions.h"

namespace {

// Codes of the run-time calls by name.
constexpr int ErrorUndefinedFunctionName = 121;  // "undefFun"
constexpr int ErrorIncorrectNargin = 191;        // "incorrectNargin"
constexpr int ErrorIncorrectNargout = 192;       // "incorrectNargout"

using VersionFn = int32_t (*)();
using NewInstallFn = void (*)(EngineContext* ctx, int32_t mode, const BuiltinRecord** table);
using OldInstallFn = int32_t (*)(OldExtensionCallbackTable* table,
                                 const OldExtensionFunctionDescriptor** descriptors);

// The answer points into path and lives no longer than it.
const char* fileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

void reportRefusal(const char* path, const char* reason) {
  std::fprintf(stderr, "extension %s refused: %s\n", path, reason);
}

// A refused library: named with the reason, closed, 600.
int refuse(void* library, const char* path, const char* reason) {
  reportRefusal(path, reason);
  if (library != nullptr) dlclose(library);
  return ErrorInit;
}

// Null when the library lacks the symbol. Nothing checks that F fits the export, so the caller
// must name the right type.
template <typename F>
F lookup(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

// Copies at most 31 bytes and a NUL into a record's name.
void setRecordName(BuiltinRecord* r, const char* text, size_t length) {
  length = std::min(length, sizeof r->name - 1);
  std::memcpy(r->name, text, length);
  r->name[length] = 0;
}

// Room for one more record, keeping a slot for the request's end record.
bool hasRecordSlot(const ExtensionRegistry* registry) {
  // At a count of 254 one more record still fits in slot 254, which leaves slot 255 for the end
  // record.
  return registry->recordCount < OldExtensionRecordSlots - 1;
}

// The section is named by the file name up to its first dot, behind the marker byte: "tools.v2.so"
// gives "tools". At most 30 characters fit between the marker and the NUL. The caller must have
// asked hasRecordSlot first.
void addSectionRecord(ExtensionRegistry* registry, const char* fileName) {
  BuiltinRecord* r = &registry->records[registry->recordCount++];
  *r = BuiltinRecord{};
  r->name[0] = SectionMarkerRestricted;
  size_t length = std::strcspn(fileName, ".");
  length = std::min(length, sizeof r->name - 2);
  std::memcpy(r->name + 1, fileName, length);
  r->name[length + 1] = 0;
}

// These records share one function; the library's own goes into data, from where
// runOldExtensionBuiltin takes it on a call. The caller must have asked hasRecordSlot first.
void addFunctionRecord(ExtensionRegistry* registry, const OldExtensionFunctionDescriptor& d) {
  BuiltinRecord* r = &registry->records[registry->recordCount++];
  *r = BuiltinRecord{};
  r->function = reinterpret_cast<void*>(&runOldExtensionBuiltin);
  r->data = reinterpret_cast<intptr_t>(d.function);
  const char* name = d.name;
  size_t length = strnlen(name, sizeof d.name);
  // A leading '<' is a mark and not part of the name: "<size" becomes the record "size" with flags
  // 1, while a plain "size" keeps its name with flags -1.
  r->flags = length > 0 && name[0] == '<' ? 1 : -1;
  if (r->flags > 0) {
    name++;
    length--;
  }
  setRecordName(r, name, length);
  // The counts' low bytes, as the descriptor's 32-bit fields carry them.
  r->minIn = int8_t(uint32_t(d.minIn) & 0xFF);
  r->maxIn = int8_t(uint32_t(d.maxIn) & 0xFF);
  r->minOut = int8_t(uint32_t(d.minOut) & 0xFF);
  r->maxOut = int8_t(uint32_t(d.maxOut) & 0xFF);
}

// The list entry keeps the table pointer because shutdown needs it to unregister the table. A
// library that gives no table is still listed, so that its shutdown export gets called.
int installNewStyle(ExtensionRegistry* registry, EngineContext* ctx, int32_t mode, void* library,
                    const char* path, NewInstallFn install) {
  // Tested before install runs, so a library turned away here has nothing to shut down.
  if (registry->newCount >= ExtensionListCapacity)
    return refuse(library, path, "64 extension libraries are loaded already");
  auto shutdown = lookup<NewExtensionShutdownFn>(library, "ShutdownNuvexExtensions");
  const BuiltinRecord* table = nullptr;
  install(ctx, mode, &table);
  if (table != nullptr) {
    int status = registerBuiltinTable(ctx, table, true);
    if (status != 0) {
      // Installed but unusable: shut down again; the library stays mapped
      // as every loaded library does.
      reportRefusal(path, "its built-in table cannot be registered");
      if (shutdown != nullptr) shutdown(ctx);
      return ErrorInit;
    }
  }
  registry->newList[registry->newCount++] = {table, shutdown};
  return 0;
}

// The install function answers the number of its descriptors: each must be
// one (a name of 1 to 31 characters ended within its 32 bytes, a function,
// argument counts in order), else the count is not theirs. The first that
// is not one ends the reading, so that a wrong count fails clearly rather
// than registering whatever lies past the array.
bool isDescriptor(const OldExtensionFunctionDescriptor& d) {
  const void* end = std::memchr(d.name, 0, sizeof d.name);
  return end != nullptr && d.name[0] != 0 && d.function != nullptr && d.minIn >= 0 &&
         d.minIn <= d.maxIn && d.minOut >= 0 && d.minOut <= d.maxOut;
}

// The reason when the count passes the descriptors, or null.
const char* checkDescriptorCount(const OldExtensionFunctionDescriptor* descriptors, int32_t n,
                                 char* reason, size_t size) {
  // A count of zero or less reads nothing and passes. Entries are reported counting from 1, so a
  // bad descriptors[2] is named as entry 3.
  for (int32_t i = 0; i < n; i++) {
    if (isDescriptor(descriptors[i])) continue;
    std::snprintf(reason, size,
                  "InstallFn answered %d descriptors, but entry %d is none (it must answer the "
                  "number of its descriptors)",
                  int(n), int(i + 1));
    return reason;
  }
  return nullptr;
}

// The descriptors are checked before the registry is touched, so a refused library leaves neither
// records nor a list entry behind. Its install has run by then, which is why ShutdownFn is called
// before the library is closed.
int installOldStyle(ExtensionRegistry* registry, EngineContext* ctx, void* library,
                    const char* path, OldInstallFn install) {
  if (registry->oldCount >= ExtensionListCapacity)
    return refuse(library, path, "64 old-style extension libraries are loaded already");
  OldExtensionCallbackTable table;
  fillOldExtensionCallbackTable(ctx, &table);
  const OldExtensionFunctionDescriptor* descriptors = nullptr;
  int32_t n = install(&table, &descriptors);
  // Without an array the number answered means nothing; the library counts as loaded with no
  // functions.
  if (descriptors == nullptr) n = 0;
  char reason[160];
  if (checkDescriptorCount(descriptors, n, reason, sizeof reason) != nullptr) {
    if (auto shutdown = lookup<OldExtensionShutdownFn>(library, "ShutdownFn")) shutdown(&table);
    return refuse(library, path, reason);
  }
  // recordCount is read before addSectionRecord moves it, so first names the section record when
  // one is added.
  registry->oldList[registry->oldCount++] = {&registry->records[registry->recordCount],
                                             lookup<OldExtensionShutdownFn>(library, "ShutdownFn")};
  // Records that find no slot are dropped; the library still counts.
  if (n > 0 && hasRecordSlot(registry)) addSectionRecord(registry, fileNameOf(path));
  // With 250 slots used, the section record takes slot 250 and functions take 251 to 254; of a
  // library with ten functions, the first four get in.
  for (int32_t i = 0; i < n && hasRecordSlot(registry); i++)
    addFunctionRecord(registry, descriptors[i]);
  return 0;
}

// The .so files of a folder, sorted by name.
std::vector<std::string> librariesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened counts as empty, so having no extension folder is not an error.
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    size_t length = std::strlen(entry->d_name);
    if (length > 3 && std::strcmp(entry->d_name + length - 3, ".so") == 0)
      names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // readdir promises no order. Sorting makes the load order, and with it the places of the
  // records, the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// Folds A to Z by hand, so the result does not depend on the process's locale.
bool asciiEqualFolded(char a, char b) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return fold(static_cast<unsigned char>(a)) == fold(static_cast<unsigned char>(b));
}

}  // namespace

// Being static, the registry starts zeroed even in members without initialisers.
// loadRuntimeExtensionSlot relies on that: a null library is how it knows a free slot.
ExtensionRegistry* getExtensionRegistry() {
  static ExtensionRegistry registry;
  return &registry;
}

std::string getExtensionExecutableFolder(const ExtensionRegistry* registry) {
  if (!registry->executableFolder.empty()) return registry->executableFolder;
  std::vector<char> path(4096);
  // readlink does not end its text with a NUL, so the string is built from the length it answers.
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "";
  std::string text(path.data(), size_t(length));
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? "" : text.substr(0, slash);
}

// The filter "math" passes "Math.so" and "math.v2.so" but not "mathx.so". A file name shorter than
// the filter fails at its NUL, before anything past it is read.
bool matchesExtensionFilter(const char* fileName, const char* filter, int32_t filterLength) {
  if (filter == nullptr || filterLength <= 0) return true;
  for (int32_t i = 0; i < filterLength; i++)
    if (fileName[i] == 0 || !asciiEqualFolded(fileName[i], filter[i])) return false;
  return fileName[filterLength] == '.' || fileName[filterLength] == 0;
}

// The filter is tested before dlopen, since opening a library already runs its initialisers. A
// library it skips answers 0 without a call of loaded, so 0 alone does not prove that something
// was loaded.
int loadExtensionLibrary(ExtensionRegistry* registry, EngineContext* ctx, int32_t mode,
                         const char* path, const char* filter, int32_t filterLength,
                         ExtensionLoadedFn loaded, intptr_t data) {
  if (path == nullptr) return ErrorInit;
  if (!matchesExtensionFilter(fileNameOf(path), filter, filterLength)) return 0;
  // RTLD_NOW makes unresolved functions fail here instead of in the middle of a later call.
  // RTLD_LOCAL keeps the exports, whose names the libraries have in common, from serving other
  // libraries.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror forgets its message once it has answered, so it is called once and the result kept.
    const char* reason = dlerror();
    return refuse(nullptr, path, reason != nullptr ? reason : "cannot be loaded");
  }
  auto version = lookup<VersionFn>(library, "GetNuvexExtensionsVersion");
  auto install = lookup<NewInstallFn>(library, "InstallNuvexExtensions");
  int status;
  // The version is asked only when both exports are there. Another version falls through to
  // InstallFn, so a library may carry both styles.
  if (version != nullptr && install != nullptr && version() == NUVEX_EXTENSIONS_VERSION) {
    status = installNewStyle(registry, ctx, mode, library, path, install);
  } else if (auto oldInstall = lookup<OldInstallFn>(library, "InstallFn")) {
    status = installOldStyle(registry, ctx, library, path, oldInstall);
  } else {
    return refuse(library, path,
                  "neither GetNuvexExtensionsVersion answering 60000 with "
                  "InstallNuvexExtensions nor InstallFn is exported");
  }
  if (status == 0 && loaded != nullptr) loaded(path, data);
  return status;
}

int loadExtensionLibraries(ExtensionRegistry* registry, EngineContext* ctx, int32_t mode,
                           const char* path, bool singleFile, const char* filter,
                           int32_t filterLength, ExtensionLoadedFn loaded, intptr_t data) {
  // The current directory stays: a library finds its own dependencies
  // through its rpath, and the application's relative paths keep working.
  int32_t firstRecord = registry->recordCount;
  int status = 0;
  if (singleFile) {
    status = loadExtensionLibrary(registry, ctx, mode, path, filter, filterLength, loaded, data);
  } else {
    std::string folder =
        path != nullptr ? path : getExtensionExecutableFolder(registry) + "/NuvexExt";
    for (const std::string& name : librariesIn(folder)) {
      if (registry->newCount >= ExtensionListCapacity) break;
      std::string file = folder + "/" + name;
      loadExtensionLibrary(registry, ctx, mode, file.c_str(), filter, filterLength, loaded, data);
    }
  }
  // The records of this request form one table, in front of the others.
  if (registry->recordCount > firstRecord) {
    // hasRecordSlot has kept this slot free. The empty record ends the table, as
    // registerBuiltinTable is given no count; without it the table would run on into the records
    // of the next request.
    registry->records[registry->recordCount++] = BuiltinRecord{};
    if (registerBuiltinTable(ctx, &registry->records[firstRecord], true) != 0)
      std::fprintf(stderr, "extension functions of %s cannot be registered\n",
                   path != nullptr ? path : "NuvexExt");
  }
  return status;
}

// Each list is emptied from its end, the count going down before the entry is used. A table is
// unregistered before its library's shutdown runs, so the engine does not list functions of a
// library that has already cleaned up.
void shutdownExtensionLibraries(ExtensionRegistry* registry, EngineContext* ctx) {
  while (registry->newCount > 0) {
    const NewExtensionEntry& e = registry->newList[--registry->newCount];
    if (e.table != nullptr) unregisterBuiltinTable(ctx, e.table);
    if (e.shutdown != nullptr) e.shutdown(ctx);
  }
  OldExtensionCallbackTable table;
  fillOldExtensionCallbackTable(ctx, &table);
  while (registry->oldCount > 0) {
    const OldExtensionEntry& e = registry->oldList[--registry->oldCount];
    unregisterBuiltinTable(ctx, e.first);
    if (e.shutdown != nullptr) e.shutdown(&table);
  }
}

// Turns the data word back into the function that addFunctionRecord stored there.
int runOldExtensionBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return callOldExtensionFunction(ctx, reinterpret_cast<OldExtensionFn>(data), nargin, nargout);
}

// Install writes straight into the chosen slot, but the slot counts as taken only once library is
// set, after the checks have passed. Until then a failure leaves it free.
int loadRuntimeExtensionSlot(ExtensionRegistry* registry, EngineContext* ctx, const char* path,
                             int32_t* slot) {
  int32_t free = 0;
  while (free < RuntimeExtensionSlotCount && registry->runtimeSlots[free].library != nullptr)
    free++;
  // Found out before dlopen, so a full set of slots opens nothing.
  if (free == RuntimeExtensionSlotCount) return ErrorTooManyOpenFiles;
  // A null path is kept from dlopen, which would answer it with a handle to the main program.
  void* library = path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (library == nullptr) return ErrorIo;
  auto install = lookup<OldInstallFn>(library, "InstallFn");
  if (install == nullptr) {
    dlclose(library);
    return ErrorIo;
  }
  OldExtensionCallbackTable table;
  fillOldExtensionCallbackTable(ctx, &table);
  RuntimeExtensionSlot* s = &registry->runtimeSlots[free];
  s->descriptors = nullptr;
  s->count = install(&table, &s->descriptors);
  // Makes a missing array or a negative count an empty slot: it loads, and calls to it find no
  // function.
  if (s->descriptors == nullptr || s->count < 0) s->count = 0;
  char reason[160];
  if (checkDescriptorCount(s->descriptors, s->count, reason, sizeof reason) != nullptr) {
    // ShutdownFn is code of the library, so it must run before dlclose unmaps it.
    if (auto shutdown = lookup<OldExtensionShutdownFn>(library, "ShutdownFn")) shutdown(&table);
    reportRefusal(path, reason);
    dlclose(library);
    *s = RuntimeExtensionSlot{};
    return ErrorInit;
  }
  s->shutdown = lookup<OldExtensionShutdownFn>(library, "ShutdownFn");
  s->library = library;
  *slot = free;
  return 0;
}

int unloadRuntimeExtensionSlot(ExtensionRegistry* registry, EngineContext* ctx, int32_t slot) {
  if (slot < 0 || slot >= RuntimeExtensionSlotCount) return ErrorBadArgument;
  RuntimeExtensionSlot* s = &registry->runtimeSlots[slot];
  // A free slot is a bad argument as well, so unloading the same slot twice fails the second time.
  if (s->library == nullptr) return ErrorBadArgument;
  if (s->shutdown != nullptr) {
    OldExtensionCallbackTable table;
    fillOldExtensionCallbackTable(ctx, &table);
    s->shutdown(&table);
  }
  // The descriptors lie in the library's memory, so the slot is cleared along with closing it; no
  // later call can then reach them.
  dlclose(s->library);
  *s = RuntimeExtensionSlot{};
  return 0;
}

// The first descriptor of the name decides: when its argument counts do not fit, the call fails
// without trying a later one of the same name. Each bound is inclusive, so minIn 1 and maxIn 2
// accept one or two inputs.
int callRuntimeExtensionSlot(ExtensionRegistry* registry, EngineContext* ctx, int32_t slot,
                             const char* name, int nargin, int nargout) {
  if (slot < 0 || slot >= RuntimeExtensionSlotCount) return ErrorBadArgument;
  const RuntimeExtensionSlot& s = registry->runtimeSlots[slot];
  if (s.library == nullptr) return ErrorBadArgument;
  for (int32_t i = 0; i < s.count; i++) {
    const OldExtensionFunctionDescriptor& d = s.descriptors[i];
    // Callers give the name without its mark: "<size" is reached as "size". The name was found to
    // end within its 32 bytes at loading, so starting one byte later stays inside the field.
    const char* own = d.name[0] == '<' ? d.name + 1 : d.name;
    // A null name matches nothing and ends as an undefined function.
    if (name == nullptr || strncmp(own, name, sizeof d.name) != 0) continue;
    if (nargin < d.minIn || nargin > d.maxIn) return ErrorIncorrectNargin;
    if (nargout < d.minOut || nargout > d.maxOut) return ErrorIncorrectNargout;
    return callOldExtensionFunction(ctx, d.function, nargin, nargout);
  }
  return ErrorUndefinedFunctionName;
}

namespace {

// The kernel's loader call has no registry argument; these two functions supply the process's own.
int loadThroughProcessRegistry(EngineContext* ctx, int32_t mode, const char* path, bool singleFile,
                               const char* filter, int32_t filterLength, ExtensionLoadedFn loaded,
                               intptr_t data) {
  return loadExtensionLibraries(getExtensionRegistry(), ctx, mode, path, singleFile, filter,
                                filterLength, loaded, data);
}

void shutdownThroughProcessRegistry(EngineContext* ctx) {
  shutdownExtensionLibraries(getExtensionRegistry(), ctx);
}

}  // namespace

void useProcessExtensionLoader() {
  setKernelExtensionLoader(&loadThroughProcessRegistry, &shutdownThroughProcessRegistry);
}

/*
 * Loads extension libraries by name and, during a restore, reconciles them with the stored layout.
 * loadRuntimeExtension runs once per name and sorts the outcome into used, refused or missing,
 * registering placeholders where a layout entry exists.
 */
#include "host/runtime_extensions.h"

#include "host/extension_loader.h"
#include "host/extension_placeholders.h"
#include "kernel/kernel_extensions.h"

namespace {

// data carries the address of the counter in loadApplicationExtension.
void countLoaded(const char*, intptr_t data) { ++*reinterpret_cast<int32_t*>(data); }

}  // namespace

int loadApplicationExtension(KernelContext* kernel, const std::string& folder, const char* name,
                             int32_t length, int32_t* loaded) {
  useProcessExtensionLoader();
  int32_t count = 0;
  loadKernelExtensions(kernel, ApplicationExtensionMode, folder.c_str(), false, name, length,
                       &countLoaded, reinterpret_cast<intptr_t>(&count));
  if (loaded != nullptr) *loaded = count;
  return 0;
}

std::string runtimeExtensionFolder() {
  return getExtensionExecutableFolder(getExtensionRegistry()) + "/OVRuntimeExt";
}

std::string quotedNameList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "'" : ", '") + name + "'";
  return list;
}

int loadRuntimeExtension(KernelContext* kernel, const char* name, int32_t length, void* data) {
  std::string folder = runtimeExtensionFolder();
  EngineContext* ctx = getKernelEngine(kernel);
  // Taken before loading, so that the difference afterwards is the number of tables this library
  // added.
  int32_t before = ctx->tableCount;
  int32_t loaded = 0;
  loadApplicationExtension(kernel, folder, name, length, &loaded);
  auto* restore = static_cast<RuntimeExtensionRestore*>(data);
  if (restore == nullptr) return 0;
  // Taken whether or not the library loads: a name listed twice has two.
  const ExtensionLayoutEntry* entry = takeExtensionLayoutEntry(&restore->layout, name, length);
  ExtensionRegistry* registry = getExtensionRegistry();
  if (loaded > 0) {
    // Without a layout entry there is nothing to compare with, and the library stays as it loaded.
    if (entry == nullptr) return 0;
    int32_t tables = ctx->tableCount - before;
    std::vector<std::string> lacking;
    matchExtensionTables(registry, ctx, *entry, tables, &lacking);
    if (lacking.empty()) return 0;
    // An update that dropped functions the application calls: none of the
    // library is used, so that no call reaches a function of another name.
    unregisterLoadedTables(ctx, tables);
    restore->refused.push_back({std::string(name, size_t(length)), lacking});
    registerExtensionPlaceholders(registry, ctx, *entry, "lacks " + quotedNameList(lacking));
    return 0;
  }
  // Nothing loaded: the name is recorded even without an entry, but placeholders need the entry's
  // layout.
  restore->missing.emplace_back(name, size_t(length));
  if (entry != nullptr) registerExtensionPlaceholders(registry, ctx, *entry);
  return 0;
}

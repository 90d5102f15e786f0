/*
 * Keeps built-in records at their stored places when an extension library is absent or differs
 * from the one packed. registerExtensionPlaceholders builds tables from a stored entry, with
 * functions that report an error when called. matchExtensionTables compares the tables a library
 * has just registered with its entry and, where they differ, replaces them by copies in the stored
 * order. Both keep their tables in placeholderTables and register them through registerInFront,
 * which also lists them for shutdownExtensionLibraries.
 */
#include "host/extension_placeholders.h"

#include <cstring>
#include <deque>
#include <map>

#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"

namespace {

// The engine and the records' data words hold addresses inside records, so the vector must not
// grow once its table is registered.
struct PlaceholderTable {
  std::string library;
  std::string reason;
  std::vector<BuiltinRecord> records;  // ended by an empty record
};

// Tables of the process, alive as long as loaded libraries are.
std::deque<PlaceholderTable>& placeholderTables() {
  // A deque leaves its elements where they are when one is added at the end; a vector would move
  // them and break the pointers held to them.
  static std::deque<PlaceholderTable> tables;
  return tables;
}

// data is the address of the placeholder's own record. That gives the function's name, and the
// table whose address range holds it gives the library and the reason.
int runMissingExtensionBuiltin(EngineContext* ctx, int, int, void* data) {
  const auto* record = static_cast<const BuiltinRecord*>(data);
  const PlaceholderTable* owner = nullptr;
  for (const PlaceholderTable& t : placeholderTables())
    if (!t.records.empty() && record >= t.records.data() &&
        record < t.records.data() + t.records.size())
      owner = &t;
  std::string message = std::string("Function '") + record->name +
                        "' is not available: its extension library '" +
                        (owner != nullptr ? owner->library : "") + "' " +
                        (owner != nullptr ? owner->reason : "cannot be loaded");
  return reportErrorByIdentifier(ctx, "Nuvex:ext", -1, message.c_str(), -1);
}

// Functions, as against hooks and section markers, which keep their places
// without a function.
bool isCallableName(const char* name) {
  return (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') || name[0] == '_';
}

// function and data stay null here; fillRecords sets them for callable names.
BuiltinRecord storedRecord(const ExtensionLayoutRecord& r) {
  BuiltinRecord b{};
  std::memcpy(b.name, r.name, sizeof b.name);
  b.flags = r.flags;
  b.minIn = r.minIn;
  b.maxIn = r.maxIn;
  b.minOut = r.minOut;
  b.maxOut = r.maxOut;
  return b;
}

void fillRecords(PlaceholderTable* table, const std::vector<ExtensionLayoutRecord>& records) {
  // Sized once, end record included, before any address is taken: growing later would leave data
  // pointing at freed memory.
  table->records.resize(records.size() + 1);
  for (size_t i = 0; i < records.size(); i++) {
    BuiltinRecord& b = table->records[i];
    b = storedRecord(records[i]);
    if (!isCallableName(b.name)) continue;
    b.function = reinterpret_cast<void*>(&runMissingExtensionBuiltin);
    b.data = reinterpret_cast<intptr_t>(&b);
  }
  table->records.back() = BuiltinRecord{};
}

// Registers the tables in front, the last first so that they end in the
// stored order, each also listed for shutdown.
int registerInFront(ExtensionRegistry* registry, EngineContext* ctx,
                    const std::vector<PlaceholderTable*>& tables) {
  // Tables A, B, C are registered as C, B, A. Each goes in front of the one before, so the list
  // begins A, B, C.
  for (size_t t = tables.size(); t-- > 0;) {
    if (registry->newCount >= ExtensionListCapacity) return ErrorInit;
    const BuiltinRecord* records = tables[t]->records.data();
    int status = registerBuiltinTable(ctx, records, true);
    if (status != 0) return status;
    // No shutdown export belongs to these tables; at shutdown they are only unregistered.
    registry->newList[registry->newCount++] = {records, nullptr};
  }
  return 0;
}

// The loaded tables are the first ones of the list. Numbers of tables, numbers of records and
// names must all agree in order, or a stored index would reach another record.
bool sameNames(EngineContext* ctx, const ExtensionLayoutEntry& entry, int32_t loaded) {
  if (size_t(loaded) != entry.tables.size()) return false;
  for (int32_t t = 0; t < loaded; t++) {
    const RegisteredTableEntry& table = ctx->tableList[t];
    const auto& stored = entry.tables[size_t(t)];
    if (size_t(table.count) != stored.size()) return false;
    for (int32_t i = 0; i < table.count; i++)
      if (std::strncmp(table.records[i].name, stored[size_t(i)].name, 31) != 0) return false;
  }
  return true;
}

}  // namespace

int registerExtensionPlaceholders(ExtensionRegistry* registry, EngineContext* ctx,
                                  const ExtensionLayoutEntry& entry, const std::string& reason) {
  std::vector<PlaceholderTable*> tables;
  for (const auto& stored : entry.tables) {
    // An empty table holds no records, so leaving it out shifts no index.
    if (stored.empty()) continue;
    PlaceholderTable& table = placeholderTables().emplace_back();
    table.library = entry.name;
    table.reason = reason;
    fillRecords(&table, stored);
    tables.push_back(&table);
  }
  return registerInFront(registry, ctx, tables);
}

// An answer of 0 is not enough: the caller must also find missing empty. If any function is
// missing, the loaded tables stay registered as they were.
int matchExtensionTables(ExtensionRegistry* registry, EngineContext* ctx,
                         const ExtensionLayoutEntry& entry, int32_t loaded,
                         std::vector<std::string>* missing) {
  missing->clear();
  if (loaded > ctx->tableCount || sameNames(ctx, entry, loaded)) return 0;
  // The library's records by name. A name may stand for a method and a
  // plain function (flags tell them apart): the record of the same flags
  // is taken, else the first of the name, as a lookup finds it.
  std::map<std::string, std::vector<BuiltinRecord>> byName;
  // Holds copies of the records, as the tables they come from are unregistered before the new ones
  // are built.
  for (int32_t t = 0; t < loaded; t++) {
    const RegisteredTableEntry& table = ctx->tableList[t];
    for (int32_t i = 0; i < table.count; i++)
      byName[std::string(table.records[i].name, strnlen(table.records[i].name, 31))].push_back(
          table.records[i]);
  }
  std::vector<std::vector<BuiltinRecord>> shaped;
  for (const auto& stored : entry.tables) {
    std::vector<BuiltinRecord>& records = shaped.emplace_back();
    for (const ExtensionLayoutRecord& r : stored) {
      auto found = byName.find(std::string(r.name, strnlen(r.name, 31)));
      if (found != byName.end()) {
        // For a stored "size" with flags 1 and a library having "size" with flags -1 and then 1,
        // the second is taken; with only the -1 record, that one is.
        const BuiltinRecord* chosen = &found->second.front();
        for (const BuiltinRecord& b : found->second) {
          if (b.flags != r.flags) continue;
          chosen = &b;
          break;
        }
        records.push_back(*chosen);
      } else if (isCallableName(r.name)) {
        missing->emplace_back(r.name, strnlen(r.name, 31));
      } else {
        // A marker or hook the library dropped keeps its place, inert.
        records.push_back(storedRecord(r));
      }
    }
  }
  if (!missing->empty()) return 0;
  // The old tables must go first, or their records would stay in the list behind the new ones and
  // shift everything after them.
  unregisterLoadedTables(ctx, loaded);
  std::vector<PlaceholderTable*> tables;
  for (std::vector<BuiltinRecord>& records : shaped) {
    if (records.empty()) continue;
    PlaceholderTable& table = placeholderTables().emplace_back();
    table.library = entry.name;
    table.records = std::move(records);
    // The end record is added before registering, while the vector may still move.
    table.records.push_back(BuiltinRecord{});
    tables.push_back(&table);
  }
  return registerInFront(registry, ctx, tables);
}

// The pointers are gathered first because unregistering changes the list that the loop walks.
void unregisterLoadedTables(EngineContext* ctx, int32_t loaded) {
  std::vector<const BuiltinRecord*> tables;
  for (int32_t t = 0; t < loaded && t < ctx->tableCount; t++)
    tables.push_back(ctx->tableList[t].records);
  for (const BuiltinRecord* records : tables) unregisterBuiltinTable(ctx, records);
}

#include "host/extension_placeholders.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"

namespace {

struct PlaceholderTable {
  std::string library;
  std::vector<BuiltinRecord> records;  // ended by an empty record
};

// Tables of the process, alive as long as loaded libraries are.
std::deque<PlaceholderTable>& placeholderTables() {
  static std::deque<PlaceholderTable> tables;
  return tables;
}

int runMissingExtensionBuiltin(EngineContext* ctx, int, int, void* data) {
  const auto* record = static_cast<const BuiltinRecord*>(data);
  const char* library = "";
  for (const PlaceholderTable& t : placeholderTables())
    if (!t.records.empty() && record >= t.records.data() &&
        record < t.records.data() + t.records.size())
      library = t.library.c_str();
  std::string message = std::string("Function '") + record->name +
                        "' is not available: its extension library '" + library +
                        "' cannot be loaded";
  return reportErrorByIdentifier(ctx, "Nuvex:ext", -1, message.c_str(), -1);
}

void fillRecords(PlaceholderTable* table, const std::vector<ExtensionLayoutRecord>& records) {
  table->records.resize(records.size() + 1);
  for (size_t i = 0; i < records.size(); i++) {
    const ExtensionLayoutRecord& r = records[i];
    BuiltinRecord& b = table->records[i];
    b = BuiltinRecord{};
    std::memcpy(b.name, r.name, sizeof b.name);
    b.flags = r.flags;
    b.minIn = r.minIn;
    b.maxIn = r.maxIn;
    b.minOut = r.minOut;
    b.maxOut = r.maxOut;
    // Hooks and section markers keep their places without a function.
    bool callable = (b.name[0] >= 'A' && b.name[0] <= 'Z') ||
                    (b.name[0] >= 'a' && b.name[0] <= 'z') || b.name[0] == '_';
    if (!callable) continue;
    b.function = reinterpret_cast<void*>(&runMissingExtensionBuiltin);
    b.data = reinterpret_cast<intptr_t>(&b);
  }
  table->records.back() = BuiltinRecord{};
}

}  // namespace

int registerExtensionPlaceholders(ExtensionRegistry* registry, EngineContext* ctx,
                                  const ExtensionLayoutEntry& entry) {
  // The last table of the request is registered first: each goes in front.
  for (size_t t = entry.tables.size(); t-- > 0;) {
    if (entry.tables[t].empty()) continue;
    if (registry->newCount >= ExtensionListCapacity) return ErrorInit;
    PlaceholderTable& table = placeholderTables().emplace_back();
    table.library = entry.name;
    fillRecords(&table, entry.tables[t]);
    int status = registerBuiltinTable(ctx, table.records.data(), true);
    if (status != 0) return status;
    registry->newList[registry->newCount++] = {table.records.data(), nullptr};
  }
  return 0;
}

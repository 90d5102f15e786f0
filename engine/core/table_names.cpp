// The name index of the registered tables. Each thread keeps a few indexes,
// each for one table list (its records and counts, in order) as it stood at
// one registration generation; a lookup takes the index whose list is the
// context's own, so contexts with other tables, and a block that moved,
// find theirs. Records' names never change once registered.
#include "engine/core/table_names.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "engine/core/tables.h"

namespace {

// Bumped by every registration and removal in any context.
std::atomic<uint64_t> tablesGeneration{1};

uint32_t hashName(const char* name, int32_t length) {
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < length; i++) h = (h ^ uint8_t(name[i])) * 16777619u;
  return h;
}

int32_t recordNameLength(const BuiltinRecord* r) {
  return int32_t(strnlen(r->name, sizeof r->name));
}

struct TableKey {
  const BuiltinRecord* records;
  int32_t count;
};

// Records of one name: a run of places, and that name.
struct NameRun {
  const char* name;
  int32_t length;
  int32_t first;
  int32_t count;
};

struct NameIndex {
  uint64_t generation = 0;
  std::vector<TableKey> tables;
  std::vector<RecordPlace> places;  // grouped by name, table order within a group
  std::vector<NameRun> runs;
  std::vector<int32_t> buckets;  // run index + 1, 0 empty; a power of two long
  uint32_t mask = 0;

  bool fits(const EngineContext* ctx, uint64_t now) const {
    if (generation != now || int32_t(tables.size()) != ctx->tableCount) return false;
    for (int32_t t = 0; t < ctx->tableCount; t++)
      if (tables[size_t(t)].records != ctx->tableList[t].records ||
          tables[size_t(t)].count != ctx->tableList[t].count)
        return false;
    return true;
  }

  const NameRun* find(const char* name, int32_t length) const {
    if (runs.empty()) return nullptr;
    for (uint32_t b = hashName(name, length) & mask;; b = (b + 1) & mask) {
      int32_t at = buckets[b];
      if (at == 0) return nullptr;
      const NameRun& run = runs[size_t(at - 1)];
      if (run.length == length && std::memcmp(run.name, name, size_t(length)) == 0) return &run;
    }
  }

  void build(const EngineContext* ctx, uint64_t now);
};

void NameIndex::build(const EngineContext* ctx, uint64_t now) {
  generation = now;
  tables.clear();
  places.clear();
  runs.clear();
  int32_t global = 0;
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    tables.push_back(TableKey{e.records, e.count});
    for (int32_t i = 0; i < e.count; i++, global++) places.push_back(RecordPlace{t, i, global});
  }
  auto nameOf = [&](const RecordPlace& p) { return ctx->tableList[p.table].records + p.index; };
  // Grouped by name; the stable sort keeps table order within a name.
  std::stable_sort(places.begin(), places.end(), [&](const RecordPlace& a, const RecordPlace& b) {
    return std::strncmp(nameOf(a)->name, nameOf(b)->name, sizeof nameOf(a)->name) < 0;
  });
  size_t size = 16;
  while (size < 2 * places.size()) size *= 2;
  buckets.assign(size, 0);
  mask = uint32_t(size - 1);
  for (size_t k = 0; k < places.size();) {
    const BuiltinRecord* r = nameOf(places[k]);
    size_t end = k + 1;
    while (end < places.size() &&
           std::strncmp(nameOf(places[end])->name, r->name, sizeof r->name) == 0)
      end++;
    const int32_t length = recordNameLength(r);
    runs.push_back(NameRun{r->name, length, int32_t(k), int32_t(end - k)});
    uint32_t b = hashName(r->name, length) & mask;
    while (buckets[b] != 0) b = (b + 1) & mask;
    buckets[b] = int32_t(runs.size());
    k = end;
  }
}

// A few indexes per thread, for the contexts that thread runs by turns.
constexpr int IndexesKept = 4;
struct ThreadIndexes {
  NameIndex index[IndexesKept];
  int32_t nextVictim = 0;
};
thread_local ThreadIndexes threadIndexes;

NameIndex& indexFor(const EngineContext* ctx) {
  const uint64_t now = tablesGeneration.load(std::memory_order_acquire);
  ThreadIndexes& kept = threadIndexes;
  for (NameIndex& x : kept.index)
    if (x.fits(ctx, now)) return x;
  NameIndex& x = kept.index[kept.nextVictim];
  kept.nextVictim = (kept.nextVictim + 1) % IndexesKept;
  x.build(ctx, now);
  return x;
}

}  // namespace

const RecordPlace* findRecordsNamed(EngineContext* ctx, const char* name, int32_t length,
                                    int32_t* count) {
  *count = 0;
  if (ctx->tableCount <= 0 || length <= 0 || length > 32) return nullptr;
  const NameIndex& x = indexFor(ctx);
  const NameRun* run = x.find(name, length);
  if (run == nullptr) return nullptr;
  *count = run->count;
  return x.places.data() + run->first;
}

void forgetTableNameIndexes() { tablesGeneration.fetch_add(1, std::memory_order_acq_rel); }

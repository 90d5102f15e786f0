// Circular make dependences: a variable that a chain of make handlers
// computes from itself.
#include <cstring>

#include "engine/core/stack_ops.h"
#include "engine/text/streams.h"
#include "kernel/app_parser.h"
#include "kernel/item_store.h"
#include "kernel/kernel_status.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"

namespace {

struct DependenceMatrix {
  uint64_t* bits;
  int32_t rowWords;
  void set(int32_t i, int32_t j) {
    bits[int64_t(i) * rowWords + j / 64] |= uint64_t(1) << (j % 64);
  }
  bool get(int32_t i, int32_t j) const {
    return (bits[int64_t(i) * rowWords + j / 64] >> (j % 64)) & 1;
  }
  uint64_t* row(int32_t i) { return bits + int64_t(i) * rowWords; }
};

int32_t variableIndex(KernelContext* k, int32_t instance, int32_t id) {
  int32_t index = -1;
  if (isLiteralInputWord(id) ||
      getInstanceVariableIndex(getVariableStore(k), instance, id, &index) != 0) {
    return -1;
  }
  return index;
}

void markMakeItems(KernelContext* k, int32_t instance, DependenceMatrix* m) {
  for (int32_t pos = -1; findNextItemOfKind(k, instance, &pos, ItemKindMake) == 0;) {
    int32_t* record = getItemStore(k) + pos + 2;
    for (int32_t o = 0; o < record[2]; o++) {
      int32_t out = variableIndex(k, instance, handlerOutputIds(record)[o]);
      for (int32_t i = 0; out >= 0 && i < record[1]; i++) {
        int32_t in = variableIndex(k, instance, handlerInputIds(record)[i]);
        if (in >= 0) m->set(out, in);
      }
    }
  }
}

void writeLine(EngineContext* engine, const char* text, int32_t length) {
  writeStreamText(engine, 2, text, length);
  writeStreamNewline(engine, 2);
}

}  // namespace

int checkMakeCycles(KernelContext* k, int32_t instance) {
  VariableStore* store = getVariableStore(k);
  int32_t n = 0, id;
  while (getInstanceVariableId(store, instance, n, false, &id) == 0) n++;
  if (n == 0) return 0;
  EngineContext* engine = getKernelEngine(k);
  DependenceMatrix m{nullptr, (n + 63) / 64};
  int64_t cells = int64_t(n) * m.rowWords;
  if (cells > INT32_MAX) return KernelErrorExhaustedResources;
  void* tail = nullptr;
  int status = getDataStackTail(engine, int(cells), &tail);
  if (status != 0) return status;
  m.bits = static_cast<uint64_t*>(tail);
  std::memset(m.bits, 0, size_t(cells) * 8);
  markMakeItems(k, instance, &m);
  // Transitive closure, a row at a time.
  for (int32_t via = 0; via < n; via++) {
    for (int32_t i = 0; i < n; i++) {
      if (!m.get(i, via)) continue;
      uint64_t* to = m.row(i);
      const uint64_t* from = m.row(via);
      for (int32_t w = 0; w < m.rowWords; w++) to[w] |= from[w];
    }
  }
  bool reported = false;
  for (int32_t i = 0; i < n; i++) {
    if (!m.get(i, i)) continue;
    if (!reported) {
      const char heading[] = "Circular make dependence for the following variable(s):";
      writeLine(engine, heading, int32_t(sizeof heading - 1));
      reported = true;
    }
    const char* name = nullptr;
    if (getInstanceVariableId(store, instance, i, false, &id) == 0 &&
        lookupNameById(getNameTable(k), id, &name) == 0) {
      writeLine(engine, name, nameTableNameLength(name));
    } else {
      writeLine(engine, "?", 1);
    }
  }
  return reported ? KernelErrorCircularMake : 0;
}

// Make dependencies: before a handler runs, the make handlers compute the
// unset variables it needs (and what those need); after a handler stored
// its outputs, the make outputs that depend on them are unset.
#include <vector>

#include "kernel/handler_dispatch.h"
#include "kernel/item_store.h"
#include "kernel/kernel_status.h"
#include "kernel/variable_store.h"

namespace {

// Special variables are never computed by make handlers.
bool isVariableId(int32_t id) { return !isLiteralInputWord(id) && (id < 1 || id > 43); }

struct MakeItem {
  int32_t* record;
  int32_t handlerPos;  // from the header
};

// The make items of the instance in item order (language blocks honoured).
std::vector<MakeItem> makeItems(KernelContext* k, int32_t instance) {
  std::vector<MakeItem> items;
  int32_t header;
  if (findInstanceHeaderItem(k, instance, &header) != 0) return items;
  for (int32_t pos = -1; findNextItemOfKind(k, instance, &pos, ItemKindMake) == 0;) {
    items.push_back({getItemStore(k) + pos + 2, pos + 2 - header});
  }
  return items;
}

bool contains(const int32_t* ids, int32_t n, int32_t id) {
  for (int32_t i = 0; i < n; i++) {
    if (ids[i] == id) return true;
  }
  return false;
}

bool markNeeded(VariableStore* store, int32_t instance, int32_t back, int32_t id) {
  if (!isVariableId(id) || isVariableValid(store, instance, back, id) ||
      isVariableNeeded(store, instance, back, id)) {
    return false;
  }
  return setVariableState(store, instance, back, id, true) == 0;
}

bool hasNeededOutput(VariableStore* store, int32_t instance, int32_t back, int32_t* record) {
  for (int32_t i = 0; i < record[2]; i++) {
    if (isVariableNeeded(store, instance, back, handlerOutputIds(record)[i])) return true;
  }
  return false;
}

bool inputsReady(VariableStore* store, int32_t instance, int32_t back, int32_t* record) {
  for (int32_t i = 0; i < record[1]; i++) {
    int32_t id = handlerInputIds(record)[i];
    if (isVariableId(id) && !isVariableValid(store, instance, back, id)) return false;
  }
  return true;
}

// Unsets each output of the record that is outside `changed` and not yet
// needed, marking it needed; true when it marked one.
bool invalidateOutputs(VariableStore* store, int32_t instance, int32_t* record,
                       const std::vector<int32_t>& changed) {
  bool marked = false;
  for (int32_t i = 0; i < record[2]; i++) {
    int32_t id = handlerOutputIds(record)[i];
    if (!isVariableId(id) || contains(changed.data(), int32_t(changed.size()), id) ||
        isVariableNeeded(store, instance, 0, id)) {
      continue;
    }
    if (setVariableState(store, instance, 0, id, true) == 0) marked = true;
  }
  return marked;
}

}  // namespace

bool markNeededVariables(KernelContext* k, int32_t instance, int32_t handlerPos,
                         bool previousLevel) {
  VariableStore* store = getVariableStore(k);
  int32_t back = previousLevel ? 1 : 0;
  clearNeededMarks(store, instance, back);
  bool any = false;
  if (handlerPos >= 0) {
    int32_t header;
    if (findInstanceHeaderItem(k, instance, &header) != 0) return false;
    int32_t* record = getItemStore(k) + header + handlerPos;
    for (int32_t i = 0; i < record[1]; i++) {
      any |= markNeeded(store, instance, back, handlerInputIds(record)[i]);
    }
  } else {
    int32_t id;
    for (int32_t i = 0; getInstanceVariableId(store, instance, i, false, &id) == 0; i++) {
      any |= markNeeded(store, instance, back, id);
    }
  }
  if (!any) return false;
  std::vector<MakeItem> items = makeItems(k, instance);
  for (bool marked = true; marked;) {
    marked = false;
    for (const MakeItem& item : items) {
      if (!hasNeededOutput(store, instance, back, item.record)) continue;
      for (int32_t i = 0; i < item.record[1]; i++) {
        marked |= markNeeded(store, instance, back, handlerInputIds(item.record)[i]);
      }
      if (marked) break;
    }
  }
  return true;
}

int runMakeHandlers(KernelHandle* handle, int32_t instance, int32_t handlerPos, bool previousLevel,
                    bool retry) {
  int32_t back = previousLevel ? 1 : 0;
  // Each run computes at least one needed variable; more runs than make
  // items means a make handler that does not compute what it declares, or
  // a cycle.
  int32_t runs = 0;
  for (;;) {
    KernelContext* k = handle->kernel;
    if (!markNeededVariables(k, instance, handlerPos, previousLevel)) return 0;
    VariableStore* store = getVariableStore(k);
    std::vector<MakeItem> items = makeItems(k, instance);
    const MakeItem* ready = nullptr;
    for (const MakeItem& item : items) {
      if (hasNeededOutput(store, instance, back, item.record) &&
          inputsReady(store, instance, back, item.record)) {
        ready = &item;
        break;
      }
    }
    clearNeededMarks(store, instance, back);
    if (ready == nullptr) return 0;
    if (++runs > int32_t(items.size())) return 10007;  // "circularMakeDep"
    int status =
        runApplicationHandler(handle, instance, ready->handlerPos, previousLevel, retry, true, -1,
                              ItemKindMake, false, 0, -1, -1, nullptr, 0, nullptr, "make");
    if (status != 0) return status;
  }
}

int invalidateDependants(KernelContext* k, int32_t instance, int32_t handlerPosOrId,
                         bool byVariable) {
  VariableStore* store = getVariableStore(k);
  std::vector<int32_t> changed;
  if (byVariable) {
    changed.push_back(handlerPosOrId);
  } else {
    int32_t header;
    int status = findInstanceHeaderItem(k, instance, &header);
    if (status != 0) return status;
    int32_t* record = getItemStore(k) + header + handlerPosOrId;
    changed.assign(handlerOutputIds(record), handlerOutputIds(record) + record[2]);
  }
  if (changed.empty()) return 0;
  std::vector<MakeItem> items = makeItems(k, instance);
  for (const MakeItem& item : items) {
    bool reads = false;
    for (int32_t i = 0; i < item.record[1] && !reads; i++) {
      reads = contains(changed.data(), int32_t(changed.size()), handlerInputIds(item.record)[i]);
    }
    if (reads) invalidateOutputs(store, instance, item.record, changed);
  }
  for (bool marked = true; marked;) {
    marked = false;
    for (const MakeItem& item : items) {
      bool needsInput = false;
      for (int32_t i = 0; i < item.record[1] && !needsInput; i++) {
        needsInput = isVariableNeeded(store, instance, 0, handlerInputIds(item.record)[i]);
      }
      if (needsInput) marked |= invalidateOutputs(store, instance, item.record, changed);
    }
  }
  clearNeededMarks(store, instance, 0);
  return 0;
}

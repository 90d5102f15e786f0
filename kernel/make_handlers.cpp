// Make dependencies: before a handler runs, the make handlers compute the
// unset variables it needs (and what those need); after a handler stored
// its outputs, the make outputs that depend on them are unset.
//
// The rule is restated on a graph built once per pass (make_graph.h):
// the needed variables are those reachable from the handler's invalid
// inputs through the items that compute them, over invalid variables only,
// and the item run next is the first one in item order with a needed output
// and only valid inputs. Each run only makes its outputs valid, so the
// needed set is kept up to date by counting, for each variable, the reasons
// it is needed (a candidate, or an input of an item with a needed output):
// each run costs what it touches instead of a walk over all items.
#include <set>
#include <vector>

#include "kernel/base/kernel_status.h"
#include "kernel/handler_dispatch.h"
#include "kernel/item_store.h"
#include "kernel/make_graph.h"
#include "kernel/variable_store.h"

namespace {

class MakePass {
 public:
  MakePass(const MakeGraph& g, int32_t back) : g_(g), back_(back) {}

  // Starts from the handler's inputs (handlerPos >= 0) or from every
  // variable, with validity read from the slots; false without a level.
  bool start(KernelContext* k, int32_t instance, int32_t handlerPos) {
    const int32_t* slots = getVariableLevelSlots(getVariableStore(k), instance, back_);
    if (slots == nullptr) return false;
    size_t nodes = size_t(g_.nodeCount()), items = size_t(g_.itemCount());
    valid_.assign(nodes, 0);
    needed_.assign(nodes, 0);
    support_.assign(nodes, 0);
    activeOutputs_.assign(items, 0);
    missing_.assign(items, 0);
    spent_.resize(items, 0);
    ready_.clear();
    for (size_t n = 0; n < nodes; n++) {
      int32_t slot = g_.nodeSlot[n];
      valid_[n] = slot >= 0 && slots[slot] >= VariableSlotEmpty;
    }
    for (size_t item = 0; item < items; item++) {
      for (int32_t i = g_.inBegin[item]; i < g_.inBegin[item + 1]; i++) {
        int32_t n = g_.ins[size_t(i)];
        if (isMakeVariableId(g_.nodeId[size_t(n)]) && !valid_[size_t(n)]) missing_[item]++;
      }
    }
    if (handlerPos >= 0) {
      int32_t header;
      if (findInstanceHeaderItem(k, instance, &header) != 0) return false;
      int32_t* record = getItemStore(k) + header + handlerPos;
      for (int32_t i = 0; i < handlerInputCount(record); i++)
        raise(g_.find(handlerInputIds(record)[i]));
    } else {
      for (int32_t n = 0; n < g_.nodeCount() && g_.nodeSlot[size_t(n)] >= 0; n++) raise(n);
    }
    settle();
    return true;
  }

  // The first item ready to run, -1 none.
  int32_t next() const { return ready_.empty() ? -1 : *ready_.begin(); }

  // After the item ran: its outputs that now hold values are valid; it does
  // not run again in this pass, even when it left an output without value
  // (a cancelled handler).
  void ran(int32_t item, const int32_t* slots) {
    for (int32_t i = g_.outBegin[size_t(item)]; i < g_.outBegin[size_t(item) + 1]; i++) {
      int32_t n = g_.outs[size_t(i)];
      int32_t slot = g_.nodeSlot[size_t(n)];
      if (!valid_[size_t(n)] && slot >= 0 && slots[slot] >= VariableSlotEmpty) becomeValid(n);
    }
    spent_[size_t(item)] = 1;
    update(item);
    settle();
  }

 private:
  bool canBeNeeded(int32_t n) const {
    return g_.nodeSlot[size_t(n)] >= 0 && isMakeVariableId(g_.nodeId[size_t(n)]) &&
           !valid_[size_t(n)];
  }

  void raise(int32_t n) {
    if (n < 0) return;
    support_[size_t(n)]++;
    if (!needed_[size_t(n)] && canBeNeeded(n)) {
      needed_[size_t(n)] = 1;
      entered_.push_back(n);
    }
  }

  void lower(int32_t n) {
    if (--support_[size_t(n)] == 0 && needed_[size_t(n)]) {
      needed_[size_t(n)] = 0;
      left_.push_back(n);
    }
  }

  void becomeValid(int32_t n) {
    valid_[size_t(n)] = 1;
    for (int32_t r = g_.readBegin[size_t(n)]; r < g_.readBegin[size_t(n) + 1]; r++) {
      int32_t item = g_.readers[size_t(r)];
      if (isMakeVariableId(g_.nodeId[size_t(n)])) missing_[size_t(item)]--;
      update(item);
    }
    if (needed_[size_t(n)]) {
      needed_[size_t(n)] = 0;
      left_.push_back(n);
    }
  }

  // An item with a needed output makes its inputs needed; one that lost its
  // last needed output no longer does.
  void settle() {
    while (!entered_.empty() || !left_.empty()) {
      bool entering = !entered_.empty();
      int32_t n = entering ? entered_.back() : left_.back();
      (entering ? entered_ : left_).pop_back();
      for (int32_t c = g_.computeBegin[size_t(n)]; c < g_.computeBegin[size_t(n) + 1]; c++) {
        int32_t item = g_.computers[size_t(c)];
        int32_t& active = activeOutputs_[size_t(item)];
        bool changed = entering ? active++ == 0 : --active == 0;
        if (!changed) continue;
        update(item);
        for (int32_t i = g_.inBegin[size_t(item)]; i < g_.inBegin[size_t(item) + 1]; i++) {
          if (entering)
            raise(g_.ins[size_t(i)]);
          else
            lower(g_.ins[size_t(i)]);
        }
      }
    }
  }

  void update(int32_t item) {
    size_t i = size_t(item);
    if (activeOutputs_[i] > 0 && missing_[i] == 0 && !spent_[i])
      ready_.insert(item);
    else
      ready_.erase(item);
  }

  const MakeGraph& g_;
  int32_t back_;
  std::vector<uint8_t> valid_, needed_, spent_;
  std::vector<int32_t> support_, activeOutputs_, missing_;
  std::vector<int32_t> entered_, left_;
  std::set<int32_t> ready_;
};

}  // namespace

int runMakeHandlers(KernelHandle* handle, int32_t instance, int32_t handlerPos, bool previousLevel,
                    bool retry) {
  KernelContext* k = handle->kernel;
  int32_t back = previousLevel ? 1 : 0;
  // Without make items there is nothing to compute, and no needed mark is
  // ever set.
  if (!mayHaveMakeItems(k, instance)) return 0;
  clearNeededMarks(getVariableStore(k), instance, back);
  MakeGraph g;
  if (buildMakeGraph(k, instance, &g) != 0 || g.itemCount() == 0) return 0;
  // With a cycle the counts cannot tell when a variable stops being needed:
  // the needed set is then computed again after each run.
  bool cyclic = hasMakeCycle(g);
  MakePass pass(g, back);
  if (!pass.start(k, instance, handlerPos)) return 0;
  for (int32_t item; (item = pass.next()) >= 0;) {
    int status = runApplicationHandler(handle, instance, g.handlerPos[size_t(item)],
                                       {.kind = ItemKindMake,
                                        .name = "make",
                                        .previousLevel = previousLevel,
                                        .retry = retry,
                                        .nested = true,
                                        .fd = -1});
    if (status != 0) return status;
    k = handle->kernel;
    const int32_t* slots = getVariableLevelSlots(getVariableStore(k), instance, back);
    if (slots == nullptr) return 0;
    pass.ran(item, slots);
    if (cyclic && !pass.start(k, instance, handlerPos)) return 0;
  }
  return 0;
}

int invalidateDependants(KernelContext* k, int32_t instance, int32_t handlerPosOrId,
                         bool byVariable) {
  std::vector<int32_t> changedIds;
  if (byVariable) {
    changedIds.push_back(handlerPosOrId);
  } else {
    int32_t header;
    int status = findInstanceHeaderItem(k, instance, &header);
    if (status != 0) return status;
    int32_t* record = getItemStore(k) + header + handlerPosOrId;
    changedIds.assign(handlerOutputIds(record),
                      handlerOutputIds(record) + handlerOutputCount(record));
  }
  if (changedIds.empty() || !mayHaveMakeItems(k, instance)) return 0;
  MakeGraph g;
  if (buildMakeGraph(k, instance, &g) != 0 || g.itemCount() == 0) return 0;
  VariableStore* store = getVariableStore(k);
  int32_t* slots = getVariableLevelSlots(store, instance, 0);
  // Every output of an item that reads a changed or invalidated variable is
  // unset, except the changed variables themselves.
  std::vector<uint8_t> changed(size_t(g.nodeCount()), 0), unset(size_t(g.nodeCount()), 0);
  std::vector<int32_t> work;
  for (int32_t id : changedIds) {
    int32_t n = g.find(id);
    if (n >= 0 && !changed[size_t(n)]) {
      changed[size_t(n)] = 1;
      work.push_back(n);
    }
  }
  std::vector<uint8_t> itemDone(size_t(g.itemCount()), 0);
  while (!work.empty()) {
    int32_t n = work.back();
    work.pop_back();
    for (int32_t r = g.readBegin[size_t(n)]; r < g.readBegin[size_t(n) + 1]; r++) {
      int32_t item = g.readers[size_t(r)];
      if (itemDone[size_t(item)]) continue;
      itemDone[size_t(item)] = 1;
      for (int32_t o = g.outBegin[size_t(item)]; o < g.outBegin[size_t(item) + 1]; o++) {
        int32_t out = g.outs[size_t(o)];
        int32_t slot = g.nodeSlot[size_t(out)];
        if (changed[size_t(out)] || unset[size_t(out)] || slot < 0 || slots == nullptr ||
            !isMakeVariableId(g.nodeId[size_t(out)])) {
          continue;
        }
        unsetVariableSlot(store, slots + slot);
        unset[size_t(out)] = 1;
        work.push_back(out);
      }
    }
  }
  return 0;
}

void unsetDerivedValuesWithoutHistory(KernelContext* k, int32_t instance) {
  if (!mayHaveMakeItems(k, instance)) return;
  MakeGraph g;
  if (buildMakeGraph(k, instance, &g) != 0 || g.itemCount() == 0) return;
  VariableStore* store = getVariableStore(k);
  int32_t count = 0;
  const int32_t* pairs = getInstanceVariablePairs(store, instance, &count);
  int32_t* slots = getVariableLevelSlots(store, instance, 0);
  if (pairs == nullptr || slots == nullptr) return;
  for (int32_t out : g.outs) {
    int32_t slot = g.nodeSlot[size_t(out)];
    if (slot >= 0 && slot < count && (pairs[2 * slot + 1] & VariableFlagNoHistory) &&
        isMakeVariableId(g.nodeId[size_t(out)])) {
      unsetVariableSlot(store, slots + slot);
    }
  }
}

// The make graph: items, nodes and their reader and computer lists, and the
// variables that depend on themselves (strongly connected nodes).
#include "kernel/make_graph.h"

#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"

namespace {

// Gives each id one node. For an id already present the slot argument is ignored, so a variable
// added first keeps its slot when an item later names it with -1.
int32_t addNode(MakeGraph* g, int32_t id, int32_t slot) {
  auto [it, added] = g->nodeOf.try_emplace(id, g->nodeCount());
  if (added) {
    g->nodeId.push_back(id);
    g->nodeSlot.push_back(slot);
  }
  return it->second;
}

// Lists of items per node, from (node, item) pairs in item order.
void invert(int32_t nodes, const std::vector<int32_t>& begin, const std::vector<int32_t>& list,
            std::vector<int32_t>* outBegin, std::vector<int32_t>* out) {
  // Counts per node are summed into start positions, then the items are dealt out. With begin {0,
  // 2, 3} and list {1, 0, 1}, outBegin becomes {0, 1, 3} and out {0, 0, 1}. An item that names a
  // node twice is listed twice, which keeps MakePass's count of missing inputs balanced.
  outBegin->assign(size_t(nodes) + 1, 0);
  for (int32_t n : list) (*outBegin)[size_t(n) + 1]++;
  for (int32_t n = 0; n < nodes; n++) (*outBegin)[size_t(n) + 1] += (*outBegin)[size_t(n)];
  out->assign(list.size(), 0);
  // A separate write position per node, so that outBegin keeps the starts.
  std::vector<int32_t> fill(outBegin->begin(), outBegin->end() - 1);
  for (size_t item = 0; item + 1 < begin.size(); item++) {
    for (int32_t i = begin[item]; i < begin[item + 1]; i++) {
      (*out)[size_t(fill[size_t(list[size_t(i)])]++)] = int32_t(item);
    }
  }
}

}  // namespace

bool isMakeVariableId(int32_t id) { return !isLiteralInputWord(id) && (id < 1 || id > 43); }

int buildMakeGraph(KernelContext* k, int32_t instance, MakeGraph* g) {
  *g = MakeGraph{};
  int32_t header;
  int status = findInstanceHeaderItem(k, instance, &header);
  if (status != 0) return status;
  int32_t count = 0;
  const int32_t* pairs = getInstanceVariablePairs(getVariableStore(k), instance, &count);
  // An instance without a variable set still gets a graph, with all its nodes at slot -1.
  if (pairs == nullptr) count = 0;
  kernelSearchSteps += count;
  // Must come before the items: loops elsewhere stop at the first node without a slot and rely on
  // the variables being in front.
  for (int32_t i = 0; i < count; i++) addNode(g, pairs[2 * i], i);
  g->inBegin.push_back(0);
  g->outBegin.push_back(0);
  for (int32_t pos = -1; findNextItemOfKind(k, instance, &pos, ItemKindMake) == 0;) {
    const int32_t* record = getItemStore(k) + pos + 2;
    // Relative to the header, the form in which runMakeHandlers passes it on to run the handler.
    g->handlerPos.push_back(pos + 2 - header);
    const int32_t* inputs = handlerInputIds(record);
    for (int32_t i = 0; i < handlerInputCount(record); i++) {
      if (!isLiteralInputWord(inputs[i])) g->ins.push_back(addNode(g, inputs[i], -1));
    }
    for (int32_t i = 0; i < handlerOutputCount(record); i++)
      g->outs.push_back(addNode(g, handlerOutputIds(record)[i], -1));
    g->inBegin.push_back(int32_t(g->ins.size()));
    g->outBegin.push_back(int32_t(g->outs.size()));
  }
  kernelSearchSteps += g->itemCount();
  // The lists can be inverted only now that the items have added their last nodes.
  invert(g->nodeCount(), g->inBegin, g->ins, &g->readBegin, &g->readers);
  invert(g->nodeCount(), g->outBegin, g->outs, &g->computeBegin, &g->computers);
  return 0;
}

bool mayHaveMakeItems(KernelContext* k, int32_t instance) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  // An unknown instance counts as possibly having make items; the graph build then decides.
  return r == nullptr || !r->noMakeItems;
}

void noteMakeItems(KernelContext* k, int32_t instance) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  int32_t h;
  if (r == nullptr) return;
  // Cleared before the lookup, so a failure leaves the answer at "may have", which costs time but
  // skips no handler.
  r->noMakeItems = 0;
  if (findInstanceHeaderItem(k, instance, &h) != 0) return;
  const int32_t* w = getItemStore(k);
  const int64_t used = k->itemWordCount;
  // Each item gives its length in its second word; a length below 2 ends the walk, since 0 would
  // repeat the same item forever.
  for (int64_t at = h; at + 1 < used && w[at + 1] >= 2; at += w[at + 1]) {
    // The next instance's header marks the end of this one's items.
    if (at != h && w[at] == ItemKindInstanceHeader) break;
    if (w[at] == ItemKindMake) return;
  }
  r->noMakeItems = 1;
}

void findMakeCycles(const MakeGraph& g, std::vector<uint8_t>* onCycle) {
  // Variable n depends on variable z when an item computing n reads z.
  int32_t nodes = g.nodeCount();
  auto isVariable = [&](int32_t n) { return g.nodeSlot[size_t(n)] >= 0; };
  std::vector<int32_t> edgeBegin(size_t(nodes) + 1, 0), edges;
  for (int32_t n = 0; n < nodes; n++) {
    // A node that is no variable gets an empty edge range, so cycles run through variables alone.
    for (int32_t c = g.computeBegin[size_t(n)]; isVariable(n) && c < g.computeBegin[size_t(n) + 1];
         c++) {
      int32_t item = g.computers[size_t(c)];
      for (int32_t i = g.inBegin[size_t(item)]; i < g.inBegin[size_t(item) + 1]; i++) {
        if (isVariable(g.ins[size_t(i)])) edges.push_back(g.ins[size_t(i)]);
      }
    }
    edgeBegin[size_t(n) + 1] = int32_t(edges.size());
  }
  // Strongly connected components (Tarjan, without recursion): a node is on
  // a cycle when its component has more than one node or it reads itself.
  onCycle->assign(size_t(nodes), 0);
  // order is the visiting number, -1 before the visit; low is the smallest number found to be
  // reachable within the open component; next is the edge to resume at when a node is on top of
  // path again.
  std::vector<int32_t> order(size_t(nodes), -1), low(size_t(nodes), 0), next(size_t(nodes), 0);
  std::vector<int32_t> stack, path;
  std::vector<uint8_t> onStack(size_t(nodes), 0);
  int32_t counter = 0;
  for (int32_t root = 0; root < nodes; root++) {
    if (order[size_t(root)] >= 0) continue;
    path.push_back(root);
    while (!path.empty()) {
      int32_t n = path.back();
      if (order[size_t(n)] < 0) {
        order[size_t(n)] = low[size_t(n)] = counter++;
        next[size_t(n)] = edgeBegin[size_t(n)];
        stack.push_back(n);
        onStack[size_t(n)] = 1;
      }
      if (next[size_t(n)] < edgeBegin[size_t(n) + 1]) {
        int32_t z = edges[size_t(next[size_t(n)]++)];
        // A component of one node is a cycle only in this case, which the size test below cannot
        // see.
        if (z == n) (*onCycle)[size_t(n)] = 1;
        if (order[size_t(z)] < 0) {
          path.push_back(z);
        } else if (onStack[size_t(z)] && order[size_t(z)] < low[size_t(n)]) {
          low[size_t(n)] = order[size_t(z)];
        }
        continue;
      }
      path.pop_back();
      if (!path.empty() && low[size_t(n)] < low[size_t(path.back())]) {
        low[size_t(path.back())] = low[size_t(n)];
      }
      // If a and b compute each other, they get order 0 and 1. b finds a on the stack and takes
      // low 0, so it is no root; a keeps low 0, is the root, and both are popped as one component
      // of two.
      if (low[size_t(n)] != order[size_t(n)]) continue;
      // n is the root of a component: pop it.
      size_t first = stack.size();
      do first--;
      while (stack[first] != n);
      bool cycle = stack.size() - first > 1;
      for (size_t i = first; i < stack.size(); i++) {
        onStack[size_t(stack[i])] = 0;
        if (cycle) (*onCycle)[size_t(stack[i])] = 1;
      }
      stack.resize(first);
    }
  }
}

// When this is true, runMakeHandlers works out the needed set again after each handler it runs.
bool hasMakeCycle(const MakeGraph& g) {
  std::vector<uint8_t> onCycle;
  findMakeCycles(g, &onCycle);
  for (uint8_t c : onCycle) {
    if (c) return true;
  }
  return false;
}

// The make items of an instance as a graph over the ids they read and
// compute, built once for a make pass, an invalidation or a cycle check so
// that each of them is linear in the size of the items: every id is a node
// with the items that read it and the items that compute it, and the
// variables of the instance are found by node, not by searching the set.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kernel/kernel_context.h"

struct MakeGraph {
  // Items in item order (language blocks honoured, as the item search finds
  // them): the handler position from the header, the nodes of the inputs
  // (literals left out) and of the outputs.
  std::vector<int32_t> handlerPos;
  std::vector<int32_t> inBegin, ins;    // item i: ins[inBegin[i] .. inBegin[i + 1])
  std::vector<int32_t> outBegin, outs;  // likewise
  // Nodes: the id and its index in the instance's variable set (-1 when the
  // set has no such variable). The variables of the set come first, in the
  // set's order.
  std::vector<int32_t> nodeId, nodeSlot;
  std::vector<int32_t> readBegin, readers;       // items reading node n
  std::vector<int32_t> computeBegin, computers;  // items computing node n
  std::unordered_map<int32_t, int32_t> nodeOf;

  int32_t itemCount() const { return int32_t(handlerPos.size()); }
  int32_t nodeCount() const { return int32_t(nodeId.size()); }
  // The node of an id, -1 when no item and no variable has it.
  int32_t find(int32_t id) const {
    auto it = nodeOf.find(id);
    return it == nodeOf.end() ? -1 : it->second;
  }
};

// Builds the graph of the instance's make items: 0, or the header lookup's
// status. Adds the variables and items it goes over to kernelSearchSteps.
int buildMakeGraph(KernelContext* context, int32_t instance, MakeGraph* graph);
// An id the make pass computes: neither a literal nor an event value (1 to
// 43).
bool isMakeVariableId(int32_t id);
// Whether some variable is computed, through make items, from itself.
bool hasMakeCycle(const MakeGraph& graph);
// Marks in `onCycle` (one byte per node) every node that is computed, through
// make items, from itself.
void findMakeCycles(const MakeGraph& graph, std::vector<uint8_t>* onCycle);
// Whether the instance may have make items: false only when the last parse
// or restore found none, so that a handler of an application without make
// items does not build the graph (its variables and items) on every run.
bool mayHaveMakeItems(KernelContext* context, int32_t instance);
// Looks at every item of the instance (in any language block) and records
// whether one is a make item; after its items were written or read back.
void noteMakeItems(KernelContext* context, int32_t instance);

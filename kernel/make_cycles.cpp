// Circular make dependences: a variable that a chain of make handlers
// computes from itself.
#include "engine/text/streams.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/item_store.h"
#include "kernel/make_graph.h"
#include "kernel/name_table.h"

namespace {

void writeLine(EngineContext* engine, const char* text, int32_t length) {
  writeStreamText(engine, 2, text, length);
  writeStreamNewline(engine, 2);
}

}  // namespace

int checkMakeCycles(KernelContext* k, int32_t instance, int32_t* cycleItem) {
  // Set first, so the early returns leave -1 for "no item".
  if (cycleItem != nullptr) *cycleItem = -1;
  MakeGraph g;
  // Without a graph there is nothing to check, which counts as no cycle.
  if (buildMakeGraph(k, instance, &g) != 0) return 0;
  std::vector<uint8_t> onCycle;
  findMakeCycles(g, &onCycle);
  EngineContext* engine = getKernelEngine(k);
  bool reported = false;
  // The variables of the set come first among the nodes, in the set's order.
  for (int32_t n = 0; n < g.nodeCount() && g.nodeSlot[size_t(n)] >= 0; n++) {
    if (!onCycle[size_t(n)]) continue;
    if (!reported) {
      const char heading[] = "Circular make dependence for the following variable(s):";
      writeLine(engine, heading, int32_t(sizeof heading - 1));
      reported = true;
    }
    const char* name = nullptr;
    // An id without a name is still reported, as a question mark, so the list stays complete.
    if (lookupNameById(getNameTable(k), g.nodeId[size_t(n)], &name) == 0) {
      writeLine(engine, name, nameTableNameLength(name));
    } else {
      writeLine(engine, "?", 1);
    }
  }
  if (!reported) return 0;
  if (cycleItem != nullptr) {
    int32_t header = 0;
    // The status can be ignored: building the graph already needed the same lookup to succeed.
    findInstanceHeaderItem(k, instance, &header);
    for (int32_t item = 0; item < g.itemCount() && *cycleItem < 0; item++) {
      for (int32_t o = g.outBegin[size_t(item)]; o < g.outBegin[size_t(item) + 1]; o++) {
        int32_t n = g.outs[size_t(o)];
        // The first item, in item order, that computes a variable on a cycle is reported.
        // handlerPos counts from the header to the record, two words into the item: header 100 and
        // handlerPos 42 give item 140.
        if (g.nodeSlot[size_t(n)] >= 0 && onCycle[size_t(n)]) {
          *cycleItem = header + g.handlerPos[size_t(item)] - 2;
          break;
        }
      }
    }
  }
  return KernelErrorCircularMake;
}

/*
 * Records an instance's figure into the kernel's live plot list and keeps a note of what failed. A
 * recording begins a plot block, opens a section per subplot with openPlotSection, runs that
 * subplot's draw handler and closes the block with endPlotBlock; a script instance runs its text
 * between the same two calls instead. Growth can move the kernel's memory, so contexts and records
 * are fetched again from the handle after work that may grow it. The context holds one draw note
 * and one paint note, each tagged with its instance.
 */
#include "kernel/figure_recompute.h"

#include <cstring>

#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "kernel/base/kernel_status.h"
#include "kernel/growth_request.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/layout_variables.h"
#include "kernel/live_plot_block.h"
#include "kernel/paint_room.h"
#include "kernel/variable_store.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

int openPlotSection(KernelHandle* h, int32_t instance, int32_t i) {
  return runWithGrowth(h, [h, instance, i]() -> int {
    KernelContext* k = h->kernel;
    setCurrentSubplot(k, i);
    if (!appendSubplotSectionMarker(getLivePlotList(k), k->plotBlockCapacity, &k->plotBlockFill, i))
      return KernelErrorPlotOverflow;
    InstanceRecord* r = findInstanceRecord(k, instance);
    if (r != nullptr) resetSubplotAutoLimits(&r->subplots[i], true);
    return 0;
  });
}

namespace {

// The failure of subplot i's draw handler, kept for the figure to show.
void noteDrawFailure(KernelContext* k, int32_t instance, int32_t i, int status) {
  static_assert(sizeof k->drawFailureText == KernelMessageBytes);
  k->drawFailureInstance = instance;
  k->drawFailureSubplot = i;
  std::strncpy(k->drawFailureText, getKernelErrorMessage(k, status), KernelMessageBytes - 1);
  // strncpy adds no terminator when the message fills all the bytes it may copy, so the last byte
  // is set here.
  k->drawFailureText[KernelMessageBytes - 1] = 0;
}

// Every subplot's section in order, its draw handler run where it has one.
// A draw that fails is confined to its subplot, which shows the error: the
// other subplots are drawn, and the first failure is answered. A break
// or a lack of memory ends the pass. The list is committed in any case.
int recordSections(KernelHandle* h, int32_t instance, bool mouseFlag, bool markDrawn) {
  InstanceRecord* r = findInstanceRecord(h->kernel, instance);
  int32_t count = r->gridRows * r->gridColumns;
  // A grid of 2 rows and 3 columns gives 6 sections; the cap keeps i within the record's subplots.
  if (count > InstanceSubplotCapacity) count = InstanceSubplotCapacity;
  // Only this instance's earlier failure is forgotten; a note that belongs to another instance
  // stays.
  if (h->kernel->drawFailureInstance == instance) h->kernel->drawFailureSubplot = -1;
  int first = 0;
  for (int32_t i = 0; i < count; i++) {
    int st = openPlotSection(h, instance, i);
    // A section that cannot be opened ends the pass without a note, and an earlier draw failure
    // still takes precedence as the result.
    if (st != 0) {
      first = first != 0 ? first : st;
      break;
    }
    r = findInstanceRecord(h->kernel, instance);
    int32_t handler = r->subplots[i].drawHandler;
    // A negative position means no handler: the section holds just its marker, st stays 0 and the
    // subplot counts as drawn.
    if (handler >= 0)
      st = runApplicationHandler(
          h, instance, handler,
          {.kind = ItemKindDraw, .name = "draw", .subplot = i, .mouse = mouseFlag});
    r = findInstanceRecord(h->kernel, instance);
    if (markDrawn && st == 0 && r != nullptr) r->subplots[i].firstDrawingDone = 1;
    if (st == 0) continue;
    // If the handlers of subplots 1 and 3 out of 0 to 3 fail, the note and the result are those of
    // subplot 1, while 2 and 3 still get their turn.
    if (first == 0 && st != KernelStatusCancelled) noteDrawFailure(h->kernel, instance, i, st);
    if (first == 0) first = st;
    if (st == KernelStatusCancelled || isOutOfMemoryStatus(st)) break;
  }
  endPlotBlock(h->kernel);
  return first;
}

bool hasFigureDeclaration(KernelContext* k, int32_t instance) {
  int32_t pos = -1;
  return findNextItemOfKind(k, instance, &pos, ItemKindFigure) == 0;
}

}  // namespace

int runDrawHandlers(KernelHandle* h, int32_t instance) {
  KernelContext* k = h->kernel;
  if (findInstanceRecord(k, instance) == nullptr) return KernelErrorNoInstance;
  int st = beginPlotBlock(k, instance, true);
  if (st != 0) return st;
  // With both flags off the handlers get empty matrices for mouse values, and firstDrawingDone
  // keeps its state.
  return recordSections(h, instance, false, false);
}

int redrawInstance(KernelHandle* h, int32_t instance) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  r->editSubplot = -1;
  // An instance without items (instance 0 at the prompt) has nothing to
  // recompute: its list stays.
  int32_t header = 0;
  if (findInstanceHeaderItem(k, instance, &header) != 0) return 0;
  bool script = isScriptInstance(k, instance);
  // Without a figure item there is nothing to record: the instance is initialised unless it
  // already runs, and its plot block is not freed.
  if (!script && !hasFigureDeclaration(k, instance))
    return r->running ? 0 : initInstance(h, instance);
  freeInstancePlotBlock(k, instance);
  if (script) {
    // A script does not pass through recordSections, so the limits of all its subplots are reset
    // before it starts.
    for (SubplotRecord& s : r->subplots) resetSubplotAutoLimits(&s, true);
    int st = beginPlotBlock(k, instance, true);
    if (st == 0) st = runScriptInstance(h, instance);
    endPlotBlock(h->kernel);
    r = findInstanceRecord(h->kernel, instance);
    if (r != nullptr) r->firstRun = r->eventHidden = 0;
    // Painting the new list must not run out of room (a large surface).
    if (st == 0) reservePaintRoom(h, instance);
    return st;
  }
  if (!r->running) {
    int st = initInstance(h, instance);
    if (st != 0) return st;
  }
  // Goes through h->kernel because initInstance may have grown the memory and left k stale.
  int st = beginPlotBlock(h->kernel, instance, true);
  if (st == 0) st = recordSections(h, instance, true, true);
  // The layout is saved even when a draw failed; paint room is reserved only after a recording
  // without errors.
  saveSubplotStateVariables(h->kernel, instance);
  if (st == 0) reservePaintRoom(h, instance);
  return st;
}

// The flag lives outside the lambda so that it survives from one attempt to the next.
int runScriptInstance(KernelHandle* h, int32_t instance) {
  bool again = false;
  return runWithGrowth(h, [h, instance, &again]() -> int {
    KernelContext* k = h->kernel;
    // Run again after growth: the list is recorded afresh.
    if (again) k->plotBlockFill = 0;
    again = true;
    int32_t header = 0;
    if (findInstanceHeaderItem(k, instance, &header) != 0) return KernelErrorUndefinedElement;
    int32_t* items = getItemStore(k);
    // The word after an item's first is its length, so a header at 40 with length 12 puts the next
    // item at 52. The script text must be that very item.
    int32_t next = header + items[header + 1];
    if (next >= k->itemWordCount || items[next] != ItemKindScriptText)
      return KernelErrorUndefinedElement;
    int32_t length = 0;
    const char* text = readItemString(k, next + 2, &length);
    EngineContext* engine = getKernelEngine(k);
    unwindFramesToMark(engine, 0);
    initBuiltinCallContext(k, instance, 1);
    // The script records into subplot 0, as on its first run, whatever grid
    // the keys or menus have chosen since (it may choose others itself).
    setCurrentSubplot(k, 0);
    int st = runCommandLine(engine, text, length, false);
    if (st == StatusSuspended) {
      clearBuiltinCallFlags(k);
      // The poll is asked after each yield. When it answers true the loop ends with st still
      // StatusSuspended, and the frames are unwound below.
      do {
        st = executeBytecode(engine, 0);
      } while (st == StatusSuspended && k->abortPoll != nullptr &&
               !k->abortPoll(engine, k->abortPollData));
    }
    initBuiltinCallContext(k, 0, 0);
    setCurrentSubplot(k, -1);
    // A run stopped for debugging keeps its frames; other failures drop theirs.
    if (st != 0 && st != StatusDebugging) unwindFramesToMark(engine, -1);
    return st;
  });
}

int runWatchHandlers(KernelHandle* h, int32_t instance) {
  // Kept across the rounds, so each search goes on after the item found last.
  int32_t pos = -1;
  for (;;) {
    KernelContext* k = h->kernel;
    int32_t header = 0;
    int st = findInstanceHeaderItem(k, instance, &header);
    if (st == 0) st = findNextItemOfKind(k, instance, &pos, ItemKindWatch);
    if (st != 0) return st;
    const int32_t* payload = getItemStore(k) + pos + 2;
    int32_t count = payload[0];
    // The payload is a count, that many variable ids, then the handler. One valid variable is
    // enough to run it.
    bool run = count == 0;
    for (int32_t j = 0; j < count && !run; j++)
      run = isVariableValid(getVariableStore(k), instance, 0, payload[1 + j]);
    if (!run) continue;
    // Handler positions are relative to the instance header: with the header at 100, the item at
    // 140 and 2 variables, 140 + 2 + 1 + 2 - 100 = 45.
    int32_t handlerPos = pos + 2 + 1 + count - header;
    st = runApplicationHandler(h, instance, handlerPos, {.kind = ItemKindWatch, .name = "watch"});
    if (st != 0) return st;
  }
}

const char* getDrawFailure(KernelContext* k, int32_t instance, int32_t* subplot) {
  *subplot = k->drawFailureInstance == instance ? k->drawFailureSubplot : -1;
  // A draw failure hides a paint failure of the same instance.
  if (*subplot >= 0) return k->drawFailureText;
  *subplot = k->paintFailureInstance == instance ? k->paintFailureSubplot : -1;
  return *subplot >= 0 ? PaintFailureText : nullptr;
}

void notePaintFailure(KernelContext* k, int32_t instance, int32_t subplot) {
  // The first subplot that failed is the one shown.
  if (k->paintFailureInstance == instance && k->paintFailureSubplot >= 0) return;
  // A note of another instance is overwritten, since there is room for one only.
  k->paintFailureInstance = instance;
  k->paintFailureSubplot = subplot;
}

void clearPaintFailure(KernelContext* k, int32_t instance) {
  if (k->paintFailureInstance == instance) k->paintFailureSubplot = -1;
}

bool isRedrawPending(KernelContext* k, int32_t instance) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  return r != nullptr && r->redrawPending != 0;
}

#include "kernel/user_actions.h"

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/variable_store.h"

int runActionHandler(KernelHandle* h, int32_t instance, int32_t undoKind, int32_t handlerPos,
                     const HandlerRun& run) {
  // An action that stores nothing (a menu entry that only reports, say)
  // takes no undo step and leaves the redo history.
  int st = openTentativeUndoLevel(getVariableStore(h->kernel), instance, undoKind);
  if (st != 0) return st;
  st = runApplicationHandler(h, instance, handlerPos, run);
  settleUndoLevel(getVariableStore(h->kernel), instance, st == 0);
  if (st == 0) takeOffRefusal(h->kernel, instance);
  return st;
}

void takeOffRefusal(KernelContext* k, int32_t instance) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr || !r->refusalShown) return;
  r->refusalShown = 0;
  // The refusal cleared messageShown: set again, an _msg output or a
  // hover's text took its place.
  if (r->messageShown || k->statusText == nullptr) return;
  k->statusText(k, instance, "", 0, k->statusTextData);
}

int finishAction(KernelHandle* h, int32_t instance) {
  int st = redrawInstance(h, instance);
  if (st != 0 && st != KernelStatusCancelled) return st;
  runWatchHandlers(h, instance);
  return KernelStatusRedraw;
}

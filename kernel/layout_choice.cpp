/*
 * Changes an instance's subplot layout as an undoable step; both functions check the instance and
 * open the undo level before they touch the layout, so a refusal leaves it as it was.
 */
#include "kernel/layout_choice.h"

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/layout_undo.h"
#include "kernel/layout_variables.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"

namespace {

// Layout changes open undo levels of this kind.
constexpr int32_t LayoutUndoLevelKind = 1;

}  // namespace

int setSubplotGridWithUndo(KernelHandle* h, int32_t instance, int32_t rows, int32_t columns) {
  KernelContext* k = h->kernel;
  if (findInstanceRecord(k, instance) == nullptr) return KernelErrorNoInstance;
  int st = openUndoLevel(getVariableStore(k), instance, LayoutUndoLevelKind);
  if (st != 0) return st;
  setSubplotGrid(k, instance, rows, columns);
  return redrawInstance(h, instance);
}

// The used subplots are counted after the conversion, on a record looked up again, and the springs
// are set before the layout is computed and saved. Unlike the grid change, this does not redraw.
int setFreeLayout(KernelContext* k, int32_t instance, bool fixedSize) {
  if (findInstanceRecord(k, instance) == nullptr) return KernelErrorNoInstance;
  int st = openUndoLevel(getVariableStore(k), instance, LayoutUndoLevelKind);
  if (st != 0) return st;
  convertGridToFreeLayout(k, instance);
  InstanceRecord* r = findInstanceRecord(k, instance);
  int32_t used = countUsedSubplots(r);
  for (int32_t i = 0; i < used; i++) setSpringPreset(r->freeLayoutSprings[i], fixedSize);
  layoutSubplots(r);
  saveSubplotStateVariables(k, instance);
  return 0;
}

/*
 * Moves an instance one variable level back or forward and brings its subplots into line with that
 * level. Undo and redo change the level in the variable store, then share one follow-up: language,
 * derived values, layout, redraw and watch handlers, in that order. The layout is decoded from two
 * stored matrices that pass over the engine's value stack, so a value pushed here has to be popped
 * by the function that asked for it. The instance's subplot records are the state these steps
 * share.
 */
#include "kernel/layout_undo.h"

#include <cmath>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/vm/interp.h"
#include "kernel/base/kernel_status.h"
#include "kernel/declarations.h"
#include "kernel/figure_recompute.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/name_table.h"
#include "kernel/plot_choice.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "records/layout_rows.h"
#include "records/scale_lock.h"
#include "records/subplot_scales.h"
#include "records/subplot_view.h"

namespace {

constexpr int32_t LayoutScaleMask = 0x253;
constexpr int32_t LayoutOptionMask = 0x1FF044;

// Pushes the variable's value at the current level; false when it has none.
bool pushLevelValue(KernelContext* k, int32_t instance, int32_t id) {
  int32_t units = 0;
  void* data = nullptr;
  // Nothing has been pushed yet here, so callers pop only after a true result.
  if (getStoredVariable(getVariableStore(k), instance, 0, id, &units, &data) != 0 || !data)
    return false;
  return pushValueFromBuffer(getKernelEngine(k), data) == 0;
}

// The real matrix on top, or false (the value stays for the caller to pop).
bool readRealMatrix(EngineContext* engine, int* rows, int* columns, double** values) {
  double* im = nullptr;
  return getDoubleMatrix(engine, 0, rows, columns, values, &im) == 0 && im == nullptr;
}

void applyLayout(KernelContext* k, int32_t instance) {
  EngineContext* engine = getKernelEngine(k);
  int rows = 0, columns = 0, n = 0;
  double* v = nullptr;
  bool have = pushLevelValue(k, instance, SpecialLayout);
  // n stays 0 when the variable is missing or is not a real matrix, and the grid is then set to 0
  // by 0.
  if (have && readRealMatrix(engine, &rows, &columns, &v)) n = rows * columns;
  int32_t gridRows = n >= 2 ? layoutWordOf(v[0]) : 0;
  int32_t gridColumns = n >= 2 ? layoutWordOf(v[1]) : 0;
  setSubplotGrid(k, instance, gridRows, gridColumns);
  InstanceRecord* r = findInstanceRecord(k, instance);
  int32_t count = countUsedSubplots(r);
  // The number of values per subplot tells the two forms apart: a 2 by 2 grid is saved as 2 + 4 *
  // per values, so (n - 2) / 4 gives per back.
  bool freeLayout = count > 0 && (n - 2) / count == LayoutValuesFree;
  if (freeLayout) convertGridToFreeLayout(k, instance);
  int per = freeLayout ? LayoutValuesFree : LayoutValuesGrid;
  uint32_t selection = 0;
  // Read again for each subplot: storing a subplot's parameter pushes and
  // pops a value above it.
  for (int32_t i = 0; i < count && 2 + (i + 1) * per <= n; i++) {
    // The loop bound leaves out a subplot whose values are cut short: with n = 2 + 3 * per and
    // count 4, i = 3 would need 2 + 4 * per values.
    v = nullptr;
    readRealMatrix(engine, &rows, &columns, &v);
    applySubplotLayout(k, instance, i, v + 2 + i * per, freeLayout, &selection);
  }
  // The value is on the stack even when it was not a real matrix, so the pop depends on the push
  // and not on n.
  if (have) popValues(engine, 1);
  // The selection comes back with the layout, without drawing its frames.
  if (InstanceRecord* restored = findInstanceRecord(k, instance)) restored->selection = selection;
}

void applyViews(KernelContext* k, int32_t instance) {
  EngineContext* engine = getKernelEngine(k);
  if (!pushLevelValue(k, instance, Special3dViews)) return;
  int rows = 0, columns = 0;
  double* v = nullptr;
  // A value of another shape, such as the empty matrix saved when there are no 3-D subplots,
  // changes no view.
  if (readRealMatrix(engine, &rows, &columns, &v) && columns == LayoutViewValues) {
    InstanceRecord* r = findInstanceRecord(k, instance);
    for (int row = 0; row < rows; row++) {
      const double* w = v + row * LayoutViewValues;
      int32_t index = layoutWordOf(w[0]);
      // The index comes from a stored value, so it is checked before it addresses the record's
      // array; the remaining rows still apply.
      if (index < 0 || index >= InstanceSubplotCapacity) continue;
      applyLayoutViewValues(&r->subplots[index], w);
    }
  }
  popValues(engine, 1);
}

// The level's language comes back with its values: the menus are then
// rebuilt (10202) as after a switch.
int afterLevelChange(KernelHandle* h, int32_t instance, int status) {
  // The level did not change, so records, language and figure are left alone.
  if (status != 0) return 0;
  bool languageChanged = applyLevelLanguage(h->kernel, instance);
  // A make pass computes only variables without a value, so results kept outside the history are
  // unset before the redraw, or those of the level just left would remain.
  unsetDerivedValuesWithoutHistory(h->kernel, instance);
  applyLayoutVariables(h->kernel, instance);
  int st = redrawInstance(h, instance);
  // A cancelled redraw does not take the level change back, so the watch handlers still run and
  // the host still gets the usual status.
  if (st != 0 && st != KernelStatusCancelled) return st;
  runWatchHandlers(h, instance);
  return languageChanged ? KernelStatusMenusChanged : KernelStatusRedraw;
}

}  // namespace

void applySubplotLayout(KernelContext* k, int32_t instance, int32_t index, const double* v,
                        bool freeLayout, uint32_t* selection) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  // Keeps the division below defined when the grid has no columns.
  int32_t columns = r->gridColumns > 0 ? r->gridColumns : 1;
  // Subplots are numbered row by row: with 3 columns, index 4 is row 1, column 1.
  setSubplotsPlot(k, instance, index / columns, index % columns, layoutWordOf(v[0]), false);
  r = findInstanceRecord(k, instance);
  SubplotRecord* s = &r->subplots[index];
  int32_t word = layoutWordOf(v[1]);
  setSubplotScaleFlags(s, decodeLayoutScaleBits(word), LayoutScaleMask);
  changeSubplotOptionFlags(s, decodeLayoutOptionBits(word), LayoutOptionMask);
  markSubplotOptionsSet(s);
  markSubplotScaleSet(s, true);
  unlockSubplotScale(s);
  setSubplotLimits(s, v[2], v[3], v[4], v[5]);
  // The same bit that saveLayout reads back: index 3 sets the value 8.
  if (word & LayoutFlagSelected) *selection |= 1u << index;
  // A grid layout has no values 6 to 9 for this subplot; reading them would run into those of the
  // next one.
  if (freeLayout) setSubplotPixelRect(s, v[6], v[7], v[8], v[9]);
}

void convertGridToFreeLayout(KernelContext* k, int32_t instance) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return;
  // The count has to be taken while the old rows and columns are both in place: 2 by 3 becomes 6
  // by 1, and an index then equals its row.
  r->gridRows = countUsedSubplots(r);
  r->gridColumns = 1;
  r->freeLayout = 1;
}

void applyLayoutVariables(KernelContext* k, int32_t instance) {
  // The helpers below use the record without a null check, so a missing instance ends here.
  if (findInstanceRecord(k, instance) == nullptr) return;
  applyLayout(k, instance);
  applyViews(k, instance);
}

int undoInstance(KernelHandle* h, int32_t instance) {
  if (findInstanceRecord(h->kernel, instance) == nullptr) return KernelErrorNoInstance;
  // The store changes level while the arguments are evaluated, so the follow-up already works on
  // the new level.
  return afterLevelChange(h, instance, undoVariableLevel(getVariableStore(h->kernel), instance));
}

int redoInstance(KernelHandle* h, int32_t instance) {
  if (findInstanceRecord(h->kernel, instance) == nullptr) return KernelErrorNoInstance;
  return afterLevelChange(h, instance, redoVariableLevel(getVariableStore(h->kernel), instance));
}

bool canUndoInstance(KernelContext* k, int32_t instance) {
  return canUndoVariables(getVariableStore(k), instance);
}

bool canRedoInstance(KernelContext* k, int32_t instance) {
  return canRedoVariables(getVariableStore(k), instance);
}

int resumeEngineTasks(KernelContext* k) { return executeBytecode(getKernelEngine(k), 0); }

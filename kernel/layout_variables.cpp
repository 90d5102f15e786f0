/*
 * Writes the subplot records of an instance into two matrices and stores them as variables, the
 * reverse of applyLayoutVariables. Each matrix is pushed on the engine stack, filled in place,
 * then copied into the variable store and popped. The order and width of the values must match
 * what the reading side expects.
 */
#include "kernel/layout_variables.h"

#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/layout_rows.h"

namespace {

// Stores the value on top of the engine stack as the variable and pops it.
int storeTopAsVariable(KernelContext* k, int32_t instance, int32_t id) {
  EngineContext* engine = getKernelEngine(k);
  int cells = 0;
  void* data = nullptr;
  int st = getPackedValueSize(engine, 0, &cells);
  // The store hands back the buffer for the packed value, so the size has to be known first and
  // the copy comes last.
  if (st == 0) st = storeVariableValue(getVariableStore(k), instance, 0, id, cells, &data);
  if (st == 0 && data != nullptr) st = copyValueToBuffer(engine, 0, data);
  // Popped on failure too, which keeps the engine stack balanced for the caller.
  popValues(engine, 1);
  return st;
}

int saveLayout(KernelContext* k, int32_t instance, const InstanceRecord* r) {
  int32_t count = r->gridRows * r->gridColumns;
  // A count outside the record's array is taken as 0: the two grid numbers are still stored,
  // without subplot values.
  if (count < 0 || count > InstanceSubplotCapacity) count = 0;
  int per = r->freeLayout ? LayoutValuesFree : LayoutValuesGrid;
  double* values = nullptr;
  int st = pushDoubleMatrix(getKernelEngine(k), 1, 2 + count * per, &values, nullptr);
  if (st != 0) return st;
  values[0] = r->gridRows;
  values[1] = r->gridColumns;
  for (int32_t i = 0; i < count; i++) {
    bool selected = (r->selection >> i) & 1;
    writeLayoutValues(&r->subplots[i], selected, r->freeLayout != 0, values + 2 + i * per);
  }
  return storeTopAsVariable(k, instance, SpecialLayout);
}

int saveViews(KernelContext* k, int32_t instance, const InstanceRecord* r) {
  int32_t views = 0;
  // Uses the same test over the same records as the filling loop below; a different count would
  // make that loop write outside the matrix.
  for (const SubplotRecord& s : r->subplots) views += isSubplot3d(&s) ? 1 : 0;
  double* values = nullptr;
  int st = pushDoubleMatrix(getKernelEngine(k), views, LayoutViewValues, &values, nullptr);
  if (st != 0) return st;
  // Rows are stored one after the other: 17 values for each 3-D subplot.
  // Without 3-D subplots the value is the empty matrix, the engine's only
  // matrix without elements.
  int32_t row = 0;
  for (int32_t i = 0; i < InstanceSubplotCapacity; i++) {
    if (isSubplot3d(&r->subplots[i]))
      writeLayoutViewValues(&r->subplots[i], i, values + LayoutViewValues * row++);
  }
  return storeTopAsVariable(k, instance, Special3dViews);
}

}  // namespace

int saveSubplotStateVariables(KernelContext* k, int32_t instance) {
  const InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  int layout = saveLayout(k, instance, r);
  // Looked up again because storing the layout ran in between.
  int views = saveViews(k, instance, findInstanceRecord(k, instance));
  return layout != 0 ? layout : views;
}

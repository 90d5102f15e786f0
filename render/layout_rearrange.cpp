// A grid move rebuilt from the layout of the press: the subplots of the
// moved cells take their new cells, and (unless copying) the subplots they
// cover take the cells they left. Plots, flag words, locked ranges, 3-D
// views and subplot parameters all come from the press's layout variables,
// never from the records the previous move left. Also the reordering of
// the subplot parameters when free-layout subplots are raised.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/layout_undo.h"
#include "kernel/name_table.h"
#include "kernel/special_variables.h"
#include "kernel/subplot_layout.h"
#include "records/layout_rows.h"
#include "render/layout_editing.h"

namespace {

// Stack positions of the three values while the grid is rebuilt.
constexpr int LayoutAt = 2, ViewsAt = 1, ParamsAt = 0;

struct Shift {
  int32_t rows, columns, dc, dr;
  uint32_t moved;
  // The cell the moved block now puts over (r, c) came from (r - dr, c - dc).
  bool coveredFromMoved(int32_t r, int32_t c) const {
    int32_t sr = r - dr, sc = c - dc;
    return sr >= 0 && sr < rows && sc >= 0 && sc < columns && ((moved >> (sr * columns + sc)) & 1);
  }
};

// The source cell of every cell once the moved block has been placed.
void chooseSources(const Shift& m, bool copy, int32_t* source) {
  int32_t count = m.rows * m.columns, scan = 0;
  for (int32_t i = 0; i < count; i++) {
    int32_t r = i / m.columns, c = i % m.columns;
    source[i] = i;
    if (m.coveredFromMoved(r, c)) {
      source[i] = (r - m.dr) * m.columns + c - m.dc;
    } else if (!copy && ((m.moved >> i) & 1)) {
      // A vacated cell takes the next covered cell's former subplot.
      while (scan < count) {
        int32_t j = scan++;
        if (((m.moved >> j) & 1) == 0 && m.coveredFromMoved(j / m.columns, j % m.columns)) {
          source[i] = j;
          break;
        }
      }
    }
  }
}

// The stored value, or the empty matrix when there is none.
int pushOrEmpty(KernelContext* k, int32_t instance, int32_t back, int32_t id) {
  int st = pushStoredValue(k, instance, back, id);
  if (st != 0 && !isOutOfMemoryStatus(st)) st = pushEmptyMatrix(getKernelEngine(k));
  return st;
}

bool realMatrixAt(EngineContext* e, int position, int* rows, int* columns, double** values) {
  double* im = nullptr;
  *values = nullptr;
  return getDoubleMatrix(e, position, rows, columns, values, &im) == 0 && im == nullptr &&
         *values != nullptr;
}

// Subplot `cell` gets the 3-D view of the first _3d row of subplot `from`.
void applySourceView(KernelContext* k, int32_t instance, int32_t cell, int32_t from) {
  int rows = 0, columns = 0;
  double* v = nullptr;
  if (!realMatrixAt(getKernelEngine(k), ViewsAt, &rows, &columns, &v) ||
      columns != LayoutViewValues)
    return;
  for (int row = 0; row < rows; row++) {
    const double* w = v + row * LayoutViewValues;
    if (layoutWordOf(w[0]) != from) continue;
    applyLayoutViewValues(&findInstanceRecord(k, instance)->subplots[cell], w);
    return;
  }
}

// Subplot `cell` gets element from + 1 of the press's _ppl list.
int applySourceParam(KernelContext* k, int32_t instance, int32_t cell, int32_t from) {
  EngineContext* e = getKernelEngine(k);
  if (!isListOrCell(e, ParamsAt)) return 0;
  int count = 0;
  getContainerElements(e, ParamsAt, &count, nullptr);
  int st = from < count ? pushContainerElement(e, ParamsAt, from + 1) : pushEmptyMatrix(e);
  return st != 0 ? st : storeSubplotParam(k, instance, cell);
}

int rebuildCells(KernelContext* k, int32_t instance, const Shift& m, bool copy) {
  int rows = 0, columns = 0;
  double* v = nullptr;
  if (!realMatrixAt(getKernelEngine(k), LayoutAt, &rows, &columns, &v)) return 0;
  int32_t n = rows * columns, cells = m.rows * m.columns;
  if (n < 2 || layoutWordOf(v[0]) != m.rows || layoutWordOf(v[1]) != m.columns) return 0;
  int per = (n - 2) / cells == LayoutValuesFree ? LayoutValuesFree : LayoutValuesGrid;
  if (2 + cells * per > n) return 0;
  int32_t source[InstanceSubplotCapacity];
  chooseSources(m, copy, source);
  for (int32_t i = 0; i < cells; i++) {
    // Copied first: the stack may move while a cell is set.
    double values[LayoutValuesGrid];
    realMatrixAt(getKernelEngine(k), LayoutAt, &rows, &columns, &v);
    std::memcpy(values, v + 2 + source[i] * per, sizeof values);
    uint32_t ignored = 0;
    applySubplotLayout(k, instance, i, values, false, &ignored);
    applySourceView(k, instance, i, source[i]);
    int st = applySourceParam(k, instance, i, source[i]);
    if (st != 0) return st;
  }
  return 0;
}

}  // namespace

int rearrangeGridCells(KernelContext* k, int32_t instance, uint32_t moved, int32_t dc, int32_t dr,
                       bool copy) {
  const InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  Shift m{r->gridRows, r->gridColumns, dc, dr, moved};
  if (m.rows < 1 || m.columns < 1 || m.rows * m.columns > InstanceSubplotCapacity) return 0;
  EngineContext* e = getKernelEngine(k);
  int st = pushOrEmpty(k, instance, 0, SpecialLayout);
  if (st != 0) return st;
  st = pushOrEmpty(k, instance, 0, Special3dViews);
  if (st != 0) {
    popValues(e, 1);
    return st;
  }
  st = pushOrEmpty(k, instance, 1, SpecialSubplotParams);
  if (st != 0) {
    popValues(e, 2);
    return st;
  }
  st = rebuildCells(k, instance, m, copy);
  popValues(getKernelEngine(k), 3);
  return st;
}

int reorderSubplotParams(KernelContext* k, int32_t instance, const int32_t* from, int32_t count) {
  EngineContext* e = getKernelEngine(k);
  int st = pushStoredValue(k, instance, 0, SpecialSubplotParams);
  if (st != 0) return isOutOfMemoryStatus(st) ? st : 0;
  int elements = 0;
  if (!isListOrCell(e, 0) || getContainerElements(e, 0, &elements, nullptr) != 0) {
    popValues(e, 1);
    return 0;
  }
  int m = elements > count ? elements : count;
  for (int i = 0; i < m && st == 0; i++) {
    // Before element i: [L, e0 .. e(i-1)].
    int32_t j = i < count ? from[i] : i;
    st = j < elements ? pushContainerElement(e, i, j + 1) : pushEmptyMatrix(e);
    if (st != 0) popValues(e, i);
  }
  if (st == 0) {
    st = buildListOrStruct(e, m, false, nullptr, 0);
    if (st != 0) popValues(e, m);
  }
  if (st == 0) {
    st = storeTopValue(k, instance, 0, SpecialSubplotParams);
    popValues(e, 1);
  }
  popValues(e, 1);
  return st;
}

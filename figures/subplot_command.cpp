// subplot: the grid of the figure and the subplot that later plot commands
// of script text or the command prompt record into.
#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "figures/figure_builtins.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/instances.h"
#include "kernel/live_plot_block.h"
#include "kernel/plot_choice.h"
#include "kernel/subplot_layout.h"
#include "records/display_list.h"
#include "records/plot_memory.h"

namespace {

struct GridChoice {
  int rows = 0, columns = 0, index = 0;  // index from 1
};

// Three digits m, n, p from a text or from a number 111 .. 999.
int readDigits(EngineContext* ctx, GridChoice* g) {
  int digits[3] = {0, 0, 0};
  if (isCharValue(ctx, 0)) {
    char text[4];
    int length = 0;
    if (getByteString(ctx, 0, text, 3, &length) != 0 || length != 3) return ErrorBadArgument;
    for (int k = 0; k < 3; k++) {
      // Zero is refused here, since rows, columns and index all count from 1.
      if (text[k] < '1' || text[k] > '9') return ErrorBadArgument;
      digits[k] = text[k] - '0';
    }
  } else {
    double v = 0;
    // The negated range test also refuses NaN, and it runs before int(v), so the conversion stays
    // in range.
    if (getRealScalar(ctx, 0, &v) != 0 || !(v >= 111 && v <= 999) || v != int(v))
      return ErrorBadArgument;
    // 234 gives 2, 3 and 4. A number with a zero digit, such as 120, gets through here and is
    // refused by isValid.
    int n = int(v);
    digits[0] = n / 100;
    digits[1] = n / 10 % 10;
    digits[2] = n % 10;
  }
  *g = {digits[0], digits[1], digits[2]};
  return 0;
}

int readChoice(EngineContext* ctx, int nargin, GridChoice* g) {
  if (nargin == 1) return readDigits(ctx, g);
  if (nargin != 3) return ErrorTooManyArgin;
  // The last argument is at position 0, so v holds index, columns, rows and is turned round for g.
  double v[3];
  for (int k = 0; k < 3; k++) {
    if (getRealScalar(ctx, k, &v[k]) != 0 || v[k] != int(v[k])) return ErrorBadArgument;
  }
  *g = {int(v[2]), int(v[1]), int(v[0])};
  return 0;
}

// The index limit follows the grid: 2 by 3 allows 1 to 6. This must hold before subplotBuiltin
// divides by the columns.
bool isValid(const GridChoice& g) {
  return g.rows >= 1 && g.rows <= 4 && g.columns >= 1 && g.columns <= 4 && g.index >= 1 &&
         g.index <= g.rows * g.columns;
}

}  // namespace

int subplotBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  auto* call = static_cast<BuiltinCallContext*>(data);
  KernelContext* k = call != nullptr ? call->kernel : nullptr;
  if (k == nullptr || call->interactive == 0 || k->currentSubplot < 0 ||
      k->plotBlockOwner != call->instance)
    return ErrorBadContext;
  int32_t id = call->instance;
  if (findInstanceRecord(k, id) == nullptr) return ErrorBadContext;
  GridChoice g;
  int st = readChoice(ctx, nargin, &g);
  if (st == 0 && !isValid(g)) st = ErrorBadArgument;
  if (st != 0) return st;
  // The choice is already copied into g, so the arguments can go before the layout changes.
  popValues(ctx, nargin);
  int32_t rows = 0, columns = 0;
  getSubplotGrid(k, id, &rows, &columns);
  // Choosing another index in the same grid keeps what is recorded; a new grid empties the plot
  // block and clears each of its subplots.
  if (rows != g.rows || columns != g.columns) {
    setSubplotGrid(k, id, g.rows, g.columns);
    k->plotBlockFill = 0;
    freePlotBlock(getPlotMemory(k), id);
    InstanceRecord* r = findInstanceRecord(k, id);
    for (int32_t s = 0; s < g.rows * g.columns; s++) clearSubplotContents(&r->subplots[s], true);
    call->flags |= BuiltinCallContentsChanged;
  }
  // subplot(2, 3, 5) gives index 4, hence row 1 and column 1: the index runs along the rows.
  int32_t index = g.index - 1;
  st = setSubplotsPlot(k, id, index / g.columns, index % g.columns, PlotRefNone, true);
  if (st != 0) return st;
  setCurrentSubplot(k, index);
  k->commandSubplot = index;
  // The marker has to come after the grid change above, which sets plotBlockFill back to 0 and
  // would drop it.
  if (!appendSubplotSectionMarker(getLivePlotList(k), k->plotBlockCapacity, &k->plotBlockFill,
                                  index))
    return KernelErrorPlotOverflow;
  return 0;
}

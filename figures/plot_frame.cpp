/*
 * Prepares a plot call's arguments and guards its recording. Stack positions count from the top,
 * so 0 is the last argument, and each step that takes an argument lowers n for the steps after it.
 * Space must be reserved before the first record is written. The frame around a worker restores
 * the fill and the arguments when a step fails.
 */
#include "figures/plot_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/names.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"
#include "figures/style_options.h"
#include "kernel/base/kernel_status.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

int takeNamedPlotId(EngineContext* ctx, int* n, double* id) {
  // A name nobody interned cannot label an argument.
  NameKey key = lookupNameKey(ctx, "id", 2);
  if (key == 0 || findNamedArg(ctx, *n, key) < 0) return 0;
  int st = takeNamedRealArg(ctx, *n, key, id);
  if (st != 0) return st;
  *n -= 2;
  return 0;
}

int collectPlotOptions(EngineContext* ctx, int* n) {
  int st = collectStyleOptions(ctx, n);
  if (st != 0) return st;
  return hasNamedArgs(ctx, *n) ? reportUnknownNamedArgument(ctx, *n) : 0;
}

int takePlotStyleArgument(EngineContext* ctx, int* n, const PlotStyle* base, PlotStyleList* styles,
                          bool* hasStyle, double* id) {
  return takePlotStyleArgumentText(ctx, n, base, styles, hasStyle, id, nullptr);
}

int takePlotStyleArgumentText(EngineContext* ctx, int* n, const PlotStyle* base,
                              PlotStyleList* styles, bool* hasStyle, double* id,
                              StyleStringCopy* copy) {
  styles->styles = base;
  styles->count = 1;
  *hasStyle = false;
  int found = -1;
  // The scan starts at the deepest position, the first argument. For (x, y, 'r', 5) n is 4 and the
  // style is found at position 1, which makes 5 the id.
  for (int p = *n - 1; p >= 0 && found < 0; p--) {
    if (isStyleArgument(ctx, p)) found = p;
  }
  if (found < 0) return 0;
  if (found > 1) return ErrorWrongTypeInternal;
  if (found == 1) {
    int st = popRealScalar(ctx, id);
    if (st != 0) return st;
    --*n;
  }
  if (copy) {
    copy->length = 0;
    int units = 0;
    // The string must be copied before getStyleArgument replaces it. A unit takes two bytes, so at
    // most 64 fit; in other cases length stays 0, which silences the later warning.
    if (isCharValue(ctx, 0) && getValueSize(ctx, 0, nullptr, nullptr, &units) == 0 &&
        units <= int(sizeof copy->units / 2)) {
      std::memcpy(copy->units, blockElements(dataAt(ctx, 0)), size_t(units) * 2);
      copy->length = units;
    }
  }
  PlotStyle* parsed = nullptr;
  int32_t count = 0;
  int st = getStyleArgument(ctx, 0, base, &parsed, &count);
  if (st != 0) return st;
  // An empty style list keeps the base, so count stays at least 1 and the modulo in
  // PlotStyleList::at has a valid divisor.
  if (count > 0) {
    styles->styles = parsed;
    styles->count = count;
  }
  *hasStyle = true;
  return 0;
}

void warnUnusedStyles(EngineContext* ctx, const char* command, const StyleStringCopy& copy,
                      int64_t used) {
  const int32_t length = copy.length;
  if (length == 0 || used <= 0) return;
  char text[64];
  for (int32_t i = 0; i < length; i++) {
    uint16_t u;
    std::memcpy(&u, copy.units + 2 * i, 2);
    // A comma shows that the styles were separated explicitly, and units from 128 up cannot be
    // quoted as plain characters, so neither case warns.
    if (u == ',' || u >= 128) return;
    text[i] = char(u);
  }
  int32_t count = 0;
  if (parseStyleUnits(copy.units, length, -1, &count, nullptr) != 0 || count <= used) return;
  // The walk stands after the last style used, where the unused ones begin.
  StyleWalk walk;
  PlotStyle style;
  // Parsing style used - 1 leaves position just behind it: for 'ro-' with one element, 'ro' is
  // named as used and '-' as ignored.
  parseStyleUnitsInWalk(copy.units, length, int32_t(used - 1), nullptr, &walk, &style);
  const int32_t at = walk.position;
  char warning[320];
  int w = std::snprintf(warning, sizeof warning,
                        "Warning: %s: style '%.*s' uses '%.*s': '%.*s' ignored (a style takes "
                        "one colour and one line or marker character; separate styles with commas)",
                        command, int(length), text, int(at), text, int(length - at), text + at);
  writeErrorStreamLine(ctx, warning, std::min(w, int(sizeof warning) - 1));
}

int reservePlotRecords(PlotTarget* target, int64_t cells) {
  int32_t fill = *target->fill;
  int64_t marker = fill == 0 ? DisplaySectionMarkerCells : 0;
  // The sum is taken in 64 bits, so a total beyond the 32-bit range still compares correctly.
  // Testing before any write means a refused call leaves the list and limits untouched.
  if (fill < 0 || int64_t(fill) + marker + cells > target->capacity) return KernelErrorPlotOverflow;
  // This also runs for a request of zero cells, so a call without records still opens an empty
  // list.
  if (fill == 0) {
    appendSubplotSectionMarker(target->list, target->capacity, target->fill, 0);
    resetSubplotAutoLimits(target->subplot, false);
  }
  return 0;
}

int getPlotMatrix(EngineContext* ctx, int position, PlotMatrix* m) {
  double* im = nullptr;
  double* re = nullptr;
  int st = getDoubleMatrix(ctx, position, &m->rows, &m->columns, &re, &im);
  if (st != 0) return ErrorWrongTypeInternal;
  m->re = re;
  return 0;
}

// A failure leaves the arguments exactly as the call found them however far
// fn got in converting or removing them: after an overflow the engine grows
// the block and runs the same call again with them.
int runOnArgumentCopies(EngineContext* ctx, int nargin, PlotTarget* target, int (*fn)(void* data),
                        void* data) {
  int32_t fill = target != nullptr ? *target->fill : 0;
  int32_t top = ctx->descTop;
  int st = nargin > 0 ? copyValuesToTop(ctx, 0, nargin) : 0;
  if (st == 0) st = fn(data);
  // A value takes three descriptor entries, so this counts what fn left above the originals. With
  // two arguments, both copies consumed and one result pushed, left is 1 and the two values
  // beneath it are dropped.
  int32_t left = (ctx->descTop - top) / 3;
  if (st != 0) {
    if (target != nullptr) *target->fill = fill;
    if (left > 0) popValues(ctx, left);
    return st;
  }
  if (nargin > 0 && left >= 0) dropValuesBelowTop(ctx, left, nargin);
  return 0;
}

namespace {

// Carries a worker's call through the void pointer of runOnArgumentCopies. Exactly one of the two
// worker pointers is set, and callWorker chooses by testing the first.
struct WorkerCall {
  EngineContext* ctx;
  int nargin, nargout;
  PlotTarget* target;
  PlotWorkerFn worker;
  PlotSettingWorkerFn settingWorker;
};

int callWorker(void* data) {
  auto* w = static_cast<WorkerCall*>(data);
  return w->worker != nullptr ? w->worker(w->ctx, w->nargin, w->target)
                              : w->settingWorker(w->ctx, w->nargin, w->nargout, w->target);
}

}  // namespace

// Only the fill is rolled back on failure; what the worker did to the stack stands, unlike in
// runPlotWorker.
int runPlotWorkerInPlace(EngineContext* ctx, int nargin, PlotTarget* target, PlotWorkerFn worker) {
  int32_t fill = *target->fill;
  int st = worker(ctx, nargin, target);
  if (st != 0) *target->fill = fill;
  return st;
}

int runPlotWorker(EngineContext* ctx, int nargin, PlotTarget* target, PlotWorkerFn worker) {
  WorkerCall call{ctx, nargin, 0, target, worker, nullptr};
  return runOnArgumentCopies(ctx, nargin, target, callWorker, &call);
}

int runPlotWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                  PlotSettingWorkerFn worker) {
  WorkerCall call{ctx, nargin, nargout, target, nullptr, worker};
  return runOnArgumentCopies(ctx, nargin, target, callWorker, &call);
}

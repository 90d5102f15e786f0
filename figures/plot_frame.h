// What every plot command shares: where it records (the current subplot and
// the live display list), the element id, the style argument and the
// capacity check that opens the records of a call.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"

// The recording target of one call: the subplot whose limits the data widen,
// the live list (start, capacity and fill in cells) and the default style.
struct PlotTarget {
  SubplotRecord* subplot;
  double* list;
  int32_t capacity;
  int32_t* fill;
  const PlotStyle* currentStyle;
};

// The styles of a call's elements: element k takes style k modulo count.
struct PlotStyleList {
  const PlotStyle* styles;
  int32_t count;
  const PlotStyle& at(int64_t k) const { return styles[k % count]; }
};

// Takes the named argument id out of the n arguments (n drops by 2); *id
// keeps its value when there is none.
int takeNamedPlotId(EngineContext* ctx, int* n, double* id);

// Named style options and a style struct gathered into one positional
// argument (collectStyleOptions); named arguments left over are unknown.
int collectPlotOptions(EngineContext* ctx, int* n);

// The first argument (from the first one) that is a style. It must be the
// last or the one before the last (else 45); before the last, the last is the
// positional id, popped into *id. The style then lies on top and is parsed
// from `base`; *styles points into the block that replaced it. Without a
// style argument, *hasStyle is false and styles is the base alone.
int takePlotStyleArgument(EngineContext* ctx, int* n, const PlotStyle* base, PlotStyleList* styles,
                          bool* hasStyle, double* id);

// A copy of a short style string, kept for the warning below once the
// string has given way to its styles on the stack; length 0 when the style
// was no string (or too long to name).
struct StyleStringCopy {
  uint8_t units[2 * 64];
  int32_t length = 0;
};
// The same as takePlotStyleArgument, copying a style string into *copy.
int takePlotStyleArgumentText(EngineContext* ctx, int* n, const PlotStyle* base,
                              PlotStyleList* styles, bool* hasStyle, double* id,
                              StyleStringCopy* copy);

// Said once, on the error stream, when a style string without commas holds
// more styles than the call drew elements: a style takes one colour and one
// line or marker character, so in 'ro-' the '-' begins a second style that
// no element of a single line uses. Names the string and the characters left
// unused.
void warnUnusedStyles(EngineContext* ctx, const char* command, const StyleStringCopy& copy,
                      int64_t used);

// Opens the records of a call that writes `cells` cells: 10001 when they (and
// the section marker an empty list needs first) do not fit; then, on an empty
// list, writes the marker of subplot 0 and resets the subplot's automatic
// limits.
int reservePlotRecords(PlotTarget* target, int64_t cells);

// Runs a command's worker on a target; a failure leaves the fill and the
// arguments where the call found them, so that a rerun after growth records
// once.
using PlotWorkerFn = int (*)(EngineContext* ctx, int nargin, PlotTarget* target);
int runPlotWorker(EngineContext* ctx, int nargin, PlotTarget* target, PlotWorkerFn worker);
// The same on the arguments themselves, for a worker that keeps its state on
// the stack between the calls of a function-call continuation (fplot).
int runPlotWorkerInPlace(EngineContext* ctx, int nargin, PlotTarget* target, PlotWorkerFn worker);
// The same for the commands that also answer with a value (or the void
// value) and take the output count.
using PlotSettingWorkerFn = int (*)(EngineContext* ctx, int nargin, int nargout,
                                    PlotTarget* target);
int runPlotWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                  PlotSettingWorkerFn worker);
// The frame under both: runs fn(data) on copies of the top nargin values. A
// failure leaves the arguments, and the fill of target when there is one, as
// the call found them; on success the originals go and fn's results stay.
int runOnArgumentCopies(EngineContext* ctx, int nargin, PlotTarget* target, int (*fn)(void* data),
                        void* data);

// One element of a row-wise argument with broadcasting: row r and column c of
// a rows x columns matrix in which a single row serves every row and a single
// column every column.
struct PlotMatrix {
  const double* re = nullptr;
  int rows = 0;
  int columns = 0;
  double at(int r, int c) const {
    return re[int64_t(rows == 1 ? 0 : r) * columns + (columns == 1 ? 0 : c)];
  }
};
// The double matrix at a stack position (real part): 45 when it is not one.
int getPlotMatrix(EngineContext* ctx, int position, PlotMatrix* m);

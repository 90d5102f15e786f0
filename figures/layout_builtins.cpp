/*
 * Reads and changes a figure's layout: its grid of plots, subplot flags, limits and 3-D views,
 * free rectangles and springs, figure size and parameters. Each query or setting builtin opens the
 * call's figure, returns the current state when it has no arguments, and otherwise checks them,
 * changes the instance record, requests a redraw and saves the layout variables. Except for the
 * grid text and the parameter list, which hand back their argument, outputs are read back after
 * the change and show what was kept. Setting rectangles or springs turns a grid into a free
 * layout.
 */
#include "figures/layout_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "kernel/builtin_context.h"
#include "kernel/declarations.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/layout_undo.h"
#include "kernel/layout_variables.h"
#include "kernel/live_plot_block.h"
#include "kernel/plot_choice.h"
#include "kernel/special_variables.h"
#include "kernel/subplot_layout.h"
#include "records/drawing_interface.h"
#include "records/layout_rows.h"
#include "records/plot_memory.h"
#include "records/scale_lock.h"
#include "records/subplot_scales.h"

namespace {

// The flag bits of subplotprops: those of the layout variable without the
// equal-scale, selection and unit bits.
constexpr int32_t PropsFlagMask =
    ~(LayoutFlagEqual | LayoutFlagSelected | LayoutFlagUnit | int32_t(0xFF800000));
constexpr int32_t PropsScaleMask = ScaleLogX | ScaleLogY | ScaleDbY;
constexpr int32_t PropsOptionMask = 0xFF044;
constexpr int PropsColumns = 5;
constexpr int PosColumns = 4;

// What a builtin needs to know about its figure, borrowed for one call. The helpers below use k
// and record without a test, so openLayoutCall must have returned 0 first.
struct LayoutCall {
  BuiltinCallContext* call;
  KernelContext* k;
  int32_t id;
  InstanceRecord* record;
};

// The call's instance; 400 without one.
int openLayoutCall(void* data, LayoutCall* c) {
  c->call = static_cast<BuiltinCallContext*>(data);
  c->k = c->call != nullptr ? c->call->kernel : nullptr;
  if (c->k == nullptr) return ErrorBadContext;
  c->id = c->call->instance;
  c->record = findInstanceRecord(c->k, c->id);
  return c->record != nullptr ? 0 : ErrorBadContext;
}

// A successful setting call: the figure changed and must be redrawn, and
// the layout variables follow.
void endSetting(const LayoutCall& c) {
  // Call this only after the last change, since the variables are saved from the state as it is
  // now.
  c.call->flags |= BuiltinCallContentsChanged | BuiltinCallRedrawRequested;
  saveSubplotStateVariables(c.k, c.id);
}

// After a setting call: the arguments go; an unfixed output count gets the
// void value. True when outputs are still to be pushed.
bool dropSettingArguments(EngineContext* engine, int nargin, int nargout, int* status) {
  popValues(engine, nargin);
  *status = nargout < 0 ? pushVoidValue(engine) : 0;
  return nargout > 0;
}

// A real matrix argument (46 for anything else).
int readMatrix(EngineContext* engine, int position, int* rows, int* columns, double** values) {
  double* im = nullptr;
  if (getDoubleMatrix(engine, position, rows, columns, values, &im) != 0 || im != nullptr)
    return ErrorWrongType;
  return 0;
}

bool isEmptyMatrix(int rows, int columns) { return rows == 0 || columns == 0; }

// A matrix with one row per used subplot and `columns` columns; an empty
// one is allowed (21 otherwise).
int checkSubplotRows(const LayoutCall& c, int rows, int columns, int wanted) {
  // An empty matrix of any shape passes, and the callers then skip the change. With three used
  // subplots, subplotprops needs 3 x 5 here.
  if (isEmptyMatrix(rows, columns)) return 0;
  return columns == wanted && rows == countUsedSubplots(c.record) ? 0 : ErrorBadSize;
}

// --- subplots ---------------------------------------------------------------

int pushPlotGridText(const LayoutCall& c, EngineContext* engine) {
  // The variable goes in as a request for the whole free space and is used below as the number of
  // bytes available.
  int room = ReserveWholeFreeSpace;
  char* text = nullptr;
  int st = reserveHostCharsetString(engine, &room, &text);
  if (st != 0) return st;
  int32_t rows = 0, columns = 0;
  getSubplotGrid(c.k, c.id, &rows, &columns);
  int n = 0;
  for (int32_t row = 0; row < rows && st == 0; row++) {
    if (row > 0) text[n++] = '\n';
    for (int32_t column = 0; column < columns; column++) {
      if (column > 0) text[n++] = '\t';
      const char* name = getSubplotPlotName(c.k, c.id, row, column);
      // A cell without a plot gives an empty field but keeps its separators: a 2 x 2 grid whose
      // only plot is a, in the first cell, becomes a, tab, newline, tab.
      int length = name != nullptr ? int(std::strlen(name)) : 0;
      // The spare 10 bytes cover the separator that the next field writes before its own test.
      if (room - n - length < 10) {
        st = ErrorDataOverflow;
        break;
      }
      if (length > 0) std::memcpy(text + n, name, size_t(length));
      n += length;
    }
  }
  if (st != 0) {
    popValues(engine, 1);
    return st;
  }
  return commitHostCharsetString(engine, n);
}

// The plot whose name the text at `field` begins with, the name ending the
// field (end of text, or a byte below the space): its plot reference, or
// -2 when no plot has that name.
int32_t findPlotByName(const LayoutCall& c, const uint8_t* text, int length, int field) {
  // This is both the cursor of the search and the reference returned on a match.
  int32_t position = -1;
  const char* label = nullptr;
  int32_t labelLength = 0;
  while (findNthDeclaration(c.k, c.id, 'f', &position, &label, &labelLength, nullptr, nullptr) ==
         0) {
    if (label == nullptr || field + labelLength > length) continue;
    int end = field + labelLength;
    // The label must fill the whole field: for the field gain2 the label gain is rejected, since
    // the byte after it is a 2 and neither a separator nor the end.
    if (std::memcmp(text + field, label, size_t(labelLength)) == 0 &&
        (end == length || text[end] < 0x20))
      return position;
  }
  return PlotRefUnknown;
}

// setPlotGrid uses this test both when it counts rows and when it places plots; the two passes
// must agree.
bool endsRow(uint8_t byte) { return byte == '\n' || byte == '\r'; }

// A grid larger than the figure's subplot capacity is cut down to it; the
// plots beyond are not shown, so the caller is told.
void warnReducedGrid(EngineContext* engine, int32_t rows, int32_t columns, int32_t keptRows,
                     int32_t keptColumns) {
  char text[160];
  int n = std::snprintf(text, sizeof text,
                        "Warning: subplots: the %d x %d layout is reduced to %d x %d (at most %d "
                        "subplots)",
                        int(rows), int(columns), int(keptRows), int(keptColumns),
                        int(InstanceSubplotCapacity));
  // snprintf returns the length the full text would have, which can exceed the buffer, so the
  // count is cut to the 159 characters that fit.
  if (n > 0) writeErrorStreamLine(engine, text, n < int(sizeof text) ? n : int(sizeof text) - 1);
}

int setPlotGrid(const LayoutCall& c, EngineContext* engine, const uint8_t* text, int length) {
  // The first pass only measures: rows are the row ends plus one, columns the widest row. The text
  // a, tab, b, newline, c gives 2 x 2, and an empty text 1 x 1.
  int32_t rows = 1, columns = 1, column = 1;
  for (int i = 0; i < length; i++) {
    if (endsRow(text[i])) {
      rows++;
      column = 1;
    } else if (text[i] == '\t' && ++column > columns) {
      columns = column;
    }
  }
  resetSubplotPlots(c.k, c.id);
  setSubplotGrid(c.k, c.id, rows, columns);
  int32_t askedRows = rows, askedColumns = columns;
  getSubplotGrid(c.k, c.id, &rows, &columns);
  if (rows < askedRows || columns < askedColumns)
    warnReducedGrid(engine, askedRows, askedColumns, rows, columns);
  int32_t row = 0;
  column = 0;
  // Each turn takes one field, and i++ steps over its separator. The end of the text also closes a
  // field, so the exit test comes after the placement.
  for (int i = 0;; i++) {
    int field = i;
    while (i < length && text[i] != '\t' && !endsRow(text[i])) i++;
    // Fields outside the reduced grid are read but not placed. An empty field asks for no plot,
    // and an unmatched name passes PlotRefUnknown on to setSubplotsPlot.
    if (row < rows && column < columns) {
      int32_t plot = i == field ? PlotRefNone : findPlotByName(c, text, length, field);
      int st = setSubplotsPlot(c.k, c.id, row, column, plot, true);
      if (st != 0) return st;
    }
    if (i >= length) return 0;
    if (text[i] == '\t') {
      column++;
    } else {
      row++;
      column = 0;
    }
  }
}

// --- subplotprops -------------------------------------------------------------

int pushPropsMatrix(const LayoutCall& c, EngineContext* engine) {
  int32_t count = countUsedSubplots(c.record);
  double* v = nullptr;
  int st = pushDoubleMatrix(engine, count, PropsColumns, &v, nullptr);
  if (st != 0) return st;
  for (int32_t i = 0; i < count; i++) {
    const SubplotRecord* s = &c.record->subplots[i];
    double* row = v + i * PropsColumns;
    row[0] = encodeLayoutFlagWord(s, false) & PropsFlagMask;
    getSubplotLockedRanges(s, &row[1], &row[2], &row[3], &row[4]);
  }
  return 0;
}

int pushViewMatrix(const LayoutCall& c, EngineContext* engine) {
  int32_t count = countUsedSubplots(c.record);
  int32_t views = 0;
  // The 3-D subplots are counted first because the matrix is pushed at its final size. Row numbers
  // and subplot numbers can differ, so the index i is handed over for each row: if only the third
  // of three subplots is 3-D, one row results, for index 2.
  for (int32_t i = 0; i < count; i++) views += isSubplot3d(&c.record->subplots[i]) ? 1 : 0;
  double* v = nullptr;
  int st = pushDoubleMatrix(engine, views, LayoutViewValues, &v, nullptr);
  if (st != 0) return st;
  int32_t row = 0;
  for (int32_t i = 0; i < count; i++) {
    if (isSubplot3d(&c.record->subplots[i]))
      writeLayoutViewValues(&c.record->subplots[i], i, v + LayoutViewValues * row++);
  }
  return 0;
}

// The outputs of subplotprops from the current state, the first on top.
int pushProps(const LayoutCall& c, EngineContext* engine, int nargout) {
  int st = nargout >= 2 ? pushViewMatrix(c, engine) : 0;
  if (st == 0) st = pushPropsMatrix(c, engine);
  if (st != 0 && nargout >= 2) popValues(engine, 1);
  return st;
}

void applyProps(const LayoutCall& c, const double* v, int rows) {
  for (int i = 0; i < rows; i++) {
    const double* row = v + i * PropsColumns;
    int32_t word = layoutWordOf(row[0]);
    SubplotRecord* s = &c.record->subplots[i];
    markSubplotScaleSet(s, false);
    setSubplotScaleFlags(s, decodeLayoutScaleBits(word), PropsScaleMask);
    markSubplotScaleSet(s, true);
    changeSubplotOptionFlags(s, decodeLayoutOptionBits(word), PropsOptionMask);
    markSubplotOptionsSet(s);
    setSubplotLimits(s, row[1], row[2], row[3], row[4]);
  }
}

int checkViews(const LayoutCall& c, int rows, int columns, const double* v) {
  if (isEmptyMatrix(rows, columns)) return 0;
  if (columns != LayoutViewValues) return ErrorBadSize;
  int32_t count = countUsedSubplots(c.record);
  for (int i = 0; i < rows; i++) {
    double index = v[i * LayoutViewValues];
    // The negated range test refuses NaN too, and 1.5 fails the floor comparison. The rows are all
    // tested before the first change, because the index is later converted and used directly on
    // the subplots array.
    if (!(index >= 0 && index < count) || index != std::floor(index)) return ErrorIndexOutOfRange;
  }
  return 0;
}

// --- free layout ----------------------------------------------------------------

struct LayoutUnits {
  // Pixels per layout unit; 1 means that positions are plain pixels. The flag up tells that pixel
  // y grows upwards.
  double x = 1.0, y = 1.0;
  bool up = false;
};

LayoutUnits layoutUnits(KernelContext* k) {
  LayoutUnits u;
  if (const DrawingInterface* d = k->drawingInterface) {
    // Units that are zero or negative are ignored, so the divisions by u.x and u.y in the
    // functions below never meet a zero.
    if (d->layoutUnitX > 0) u.x = d->layoutUnitX;
    if (d->layoutUnitY > 0) u.y = d->layoutUnitY;
    u.up = d->yAxisUp != 0;
  }
  return u;
}

bool inFreeLayout(const LayoutCall& c) { return getFreeLayoutState(c.k, c.id, nullptr, nullptr); }

// A grid becomes a free layout of one column whose subplots keep their
// rectangles and get fixed-size springs.
void enterFreeLayout(const LayoutCall& c) {
  // A figure already in free layout is left alone, so springs set earlier survive a later call.
  if (inFreeLayout(c)) return;
  convertGridToFreeLayout(c.k, c.id);
  int32_t count = countUsedSubplots(c.record);
  for (int32_t i = 0; i < count; i++) setSpringPreset(c.record->freeLayoutSprings[i], true);
}

int pushRectangles(const LayoutCall& c, EngineContext* engine) {
  if (!inFreeLayout(c)) return pushEmptyMatrix(engine);
  int32_t count = countUsedSubplots(c.record);
  LayoutUnits u = layoutUnits(c.k);
  double* v = nullptr;
  int st = pushDoubleMatrix(engine, count, PosColumns, &v, nullptr);
  if (st != 0) return st;
  double x0 = c.record->figureLeft, y0 = c.record->figureTop;
  for (int32_t i = 0; i < count; i++) {
    double l, r, t, b;
    getSubplotRect(&c.record->subplots[i], &l, &r, &t, &b);
    double* row = v + i * PosColumns;
    // Positions count from the figure's left and top edges, growing right and down whichever way
    // pixel y runs. With up set, a y unit of 10, y0 = 600 and t = 500, the top edge is reported as
    // 10.
    row[0] = (l - x0) / u.x;
    row[1] = (r - x0) / u.x;
    row[2] = (u.up ? y0 - t : t - y0) / u.y;
    row[3] = (u.up ? y0 - b : b - y0) / u.y;
  }
  return 0;
}

void applyRectangles(const LayoutCall& c, const double* v, int rows) {
  LayoutUnits u = layoutUnits(c.k);
  double x0 = c.record->figureLeft, y0 = c.record->figureTop;
  // This is the inverse of pushRectangles with the direction folded into the sign of dy: 600 + 10
  // * -10 gives 500 again.
  double dy = u.up ? -u.y : u.y;
  enterFreeLayout(c);
  for (int i = 0; i < rows; i++) {
    const double* row = v + i * PosColumns;
    setSubplotPixelRect(&c.record->subplots[i], x0 + row[0] * u.x, x0 + row[1] * u.x,
                        y0 + row[2] * dy, y0 + row[3] * dy);
  }
  c.record->freeLayout = 1;
}

int pushSprings(const LayoutCall& c, EngineContext* engine) {
  if (!inFreeLayout(c)) return pushEmptyMatrix(engine);
  int32_t count = countUsedSubplots(c.record);
  double* v = nullptr;
  int st = pushDoubleMatrix(engine, count, SubplotSpringCount, &v, nullptr);
  if (st != 0) return st;
  for (int32_t i = 0; i < count; i++) {
    for (int j = 0; j < SubplotSpringCount; j++)
      v[i * SubplotSpringCount + j] = c.record->freeLayoutSprings[i][j];
  }
  return 0;
}

// NaN fails x > 0 and becomes 0, so no NaN reaches the springs.
double clampUnit(double x) { return x > 0 ? (x < 1 ? x : 1.0) : 0.0; }

// One direction's springs: clamped to 0..1; a triple that would leave no
// elastic part, or only one, gets a usable one.
void normaliseSprings(const double* in, double* out) {
  double a = clampUnit(in[0]), b = clampUnit(in[1]), cc = clampUnit(in[2]);
  // The order of the tests matters: 0, 0, 0 is caught by the first and becomes 0.5, 0.5, 1. If
  // only one of the first two is nonzero and the third is 0, it is raised to 1, so 0, 0.3, 0 gives
  // 0.5, 1, 0.5. The triple 1, 1, 1 turns into 1, 1, 0, while 0, 0.3, 0.7 is kept.
  if (a == 0 && b == 0) {
    a = 0.5, b = 0.5, cc = 1;
  } else if (a == 0 && cc == 0) {
    a = 0.5, b = 1, cc = 0.5;
  } else if (b == 0 && cc == 0) {
    a = 1, b = 0.5, cc = 0.5;
  } else if (a == 1 && b == 1 && cc == 1) {
    cc = 0;
  }
  out[0] = a, out[1] = b, out[2] = cc;
}

int pushFigureSize(const LayoutCall& c, EngineContext* engine, int nargout) {
  double w = c.record->figureRight - c.record->figureLeft;
  double h = std::fabs(c.record->figureTop - c.record->figureBottom);
  // Two outputs are plain pixels, pushed height first so that the width ends on top; a single
  // output is one row in layout units.
  if (nargout == 2) {
    int st = pushRealScalar(engine, h);
    if (st != 0) return st;
    st = pushRealScalar(engine, w);
    if (st != 0) popValues(engine, 1);
    return st;
  }
  LayoutUnits u = layoutUnits(c.k);
  double* v = nullptr;
  int st = pushDoubleMatrix(engine, 1, 2, &v, nullptr);
  if (st != 0) return st;
  v[0] = (w + u.x - 1) / u.x;
  v[1] = (h + u.y - 1) / u.y;
  return 0;
}

// The new size from [width, height] or width, height; `set` false for an
// empty vector.
int readFigureSize(EngineContext* engine, int nargin, double* w, double* h, bool* set) {
  *set = true;
  if (nargin == 2) {
    if (getRealScalar(engine, 1, w) != 0 || getRealScalar(engine, 0, h) != 0) return ErrorWrongType;
  } else {
    int rows = 0, columns = 0;
    double* v = nullptr;
    int st = readMatrix(engine, 0, &rows, &columns, &v);
    if (st != 0) return st;
    // An empty matrix leaves the size alone, yet the call still pushes the outputs it was asked
    // for.
    if (rows * columns == 0) {
      *set = false;
      return 0;
    }
    if (rows * columns != 2) return ErrorBadSize;
    *w = v[0];
    *h = v[1];
  }
  return 0;
}

int pushParamList(const LayoutCall& c, EngineContext* engine) {
  int32_t count = countUsedSubplots(c.record);
  for (int32_t i = 0; i < count; i++) {
    int st = pushSubplotParam(c.k, c.id, i, false);
    if (st != 0) {
      // The i parameters pushed before the failing one are removed, so none of them is left on the
      // stack.
      popValues(engine, i);
      return st;
    }
  }
  int st = buildListOrStruct(engine, count, false, nullptr, 0);
  if (st != 0) popValues(engine, count);
  return st;
}

}  // namespace

int subplotsBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  LayoutCall c;
  int st = openLayoutCall(data, &c);
  if (st != 0) return st;
  if (nargin == 0) return nargout == 0 ? 0 : pushPlotGridText(c, engine);
  int32_t header = 0;
  // Checked before the grid is touched: without a header item the call fails with the layout
  // unchanged.
  if (findInstanceHeaderItem(c.k, c.id, &header) != 0) return ErrorBadContext;
  if (!isCharValue(engine, 0)) return ErrorWrongType;
  // The text is converted in a copy: the argument itself may be the result.
  st = copyValuesToTop(engine, 0, 1);
  uint8_t* text = nullptr;
  int length = 0;
  if (st == 0) st = getHostCharsetString(engine, 0, false, &text, &length);
  if (st == 0) st = setPlotGrid(c, engine, text, length);
  popValues(engine, 1);
  if (st != 0) return st;
  endSetting(c);
  // With one output the argument simply stays on the stack as the result.
  if (nargout == 1) return 0;
  dropSettingArguments(engine, nargin, nargout, &st);
  return st;
}

int subplotpropsBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  LayoutCall c;
  int st = openLayoutCall(data, &c);
  if (st != 0) return st;
  if (nargin == 0) {
    if (nargout < 0) nargout = 1;
    return nargout == 0 ? 0 : pushProps(c, engine, nargout);
  }
  int rows = 0, columns = 0, viewRows = 0, viewColumns = 0;
  double *v = nullptr, *views = nullptr;
  // The first argument lies deepest, so its position depends on nargin. Both matrices are checked
  // before the first subplot changes.
  st = readMatrix(engine, nargin - 1, &rows, &columns, &v);
  if (st == 0) st = checkSubplotRows(c, rows, columns, PropsColumns);
  if (st == 0 && nargin == 2) st = readMatrix(engine, 0, &viewRows, &viewColumns, &views);
  if (st == 0 && nargin == 2) st = checkViews(c, viewRows, viewColumns, views);
  if (st != 0) return st;
  if (!isEmptyMatrix(rows, columns)) applyProps(c, v, rows);
  // The pointer stays null with one argument. The column test is needed because checkViews lets
  // any empty matrix pass, for example 3 x 0, which has rows but no values.
  for (int i = 0; views != nullptr && i < viewRows && viewColumns == LayoutViewValues; i++) {
    const double* w = views + i * LayoutViewValues;
    applyLayoutViewValues(&c.record->subplots[int32_t(w[0])], w);
  }
  endSetting(c);
  if (!dropSettingArguments(engine, nargin, nargout, &st)) return st;
  return pushProps(c, engine, nargout);
}

int subplotposBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  LayoutCall c;
  int st = openLayoutCall(data, &c);
  if (st != 0) return st;
  if (nargin == 0) return nargout == 0 ? 0 : pushRectangles(c, engine);
  int rows = 0, columns = 0;
  double* v = nullptr;
  st = readMatrix(engine, 0, &rows, &columns, &v);
  if (st == 0) st = checkSubplotRows(c, rows, columns, PosColumns);
  if (st != 0) return st;
  // An empty matrix changes nothing and requests no redraw, but outputs are still pushed.
  if (!isEmptyMatrix(rows, columns)) {
    applyRectangles(c, v, rows);
    endSetting(c);
  }
  if (!dropSettingArguments(engine, nargin, nargout, &st)) return st;
  return pushRectangles(c, engine);
}

int subplotspringBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  LayoutCall c;
  int st = openLayoutCall(data, &c);
  if (st != 0) return st;
  if (nargin == 0) return nargout == 0 ? 0 : pushSprings(c, engine);
  int rows = 0, columns = 0;
  double* v = nullptr;
  st = readMatrix(engine, 0, &rows, &columns, &v);
  if (st == 0) st = checkSubplotRows(c, rows, columns, SubplotSpringCount);
  if (st != 0) return st;
  if (!isEmptyMatrix(rows, columns)) {
    enterFreeLayout(c);
    c.record->freeLayout = 1;
    for (int i = 0; i < rows; i++) {
      const double* row = v + i * SubplotSpringCount;
      // A row holds two triples, one per direction, each adjusted independently of the other.
      normaliseSprings(row, c.record->freeLayoutSprings[i]);
      normaliseSprings(row + 3, c.record->freeLayoutSprings[i] + 3);
    }
    endSetting(c);
  }
  if (!dropSettingArguments(engine, nargin, nargout, &st)) return st;
  return pushSprings(c, engine);
}

int subplotsizeBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  LayoutCall c;
  int st = openLayoutCall(data, &c);
  if (st != 0) return st;
  if (nargin == 0) {
    if (nargout < 0) nargout = 1;
    return nargout == 0 ? 0 : pushFigureSize(c, engine, nargout);
  }
  double w = 0, h = 0;
  bool set = false;
  st = readFigureSize(engine, nargin, &w, &h, &set);
  if (st != 0) return st;
  if (set) {
    LayoutUnits u = layoutUnits(c.k);
    // The size arrives in layout units: a width of 100 with an x unit of 8 gives 800 pixels. The
    // test that follows refuses NaN as well as zero and negative sizes.
    w *= u.x;
    h *= u.y;
    if (!(w > 0) || !(h > 0)) return ErrorBadArgument;
    setFreeLayoutFigureSize(c.k, c.id, w, h);
    endSetting(c);
  }
  if (!dropSettingArguments(engine, nargin, nargout, &st)) return st;
  return pushFigureSize(c, engine, nargout);
}

int subplotparamBuiltin(EngineContext* engine, int nargin, int nargout, void* data) {
  LayoutCall c;
  int st = openLayoutCall(data, &c);
  if (st != 0) return st;
  if (nargin == 0) return nargout == 0 ? 0 : pushParamList(c, engine);
  if (!isListOrCell(engine, 0)) return ErrorWrongType;
  // The container is taken apart in a copy, so the argument is still there to be returned when one
  // output is wanted.
  st = copyValuesToTop(engine, 0, 1);
  int count = 0;
  if (st == 0) st = explodeContainer(engine, &count);
  if (st != 0) {
    popValues(engine, 1);
    return st;
  }
  int32_t subplots = countUsedSubplots(c.record);
  for (int i = 0; i < count; i++) {
    // The last element is on top, so the indices run downwards: three elements for three subplots
    // go to 2, 1, 0. The loop goes on after a failure so that every element is handed over, and
    // the first error is the one kept.
    int stored = storeSubplotParam(c.k, c.id, subplots - 1 - i);
    if (stored != 0 && st == 0) st = stored;
  }
  if (st != 0) return st;
  endSetting(c);
  if (nargout == 1) return 0;
  dropSettingArguments(engine, nargin, nargout, &st);
  return st;
}

int clfBuiltin(EngineContext*, int, int, void* data) {
  LayoutCall c;
  int st = openLayoutCall(data, &c);
  if (st != 0) return st;
  if (c.call->interactive == 0) return ErrorBadContext;
  setSubplotGrid(c.k, c.id, 1, 1);
  st = setSubplotsPlot(c.k, c.id, 0, 0, PlotRefNone, true);
  if (st != 0) return st;
  // The recorded data goes along with the grid: the live block is emptied, the figure's plot
  // memory is freed, and both subplot numbers return to 0, the one subplot that is left.
  c.k->plotBlockFill = 0;
  freePlotBlock(getPlotMemory(c.k), c.id);
  setCurrentSubplot(c.k, 0);
  c.k->commandSubplot = 0;
  clearSubplotContents(&findInstanceRecord(c.k, c.id)->subplots[0], true);
  c.call->flags |= BuiltinCallContentsChanged;
  return 0;
}

int redrawBuiltin(EngineContext*, int, int, void* data) {
  auto* call = static_cast<BuiltinCallContext*>(data);
  if (call == nullptr || call->interactive == 0) return ErrorBadContext;
  // Nothing is drawn here; the flag passes the request on, and the contents flag stays as it was.
  call->flags |= BuiltinCallRedrawRequested;
  return 0;
}

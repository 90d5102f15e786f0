/*
 * Runs the frequency and time response commands from the value stack to the display list. The
 * arguments are parsed into a system, an optional period and frequency list, and trailing id,
 * options and style. Then a work space is chosen, and for each system a record is written, when no
 * outputs are wanted, before the command's generator runs on it. ResponseCall carries the list,
 * its fill and the current system between these steps. The order matters: stack positions depend
 * on the argument count, which parsing lowers as it takes values away.
 */
#include "figures/response_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/plot_commands.h"
#include "figures/response_options.h"
#include "figures/style_arguments.h"
#include "kernel/base/kernel_status.h"
#include "records/display_list.h"

// Compares degrees already stripped of leading zeros. Degrees 2 and 2 pass the plain test but fail
// the strict one, which needs the numerator's below the denominator's.
int checkProperSystem(EngineContext* ctx, const char* command, int numDegree, int denDegree,
                      bool strict) {
  bool proper = strict ? numDegree < denDegree : numDegree <= denDegree;
  if (proper) return 0;
  char text[240];
  std::snprintf(text, sizeof text,
                "Incompatible size '%s': the model is not %sproper, its numerator's degree %d "
                "%s its denominator's %d",
                command, strict ? "strictly " : "", numDegree, strict ? "not below" : "above",
                denDegree);
  return reportErrorWithText(ctx, ErrorIncompatibleSize, text);
}

// Skips leading zero coefficients: 0 0 3 1 gives a start at the 3 and degree 1. The last
// coefficient is never skipped, so a row of zeros has degree 0 and still one coefficient to copy.
// Needs at least one column.
int strippedDegree(const double* row, int columns, const double** start) {
  int skip = 0;
  while (skip < columns - 1 && row[skip] == 0) skip++;
  *start = row + skip;
  return columns - 1 - skip;
}

// The values may lie in the free data stack space that chooseResponseWorkSpace hands out, the same
// stack the new matrix comes from; memmove copes with an overlap where memcpy would not.
int pushResponseColumn(EngineContext* ctx, const double* values, int32_t count) {
  double* re = nullptr;
  int st = pushDoubleMatrix(ctx, count, 1, &re, nullptr);
  if (st == 0 && count > 0) std::memmove(re, values, size_t(count) * 8);
  return st;
}

namespace {

// The stack values that the trailing named arguments among the n top
// values take.
int trailingNamedValues(EngineContext* ctx, int n) {
  // A named argument takes two stack values, with the marker on the lower one, so the markers to
  // count sit at positions 1, 3, 5 and so on. Two pairs on top give 4.
  int t = 0;
  while (2 * t + 1 < n && valueFlags(ctx, 2 * t + 1) == ValueFlagNamedArgMarker) t++;
  return 2 * t;
}

// Moves the value at `from` to `to` (stack positions, from above to below).
void moveValueDown(EngineContext* ctx, int from, int to) {
  if (from == to) return;
  // Brings the value to the top first, then sinks it; the counts are one more than the positions
  // because positions start at 0.
  rotateTopValues(ctx, from + 1, 1);
  sinkTopValue(ctx, to + 1);
}

}  // namespace

// Takes out a named id and reports how many arguments are left below the named pairs. A drop in
// the count is what shows that an id was given by name, and it later stops the search for a
// positional one.
int beginResponseArguments(EngineContext* ctx, int nargin, ResponseArguments* call,
                           int* positional) {
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st != 0) return st;
  // A named argument may come before a positional one (Offset=2, 'r'):
  // the pairs go on top, so that none of their values is read as an id,
  // a frequency list or a style.
  moveNamedArgsToTop(ctx, nargin);
  call->n = nargin;
  st = takeNamedPlotId(ctx, &call->n, &call->id);
  if (st != 0) return st;
  call->namedId = call->n != nargin;
  *positional = call->n - trailingNamedValues(ctx, call->n);
  return 0;
}

// Expects consumed to count the arguments already read from the front. It moves consumed up and n
// down until the two meet; an argument that nobody claimed keeps them apart.
int parseTrailingResponseArguments(EngineContext* ctx, int positional, bool options,
                                   const PlotStyle* base, ResponseArguments* call) {
  int& consumed = call->consumed;
  // Searches from the last positional argument towards the system, so the id may stand before a
  // style. With num, den, w, 3, 'r' and consumed at 3, the 'r' is passed over, the 3 becomes the
  // id and n falls from 5 to 4.
  for (int i = positional - 1; !call->namedId && i >= consumed; i--) {
    if (!isPlainMatrix(ctx, call->position(i))) continue;
    int st = getRealScalar(ctx, call->position(i), &call->id);
    if (st != 0) return st;
    // Takes the id out from under the values above it. The count must fall with it, since later
    // positions are worked out from n.
    dropValuesBelowTop(ctx, call->position(i), 1);
    call->n--;
    break;
  }
  call->styles = {base, 1};
  if (call->n == consumed) return 0;
  if (options) {
    int st = collectResponseOptions(ctx, &call->n);
    if (st != 0) return st;
    // The struct goes right above the system, below a style.
    moveValueDown(ctx, trailingNamedValues(ctx, call->n), call->position(consumed));
    // Counting the struct as consumed keeps the style search below from looking at it.
    call->optionsIndex = consumed++;
  }
  int st = collectPlotOptions(ctx, &call->n);
  if (st != 0) return st;
  int styleIndex = -1;
  // The topmost style argument wins; a second one stays unclaimed and fails the final count.
  for (int i = call->n - 1; i >= consumed && styleIndex < 0; i--)
    if (isStyleArgument(ctx, call->position(i))) styleIndex = i;
  if (styleIndex >= 0) {
    PlotStyle* parsed = nullptr;
    int32_t count = 0;
    st = getStyleArgument(ctx, call->position(styleIndex), base, &parsed, &count);
    if (st != 0) return st;
    // A style argument that yields no styles leaves the base style in place.
    if (count > 0) call->styles = {parsed, count};
    consumed++;
  }
  return call->n == consumed ? 0 : ErrorBadArgument;
}

namespace {

// A plain double matrix among the arguments.
struct Matrix {
  double* re = nullptr;
  int rows = 0;
  int columns = 0;
};

bool readMatrix(EngineContext* ctx, int position, Matrix* m) {
  double* im = nullptr;
  return isPlainMatrix(ctx, position) &&
         getDoubleMatrix(ctx, position, &m->rows, &m->columns, &m->re, &im) == 0;
}

// The parsed call: the system's form and period, the frequency list, and
// the trailing arguments.
struct ParsedCall : ResponseArguments {
  bool stateSpace = false;
  int systemArgs = 0;       // the system's matrices and the period
  int frequencyIndex = -1;  // argument index of the frequency list
  // Stays 1 for commands without a period argument.
  double period = 1;
};

// Whether arguments L+1 and L+2 (plain matrices) begin a state-space system
// rather than a frequency list and an id after a transfer function. Shapes
// that fit A n x n, B n x m, C p x n, D p x m (one input for single-input
// commands) decide for state space; otherwise a transfer function whose
// rows agree, followed by a list and a scalar id, is taken as such, and
// anything else stays state space (and fails its size check).
bool isStateSpaceForm(EngineContext* ctx, const ParsedCall& call, const ResponseCommand& cmd,
                      int positional, int l) {
  Matrix a, b, c, d;
  // c and d serve here as probes for the two arguments after a transfer function; the reads below
  // fill them again from places 2 and 3.
  if (positional < l + 2 || !readMatrix(ctx, call.position(l), &c) ||
      !readMatrix(ctx, call.position(l + 1), &d))
    return false;
  // l is at least 2, so four arguments exist at this point. If one of them is not a plain matrix,
  // the answer is state space and the caller's argument check refuses the call.
  if (!readMatrix(ctx, call.position(0), &a) || !readMatrix(ctx, call.position(1), &b) ||
      !readMatrix(ctx, call.position(2), &c) || !readMatrix(ctx, call.position(3), &d))
    return true;
  int n = a.rows;
  // A 2 x 2, B 2 x 1, C 1 x 2 and D 1 x 1 fit. Four scalars fit as well, with n = 1, so they are
  // read as a state-space system and not as num, den, frequency and id.
  if (n > 0 && a.columns == n && b.rows == n && c.columns == n && d.rows == c.rows &&
      d.columns == b.columns && (!cmd.singleInput || b.columns == 1))
    return true;
  Matrix id;
  bool transfer = cmd.frequencyList && positional == l + 2 && a.rows == b.rows &&
                  readMatrix(ctx, call.position(l + 1), &id) && id.rows == 1 && id.columns == 1;
  return !transfer;
}

// The arguments in their order: a named id, the system's form, the
// sampling period, the frequency list, then a trailing id, options and
// style.
int parseResponseArguments(EngineContext* ctx, int nargin, const ResponseCommand& cmd,
                           const PlotStyle* base, ParsedCall* call) {
  int positional = 0;
  int st = beginResponseArguments(ctx, nargin, call, &positional);
  if (st != 0) return st;
  // The number of arguments a transfer function takes, the period included, and so the index of
  // whatever follows it.
  int l = cmd.periodArgument ? 3 : 2;
  call->stateSpace = isStateSpaceForm(ctx, *call, cmd, positional, l);
  if ((call->stateSpace ? cmd.stateSpaceKind : cmd.transferKind) < 0) return ErrorBadArgument;
  // Gives 2 or 3 for a transfer function and 4 or 5 for state space, the larger number with a
  // period.
  call->systemArgs = (call->stateSpace ? 4 : 2) + (cmd.periodArgument ? 1 : 0);
  if (positional < call->systemArgs) return ErrorBadArgument;
  for (int i = 0; i < call->systemArgs; i++)
    if (!isPlainMatrix(ctx, call->position(i))) return ErrorBadArgument;
  if (cmd.periodArgument) {
    // The period comes last among the system's arguments: index 2 after num and den, index 4 after
    // the four matrices.
    st = getRealScalar(ctx, call->position(call->systemArgs - 1), &call->period);
    if (st != 0) return st;
  }
  call->consumed = call->systemArgs;
  // The first plain matrix after the system is the frequency list even when it is a scalar: num,
  // den, 5 asks for frequency 5. A positional id therefore needs a list before it.
  if (cmd.frequencyList && positional > call->consumed &&
      isPlainMatrix(ctx, call->position(call->consumed)))
    call->frequencyIndex = call->consumed++;
  return parseTrailingResponseArguments(ctx, positional, cmd.options, base, call);
}

int writeTransferRecord(ResponseCall* call, const ResponseCommand& cmd,
                        const ResponseSystem& system) {
  // Two degree cells, then one coefficient more than each degree. Degrees 1 and 2 without a period
  // give 2 + 1 + 2 + 2 = 7 cells: two degrees, two and three coefficients.
  int64_t length = (cmd.periodArgument ? 1 : 0) + 2 + system.numDegree + system.denDegree + 2;
  int32_t at = *call->fill;
  // Tested before the first write, and the fill moves after the last one, so an overflow leaves no
  // partial record counted. Passing the test also means the length fits the 32-bit casts.
  if (at + DisplayHeaderCells + length > call->capacity) return call->overflowStatus;
  writeDisplayRecordHeader(call->list, at, cmd.transferKind, call->id, call->index,
                           int32_t(length));
  double* c = call->list + at + DisplayCellPayload;
  if (cmd.periodArgument) *c++ = call->period;
  *c++ = system.numDegree;
  *c++ = system.denDegree;
  c = std::copy(system.num, system.num + system.numDegree + 1, c);
  std::copy(system.den, system.den + system.denDegree + 1, c);
  *call->fill = at + DisplayHeaderCells + int32_t(length);
  return 0;
}

int writeStateSpaceRecord(ResponseCall* call, const ResponseCommand& cmd, const ResponseSystem& s) {
  int64_t n = s.n, m = s.m, p = s.p;
  // For n = 2 and one input and output, without a period or input count, this is 2 + 4 + 2 + 2 + 1
  // = 11 cells. The sum is kept in 64 bits because the products grow quickly with n.
  int64_t length =
      (cmd.periodArgument ? 1 : 0) + 2 + (cmd.singleInput ? 0 : 1) + n * n + n * m + p * n + p * m;
  int32_t at = *call->fill;
  if (at + DisplayHeaderCells + length > call->capacity) return call->overflowStatus;
  writeDisplayRecordHeader(call->list, at, cmd.stateSpaceKind, call->id, 1, int32_t(length));
  double* c = call->list + at + DisplayCellPayload;
  if (cmd.periodArgument) *c++ = call->period;
  *c++ = double(n);
  *c++ = double(p);
  // Single-input commands leave the count out, since runStateSpace has already made sure that it
  // is 1.
  if (!cmd.singleInput) *c++ = double(m);
  c = std::copy(s.a, s.a + n * n, c);
  c = std::copy(s.b, s.b + n * m, c);
  c = std::copy(s.c, s.c + p * n, c);
  std::copy(s.d, s.d + p * m, c);
  *call->fill = at + DisplayHeaderCells + int32_t(length);
  return 0;
}

int runStateSpace(ResponseCall* call, const ResponseCommand& cmd, const ParsedCall& parsed) {
  EngineContext* ctx = call->ctx;
  Matrix a, b, c, d;
  readMatrix(ctx, parsed.position(0), &a);
  readMatrix(ctx, parsed.position(1), &b);
  readMatrix(ctx, parsed.position(2), &c);
  readMatrix(ctx, parsed.position(3), &d);
  ResponseSystem s;
  s.stateSpace = true;
  s.a = a.re, s.b = b.re, s.c = c.re, s.d = d.re;
  s.n = a.rows, s.m = b.columns, s.p = c.rows;
  if (a.columns != s.n || b.rows != s.n || c.columns != s.n || d.rows != s.p || d.columns != s.m ||
      (cmd.singleInput && s.m != 1))
    return ErrorIncompatibleSize;
  // A state-space model is strictly proper exactly when D is zero, so one nonzero entry is enough
  // to refuse it.
  if (cmd.timeKind == ResponseStrictlyProper && !cmd.discrete) {
    for (int64_t k = 0; k < int64_t(s.p) * s.m; k++)
      if (s.d[k] != 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Bad argument '%s': the model is not strictly proper, its D is not zero",
                      cmd.name);
        return reportErrorWithText(ctx, ErrorBadArgument, text);
      }
  }
  // The system lives in this frame, so the pointer is good only until this function returns.
  call->system = &s;
  call->index = 1;
  // With outputs wanted no system record is written; the generator runs either way.
  int st = call->nargout <= 0 ? writeStateSpaceRecord(call, cmd, s) : 0;
  return st != 0 ? st : cmd.generator(call);
}

// Treats row k of num and den as a system of its own, with its own record, index and style.
int runTransferRows(ResponseCall* call, const ResponseCommand& cmd, const ParsedCall& parsed) {
  EngineContext* ctx = call->ctx;
  Matrix num, den;
  readMatrix(ctx, parsed.position(0), &num);
  readMatrix(ctx, parsed.position(1), &den);
  if (num.rows != den.rows) return ErrorIncompatibleSize;
  bool empty = num.rows == 0 || num.columns == 0 || den.columns == 0;
  // The outputs have room for one system, so several rows can be drawn but not returned.
  if (!empty && call->nargout > 0 && num.rows > 1) return ErrorBadSize;
  if (empty) {
    // An empty system gives an empty matrix for each output, and draws nothing when there are
    // none.
    for (int k = 0; k < call->nargout; k++) {
      int st = pushEmptyMatrix(ctx);
      if (st != 0) return st;
    }
    return 0;
  }
  // With a frequency list nothing is traced, and a frequency command then accepts an improper
  // system.
  bool traced = cmd.properToTrace && call->frequencies == nullptr;
  // Every row is checked before anything is written.
  for (int k = 0; k < num.rows; k++) {
    const double* start;
    int nd = strippedDegree(num.re + int64_t(k) * num.columns, num.columns, &start);
    int dd = strippedDegree(den.re + int64_t(k) * den.columns, den.columns, &start);
    int st = 0;
    // Time commands are checked on every call, strictly or not as their time kind asks; frequency
    // commands only when traced.
    if (cmd.timeKind != ResponseFrequency)
      st = checkProperSystem(ctx, cmd.name, nd, dd, cmd.timeKind == ResponseStrictlyProper);
    else if (traced)
      st = checkProperSystem(ctx, cmd.name, nd, dd, false);
    if (st != 0) return st;
  }
  // The loop narrows call->styles to one style per row, so the full list is kept here.
  PlotStyleList all = call->styles;
  for (int k = 0; k < num.rows; k++) {
    ResponseSystem s;
    s.numDegree = strippedDegree(num.re + int64_t(k) * num.columns, num.columns, &s.num);
    s.denDegree = strippedDegree(den.re + int64_t(k) * den.columns, den.columns, &s.den);
    call->system = &s;
    call->index = k + 1;
    call->styles = {&all.at(k), 1};
    int st = call->nargout <= 0 ? writeTransferRecord(call, cmd, s) : 0;
    if (st == 0) st = cmd.generator(call);
    if (st != 0) return st;
  }
  return 0;
}

}  // namespace

// Sets where records and curves go: the target's list, or free data stack space when there is no
// target. scratchFill belongs to the caller because call->fill may point at it for the rest of the
// call.
void chooseResponseWorkSpace(EngineContext* ctx, PlotTarget* target, ResponseCall* call,
                             int32_t* scratchFill) {
  if (target != nullptr) {
    call->list = target->list;
    call->capacity = target->capacity;
    call->fill = target->fill;
    call->subplot = target->subplot;
    call->overflowStatus = KernelErrorPlotOverflow;
    if (call->nargout > 0) {
      // Outputs leave the live list as it was.
      *scratchFill = *target->fill;
      call->fill = scratchFill;
    }
    return;
  }
  int bytes = 0;
  void* start = nullptr;
  getDataStackFreeSpace(ctx, &bytes, &start);
  int32_t cells = bytes / 16;
  // Takes the upper half of the free space and leaves the lower half unclaimed. With 1600 bytes
  // free, cells is 100 and the list starts 100 doubles in.
  call->list = static_cast<double*>(start) + (bytes / 8 - cells);
  call->capacity = cells;
  *scratchFill = 0;
  call->fill = scratchFill;
  call->subplot = nullptr;
  // Running out of room here is a shortage of data stack, not of plot space, so the status differs
  // from the target's.
  call->overflowStatus = ErrorDataOverflow;
}

namespace {

int runOnStack(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
               const ResponseCommand& cmd) {
  PlotStyle fallback;
  initPlotStyle(&fallback);
  const PlotStyle* base = target != nullptr ? target->currentStyle : &fallback;
  ParsedCall parsed;
  int st = parseResponseArguments(ctx, nargin, cmd, base, &parsed);
  if (st != 0) return st;
  if (nargout <= 0) {
    // Asks for no cells because the record lengths are not known yet; the record writers test the
    // capacity themselves.
    st = reservePlotRecords(target, 0);
    if (st != 0) return st;
  }
  ResponseCall call{};
  call.ctx = ctx;
  call.nargout = nargout;
  call.discrete = cmd.discrete;
  call.period = parsed.period;
  call.optionsPosition = parsed.optionsIndex < 0 ? -1 : parsed.position(parsed.optionsIndex);
  call.styles = parsed.styles;
  call.id = parsed.id;
  // Without a list the pointer stays null, which runTransferRows reads as a request to trace.
  if (parsed.frequencyIndex >= 0) {
    Matrix w;
    readMatrix(ctx, parsed.position(parsed.frequencyIndex), &w);
    call.frequencies = w.re;
    call.frequencyCount = w.rows * w.columns;
  }
  int32_t scratchFill = 0;
  chooseResponseWorkSpace(ctx, target, &call, &scratchFill);
  st = parsed.stateSpace ? runStateSpace(&call, cmd, parsed) : runTransferRows(&call, cmd, parsed);
  if (st != 0) return st;
  int outputs = nargout > 0 ? nargout : 0;
  // The generator's outputs lie on top of the arguments, so the arguments are removed from beneath
  // them. parsed.n is the count after parsing, which no longer includes an id taken out on the
  // way.
  dropValuesBelowTop(ctx, outputs, parsed.n);
  // A negative nargout gets a void value pushed in place of a result; zero leaves nothing.
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

// Carries the call through the single void pointer that callResponse receives.
struct CommandOnCopies {
  EngineContext* ctx;
  int nargin, nargout;
  PlotTarget* target;
  const ResponseCommand* cmd;
};

int callResponse(void* data) {
  auto* r = static_cast<CommandOnCopies*>(data);
  return runOnStack(r->ctx, r->nargin, r->nargout, r->target, *r->cmd);
}

}  // namespace

// The command works on copies of its arguments: a failure (an overflow in
// particular, after which the engine runs the same call again) leaves the
// arguments and the list as the call found them.
int runSystemResponseCommand(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                             const ResponseCommand& cmd) {
  CommandOnCopies call{ctx, nargin, nargout, target, &cmd};
  return runOnArgumentCopies(ctx, nargin, target, callResponse, &call);
}

// A call that wants outputs can go on without a plot target and then works on the data stack; a
// drawing call returns the status of the failed lookup. The plot is reported as changed only after
// a successful drawing call.
int runResponseBuiltin(EngineContext* ctx, int nargin, int nargout, void* data,
                       const ResponseCommand& command) {
  PlotTarget target;
  int st = findKernelPlotTarget(data, &target);
  if (st != 0 && nargout <= 0) return st;
  st = runSystemResponseCommand(ctx, nargin, nargout, st == 0 ? &target : nullptr, command);
  if (st == 0 && nargout <= 0) reportPlotContentsChanged(data);
  return st;
}

// ode45 and ode23, native path: a re-entrant state machine (see callback.h)
// that takes one derivative per activation. A span that runs backwards
// (tend < t0) is integrated forwards in tau = -t with the derivative -f: the
// times kept (T, the output table) are tau times, turned back into t where
// fun, the output function or the caller sees them. Everything it keeps lives on the
// value stack above the arguments, from the deepest: the state vector, the
// options struct ([] without options), the output function ([] for none),
// y, ynew, the stage derivatives K (n_y x (n+2)) and the output table (one
// row [t, y.'] per output time), all four in complex storage. The output
// table is the topmost; it holds more rows than are used (the count is in
// the state vector) and doubles when full, so its growth costs linear time.
//
// An activation that must grow the output table checks the room first and
// otherwise returns the overflow with the result still on top, so the rerun
// after growth takes the same step; a call that cannot be pushed is deferred
// behind the resume marker and made again from the state.
#include "numerics/analysis/ode_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/options_internal.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/text/numformat.h"
#include "engine/vm/callbyname.h"
#include "numerics/analysis/callback.h"
#include "numerics/analysis/ode_driver.h"

namespace {

// The state vector's elements.
enum : int {
  Phase,
  Nargin,
  T,
  H,
  Complex,
  StateLength,
  RelTol,
  Threshold,
  NormControl,
  MaxStep,
  MinStep,
  Refine,
  EndReason,   // 0 end of the span, 1 output function, 2 MinStep
  EndsAtTend,  // the current step was cut to end at tend
  Stats,
  Successes,
  Failures,
  Evaluations,
  OutRows,    // rows of the output table in use
  Direction,  // 1, or -1 for a span whose end precedes its start
  StateSize
};

// Phases besides 0 (first derivative) and 1 .. n + 1 (stages).
enum : int { OutputPhase = 100, DonePhase = 200 };

// Depths of the working values when the output table is on top.
enum : int { OutDepth, KDepth, YNewDepth, YDepth, OutFcnDepth, OptionsDepth, StateDepth, Working };

constexpr double Eps = 0x1p-52;
constexpr int ErrorNonColumnVector = 23;  // "Not a column vector"

// Pointers into the working values of one activation; base is the depth of
// the output table (1 while a result lies on top).
struct Work {
  double* s;
  const double* m;
  int n, d, ny, width, rows, capacity, base, nargin;
  double *yr, *yi, *nr, *ni, *kr, *ki, *outr, *outi;
};

bool loadWork(EngineContext* ctx, int base, const double* table, Work* w) {
  w->m = table;
  w->n = int(table[OdeNodes]);
  w->d = int(table[OdeDenseDegree]);
  w->base = base;
  w->s = callbackState(ctx, base + StateDepth, StateSize);
  if (w->s == nullptr) return false;
  w->nargin = int(w->s[Nargin]);
  w->ny = int(w->s[StateLength]);
  w->width = 1 + w->ny;
  int rows = 0, columns = 0;
  if (getDoubleMatrix(ctx, base + YDepth, &rows, &columns, &w->yr, &w->yi) != 0 ||
      getDoubleMatrix(ctx, base + YNewDepth, &rows, &columns, &w->nr, &w->ni) != 0 ||
      getDoubleMatrix(ctx, base + KDepth, &rows, &columns, &w->kr, &w->ki) != 0 ||
      getDoubleMatrix(ctx, base + OutDepth, &w->capacity, &columns, &w->outr, &w->outi) != 0)
    return false;
  w->rows = int(w->s[OutRows]);
  return w->yi && w->ni && w->ki && w->outi && columns == w->width && w->rows >= 1 &&
         w->rows <= w->capacity;
}

int argumentDepth(const Work& w, int index) { return w.base + Working + w.nargin - 1 - index; }

// tend as a time of the integration (tau for a backward span).
double spanEnd(EngineContext* ctx, const Work& w) {
  double* re = nullptr;
  getDoubleMatrix(ctx, argumentDepth(w, 1), nullptr, nullptr, &re, nullptr);
  return w.s[Direction] * re[1];
}

// The smallest step that the time t can still resolve.
double stepFloor(double t) { return (std::fabs(t) + 1) * 0x1p-48; }

// The loop stops once t reaches tend up to rounding (also for tend <= 0).
bool beforeEnd(double t, double tend) { return t < tend - 10 * Eps * std::fabs(tend); }

// Pushes the elements of the PreArg option (nothing without options).
int pushPreArgs(EngineContext* ctx, const Work& w, int* pushed) {
  int depth = w.base + OptionsDepth;
  if (isEmptyPlainValue(ctx, depth)) return 0;
  int st = pushOptionValue(ctx, depth, "PreArg", odesetOptionTable);
  if (st != 0) return st;
  if (!isListOrCell(ctx, 0)) {
    *pushed += 1;
    return 0;
  }
  int count = 0;
  st = explodeContainer(ctx, &count);
  if (st != 0) {
    popValues(ctx, 1);
    return st;
  }
  *pushed += count;
  return 0;
}

int failCall(EngineContext* ctx, int pushed, int st) {
  popValues(ctx, pushed);
  return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, 0) : st;
}

// How the state argument of a derivative call is made.
enum StateSource { FromY, FromYNew, FromStage };

// fun(PreArg..., t, state, extra...) for the current phase; a stage state is
// y + h sum K(:, j) a(phase+1, j+1).
int callDerivative(EngineContext* ctx, const Work& w, double t, StateSource source) {
  CallbackLayout l = callbackLayoutUnder(ctx, w.nargin, 4, w.base + Working);
  int pushed = 0;
  int st = pushPreArgs(ctx, w, &pushed);
  if (st == 0) {
    st = pushRealScalar(ctx, w.s[Direction] * t);
    if (st == 0) pushed++;
  }
  double *re = nullptr, *im = nullptr;
  bool complex = w.s[Complex] != 0;
  if (st == 0) {
    st = pushDoubleMatrix(ctx, w.ny, 1, &re, complex ? &im : nullptr);
    if (st == 0) pushed++;
  }
  if (st != 0) return failCall(ctx, pushed, st);
  int q = int(w.s[Phase]), n = w.n, k = n + 2;
  const double* a = w.m + odeStageWeightsAt(n);
  double h = w.s[H];
  for (int i = 0; i < w.ny; i++) {
    double r = w.yr[i], c = w.yi[i];
    if (source == FromYNew) {
      r = w.nr[i];
      c = w.ni[i];
    } else if (source == FromStage) {
      double sr = 0, si = 0;
      for (int j = 0; j < q; j++) {
        sr += w.kr[i * k + j] * a[j * n + q - 1];
        si += w.ki[i * k + j] * a[j * n + q - 1];
      }
      r += h * sr;
      c += h * si;
    }
    re[i] = r;
    if (complex) im[i] = c;
  }
  return callUserFunction(ctx, pushed, l.funDepth, l.extraDepth, l.extraCount);
}

// The call of stage q (1 .. n) or of the derivative at t + h (q = n + 1).
int callStage(EngineContext* ctx, const Work& w) {
  int q = int(w.s[Phase]);
  if (q == 0) return callDerivative(ctx, w, w.s[T], FromY);
  if (q == w.n + 1) return callDerivative(ctx, w, w.s[T] + w.s[H], FromYNew);
  return callDerivative(ctx, w, w.s[T] + w.m[OdeFirstNode + q - 1] * w.s[H], FromStage);
}

// OutputFcn(PreArg..., tnew, ynew) with the last R rows of the output table.
int callOutputFunction(EngineContext* ctx, const Work& w) {
  int refine = int(w.s[Refine]), first = w.rows - refine;
  bool complex = w.s[Complex] != 0;
  int pushed = 0;
  int st = pushPreArgs(ctx, w, &pushed);
  double *re = nullptr, *im = nullptr;
  if (st == 0) {
    st = pushDoubleMatrix(ctx, 1, refine, &re, nullptr);
    if (st == 0) pushed++;
  }
  if (st == 0) {
    for (int r = 0; r < refine; r++) re[r] = w.s[Direction] * w.outr[(first + r) * w.width];
    st = pushDoubleMatrix(ctx, refine, w.ny, &re, complex ? &im : nullptr);
    if (st == 0) pushed++;
  }
  if (st != 0) return failCall(ctx, pushed, st);
  for (int r = 0; r < refine; r++)
    for (int i = 0; i < w.ny; i++) {
      re[r * w.ny + i] = w.outr[(first + r) * w.width + 1 + i];
      if (complex) im[r * w.ny + i] = w.outi[(first + r) * w.width + 1 + i];
    }
  return callUserFunction(ctx, pushed, w.base + OutFcnDepth, 0, 0);
}

void writeStats(EngineContext* ctx, const double* s) {
  static const char* const reasons[] = {"Time span end reached",
                                        "Integration stoppped by output function",
                                        "Error too large (MinStep violation)"};
  traceText(ctx, "Number of function evaluations: ");
  traceNumber(ctx, s[Evaluations]);
  traceNewline(ctx);
  traceText(ctx, "Successful steps: ");
  traceNumber(ctx, s[Successes]);
  traceNewline(ctx);
  traceText(ctx, "Failed steps (error too large): ");
  traceNumber(ctx, s[Failures]);
  traceNewline(ctx);
  traceText(ctx, reasons[int(s[EndReason])]);
  traceNewline(ctx);
}

// An integration cut short is not silent: the time reached and the reason
// go to the error stream, with or without Stats.
// The time is written as the driver's fprintf('%.15g') writes it.
void warnEarlyEnd(EngineContext* ctx, double t) {
  static const char head[] = "Warning: integration stopped at t = ";
  static const char tail[] = ": Error too large (MinStep violation)";
  char text[160];
  int length = int(sizeof head) - 1;
  std::memcpy(text, head, sizeof head - 1);
  formatDoubleText(text, &length, t, {.precision = 15, .style = 'g', .leftAlign = true}, 80);
  std::memcpy(text + length, tail, sizeof tail - 1);
  writeErrorStreamLine(ctx, text, length + int(sizeof tail) - 1);
}

// Pushes [] for outputs 3 .. nargout, then y and t as requested.
int pushEmptyOutputs(EngineContext* ctx, int nargout, int* pushed) {
  for (int k = nargout; k >= 3; k--) {
    int st = pushEmptyMatrix(ctx);
    if (st != 0) return st;
    ++*pushed;
  }
  return 0;
}

// The results from the output table; the working values and the arguments
// are dropped.
int finish(EngineContext* ctx, Work& w, int nargout) {
  w.s[Phase] = DonePhase;
  bool complex = w.s[Complex] != 0;
  int pushed = 0;
  int st = pushEmptyOutputs(ctx, nargout, &pushed);
  double *re = nullptr, *im = nullptr;
  if (st == 0 && nargout > 1) {
    st = pushDoubleMatrix(ctx, w.rows, w.ny, &re, complex ? &im : nullptr);
    if (st == 0) {
      pushed++;
      for (int r = 0; r < w.rows; r++)
        for (int i = 0; i < w.ny; i++) {
          re[r * w.ny + i] = w.outr[r * w.width + 1 + i];
          if (complex) im[r * w.ny + i] = w.outi[r * w.width + 1 + i];
        }
    }
  }
  if (st == 0 && nargout > 0) {
    st = pushDoubleMatrix(ctx, w.rows, 1, &re, nullptr);
    if (st == 0) {
      pushed++;
      for (int r = 0; r < w.rows; r++) re[r] = w.s[Direction] * w.outr[r * w.width];
    }
  }
  if (st != 0) return failCall(ctx, pushed, st);
  if (w.s[EndReason] == 2) warnEarlyEnd(ctx, w.s[Direction] * w.s[T]);
  if (w.s[Stats] != 0) writeStats(ctx, w.s);
  return finishCallback(ctx, pushed, w.nargin + Working, nargout);
}

// The head of the step loop: the next step from stage 2, or the end.
int loopHead(EngineContext* ctx, Work& w, int nargout) {
  double* s = w.s;
  double tend = spanEnd(ctx, w);
  if (s[H] >= s[MinStep] && beforeEnd(s[T], tend)) {
    // An initial step the time cannot resolve is raised as every later one.
    s[H] = std::fmax(s[H], stepFloor(s[T]));
    // A step that would end within rounding of tend ends exactly there.
    s[EndsAtTend] = 0;
    if (!beforeEnd(s[T] + s[H], tend)) {
      s[H] = tend - s[T];
      s[EndsAtTend] = 1;
    } else {
      // Far from t = 0 the new time t + h is rounded: the state moves by
      // the step the time actually takes.
      s[H] = (s[T] + s[H]) - s[T];
    }
    s[Phase] = 1;
    return callStage(ctx, w);
  }
  s[EndReason] = beforeEnd(s[T], tend) ? 2 : 0;
  return finish(ctx, w, nargout);
}

// The scaled error of the step just computed.
double stepError(const Work& w) {
  const double* s = w.s;
  const double* e = w.m + odeErrorWeightsAt(w.n);
  int k = w.n + 2;
  double h = s[H], worst = 0, errSquares = 0, ySquares = 0;
  for (int i = 0; i < w.ny; i++) {
    double er = 0, ei = 0;
    for (int j = 0; j < k; j++) {
      er += e[j] * w.kr[i * k + j];
      ei += e[j] * w.ki[i * k + j];
    }
    double err = std::hypot(er, ei), y = std::hypot(w.nr[i], w.ni[i]);
    if (s[NormControl] != 0) {
      errSquares += err * err;
      ySquares += y * y;
    } else {
      double scaled = err * h / std::fmax(y, s[Threshold]);
      if (!(scaled <= worst)) worst = scaled;  // NaN wins
    }
  }
  if (s[NormControl] != 0)
    return h * std::sqrt(errSquares) / std::fmax(std::sqrt(ySquares), s[Threshold]);
  return worst;
}

// The next step from the error of this one, kept within MaxStep and above
// the smallest step that the time can still resolve, (|t| + 1) 2^-48.
// Returns false when a rejected step can shrink no further: the same step
// would be tried for ever, whatever MinStep allows.
bool updateStep(double* s, double err, double exponent, bool rejected) {
  const double previous = s[H];
  double factor = 1.6;
  if (err != 0) {
    factor = 0.8 * std::pow(s[RelTol] / err, exponent);
    if (factor < 0.5) factor = 0.5;
    if (factor > 1.6) factor = 1.6;
  }
  s[H] *= factor;
  double floor = stepFloor(s[T]);
  if (s[H] > s[MaxStep])
    s[H] = s[MaxStep];
  else if (s[H] < floor)
    s[H] = floor;
  // The step the time will take may round up to the one just rejected.
  return !rejected || (s[T] + s[H]) - s[T] < previous;
}

// The rows the output table grows to when a step's R rows do not fit.
int64_t grownCapacity(const Work& w, int refine) {
  int64_t need = int64_t(w.rows) + refine;
  if (need <= w.capacity) return w.capacity;
  return std::max(need, 2 * int64_t(w.capacity));
}

// Appends the step's R rows (the output table on top, room checked). A full
// table is pushed again twice as large: its real part stays where it is and
// its imaginary part moves up once per doubling.
void appendRows(EngineContext* ctx, Work& w, double tnew) {
  int refine = int(w.s[Refine]), d = w.d, k = w.n + 2;
  double *re = w.outr, *im = w.outi;
  const int64_t capacity = grownCapacity(w, refine);
  if (capacity > w.capacity) {
    int64_t old = int64_t(w.capacity) * w.width;
    popValues(ctx, 1);
    pushDoubleMatrix(ctx, int(capacity), w.width, &re, &im);
    std::memmove(im, w.outi, size_t(old) * 8);
    w.outr = re;
    w.outi = im;
    w.capacity = int(capacity);
  }
  const double* dense = w.m + odeDenseAt(w.n);
  double t = w.s[T], h = w.s[H];
  for (int j = 1; j <= refine; j++) {
    int64_t row = (w.rows + j - 1) * int64_t(w.width);
    re[row] = j == refine ? tnew : t + j * h / refine;
    im[row] = 0;
  }
  for (int i = 0; i < w.ny; i++) {
    double qr[8] = {}, qi[8] = {};
    if (refine > 1)
      for (int m = 0; m < d; m++) {
        double sr = 0, si = 0;
        for (int j = 0; j < k; j++) {
          sr += w.kr[i * k + j] * dense[j * d + m];
          si += w.ki[i * k + j] * dense[j * d + m];
        }
        qr[m] = h * sr;
        qi[m] = h * si;
      }
    for (int j = 1; j <= refine; j++) {
      int64_t at = (w.rows + j - 1) * int64_t(w.width) + 1 + i;
      if (j == refine) {
        re[at] = w.nr[i];
        im[at] = w.ni[i];
        continue;
      }
      // The interpolant at the time written in the row, which may be
      // rounded far from t = 0.
      double theta = (re[(w.rows + j - 1) * int64_t(w.width)] - t) / h;
      double power = 1, r = w.yr[i], c = w.yi[i];
      for (int m = 0; m < d; m++) {
        power *= theta;
        r += power * qr[m];
        c += power * qi[m];
      }
      re[at] = r;
      im[at] = c;
    }
  }
  w.rows += refine;
  w.s[OutRows] = w.rows;
}

// The derivative at t + h came back (stored in K): accept or reject.
int endStep(EngineContext* ctx, Work& w, double err, int nargout) {
  double* s = w.s;
  if (!(err < s[RelTol])) {
    s[Failures] += 1;
    if (!updateStep(s, err, w.m[OdeErrorExponent], true)) {
      s[EndReason] = 2;
      return finish(ctx, w, nargout);
    }
    return loopHead(ctx, w, nargout);
  }
  s[Successes] += 1;
  double tnew = s[EndsAtTend] != 0 ? spanEnd(ctx, w) : s[T] + s[H];
  appendRows(ctx, w, tnew);
  int k = w.n + 2;
  for (int i = 0; i < w.ny; i++) {
    w.yr[i] = w.nr[i];
    w.yi[i] = w.ni[i];
    w.kr[i * k] = w.kr[i * k + k - 1];
    w.ki[i * k] = w.ki[i * k + k - 1];
  }
  s[T] = tnew;
  updateStep(s, err, w.m[OdeErrorExponent], false);
  if (!isEmptyPlainValue(ctx, OutFcnDepth)) {
    s[Phase] = OutputPhase;
    return callOutputFunction(ctx, w);
  }
  return loopHead(ctx, w, nargout);
}

// ynew = y + h sum b(j+1) K(:, j).
void computeNewState(Work& w) {
  const double* b = w.m + odeWeightsAt(w.n);
  int k = w.n + 2;
  double h = w.s[H];
  for (int i = 0; i < w.ny; i++) {
    double sr = 0, si = 0;
    for (int j = 0; j <= w.n; j++) {
      sr += b[j] * w.kr[i * k + j];
      si += b[j] * w.ki[i * k + j];
    }
    w.nr[i] = w.yr[i] + h * sr;
    w.ni[i] = w.yi[i] + h * si;
  }
}

// A derivative for phase p lies on top (base 1).
int takeDerivative(EngineContext* ctx, Work& w, int nargout) {
  double* s = w.s;
  int p = int(s[Phase]), k = w.n + 2;
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  int st = getDoubleMatrix(ctx, 0, &rows, &columns, &re, &im);
  if (st != 0) return st;
  if (rows != w.ny || columns != 1) return ErrorBadSize;
  const double direction = s[Direction];
  for (int i = 0; i < w.ny; i++) {
    w.kr[i * k + p] = direction * re[i];
    w.ki[i * k + p] = im ? direction * im[i] : 0;
  }
  if (im) s[Complex] = 1;
  double err = 0;
  if (p == w.n + 1) {
    // Room for the rows of an accepted step before anything is consumed.
    err = stepError(w);
    const int64_t grown = grownCapacity(w, int(s[Refine]));
    int64_t cells = 2 * (grown - w.capacity) * w.width;
    if (err < s[RelTol] && grown > w.capacity && (grown > INT32_MAX || !hasDataRoom(ctx, cells)))
      return ErrorDataOverflow;
  }
  s[Evaluations] += 1;
  popValues(ctx, 1);
  w.base = 0;
  if (p == 0) return loopHead(ctx, w, nargout);
  if (p < w.n) {
    s[Phase] = p + 1;
    return callStage(ctx, w);
  }
  if (p == w.n) {
    computeNewState(w);
    s[Phase] = w.n + 1;
    return callStage(ctx, w);
  }
  return endStep(ctx, w, err, nargout);
}

int reenter(EngineContext* ctx, int nargin, int nargout, const double* table) {
  CallbackEntry entry;
  int st = beginCallbackReentry(ctx, nargin, &entry);
  if (st != 0) return st;
  Work w;
  if (!loadWork(ctx, entry == CallbackResult ? 1 : 0, table, &w)) return ErrorIllegal;
  int phase = int(w.s[Phase]);
  if (entry == CallbackDeferred) {
    if (phase == DonePhase) return finish(ctx, w, nargout);
    if (phase == OutputPhase) return callOutputFunction(ctx, w);
    return callStage(ctx, w);
  }
  if (phase != OutputPhase) return takeDerivative(ctx, w, nargout);
  bool stop = false;
  st = popLogicalScalar(ctx, &stop);
  if (st != 0) return st;
  w.base = 0;
  if (stop) {
    w.s[EndReason] = 1;
    return finish(ctx, w, nargout);
  }
  return loopHead(ctx, w, nargout);
}

// tend = t0 (or a NaN end): t0 and y0.' without any call.
int finishEmptySpan(EngineContext* ctx, int nargin, int nargout, double t0) {
  int pushed = 0;
  int st = pushEmptyOutputs(ctx, nargout, &pushed);
  if (st == 0 && nargout > 1) {
    st = copyValuesToTop(ctx, pushed + nargin - 3, 1);
    if (st == 0) {
      pushed++;
      st = transposeTopValue(ctx);
    }
  }
  if (st == 0 && nargout > 0) {
    st = pushRealScalar(ctx, t0);
    if (st == 0) pushed++;
  }
  if (st != 0) {
    popValues(ctx, pushed);
    return st;
  }
  return finishCallback(ctx, pushed, nargin, nargout);
}

// The options on top: reads them into the state vector under them.
int readOptions(EngineContext* ctx, double* s) {
  const OptionDescriptor* table = odesetOptionTable;
  double relTol = 0, absTol = 0, h = s[H], maxStep = s[MaxStep], minStep = s[MinStep];
  double refine = s[Refine];
  uint8_t norm = 0, stats = 0;
  int st = getOptionReal(ctx, 0, "RelTol", table, 0, &relTol);
  if (st == 0) st = getOptionReal(ctx, 0, "AbsTol", table, 0, &absTol);
  if (st == 0) st = getOptionLogical(ctx, 0, "NormControl", table, 0, &norm);
  if (st == 0) st = getOptionReal(ctx, 0, "MinStep", table, minStep, &minStep);
  if (st == 0) st = getOptionReal(ctx, 0, "MaxStep", table, maxStep, &maxStep);
  if (st == 0) st = getOptionReal(ctx, 0, "InitialStep", table, h, &h);
  if (st == 0) st = getOptionReal(ctx, 0, "Refine", table, refine, &refine);
  if (st == 0) st = getOptionLogical(ctx, 0, "Stats", table, 0, &stats);
  if (st != 0) return st;
  s[RelTol] = relTol;
  s[Threshold] = absTol;
  s[NormControl] = norm;
  s[MinStep] = minStep;
  s[MaxStep] = maxStep;
  s[H] = h;
  s[Refine] = refine;
  s[Stats] = stats;
  return 0;
}

// A value for a message: the system's number text, NaN and Inf as typed.
int appendValueText(char* text, int at, int capacity, double x) {
  if (std::isnan(x)) return at + std::snprintf(text + at, size_t(capacity - at), "NaN");
  if (std::isinf(x))
    return at + std::snprintf(text + at, size_t(capacity - at), x < 0 ? "-Inf" : "Inf");
  formatDoubleText(text, &at, x, {.precision = 6, .style = 'g', .leftAlign = true}, capacity - 1);
  text[at] = 0;
  return at;
}

// "Bad argument 'owner': what must be rule, not x".
int reportBadValue(EngineContext* ctx, const char* owner, const char* what, const char* rule,
                   const double* x, int count) {
  char text[160];
  int at =
      std::snprintf(text, sizeof text, "Bad argument '%s': %s must be %s, not ", owner, what, rule);
  if (count > 1) at += std::snprintf(text + at, sizeof text - size_t(at), "[");
  for (int i = 0; i < count; i++) {
    if (i > 0) at += std::snprintf(text + at, sizeof text - size_t(at), " ");
    at = appendValueText(text, at, int(sizeof text) - 8, x[i]);
  }
  if (count > 1) std::snprintf(text + at, sizeof text - size_t(at), "]");
  return reportErrorWithText(ctx, ErrorBadArgument, text);
}

// Past, a non-empty Events or EventTime: the options on top ask for the
// precompiled driver.
int wantsDriver(EngineContext* ctx, bool* driver) {
  uint8_t past = 0;
  int st = getOptionLogical(ctx, 0, "Past", odesetOptionTable, 0, &past);
  *driver = past != 0;
  for (const char* name : {"Events", "EventTime"}) {
    if (st != 0 || *driver) break;
    st = pushOptionValue(ctx, 0, name, odesetOptionTable);
    if (st != 0) break;
    *driver = !isEmptyPlainValue(ctx, 0);
    popValues(ctx, 1);
  }
  return st;
}

// Limits of the options, and the threshold.
void limitOptions(double* s) {
  for (int i : {int(RelTol), int(Threshold), int(MinStep)})
    if (!(s[i] >= Eps)) s[i] = Eps;
  if (!(s[MaxStep] >= s[MinStep])) s[MaxStep] = s[MinStep];
  if (!(s[H] >= s[MinStep])) s[H] = s[MinStep];
  if (!(s[Refine] >= 1)) s[Refine] = 1;
  if (s[Refine] > 32000) s[Refine] = 32000;
  s[Refine] = std::trunc(s[Refine]);
  s[Threshold] /= s[RelTol];
}

// Pushes y, ynew, K and the output table [tau0, y0.'].
int pushWorkingValues(EngineContext* ctx, int nargin, int ny, int n, double tau0, int* pushed) {
  double *y0r = nullptr, *y0i = nullptr;
  getDoubleMatrix(ctx, *pushed + nargin - 3, nullptr, nullptr, &y0r, &y0i);
  double *re = nullptr, *im = nullptr;
  int st = pushDoubleMatrix(ctx, ny, 1, &re, &im);
  if (st != 0) return st;
  ++*pushed;
  std::memcpy(re, y0r, size_t(ny) * 8);
  for (int i = 0; i < ny; i++) im[i] = y0i ? y0i[i] : 0;
  const int shapes[3][2] = {{ny, 1}, {ny, n + 2}, {1, 1 + ny}};
  for (const auto& shape : shapes) {
    st = pushZeroMatrix(ctx, shape[0], shape[1], true);
    if (st != 0) return st;
    ++*pushed;
  }
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &re, &im);
  re[0] = tau0;
  std::memcpy(re + 1, y0r, size_t(ny) * 8);
  for (int i = 0; i < ny; i++) im[1 + i] = y0i ? y0i[i] : 0;
  return hasDescriptorRoom(ctx) ? 0 : ErrorStackOverflow;
}

int start(EngineContext* ctx, int nargin, int nargout, const double* table) {
  int rows = 0, columns = 0;
  double *tspan = nullptr, *y0r = nullptr, *y0i = nullptr;
  int st = getDoubleMatrix(ctx, nargin - 2, &rows, &columns, &tspan, nullptr);
  if (st != 0) return st;
  if (rows * columns != 2) return ErrorBadSize;
  const char* owner = table == dormandPrinceTable ? "ode45" : "ode23";
  // A NaN or infinite end would return t0 alone as if the span were empty.
  if (!std::isfinite(tspan[0]) || !std::isfinite(tspan[1]))
    return reportBadValue(ctx, owner, "tspan", "two finite times", tspan, 2);
  st = getDoubleMatrix(ctx, nargin - 3, &rows, &columns, &y0r, &y0i);
  if (st != 0) return st;
  if (columns != 1 || rows < 1) return ErrorNonColumnVector;
  int ny = rows;
  const double t0 = tspan[0], direction = tspan[1] < t0 ? -1 : 1;
  const double span = direction * (tspan[1] - t0);
  bool options = nargin > 3;
  double* s = nullptr;
  int pushed = 0;
  st = pushCallbackState(ctx, StateSize, &s);
  if (st != 0) return st;
  pushed = 1;
  s[Nargin] = nargin;
  s[Direction] = direction;
  s[T] = direction * t0;
  s[H] = span / 100000;
  s[StateLength] = ny;
  s[Complex] = y0i ? 1 : 0;
  s[RelTol] = 1e-3;
  s[Threshold] = 1e-6;
  s[MaxStep] = span / 10;
  s[MinStep] = span / 1000000;
  s[Refine] = table[OdeDefaultRefine];
  // An option that odeset refuses is refused here too, in a struct as by name.
  st = options ? pushOptionArguments(ctx, nargin, 1, 3, odesetOptionTable, owner)
               : pushEmptyMatrix(ctx);
  if (st == 0) pushed++;
  bool driver = false;
  if (st == 0 && options) st = checkOdeNumericOptions(ctx, owner);
  if (st == 0 && options) st = readOptions(ctx, s);
  if (st == 0 && options) st = wantsDriver(ctx, &driver);
  if (st == 0 && driver) {
    popValues(ctx, pushed);
    return startOdeDriver(ctx, nargin, nargout, table);
  }
  if (st == 0 && !(span > 0)) {
    popValues(ctx, pushed);
    return finishEmptySpan(ctx, nargin, nargout, t0);
  }
  if (st == 0) {
    st = options ? pushOptionValue(ctx, 0, "OutputFcn", odesetOptionTable) : pushEmptyMatrix(ctx);
    if (st == 0) pushed++;
  }
  if (st == 0) st = pushWorkingValues(ctx, nargin, ny, int(table[OdeNodes]), s[T], &pushed);
  if (st != 0) {
    popValues(ctx, pushed);
    return st;
  }
  limitOptions(s);
  s[OutRows] = 1;
  Work w;
  if (!loadWork(ctx, 0, table, &w)) return ErrorIllegal;
  return callStage(ctx, w);
}

}  // namespace

int checkOdeNumericOptions(EngineContext* ctx, const char* owner) {
  // A step of 0 (or NaN) would be raised to MinStep and take a million
  // steps; a NaN or negative tolerance or step means nothing, nor does an
  // infinite tolerance (every step would pass).
  struct Rule {
    const char* name;
    bool positive, finite;
  };
  static const Rule rules[] = {{"RelTol", false, true},
                               {"AbsTol", false, true},
                               {"InitialStep", false, false},
                               {"MinStep", false, false},
                               {"MaxStep", true, false}};
  for (const Rule& r : rules) {
    double x = 1;
    int st = getOptionReal(ctx, 0, r.name, odesetOptionTable, 1, &x);
    if (st == ErrorBadSize || st == ErrorWrongType) {
      char text[128];
      std::snprintf(text, sizeof text, "%s '%s': option %s must be a real scalar",
                    st == ErrorBadSize ? "Bad size" : "Wrong type", owner, r.name);
      return reportErrorWithText(ctx, st, text);
    }
    if (st != 0) return st;
    if (r.positive ? x > 0 : x >= 0) {
      if (!r.finite || std::isfinite(x)) continue;
    }
    char what[32];
    std::snprintf(what, sizeof what, "option %s", r.name);
    return reportBadValue(ctx, owner, what,
                          r.positive ? "a number above 0"
                          : r.finite ? "a finite number, 0 or more"
                                     : "a number, 0 or more",
                          &x, 1);
  }
  return 0;
}

int natives::odeSolve(EngineContext* ctx, int nargin, int nargout, void* data) {
  const auto* table = static_cast<const double*>(data);
  return nargin < 0 ? reenter(ctx, nargin, nargout, table) : start(ctx, nargin, nargout, table);
}

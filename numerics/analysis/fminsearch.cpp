// fminsearch and its siblings (fsolve, lsqnonlin, lsqcurvefit, fmincon): the
// minimum of a function of several variables by a Nelder-Mead simplex. The
// flavour says what the user function receives and which objective is built
// from its result; each vertex value is one call of the user function
// through the callback protocol.
//
// Working values above the arguments, in this order: per coordinate the
// run's first step (the floor of its tolerance), the point the run began at
// and the tolerance the run before it ended with; the relative penalty of
// each vertex, its penalty and then the user function's own value there
// (fmincon, whose objective adds the weighted penalty; zero for the
// others), the simplex (vertex j
// in elements j n .. j n + n - 1), the vertex values, the centroid, the
// direction from the centroid to the worst vertex, the best point so far
// and the user function's result there (x and the second result of fsolve
// and lsqnonlin, so that the two always belong together; [] for the
// others), and the state vector on top. Every trial point is computed again
// from these when its result arrives, so nothing else needs keeping.
//
// A coordinate has converged when the simplex spans at most TolX times the
// larger of its magnitude and the run's first step in it: an absolute
// TolX would stop a search near 1e-8 before it had moved, and one near 1e8
// never. A converged simplex is not yet an answer: it may have shrunk
// short of the minimum, or stalled in a narrow valley. A fresh simplex
// starts around the best point, 5 % of its size out (at least the
// tolerance it ended with), so that its own tolerance is relative to the
// point, and only a run that ends where it began, within that tolerance,
// reports success; runs that keep moving end with the flag false after
// MostRestarts. Each run has the iteration and evaluation limits to itself.
//
// fmincon keeps its penalty weight fixed while the simplex converges and
// raises it for the next run while the constraints are not met (each
// violation judged against the size of its constraint's terms); it needs
// two restarts in a row, stepping up and then down from the point, that end
// where they began. The first weight brings the penalty to the size of the
// objective at the first simplex: a weight that makes the penalty far
// steeper than the objective leaves the simplex in a narrow valley on the
// constraints, far from the constrained optimum.
#include <cfloat>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "numerics/analysis/callback.h"
#include "numerics/analysis/optimization_solvers.h"
#include "numerics/analysis/user_function_builtins.h"

namespace {

// The state vector's elements.
enum : int {
  Phase,
  Nargin,
  Vertex,      // the vertex being evaluated, or the worst one
  ShrinkBest,  // the vertex a shrink keeps
  Rows,
  Columns,
  TolX,
  Display,
  MaxIter,
  MaxFunEvals,
  Iterations,
  Evaluations,
  LastValue,  // the objective at the reflected point while expanding
  Weight,     // of fmincon's penalty
  Flavour,
  Penalty,        // at the point being evaluated
  BestValue,      // the objective of the kept result (NaN before the first)
  LastPenalty,    // the penalty at the reflected point while expanding
  Restarts,       // runs of the simplex begun again
  StillRuns,      // restarts in a row that ended where they began
  Raw,            // fmincon: the user function's value at the point being evaluated
  LastRaw,        // and at the reflected point while expanding
  Relative,       // fmincon: the relative penalty at the point being evaluated
  LastRelative,   // and at the reflected point while expanding
  StartScale,     // fmincon: the squared size of the constraints' terms at x0
  InitialWeight,  // fmincon: the penalty weight of the first run
  StateSize
};

// What the next result is. Done* say that only the results remain to push.
enum : int { InitialVertex = 1, Reflect, Expand, Contract, Shrink, DoneTrue, DoneFalse };

// scales, penalties, simplex, values, centroid, direction, kept point, kept
// result, state
constexpr int WorkingValues = 9;

// Runs begun again before a search that keeps moving gives up.
constexpr double MostRestarts = 12;

// The working values of one activation, found by depth.
struct Machine {
  EngineContext* ctx;
  int nargout;
  const OptimizationSolverDescriptor* flavour;
  int n;
  // penalties: fmincon's relative penalty of each vertex, then the two below
  double *penalties, *simplex, *values, *centroid, *direction, *keptPoint, *s;
  double* rawPenalties;                // fmincon: the penalties, after the relative ones
  double* raws;                        // fmincon: the user function's values, after the penalties
  double *floor, *origin, *originTol;  // the scales, per coordinate
  SolverBounds bounds;                 // fmincon's lb and ub, which every vertex keeps to
};

SolverArguments argumentsOf(EngineContext* ctx, int nargin, int above) {
  return {nargin, nargin - namedArgumentValues(ctx, nargin, above), above};
}

// The working values under `top` other values; ErrorIllegal when the stack
// is not this built-in's own.
int load(EngineContext* ctx, int top, int nargout, Machine* m) {
  double* s = callbackState(ctx, top, StateSize);
  if (s == nullptr) return ErrorIllegal;
  m->ctx = ctx;
  m->nargout = nargout;
  m->s = s;
  m->flavour = optimizationSolverAt(int(s[Flavour]));
  m->n = int(s[Rows]) * int(s[Columns]);
  int n = m->n;
  double** targets[] = {&m->keptPoint, &m->direction, &m->centroid, &m->values,
                        &m->simplex,   &m->penalties, &m->floor};
  const int sizes[] = {n, n, n, n + 1, n * (n + 1), 3 * (n + 1), 3 * n};
  for (int k = 0; k < 7; k++) {
    int rows = 0, columns = 0;
    double* im = nullptr;
    if (getDoubleMatrix(ctx, top + 2 + k, &rows, &columns, targets[k], &im) != 0 ||
        rows * columns != sizes[k])
      return ErrorIllegal;
  }
  if (m->flavour == nullptr) return ErrorIllegal;
  m->rawPenalties = m->penalties + n + 1;
  m->raws = m->penalties + 2 * (n + 1);
  m->origin = m->floor + n;
  m->originTol = m->floor + 2 * n;
  if (m->flavour->constraint == linearAndBoundPenalty)
    readSolverBounds(ctx, argumentsOf(ctx, int(s[Nargin]), top + WorkingValues), n, &m->bounds);
  return 0;
}

// The trial point of a phase into p (which may be the vertex itself),
// moved into fmincon's bounds: an objective unbounded outside them would
// otherwise draw the simplex away faster than the penalty's weight grows.
void trialPoint(const Machine& m, int phase, double* p) {
  const double* vertex = m.simplex + int(m.s[Vertex]) * m.n;
  double step = phase == Reflect ? -1 : phase == Expand ? -2 : 0.5;
  for (int k = 0; k < m.n; k++)
    p[k] = phase == InitialVertex || phase == Shrink ? vertex[k]
                                                     : m.centroid[k] + step * m.direction[k];
  clampToBounds(m.bounds, p, m.n);
}

// Pushes the trial point of the current phase (shape of x0) and what
// follows it, and calls the user function; the state vector is on top.
int callAtTrialPoint(Machine& m) {
  EngineContext* ctx = m.ctx;
  int nargin = int(m.s[Nargin]);
  CallbackLayout l = callbackLayoutUnder(ctx, nargin, m.flavour->largest + 1, WorkingValues);
  double* p = nullptr;
  int st = pushDoubleMatrix(ctx, int(m.s[Rows]), int(m.s[Columns]), &p, nullptr);
  if (st != 0) return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, 0) : st;
  trialPoint(m, int(m.s[Phase]), p);
  SolverArguments args = argumentsOf(ctx, nargin, WorkingValues + 1);
  if (m.flavour->constraint != nullptr) {
    PenaltyParts parts;
    st = m.flavour->constraint(ctx, args, p, m.n, &parts);
    m.s[Penalty] = parts.penalty;
    m.s[Relative] = parts.relative;
    if (m.s[Restarts] == 0 && int(m.s[Phase]) == InitialVertex && m.s[Vertex] == 0)
      m.s[StartScale] = parts.scale;
  }
  int pushed = 1;
  if (st == 0 && m.flavour->argumentStep != nullptr)
    st = m.flavour->argumentStep(ctx, args, &pushed);
  if (st != 0) {
    popValues(ctx, pushed);
    return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, 0) : st;
  }
  return callUserFunction(ctx, pushed, l.funDepth, l.extraDepth, l.extraCount);
}

int evaluate(Machine& m, int phase) {
  m.s[Phase] = phase;
  m.s[Evaluations] += 1;
  return callAtTrialPoint(m);
}

// The first vertex with the smallest (sign 1) or largest (-1) value.
int extremeVertex(const Machine& m, double sign) {
  int best = 0;
  for (int j = 1; j <= m.n; j++)
    if (sign * m.values[j] < sign * m.values[best]) best = j;
  return best;
}

void traceVertex(const Machine& m, const char* text, int vertex) {
  if (m.s[Display] == 0) return;
  traceText(m.ctx, text);
  traceNumber(m.ctx, vertex + 1);
  traceNewline(m.ctx);
}

// Pushes the results (flag, value, x as asked for) and finishes; the state
// vector is on top and says "done".
int pushResults(Machine& m) {
  EngineContext* ctx = m.ctx;
  int best = extremeVertex(m, 1);
  int pushed = 0, st = 0;
  if (m.nargout >= 3 && (st = pushLogicalScalar(ctx, int(m.s[Phase]) == DoneTrue)) == 0) pushed++;
  if (st == 0 && m.nargout >= 2) {
    // The user function's result lies under the state vector.
    // fmincon's value is the user function's, without the penalty.
    st = m.flavour->valueOutput             ? copyValuesToTop(ctx, 1 + pushed, 1)
         : m.flavour->constraint != nullptr ? pushRealScalar(ctx, m.raws[best])
                                            : pushRealScalar(ctx, m.values[best]);
    if (st == 0) pushed++;
  }
  double* x = nullptr;
  if (st == 0) st = pushDoubleMatrix(ctx, int(m.s[Rows]), int(m.s[Columns]), &x, nullptr);
  if (st != 0) {
    popValues(ctx, pushed);
    return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, 0) : st;
  }
  const double* point = m.flavour->valueOutput ? m.keptPoint : m.simplex + best * m.n;
  for (int k = 0; k < m.n; k++) x[k] = point[k];
  return finishCallback(ctx, pushed + 1, int(m.s[Nargin]) + WorkingValues, m.nargout);
}

// The constraints hold at a vertex: each violation within 10 TolX of the
// size of its constraint's terms (in the root of the sum of squares).
bool feasible(const Machine& m, int vertex) {
  return std::sqrt(m.penalties[vertex]) <= 10 * m.s[TolX];
}

// The tolerance of coordinate k at the value x: TolX relative to the larger
// of |x| and the run's first step, and never below a few units of
// rounding of x (the doubles near 1e12 lie 1e-4 apart).
double tolerance(const Machine& m, int k, double x) {
  const double size = std::fabs(x);
  return std::fmax(m.s[TolX] * std::fmax(size, m.floor[k]), 4 * DBL_EPSILON * size);
}

// fsolve's flag also asks for every element of the kept result to lie
// within 2 TolX of zero (a NaN does not).
bool residualSmall(const Machine& m) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  if (getDoubleArray(m.ctx, 1, &d, dims, &count, &re, &im) != 0) return false;
  for (int i = 0; i < count; i++)
    if (!(std::fabs(re[i]) <= 2 * m.s[TolX])) return false;
  return true;
}

int finish(Machine& m, bool flag) {
  if (flag && m.flavour->residualCheck && !residualSmall(m)) {
    // A simplex that converged where the residual is not small found no
    // root: without the flag to say so, x would pass for one.
    if (m.nargout < 3) return ErrorNoConvergence;
    flag = false;
  }
  // fmincon succeeds only where the constraints hold.
  if (flag && m.flavour->constraint != nullptr && !feasible(m, extremeVertex(m, 1))) flag = false;
  m.s[Phase] = flag ? DoneTrue : DoneFalse;
  return pushResults(m);
}

// A limit reached: the best vertex with flag false, or 9 when fewer than
// three results are asked for.
int stopAtLimit(Machine& m) {
  if (m.s[Display] != 0) {
    bool iterations = m.s[Iterations] > m.s[MaxIter];
    traceText(m.ctx, iterations ? "Too many iterations (" : "Too many evaluations (");
    traceNumber(m.ctx, m.s[iterations ? Iterations : Evaluations]);
    traceText(m.ctx, ")");
    traceNewline(m.ctx);
  }
  if (m.nargout < 3) return ErrorNoConvergence;
  return finish(m, false);
}

// The first simplex around x0 (which must not lie in it); each step is the
// floor of its coordinate's tolerance.
void buildSimplex(double* simplex, double* floor, const double* x0, int n) {
  for (int k = 0; k < n; k++) {
    double delta = std::fmax(0.05 * std::fabs(x0[k]), 0.001);
    floor[k] = delta;
    for (int j = 0; j <= n; j++) simplex[j * n + k] = x0[k];
    simplex[k] -= delta / (n + 1);
    simplex[(k + 1) * n + k] += delta;
  }
}

// One iteration: reflect the worst vertex through the centroid of the
// others.
int iterate(Machine& m) {
  int n = m.n, worst = extremeVertex(m, -1);
  for (int k = 0; k < n; k++) {
    double sum = 0;
    for (int j = 0; j <= n; j++)
      if (j != worst) sum += m.simplex[j * n + k];
    m.centroid[k] = sum / n;
    m.direction[k] = m.simplex[worst * n + k] - m.centroid[k];
  }
  m.s[Vertex] = worst;
  return evaluate(m, Reflect);
}

// The simplex has converged: finish when the run ended where it began
// (fmincon: two runs in a row, at a point that meets the constraints), give
// up after MostRestarts runs (or, for fmincon, when the weight has grown
// by 1e30 and the constraints still fail), else begin again around the
// best point.
int restartOrFinish(Machine& m) {
  constexpr double MostWeight = 1e30, Growth = 10;
  const bool penalised = m.flavour->constraint != nullptr;
  const int n = m.n, best = extremeVertex(m, 1);
  const double* x = m.simplex + best * n;
  const bool ok = !penalised || feasible(m, best);
  // fmincon's penalised valleys are rougher: its runs may end a little
  // further from where they began.
  const double slack = penalised ? 100 : 1;
  bool still = m.s[Restarts] > 0;
  for (int k = 0; k < n && still; k++)
    still = std::fabs(x[k] - m.origin[k]) <= slack * m.originTol[k];
  m.s[StillRuns] = ok && still ? m.s[StillRuns] + 1 : 0;
  if (m.s[StillRuns] >= (penalised ? 2 : 1)) return finish(m, true);
  // A search that keeps moving, or constraints that cannot be met: flag
  // false, or 9 without a flag to say so.
  if (m.s[Restarts] >= (penalised ? 60 : MostRestarts) ||
      (!ok && m.s[Weight] >= MostWeight * m.s[InitialWeight]))
    return m.nargout < 3 ? ErrorNoConvergence : finish(m, false);
  m.s[Restarts] += 1;
  m.s[Iterations] = 0;
  m.s[Evaluations] = 0;
  if (!ok) m.s[Weight] *= Growth;
  // The best point is vertex 0; the others step from it, up on odd
  // restarts and down on even ones.
  const double sign = std::fmod(m.s[Restarts], 2) == 1 ? 1 : -1;
  for (int k = 0; k < n; k++) {
    m.originTol[k] = tolerance(m, k, x[k]);
    m.origin[k] = x[k];
    m.floor[k] = std::fmax(0.05 * std::fabs(x[k]), m.originTol[k]);
  }
  for (int j = 0; j <= n; j++)
    for (int k = 0; k < n; k++) m.simplex[j * n + k] = m.origin[k];
  for (int k = 0; k < n; k++) m.simplex[(k + 1) * n + k] += sign * m.floor[k];
  m.s[Vertex] = 0;
  return evaluate(m, InitialVertex);
}

// Two values of coordinate k agree within its tolerance at the larger.
bool closeEnough(const Machine& m, int k, double a, double b) {
  return std::fabs(a - b) <= tolerance(m, k, std::fmax(std::fabs(a), std::fabs(b)));
}

int convergenceTest(Machine& m) {
  int n = m.n;
  bool converged = true;
  for (int j = 1; j <= n && converged; j++)
    for (int k = 0; k < n; k++)
      if (!closeEnough(m, k, m.simplex[j * n + k], m.simplex[k])) {
        converged = false;
        break;
      }
  // fsolve's simplex goes on shrinking while the residual is not small: a
  // function of large values needs x closer than TolX to its root, and a
  // system without one runs to the limits and says so.
  if (converged && m.flavour->residualCheck && !residualSmall(m)) converged = false;
  if (converged) return restartOrFinish(m);
  m.s[Iterations] += 1;
  if (m.s[Iterations] > m.s[MaxIter] || m.s[Evaluations] > m.s[MaxFunEvals]) return stopAtLimit(m);
  return iterate(m);
}

// Vertex v takes the objective f, the penalty p, the relative penalty
// rel and the user's value raw.
void setVertexValue(Machine& m, int v, double f, double p, double rel, double raw) {
  m.values[v] = f;
  m.rawPenalties[v] = p;
  m.penalties[v] = rel;
  m.raws[v] = raw;
}

// The vertex takes the values of the point just evaluated.
void setVertexEvaluated(Machine& m, int v, double f) {
  setVertexValue(m, v, f, m.s[Penalty], m.s[Relative], m.s[Raw]);
}

// The worst vertex becomes the trial point of the phase with the values of
// the point just evaluated.
void replaceWorst(Machine& m, int phase, double f) {
  int worst = int(m.s[Vertex]);
  trialPoint(m, phase, m.simplex + worst * m.n);
  setVertexEvaluated(m, worst, f);
}

// fmincon's first weight, once the first simplex is valued: the largest
// |objective| there over the squared size of the constraints' terms at x0
// (1 when either is 0 or not finite), so that a violation as large as
// those terms costs about what the objective is worth.
void setFirstWeight(Machine& m) {
  double largest = 0;
  for (int j = 0; j <= m.n; j++) largest = std::fmax(largest, std::fabs(m.raws[j]));
  double w = largest / m.s[StartScale];
  if (!(w > 0) || !std::isfinite(w)) w = 1;
  m.s[Weight] = m.s[InitialWeight] = w;
  for (int j = 0; j <= m.n; j++) m.values[j] = m.raws[j] + w * m.rawPenalties[j];
}

// Every vertex but the best moves halfway towards it and is evaluated again.
int shrink(Machine& m) {
  int n = m.n, best = extremeVertex(m, 1);
  const double* b = m.simplex + best * n;
  for (int j = 0; j <= n; j++)
    if (j != best)
      for (int k = 0; k < n; k++) m.simplex[j * n + k] = b[k] + 0.5 * (m.simplex[j * n + k] - b[k]);
  traceVertex(m, "Shrinking around vertex ", best);
  m.s[ShrinkBest] = best;
  m.s[Vertex] = best == 0 ? 1 : 0;
  return evaluate(m, Shrink);
}

// The step after the objective value f of the current phase.
int advance(Machine& m, double f) {
  int v = int(m.s[Vertex]);
  switch (int(m.s[Phase])) {
    case InitialVertex:
      trialPoint(m, InitialVertex, m.simplex + v * m.n);
      setVertexEvaluated(m, v, f);
      if (v == m.n) {
        if (m.flavour->constraint != nullptr && m.s[Restarts] == 0) setFirstWeight(m);
        return convergenceTest(m);
      }
      m.s[Vertex] = v + 1;
      return evaluate(m, InitialVertex);
    case Reflect:
      if (f >= m.values[v]) return evaluate(m, Contract);
      m.s[LastValue] = f;
      m.s[LastPenalty] = m.s[Penalty];
      m.s[LastRelative] = m.s[Relative];
      m.s[LastRaw] = m.s[Raw];
      return evaluate(m, Expand);
    case Expand:
      if (f < m.s[LastValue]) {
        replaceWorst(m, Expand, f);
        traceVertex(m, "Expanding vertex ", v);
      } else {
        int worst = int(m.s[Vertex]);
        trialPoint(m, Reflect, m.simplex + worst * m.n);
        setVertexValue(m, worst, m.s[LastValue], m.s[LastPenalty], m.s[LastRelative], m.s[LastRaw]);
        traceVertex(m, "Reflecting vertex ", v);
      }
      return convergenceTest(m);
    case Contract:
      if (!(f < m.values[v])) return shrink(m);
      replaceWorst(m, Contract, f);
      traceVertex(m, "Contracting vertex ", v);
      // Tested like every other step: near a minimum at 0 every
      // contraction succeeds, and the simplex would shrink without end.
      return convergenceTest(m);
    case Shrink: {
      trialPoint(m, Shrink, m.simplex + v * m.n);
      setVertexEvaluated(m, v, f);
      int next = v + 1 == int(m.s[ShrinkBest]) ? v + 2 : v + 1;
      if (next > m.n) return convergenceTest(m);
      m.s[Vertex] = next;
      return evaluate(m, Shrink);
    }
    default:
      return ErrorIllegal;
  }
}

// The objective from the result on top; the result is then popped, or
// kept under the state vector when it is the best so far and the flavour
// returns it.
int takeResult(EngineContext* ctx, int nargout, double* f) {
  Machine m;
  int st = load(ctx, 1, nargout, &m);
  if (st != 0) return st;
  st = m.flavour->objective(ctx, argumentsOf(ctx, int(m.s[Nargin]), WorkingValues + 1), f);
  if (st != 0) return st;
  m.s[Raw] = *f;
  if (m.flavour->constraint != nullptr) *f += m.s[Weight] * m.s[Penalty];
  if (std::isnan(*f)) return ErrorNoConvergence;
  if (m.flavour->valueOutput && !(*f >= m.s[BestValue])) {
    m.s[BestValue] = *f;
    trialPoint(m, int(m.s[Phase]), m.keptPoint);
    // kept, state, result -> result, kept, state -> result, state
    sinkTopValue(ctx, 3);
    dropValuesBelowTop(ctx, 1, 1);
  } else {
    popValues(ctx, 1);
  }
  return 0;
}

int reenter(EngineContext* ctx, int nargin, int nargout) {
  CallbackEntry entry;
  int st = beginCallbackReentry(ctx, nargin, &entry);
  if (st != 0) return st;
  double f = 0;
  if (entry == CallbackResult && (st = takeResult(ctx, nargout, &f)) != 0) return st;
  Machine m;
  if ((st = load(ctx, 0, nargout, &m)) != 0) return st;
  if (entry == CallbackDeferred) {
    int phase = int(m.s[Phase]);
    return phase == DoneTrue || phase == DoneFalse ? pushResults(m) : callAtTrialPoint(m);
  }
  if (m.s[Display] != 0) {
    traceText(ctx, "Iteration ");
    traceNumber(ctx, m.s[Iterations]);
    traceText(ctx, ": cost = ");
    traceNumber(ctx, f);
    traceNewline(ctx);
  }
  return advance(m, f);
}

// x0 empty: x = [], value 0, flag true at once.
int finishEmpty(EngineContext* ctx, int nargin, int nargout) {
  int pushed = 0, st = pushValueAndFlag(ctx, 0, true, nargout, &pushed);
  if (st == 0 && (st = pushEmptyMatrix(ctx)) != 0) popValues(ctx, pushed);
  if (st != 0) return st;
  return finishCallback(ctx, pushed + 1, nargin, nargout);
}

// Pushes the working values; the first simplex around x0.
int pushWorkingValues(EngineContext* ctx, const double* x0, int n, double** state) {
  double *simplex = nullptr, *scales = nullptr;
  int st = pushDoubleMatrix(ctx, 3, n, &scales, nullptr);
  int pushed = st == 0 ? 1 : 0;
  if (st == 0 && (st = pushZeroMatrix(ctx, 3, n + 1, false)) == 0) pushed++;
  if (st == 0 && (st = pushDoubleMatrix(ctx, n, n + 1, &simplex, nullptr)) == 0) pushed++;
  // values, centroid, direction, kept point
  const int sizes[4][2] = {{1, n + 1}, {n, 1}, {n, 1}, {n, 1}};
  for (int k = 0; k < 4 && st == 0; k++)
    if ((st = pushZeroMatrix(ctx, sizes[k][0], sizes[k][1], false)) == 0) pushed++;
  if (st == 0 && (st = pushEmptyMatrix(ctx)) == 0) pushed++;
  if (st == 0 && (st = pushCallbackState(ctx, StateSize, state)) == 0) pushed++;
  // Room for the marker of a deferred call.
  if (st == 0 && !hasDescriptorRoom(ctx)) st = ErrorStackOverflow;
  if (st != 0) {
    popValues(ctx, pushed);
    return st;
  }
  for (int k = 0; k < 3 * n; k++) scales[k] = 0;
  buildSimplex(simplex, scales, x0, n);
  return 0;
}

int start(EngineContext* ctx, int nargin, int nargout, intptr_t word) {
  int positional = nargin - namedArgumentValues(ctx, nargin, 0);
  const OptimizationSolverDescriptor* flavour = optimizationSolverFlavour(word, positional);
  if (flavour == nullptr) return ErrorIllegal;
  if (optimizationSolverRefused(flavour)) return ErrorNotSupported;
  int rows = 0, columns = 0;
  double *x0 = nullptr, *im = nullptr;
  if (!isPlainMatrix(ctx, nargin - 2) ||
      getDoubleMatrix(ctx, nargin - 2, &rows, &columns, &x0, &im) != 0 || im != nullptr)
    return ErrorWrongType;
  int n = rows * columns;
  SolverOptions o{std::ldexp(1.0, -26), 200.0 * n, 200.0 * n, false};
  int st = readSolverOptions(ctx, nargin, flavour->largest, &o, optimizationSolverName(word));
  if (st != 0) return st;
  // A TolX given below the default is honoured down to 2^-52 (a simplex
  // that cannot shrink so far ends at MaxIter or MaxFunEvals).
  if (!(o.tolX >= std::ldexp(1.0, -52))) o.tolX = std::ldexp(1.0, -52);
  if (n == 0) return finishEmpty(ctx, nargin, nargout);
  if (int64_t(n) * (n + 1) > (int64_t(1) << 28)) return ErrorObjTooLarge;
  double* s = nullptr;
  st = pushWorkingValues(ctx, x0, n, &s);
  if (st != 0) return st;
  s[Nargin] = nargin;
  s[Rows] = rows;
  s[Columns] = columns;
  s[TolX] = o.tolX;
  s[Display] = o.display ? 1 : 0;
  s[MaxIter] = o.maxIter;
  s[MaxFunEvals] = o.maxFunEvals;
  s[Weight] = 1;
  s[Flavour] = optimizationSolverIndex(flavour);
  s[BestValue] = NAN;
  Machine m;
  if ((st = load(ctx, 0, nargout, &m)) != 0) return st;
  return evaluate(m, InitialVertex);
}

}  // namespace

int natives::fminsearch(EngineContext* ctx, int nargin, int nargout, void* data) {
  if (nargin < 0) return reenter(ctx, nargin, nargout);
  return start(ctx, nargin, nargout, reinterpret_cast<intptr_t>(data));
}

// Starting the precompiled ODE driver, and what keeps its embedded code
// valid in every context: the fixed names and its compile step.
#include "numerics/analysis/ode_driver.h"

#include <cstring>

#include "engine/compiler/compile.h"
#include "engine/core/frames.h"
#include "engine/core/names.h"
#include "engine/core/options.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/ode_solver.h"

namespace {

// A heap block's header unit and a value's two-unit head.
constexpr int64_t DriverBlockHeadUnits = 3;

// Every name the compiled driver refers to, in interning order.
const char* const driverNames[] = {
    "RelTol",    "AbsTol", "NormControl", "Stats",   "Events",      "OnEvent", "EventTime",
    "OutputFcn", "PreArg", "MinStep",     "MaxStep", "InitialStep", "Refine",  "Past",
    "t",         "y",      "te",          "ye",      "ie",          "isempty", "feval",
};

// Pushes the nine method values: n, d, the exponent and the default
// Refine, c (1 x n), b and e (columns), A (n x n: element (i, j) is the
// weight of stage i+1 in stage j+2, which is the table's order read row by
// row) and the dense-output matrix ((n+2) x d).
int pushMethodValues(EngineContext* ctx, const double* m, int* pushed) {
  int n = int(m[OdeNodes]), d = int(m[OdeDenseDegree]);
  for (int i = 0; i < 4; i++) {
    int st = pushRealScalar(ctx, m[i]);
    if (st != 0) return st;
    ++*pushed;
  }
  const int shapes[5][3] = {{1, n, OdeFirstNode},
                            {n + 1, 1, odeWeightsAt(n)},
                            {n + 2, 1, odeErrorWeightsAt(n)},
                            {n, n, odeStageWeightsAt(n)},
                            {n + 2, d, odeDenseAt(n)}};
  for (const auto& s : shapes) {
    double* re = nullptr;
    int st = pushDoubleMatrix(ctx, s[0], s[1], &re, nullptr);
    if (st != 0) return st;
    ++*pushed;
    std::memcpy(re, m + s[2], size_t(s[0]) * s[1] * 8);
  }
  return 0;
}

}  // namespace

const uint16_t* readOnlyCodeBase() { return odeDriverCode; }
int32_t readOnlyCodeUnits() { return odeDriverCodeUnits; }

int internOdeDriverNames(EngineContext* ctx) {
  for (const char* name : driverNames) {
    NameKey key = 0;
    int st = internName(ctx, name, int(std::strlen(name)), 31, &key);
    if (st != 0) return st;
  }
  return 0;
}

int compileOdeDriver(EngineContext* ctx, const char* text, int32_t length, uint16_t* buffer,
                     int32_t capacity, int32_t* units, char missing[33]) {
  missing[0] = 0;
  NameKey newest = getNthNameKey(ctx, 0);
  int st = compileUnit(ctx, text, length, {buffer, capacity, units},
                       {.stopAtNextHeader = true, .unitKind = 0, .dropNames = true});
  if (st != 0) return st;
  // Names the compile interned, newest first: the last one is reported.
  for (int i = 0;; i++) {
    NameKey key = getNthNameKey(ctx, i);
    if (key == 0 || key == newest) break;
    const char* bytes = nullptr;
    int n = 0;
    if (getNameByKey(ctx, key, &bytes, &n) != 0) break;
    n = n > 32 ? 32 : n;
    std::memcpy(missing, bytes, size_t(n));
    missing[n] = 0;
  }
  return missing[0] != 0 ? ErrorIllegal : 0;
}

int startOdeDriver(EngineContext* ctx, int nargin, int nargout, const double* table) {
  // The method values go in first, below the arguments: every step that can
  // run short comes before the options are gathered in place.
  int pushed = 0;
  int st = pushMethodValues(ctx, table, &pushed);
  const auto* unit = reinterpret_cast<const int16_t*>(odeDriverCode);
  // Room for the driver's frame is judged before the options are gathered
  // in place, past which an overflow could not leave the arguments as they
  // were for the run again. Gathering adds at most the options struct (one
  // value, its head in a block of its own) and the frame the list of the
  // values past its inputs.
  if (st == 0) st = checkFrameRoom(ctx, unit, nargin + pushed, 1, 2 * DriverBlockHeadUnits);
  if (st != 0) {
    popValues(ctx, pushed);
    return st;
  }
  rotateTopValues(ctx, nargin + pushed, nargin);
  int n = nargin;
  st = collectOptionArguments(ctx, &n, n - 4, odesetOptionTable);
  if (st != 0) {
    rotateTopValues(ctx, nargin + pushed, pushed);
    popValues(ctx, pushed);
    return st;
  }
  RunPosition caller = ctx->runPosition;
  int32_t scope = ctx->frameIndex >= 0 ? frameAt(ctx, ctx->frameIndex)[FrameLibrary] : 0;
  st = enterFunctionFrame(ctx, &caller, unit, scope < 0 ? 0 : scope, 0, nargout, n + pushed, 0, 0,
                          0);
  if (st != 0) {
    rotateTopValues(ctx, n + pushed, pushed);
    popValues(ctx, pushed);
    ctx->runPosition = caller;
    return st;
  }
  ctx->runPosition = RunPosition{CodeLocationReadOnly, 0, 2 * getUnitHeaderLength(unit)};
  ctx->errorFunction = -1;
  return 0;
}

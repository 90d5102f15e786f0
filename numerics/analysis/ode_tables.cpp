// The coefficient tables of the ODE methods (exact fractions) and the
// options of odeset.
#include "engine/core/options.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/ode_solver.h"

// Dormand-Prince 5(4) with its fourth-degree continuous extension.
const double dormandPrinceTable[75] = {
    5, 4, 0.2, 4,
    // c
    1.0 / 5, 3.0 / 10, 4.0 / 5, 8.0 / 9, 1,
    // b
    35.0 / 384, 0, 500.0 / 1113, 125.0 / 192, -2187.0 / 6784, 11.0 / 84,
    // e: fifth- minus fourth-order weights
    71.0 / 57600, 0, -71.0 / 16695, 71.0 / 1920, -17253.0 / 339200, 22.0 / 525, -1.0 / 40,
    // A, column j: the weights of stage j+1 in stages 2 .. 6
    1.0 / 5, 3.0 / 40, 44.0 / 45, 19372.0 / 6561, 9017.0 / 3168,  //
    0, 9.0 / 40, -56.0 / 15, -25360.0 / 2187, -355.0 / 33,        //
    0, 0, 32.0 / 9, 64448.0 / 6561, 46732.0 / 5247,               //
    0, 0, 0, -212.0 / 729, 49.0 / 176,                            //
    0, 0, 0, 0, -5103.0 / 18656,                                  //
    // dense output, theta^1 .. theta^4 per stage
    1, -183.0 / 64, 37.0 / 12, -145.0 / 128,         //
    0, 0, 0, 0,                                      //
    0, 1500.0 / 371, -1000.0 / 159, 1000.0 / 371,    //
    0, -125.0 / 32, 125.0 / 12, -375.0 / 64,         //
    0, 9477.0 / 3392, -729.0 / 106, 25515.0 / 6784,  //
    0, -11.0 / 7, 11.0 / 3, -55.0 / 28,              //
    0, 3.0 / 2, -4, 5.0 / 2,                         //
};

// Bogacki-Shampine 3(2) with cubic Hermite dense output.
const double bogackiShampineTable[29] = {
    2, 3, 1.0 / 3, 1,
    // c
    1.0 / 2, 3.0 / 4,
    // b
    2.0 / 9, 1.0 / 3, 4.0 / 9,
    // e: third- minus second-order weights
    -5.0 / 72, 1.0 / 12, 1.0 / 9, -1.0 / 8,
    // A, column by column
    1.0 / 2, 0,  //
    0, 3.0 / 4,  //
    // dense output, theta^1 .. theta^3 per stage
    1, -4.0 / 3, 5.0 / 9,  //
    0, 1, -2.0 / 3,        //
    0, 4.0 / 3, -8.0 / 9,  //
    0, -1, 1,              //
};

const OptionDescriptor odesetOptionTable[] = {
    {"AbsTol", OptionTypeReal, 0, 0, {{1e-6, 0, 0, 0}}},
    {"Events", OptionTypeEmpty, 0, 0, {{0, 0, 0, 0}}},
    {"EventTime", OptionTypeEmpty, 0, 0, {{0, 0, 0, 0}}},
    {"InitialStep", OptionTypeEmpty, 0, 0, {{0, 0, 0, 0}}},
    {"MaxStep", OptionTypeEmpty, 0, 0, {{0, 0, 0, 0}}},
    {"MinStep", OptionTypeEmpty, 0, 0, {{0, 0, 0, 0}}},
    {"NormControl", OptionTypeLogical, 0, 0, {{0, 0, 0, 0}}},
    {"OnEvent", OptionTypeEmpty, 0, 0, {{0, 0, 0, 0}}},
    {"OutputFcn", OptionTypeEmpty, 0, 0, {{0, 0, 0, 0}}},
    {"Past", OptionTypeLogical, 0, 0, {{0, 0, 0, 0}}},
    {"PreArg", OptionTypeEmptyList, 0, 0, {{0, 0, 0, 0}}},
    {"Refine", OptionTypeEmpty, 0, 0, {{0, 0, 0, 0}}},
    {"RelTol", OptionTypeReal, 0, 0, {{1e-3, 0, 0, 0}}},
    {"Stats", OptionTypeLogical, 0, 0, {{0, 0, 0, 0}}},
    {"", OptionTypeEnd, 0, 0, {{0, 0, 0, 0}}},
};

int natives::odeset(EngineContext* ctx, int nargin, int, void*) {
  // The struct is built from copies, so that the arguments stay as they
  // were until it has passed the checks (an overflow there runs it again).
  if (nargin < 0) return ErrorBadArgument;
  int st = copyValuesToTop(ctx, 0, nargin);
  if (st != 0) return st;
  st = buildOptionStruct(ctx, nargin, odesetOptionTable, "odeset");
  if (st != 0) {
    popValues(ctx, nargin);
    return st;
  }
  // A value the solvers would refuse is refused where it is set.
  st = checkOdeNumericOptions(ctx, "odeset");
  if (st != 0) {
    popValues(ctx, 1);
    return st;
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return 0;
}

// The flavours of the simplex minimiser and the objectives they build from
// the user function's result.
#include "numerics/analysis/optimization_solvers.h"

#include <iterator>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"

namespace {

// fminsearch, fmincon: the result is the objective.
int realScalarObjective(EngineContext* ctx, const SolverArguments&, double* value) {
  return getRealScalar(ctx, 0, value);
}

// The real elements of the double array at depth.
int realElements(EngineContext* ctx, int depth, const double** re, int* count) {
  int d = 0;
  int32_t dims[MaxArrayDims];
  double *r = nullptr, *im = nullptr;
  int st = getDoubleArray(ctx, depth, &d, dims, count, &r, &im);
  if (st != 0) return st;
  if (im != nullptr) return ErrorWrongType;
  *re = r;
  return 0;
}

// A function whose result is empty has no equation to solve and no
// residual to reduce: its sum of squares, 0, would pass for a solution.
int refuseEmptyResult(EngineContext* ctx) {
  return reportErrorWithText(ctx, ErrorBadSize,
                             "Bad size: the function (argument 1) returned an empty result");
}

// fsolve, lsqnonlin: the sum of squares of the result's elements.
int sumOfSquares(EngineContext* ctx, const SolverArguments&, double* value) {
  const double* r = nullptr;
  int count = 0;
  int st = realElements(ctx, 0, &r, &count);
  if (st != 0) return st;
  if (count == 0) return refuseEmptyResult(ctx);
  double sum = 0;
  for (int i = 0; i < count; i++) sum += r[i] * r[i];
  *value = sum;
  return 0;
}

// lsqcurvefit: the squared distance of the result from ydata (argument 3).
int curveDistance(EngineContext* ctx, const SolverArguments& args, double* value) {
  const double *r = nullptr, *y = nullptr;
  int count = 0, ydataCount = 0;
  int st = realElements(ctx, 0, &r, &count);
  if (st == 0) st = realElements(ctx, args.depth(3), &y, &ydataCount);
  if (st != 0) return st;
  if (count != ydataCount) return ErrorIncompatibleSize;
  if (count == 0) return refuseEmptyResult(ctx);
  double sum = 0;
  for (int i = 0; i < count; i++) sum += (r[i] - y[i]) * (r[i] - y[i]);
  *value = sum;
  return 0;
}

// lsqcurvefit: xdata (argument 2) follows the point.
int pushXData(EngineContext* ctx, const SolverArguments& args, int* pushed) {
  int st = copyValuesToTop(ctx, args.depth(2), 1);
  if (st == 0) *pushed += 1;
  return st;
}

// fmincon's ninth argument is a nonlinear constraint function.
int refuseNonlinearConstraint(EngineContext*, const SolverArguments&, int*) {
  return ErrorNotSupported;
}

const OptimizationSolverDescriptor flavours[] = {
    {2, 2, 1, 0, 0, realScalarObjective, nullptr, nullptr},                    // fminsearch
    {2, 2, 1, 1, 1, sumOfSquares, nullptr, nullptr},                           // fsolve
    {2, 2, 1, 1, 0, sumOfSquares, nullptr, nullptr},                           // lsqnonlin
    {4, 4, 2, 0, 0, curveDistance, pushXData, nullptr},                        // lsqcurvefit
    {2, 8, 1, 0, 0, realScalarObjective, nullptr, linearAndBoundPenalty},      // fmincon
    {9, 9, 2, 0, 0, realScalarObjective, refuseNonlinearConstraint, nullptr},  // fmincon, 9
};

}  // namespace

const OptimizationSolverDescriptor* optimizationSolverFlavour(intptr_t word, int positional) {
  switch (word) {
    case 'm':
      return &flavours[0];
    case 's':
      return &flavours[1];
    case 'l':
      return &flavours[2];
    case 'c':
      return &flavours[3];
    case 'o':
      return positional > flavours[4].largest ? &flavours[5] : &flavours[4];
    default:
      return nullptr;
  }
}

const char* optimizationSolverName(intptr_t word) {
  switch (word) {
    case 's':
      return "fsolve";
    case 'l':
      return "lsqnonlin";
    case 'c':
      return "lsqcurvefit";
    case 'o':
      return "fmincon";
    default:
      return "fminsearch";
  }
}

bool optimizationSolverRefused(const OptimizationSolverDescriptor* flavour) {
  return flavour->argumentStep == refuseNonlinearConstraint;
}

int optimizationSolverIndex(const OptimizationSolverDescriptor* flavour) {
  return int(flavour - flavours);
}

const OptimizationSolverDescriptor* optimizationSolverAt(int index) {
  return index >= 0 && index < int(std::size(flavours)) ? &flavours[index] : nullptr;
}

// The worker of cdf, pdf and icdf. The name is copied out rather than
// narrowed in place, so that a retry after a memory overflow finds its
// arguments as they were.
#include "numerics/analysis/distribution_builtin.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/distributions.h"

namespace {

// The point and up to two parameters, indexed by stack position.
struct DistributionArgs {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  double* re[3];
  double* im[3];
  bool isNonScalar[3];
};

int readNumbers(EngineContext* ctx, int n, DistributionArgs* a) {
  return getArgsWithCommonSize(ctx, n, &a->d, a->dims, &a->count, a->re, a->im, nullptr, nullptr,
                               nullptr, nullptr, nullptr, a->isNonScalar);
}

// The numeric arguments as doubles; other numeric classes are converted.
int readOrConvertNumbers(EngineContext* ctx, int n, DistributionArgs* a) {
  int st = readNumbers(ctx, n, a);
  if (st != ErrorWrongTypeInternal) return st;
  bool changed = false;
  st = convertArgsToFloat(ctx, -n, false, &changed);
  if (st) return toNativeStatus(st);
  if (!changed) return ErrorWrongType;
  return toNativeStatus(readNumbers(ctx, n, a));
}

constexpr const char* DistributionNames =
    "the distributions are 'norm' ('normal'), 'unif' ('uniform'), 'chi2' ('chisquare'), "
    "'student' ('t'), 'f', 'exp' ('exponential'), 'beta', 'rayl' ('rayleigh'), 'cauchy', "
    "'chi', 'gamma', 'half-normal', 'laplace', 'logn' ('lognormal') and 'weib' ('weibull')";

void* functionFor(const DistributionRow* row, intptr_t mode) {
  return mode == 'p' ? row->pdf : mode == 'c' ? row->cdf : row->icdf;
}

// The argument-count rules, in their order: too few, no such function, too
// many.
int checkCount(const DistributionRow* row, void* fn, int nargin) {
  const int needed = row->hasDefaults ? 2 : 2 + row->parameters;
  if (nargin < needed) return ErrorTooFewArgin;
  if (!fn) return ErrorNotSupported;
  if (nargin > 2 + row->parameters) return ErrorTooManyArgin;
  return StatusOk;
}

// NaN for every function: a NaN point or parameter, and a scale or shape
// below 0 (a negative sigma would give a negative density).
bool outsideDomain(const DistributionRow* row, double x, double p1, double p2) {
  if (std::isnan(x) || std::isnan(p1) || (row->parameters == 2 && std::isnan(p2))) return true;
  return ((row->nonNegative & 1) && p1 < 0) || ((row->nonNegative & 2) && p2 < 0);
}

}  // namespace

int natives::cdfBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  char name[32];
  int length = 0;
  int st = getByteString(ctx, nargin - 1, name, int(sizeof name), &length);
  if (st == ErrorObjTooLarge)
    length = -1;  // no distribution has such a long name
  else if (st)
    return toNativeStatus(st);
  const int n = nargin - 1;
  DistributionArgs a;
  st = readOrConvertNumbers(ctx, n, &a);
  if (st) return toNativeStatus(st);
  const DistributionRow* row = length < 0 ? nullptr : findDistribution(name, length);
  if (!row) return reportUnknownOptionArgument(ctx, nargin - 1, DistributionNames);
  void* fn = functionFor(row, reinterpret_cast<intptr_t>(data));
  st = checkCount(row, fn, nargin);
  if (st) return st;

  double* out;
  st = pushDoubleArray(ctx, a.d, a.dims, &out, nullptr);
  if (st) return st;
  // Stack positions before the push: x at n - 1, p1 at n - 2, p2 at n - 3.
  auto value = [&](int k, int e) -> double {
    if (k >= n) return row->defaults[k > 1 ? 1 : 0];
    const int p = n - 1 - k;
    return a.re[p][a.isNonScalar[p] ? e : 0];
  };
  for (int e = 0; e < a.count; e++) {
    if (outsideDomain(row, value(0, e), value(1, e), value(2, e))) {
      out[e] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    bool ok;
    if (row->parameters == 1)
      ok = reinterpret_cast<DistributionFn1>(fn)(value(0, e), value(1, e), &out[e]);
    else
      ok = reinterpret_cast<DistributionFn2>(fn)(value(0, e), value(1, e), value(2, e), &out[e]);
    if (!ok) {
      popValues(ctx, 1);
      return ErrorNoConvergence;
    }
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

/*
 * An element scan that stops at the first NaN or Inf, plus two ways to answer a failed one: NaN
 * output or an error.
 */
#include "numerics/linalg/finite_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/errors.h"

bool allFinite(const double* re, const double* im, int64_t count) {
  // With count 0 the loop never runs, so an empty matrix counts as finite.
  for (int64_t i = 0; i < count; i++)
    if (!std::isfinite(re[i]) || (im && !std::isfinite(im[i]))) return false;
  return true;
}

void fillWithNaN(double* x, int64_t count) {
  std::fill(x, x + count, std::numeric_limits<double>::quiet_NaN());
}

int refuseNonFiniteMatrix(EngineContext* ctx) {
  return reportErrorByIdentifier(ctx, "Nuvex:badArg", -1, "Matrix with NaN or Inf elements", -1);
}

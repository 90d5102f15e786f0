#include "numerics/linalg/lapack_least_squares.h"

#include <algorithm>

#include "engine/core/status.h"
#include "numerics/linalg/finite_check.h"
#include "numerics/linalg/lapack_errors.h"

namespace {

int64_t smallSide(const LeastSquaresProblem& p) { return std::min(p.m, p.n); }

}  // namespace

LapackLayoutSize leastSquaresLayout(const LeastSquaresProblem& p) {
  const int64_t small = smallSide(p), big = std::max(p.m, p.n);
  LapackLayoutSize s;
  if (p.complex) {
    // ZGELSS: LWORK >= 2 min(m, n) + max(m, n, nrhs); RWORK 5 min(m, n).
    s.complexes(int64_t(p.m) * p.n).complexes(int64_t(p.ldb) * p.nrhs).doubles(small);
    s.doubles(5 * small).complexes(2 * small + std::max<int64_t>(big, p.nrhs));
  } else {
    // DGELSS: LWORK >= 3 min(m, n) + max(2 min(m, n), max(m, n), nrhs).
    s.doubles(int64_t(p.m) * p.n).doubles(int64_t(p.ldb) * p.nrhs).doubles(small);
    s.doubles(3 * small + std::max({2 * small, big, int64_t(p.nrhs)}));
  }
  return s;
}

LeastSquaresArrays takeLeastSquaresArrays(LapackWorkArea* w, const LeastSquaresProblem& p) {
  LeastSquaresArrays x{};
  const int64_t small = smallSide(p);
  if (p.complex) {
    x.a = takeLapackComplexes(w, int64_t(p.m) * p.n);
    x.b = takeLapackComplexes(w, int64_t(p.ldb) * p.nrhs);
    x.s = takeLapackDoubles(w, small);
    x.rwork = takeLapackDoubles(w, 5 * small);
  } else {
    x.a = takeLapackDoubles(w, int64_t(p.m) * p.n);
    x.b = takeLapackDoubles(w, int64_t(p.ldb) * p.nrhs);
    x.s = takeLapackDoubles(w, small);
  }
  return x;
}

int solveLeastSquares(LapackWorkArea* w, const LeastSquaresProblem& p, const LeastSquaresArrays& x,
                      double rcond) {
  // The drivers take an Inf or NaN in A for rank 0 and answer zeros without
  // an error; the solution of such a system is NaN.
  const int parts = p.complex ? 2 : 1;
  if (!allFinite(x.a, nullptr, parts * int64_t(p.m) * p.n)) {
    fillWithNaN(x.b, parts * int64_t(p.ldb) * p.nrhs);
    return StatusOk;
  }
  LapackInt rank = 0, info = 0;
  const LapackInt lwork = remainingLapackWork(*w, p.complex ? 16 : 8);
  double* work = reinterpret_cast<double*>(w->next);
  clearLapackError();
  if (p.complex)
    zgelss_(&p.m, &p.n, &p.nrhs, x.a, &p.m, x.b, &p.ldb, x.s, &rcond, &rank, work, &lwork, x.rwork,
            &info);
  else
    dgelss_(&p.m, &p.n, &p.nrhs, x.a, &p.m, x.b, &p.ldb, x.s, &rcond, &rank, work, &lwork, &info);
  if (int st = checkLapackParameters(info)) return st;
  return info > 0 ? ErrorNoConvergence : StatusOk;
}

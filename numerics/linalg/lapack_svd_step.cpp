/*
 * Runs the SVD for the built-ins inside a work area already reserved by the caller. The caller
 * sizes that area with svdLayout, and runSvd then takes the same arrays in the same order, so a
 * change to one needs the same change in the other. What is left of the area becomes the routine's
 * workspace, and svdNumericalRank counts the significant values afterwards.
 */
#include "numerics/linalg/lapack_svd_step.h"

#include <algorithm>
#include <cfloat>

#include "engine/core/status.h"
#include "numerics/linalg/finite_check.h"
#include "numerics/linalg/lapack_errors.h"
#include "numerics/linalg/lapack_layouts.h"

namespace {

int64_t smallSide(const SvdProblem& p) { return std::min(p.m, p.n); }

// DGESVD: LWORK >= max(1, 3k + max(m, n), 5k); ZGESVD: max(1, 2k + max(m, n)).
int64_t minimumWork(const SvdProblem& p) {
  const int64_t k = smallSide(p), big = std::max(p.m, p.n);
  // Counted in elements, not doubles: a 3 x 2 matrix needs max(1, 9, 10) = 10 when real and 7
  // complex elements otherwise.
  return p.complex ? std::max<int64_t>(1, 2 * k + big) : std::max<int64_t>({1, 3 * k + big, 5 * k});
}

}  // namespace

LapackInt svdUColumns(const SvdProblem& p) {
  return p.jobu == 'A' ? p.m : p.jobu == 'S' ? LapackInt(smallSide(p)) : 0;
}

LapackInt svdVtRows(const SvdProblem& p) {
  return p.jobvt == 'A' ? p.n : p.jobvt == 'S' ? LapackInt(smallSide(p)) : 0;
}

LapackLayoutSize svdLayout(const SvdProblem& p) {
  const int64_t parts = p.complex ? 2 : 1, k = smallSide(p);
  LapackLayoutSize s;
  s.doubles(parts * p.m * p.n).doubles(k);
  // ZGESVD writes 5 min(m, n) doubles of RWORK whatever the jobs.
  if (p.complex) s.doubles(5 * k);
  s.doubles(parts * p.m * svdUColumns(p)).doubles(parts * svdVtRows(p) * p.n);
  return s.doubles(parts * minimumWork(p));
}

int runSvd(LapackWorkArea* w, const SvdProblem& p, const double* re, const double* im,
           SvdArrays* x) {
  const int64_t parts = p.complex ? 2 : 1, k = smallSide(p);
  x->a = takeLapackDoubles(w, parts * p.m * p.n);
  x->s = takeLapackDoubles(w, k);
  x->rwork = p.complex ? takeLapackDoubles(w, 5 * k) : nullptr;
  x->ldu = std::max<LapackInt>(1, p.m);
  x->u = takeLapackDoubles(w, parts * p.m * svdUColumns(p));
  // With no rows of V' asked for, the leading dimension must still be 1.
  x->ldvt = std::max<LapackInt>(1, svdVtRows(p));
  x->vt = takeLapackDoubles(w, parts * svdVtRows(p) * p.n);
  // The test comes after the takes so that s, u and vt already point to memory that can be filled.
  if (!allFinite(re, im, int64_t(p.m) * p.n)) {
    // The routines take such a matrix for one of lower rank; it has no
    // decomposition: every value is NaN.
    fillWithNaN(x->s, k);
    fillWithNaN(x->u, parts * p.m * svdUColumns(p));
    fillWithNaN(x->vt, parts * svdVtRows(p) * p.n);
    return StatusOk;
  }
  // Read after the last take, because everything still free goes to the routine.
  const LapackInt lwork = remainingLapackWork(*w, p.complex ? 16 : 8);
  double* work = reinterpret_cast<double*>(w->next);
  const LapackInt lda = std::max<LapackInt>(1, p.m);
  LapackInt info = 0;
  clearLapackError();
  if (p.complex) {
    packComplexForLapack(re, im, x->a, p.m, p.n);
    zgesvd_(&p.jobu, &p.jobvt, &p.m, &p.n, x->a, &lda, x->s, x->u, &x->ldu, x->vt, &x->ldvt, work,
            &lwork, x->rwork, &info, 1, 1);
  } else {
    packRealForLapack(re, x->a, p.m, p.n);
    dgesvd_(&p.jobu, &p.jobvt, &p.m, &p.n, x->a, &lda, x->s, x->u, &x->ldu, x->vt, &x->ldvt, work,
            &lwork, &info, 1, 1);
  }
  if (int st = checkLapackParameters(info)) return st;
  return info > 0 ? ErrorNoConvergence : StatusOk;
}

int svdNumericalRank(const SvdProblem& p, const double* s, double tolerance) {
  const int k = int(smallSide(p));
  if (k == 0) return 0;
  if (tolerance < 0) tolerance = std::max(p.m, p.n) * s[0] * DBL_EPSILON;
  // Relies on the decreasing order and stops at the first value not above the tolerance. A NaN
  // compares false, so values filled with NaN count as rank 0.
  int r = 0;
  while (r < k && s[r] > tolerance) r++;
  return r;
}

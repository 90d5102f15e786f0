// qz through DGGES/ZGGES: the generalised Schur form of (A, B),
// [AA, BB, Q, Z] with A = Q AA Z and B = Q BB Z.
#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_errors.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_results.h"
#include "numerics/linalg/lapack_workspace.h"

namespace {

// Pointers into the work area, owning nothing. a and b start as copies of A and B and end as AA
// and BB; vsl is meaningful from three outputs on, vsr only with four.
struct PencilArrays {
  double *a, *b, *vsl, *vsr;
};

// DGGES: LWORK >= 8n + 16 (newer releases: max(8n, 6n + 16)); ZGGES:
// LWORK >= 2n, RWORK 8n.
LapackLayoutSize qzLayout(int64_t n, bool complex, int outputs) {
  // Vectors that were not asked for take no room: with n = 3 and three outputs, vl is 9 and vr is
  // 0. The parts listed below must match the order and sizes of what decompose takes.
  const int64_t vl = outputs >= 3 ? n * n : 0, vr = outputs == 4 ? n * n : 0;
  LapackLayoutSize s;
  if (complex)
    return s.complexes(n * n)
        .complexes(n * n)
        .complexes(n)
        .complexes(n)
        .complexes(vl)
        .complexes(vr)
        .doubles(8 * n)
        .complexes(std::max<int64_t>(1, 2 * n));
  return s.doubles(n * n)
      .doubles(n * n)
      .doubles(n)
      .doubles(n)
      .doubles(n)
      .doubles(vl)
      .doubles(vr)
      .doubles(8 * n + 16);
}

// A figure in bytes. AA and BB are counted even when only one output is wanted, hence k is at
// least 2. For a real pair with n = 2 and two outputs it is 8 * (8 + 22 + 16) = 368.
int64_t qzFigure(int64_t n, bool complex, int outputs) {
  const int64_t k = std::max(2, outputs);
  return 8 * (complex ? 2 * k * n * n + 12 * n + 1 : k * n * n + 11 * n + 16);
}

// Carves up the work area in qzLayout's order, copies the pair in and runs the QZ routine on the
// copies, so the arguments on the stack stay as they were if it fails.
int decompose(LapackWorkArea* w, int n, const double* const parts[4], bool complex, int outputs,
              PencilArrays* x) {
  // A leading dimension must be at least 1 even for an array that is not referenced, so 1 stands
  // in for the unwanted vectors.
  const LapackInt order = n, ldl = outputs >= 3 ? n : 1, ldr = outputs == 4 ? n : 1;
  const char jobvsl = outputs >= 3 ? 'V' : 'N', jobvsr = outputs == 4 ? 'V' : 'N';
  const int64_t nn = int64_t(n) * n, scale = complex ? 2 : 1;
  x->a = takeLapackDoubles(w, scale * nn);
  x->b = takeLapackDoubles(w, scale * nn);
  LapackInt sdim = 0, info = 0, unused = 0;
  clearLapackError();
  if (complex) {
    double* alpha = takeLapackComplexes(w, n);
    double* beta = takeLapackComplexes(w, n);
    x->vsl = takeLapackComplexes(w, outputs >= 3 ? nn : 0);
    x->vsr = takeLapackComplexes(w, outputs == 4 ? nn : 0);
    double* rwork = takeLapackDoubles(w, 8 * int64_t(n));
    // Measured after the last take, because all that remains becomes the workspace. The unit is 16
    // bytes, since LWORK counts complex elements here; the real branch divides by 8.
    const LapackInt lwork = remainingLapackWork(*w, 16);
    packComplexForLapack(parts[0], parts[1], x->a, n, n);
    packComplexForLapack(parts[2], parts[3], x->b, n, n);
    zgges_(&jobvsl, &jobvsr, "N", nullptr, &order, x->a, &order, x->b, &order, &sdim, alpha, beta,
           x->vsl, &ldl, x->vsr, &ldr, reinterpret_cast<double*>(w->next), &lwork, rwork, &unused,
           &info, 1, 1, 1);
  } else {
    double* alphar = takeLapackDoubles(w, n);
    double* alphai = takeLapackDoubles(w, n);
    double* beta = takeLapackDoubles(w, n);
    x->vsl = takeLapackDoubles(w, outputs >= 3 ? nn : 0);
    x->vsr = takeLapackDoubles(w, outputs == 4 ? nn : 0);
    const LapackInt lwork = remainingLapackWork(*w, 8);
    packRealForLapack(parts[0], x->a, n, n);
    packRealForLapack(parts[2], x->b, n, n);
    dgges_(&jobvsl, &jobvsr, "N", nullptr, &order, x->a, &order, x->b, &order, &sdim, alphar,
           alphai, beta, x->vsl, &ldl, x->vsr, &ldr, reinterpret_cast<double*>(w->next), &lwork,
           &unused, &info, 1, 1, 1);
  }
  // Any nonzero info (no convergence, or a failed reordering) is a bad argument.
  if (int st = checkLapackParameters(info)) return st;
  return info != 0 ? ErrorBadArgument : StatusOk;
}

}  // namespace

int natives::qz(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin != 2) return nargin < 2 ? ErrorTooFewArgin : ErrorTooManyArgin;
  const int outputs = std::max(nargout, 1);
  if (outputs > 4) return ErrorTooManyArgout;
  if (checkArgumentSignature(ctx, 2, "CC") != 0) return ErrorWrongType;
  int m = 0, n = 0, mb = 0, nb = 0;
  double *are, *aim, *bre, *bim;
  // Stack positions count from the top, so the last argument B is at 0 and A at 1.
  getDoubleMatrix(ctx, 1, &m, &n, &are, &aim);
  getDoubleMatrix(ctx, 0, &mb, &nb, &bre, &bim);
  // Squareness is tested before agreement: a 2 x 3 argument gives the bad size error, while a 2 x
  // 2 with a 3 x 3 gives the incompatible one.
  if (m != n || mb != nb) return ErrorBadSize;
  if (n != nb) return ErrorIncompatibleSize;
  if (n == 0) {
    if (int st = checkLapackRoom(ctx, 0, 0, outputs, 0)) return st;
    popValues(ctx, 2);
    pushEmptyResults(ctx, outputs);
    return StatusOk;
  }
  // One complex argument makes the whole computation, and every result, complex.
  const bool complex = aim != nullptr || bim != nullptr;
  const LapackRoom room{qzFigure(n, complex, outputs), outputs * matrixCells(n, n, complex),
                        outputs, qzLayout(n, complex, outputs).bytes};
  if (int st = reserveLapackResults(ctx, 2, room)) return st;
  LapackWorkArea w = openLapackWorkArea(ctx);
  const double* const parts[4] = {are, aim, bre, bim};
  PencilArrays x;
  if (int st = decompose(&w, n, parts, complex, outputs, &x)) {
    // The arguments stay on the stack on this path; only the placeholder goes.
    releaseLapackResults(ctx);
    return st;
  }
  // From here the results overwrite the arguments' former cells. The arrays in x lie above the
  // room reserved for them, so they can still be read during the pushes.
  dropLapackArguments(ctx, 2);
  // Z = VSR' (conjugate transpose for complex), Q = VSL, BB, AA on top.
  double *re, *im = nullptr;
  // LAPACK gives A = VSL AA VSR^H, while this built-in defines A = Q AA Z, so Z is the transposed
  // VSR. Pushing runs from the last output to the first, leaving AA on top.
  if (outputs == 4) {
    pushDoubleMatrix(ctx, n, n, &re, complex ? &im : nullptr);
    if (complex)
      unpackComplexConjTransposedFromLapack(x.vsr, re, im, n, n);
    else
      unpackRealTransposedFromLapack(x.vsr, re, n, n);
  }
  if (outputs >= 3) pushFromLapack(ctx, x.vsl, n, n, n, complex);
  if (outputs >= 2) pushFromLapack(ctx, x.b, n, n, n, complex);
  pushFromLapack(ctx, x.a, n, n, n, complex);
  return StatusOk;
}

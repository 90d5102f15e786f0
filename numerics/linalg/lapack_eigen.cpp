// eig through DGEEV/ZGEEV (one matrix) and DGEGV/ZGEGV (the generalised
// problem A v = lambda B v): the eigenvalues in LAPACK's order, or [V, D].
#include <algorithm>
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_errors.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_results.h"
#include "numerics/linalg/lapack_workspace.h"

namespace {

// Computes eigenvalues and, on request, right eigenvectors of a square matrix or matrix pair taken
// from the value stack. The entry point checks the arguments, reserves room for the work area and
// the results, and lets one of two solvers carve its arrays out of that area and call LAPACK. The
// solver leaves pointers into the work area in an EigenResult, which is then turned into stack
// values. Each layout function must list the same blocks as its solver takes, because whatever is
// left after the last take becomes LAPACK's workspace.
struct SquareMatrix {
  int n = 0;
  double *re = nullptr, *im = nullptr;
};

// The eigenvalues as real and imaginary parts (im null when all are real)
// and, with vectors, LAPACK's right eigenvectors: real pairs keyed on the
// imaginary parts, or complex columns.
struct EigenResult {
  // These pointers refer to blocks of the work area and own nothing, so they must be read before
  // that area is reused.
  double* valuesRe = nullptr;
  double* valuesIm = nullptr;
  double* vectors = nullptr;
  bool complexVectors = false;
};

// The cells of the results: an n x 1 complex column, or complex V and D.
int64_t eigenResultCells(int64_t n, int outputs) { return outputs == 1 ? 2 * n : 4 * n * n; }

// A NaN compares unequal to zero and so counts as nonzero, while -0 counts as zero.
bool anyNonZero(const double* x, int n) {
  for (int i = 0; i < n; i++)
    if (x[i] != 0) return true;
  return false;
}

// Pushes the eigenvalues, or D and V with V on top.
void pushEigenResults(EngineContext* ctx, const EigenResult& r, int n, int outputs) {
  // Whether the output is complex follows from the eigenvalues, not the input: a real matrix with
  // a conjugate pair gives complex results.
  const bool complex = r.valuesIm != nullptr;
  double *re, *im = nullptr;
  if (outputs == 1) {
    pushDoubleMatrix(ctx, n, 1, &re, complex ? &im : nullptr);
    std::copy(r.valuesRe, r.valuesRe + n, re);
    if (complex) std::copy(r.valuesIm, r.valuesIm + n, im);
    return;
  }
  pushDoubleMatrix(ctx, n, n, &re, complex ? &im : nullptr);
  unpackRealDiagonalMatrix(r.valuesRe, re, n, n);
  if (complex) unpackRealDiagonalMatrix(r.valuesIm, im, n, n);
  // This test has to come first: complex input also sets valuesIm, and its interleaved columns
  // would otherwise be read as real pairs.
  if (r.complexVectors) {
    pushDoubleMatrix(ctx, n, n, &re, &im);
    unpackComplexFromLapack(r.vectors, re, im, n, n);
  } else if (complex) {
    pushDoubleMatrix(ctx, n, n, &re, &im);
    // With imaginary parts {2, -2, 0}, columns 0 and 1 hold the real and imaginary parts of one
    // conjugate pair of vectors, and column 2 is a real vector.
    unpackRealEigenvectorPairs(r.vectors, r.valuesIm, re, im, n);
  } else {
    pushDoubleMatrix(ctx, n, n, &re, nullptr);
    unpackRealFromLapack(r.vectors, re, n, n);
  }
}

// The real and imaginary parts of n interleaved complex values.
void splitComplexValues(const double* values, double* re, double* im, int n) {
  for (int i = 0; i < n; i++) {
    re[i] = values[2 * i];
    im[i] = values[2 * i + 1];
  }
}

// Argument errors are looked at first; any positive info then becomes ErrorNoConvergence.
int finishLapackCall(int32_t info) {
  if (int st = checkLapackParameters(info)) return st;
  return info > 0 ? ErrorNoConvergence : StatusOk;
}

// ---- one matrix ----

LapackLayoutSize oneMatrixLayout(int64_t n, bool complex, bool vectors) {
  LapackLayoutSize s;
  if (complex) {
    // ZGEEV: LWORK >= 2n, RWORK 2n; the split values take 2n more.
    s.complexes(n * n).complexes(n).complexes(vectors ? n * n : 0);
    s.doubles(2 * n).doubles(2 * n).complexes(std::max<int64_t>(1, 2 * n));
  } else {
    // DGEEV: LWORK >= 3n, 4n with vectors.
    s.doubles(n * n).doubles(n).doubles(n).doubles(vectors ? n * n : 0);
    s.doubles(std::max<int64_t>(1, (vectors ? 4 : 3) * n));
  }
  return s;
}

// A count separate from the layout's bytes, handed over beside them in LapackRoom. For real n = 2
// with vectors it is 8 * (6 + 8 + 4) = 144.
int64_t oneMatrixFigure(int64_t n, bool complex, bool vectors) {
  if (complex) return 16 * n * n * (vectors ? 2 : 1) + 32 * n + 16 * std::max<int64_t>(1, 2 * n);
  return 8 * (std::max<int64_t>(1, 3 * n) + n * n * (vectors ? 2 : 1) + 2 * n);
}

int solveOneMatrix(LapackWorkArea* w, const SquareMatrix& a, bool vectors, EigenResult* r) {
  // LAPACK wants a leading dimension of at least 1 even for an array it does not reference, hence
  // 1 rather than 0 without vectors.
  const LapackInt n = a.n, one = 1, ldv = vectors ? n : 1;
  const char jobvr = vectors ? 'V' : 'N';
  // Widened before multiplying, since n * n can overflow a 32-bit integer.
  const int64_t nn = int64_t(n) * n;
  LapackInt info = 0;
  if (a.im != nullptr) {
    double* x = takeLapackComplexes(w, nn);
    double* values = takeLapackComplexes(w, n);
    r->vectors = takeLapackComplexes(w, vectors ? nn : 0);
    r->complexVectors = true;
    double* rwork = takeLapackDoubles(w, 2 * int64_t(n));
    // One block of 2n doubles: real parts in the first half, imaginary parts in the second.
    r->valuesRe = takeLapackDoubles(w, 2 * int64_t(n));
    r->valuesIm = r->valuesRe + n;
    // Must follow the last take, as it measures what is left, here in 16-byte complex elements.
    const LapackInt lwork = remainingLapackWork(*w, 16);
    packComplexForLapack(a.re, a.im, x, n, n);
    // An error record left by an earlier call would make checkLapackParameters fail this one.
    clearLapackError();
    // Left vectors are not requested, so rwork merely fills that argument's place. The trailing 1,
    // 1 are the hidden Fortran lengths of the two option strings.
    zgeev_("N", &jobvr, &n, x, &n, values, rwork, &one, r->vectors, &ldv,
           reinterpret_cast<double*>(w->next), &lwork, rwork, &info, 1, 1);
    if (int st = finishLapackCall(info)) return st;
    splitComplexValues(values, r->valuesRe, r->valuesIm, n);
    return StatusOk;
  }
  double* x = takeLapackDoubles(w, nn);
  r->valuesRe = takeLapackDoubles(w, n);
  r->valuesIm = takeLapackDoubles(w, n);
  r->vectors = takeLapackDoubles(w, vectors ? nn : 0);
  const LapackInt lwork = remainingLapackWork(*w, 8);
  packRealForLapack(a.re, x, n, n);
  clearLapackError();
  dgeev_("N", &jobvr, &n, x, &n, r->valuesRe, r->valuesIm, x, &one, r->vectors, &ldv,
         reinterpret_cast<double*>(w->next), &lwork, &info, 1, 1);
  if (int st = finishLapackCall(info)) return st;
  // A null valuesIm makes pushEigenResults produce real matrices.
  if (!anyNonZero(r->valuesIm, n)) r->valuesIm = nullptr;
  return StatusOk;
}

// ---- two matrices ----

LapackLayoutSize twoMatrixLayout(int64_t n, bool complex, bool vectors) {
  LapackLayoutSize s;
  if (complex) {
    // ZGEGV: LWORK >= 2n, RWORK 8n; the split values take 2n more.
    s.complexes(n * n).complexes(n * n).complexes(n).complexes(n);
    s.complexes(vectors ? n * n : 0).doubles(8 * n).doubles(2 * n);
    s.complexes(std::max<int64_t>(1, 2 * n));
  } else {
    // DGEGV: LWORK >= 8n.
    s.doubles(n * n).doubles(n * n).doubles(n).doubles(n).doubles(n);
    s.doubles(vectors ? n * n : 0).doubles(std::max<int64_t>(1, 8 * n));
  }
  return s;
}

// As with one matrix, this is counted apart from the layout; squares covers both inputs plus the
// vectors when wanted.
int64_t twoMatrixFigure(int64_t n, bool complex, bool vectors) {
  const int64_t squares = n * n * (vectors ? 3 : 2);
  if (complex) return 16 * (std::max<int64_t>(1, 2 * n) + squares) + 96 * n;
  return 16 * (3 * n + std::max<int64_t>(1, 8 * n) + squares);
}

// lambda = alpha conj(beta) / |beta|^2 (non-finite for a zero beta).
void divideComplexValues(const double* alpha, const double* beta, double* re, double* im, int n) {
  for (int i = 0; i < n; i++) {
    const double ar = alpha[2 * i], ai = alpha[2 * i + 1];
    const double br = beta[2 * i], bi = beta[2 * i + 1];
    // For alpha = 4 + 2i and beta = 1 + i, d is 2, giving (4 + 2) / 2 = 3 and (2 - 4) / 2 = -1,
    // that is 3 - i.
    const double d = br * br + bi * bi;
    re[i] = (ar * br + ai * bi) / d;
    im[i] = (ai * br - ar * bi) / d;
  }
}

int solveTwoMatrices(LapackWorkArea* w, const SquareMatrix& a, const SquareMatrix& b, bool vectors,
                     EigenResult* r) {
  const LapackInt n = a.n, one = 1, ldv = vectors ? n : 1;
  const char jobvr = vectors ? 'V' : 'N';
  const int64_t nn = int64_t(n) * n;
  LapackInt info = 0;
  // One complex matrix sends both through ZGEGV, so the other may arrive here with a null im.
  if (a.im != nullptr || b.im != nullptr) {
    double* x = takeLapackComplexes(w, nn);
    double* y = takeLapackComplexes(w, nn);
    double* alpha = takeLapackComplexes(w, n);
    double* beta = takeLapackComplexes(w, n);
    r->vectors = takeLapackComplexes(w, vectors ? nn : 0);
    r->complexVectors = true;
    double* rwork = takeLapackDoubles(w, 8 * int64_t(n));
    r->valuesRe = takeLapackDoubles(w, 2 * int64_t(n));
    r->valuesIm = r->valuesRe + n;
    const LapackInt lwork = remainingLapackWork(*w, 16);
    packComplexForLapack(a.re, a.im, x, n, n);
    packComplexForLapack(b.re, b.im, y, n, n);
    clearLapackError();
    zgegv_("N", &jobvr, &n, x, &n, y, &n, alpha, beta, rwork, &one, r->vectors, &ldv,
           reinterpret_cast<double*>(w->next), &lwork, rwork, &info, 1, 1);
    if (int st = finishLapackCall(info)) return st;
    divideComplexValues(alpha, beta, r->valuesRe, r->valuesIm, n);
    return StatusOk;
  }
  double* x = takeLapackDoubles(w, nn);
  double* y = takeLapackDoubles(w, nn);
  double* alphar = takeLapackDoubles(w, n);
  double* alphai = takeLapackDoubles(w, n);
  double* beta = takeLapackDoubles(w, n);
  r->vectors = takeLapackDoubles(w, vectors ? nn : 0);
  const LapackInt lwork = remainingLapackWork(*w, 8);
  packRealForLapack(a.re, x, n, n);
  packRealForLapack(b.re, y, n, n);
  clearLapackError();
  dgegv_("N", &jobvr, &n, x, &n, y, &n, alphar, alphai, beta, x, &one, r->vectors, &ldv,
         reinterpret_cast<double*>(w->next), &lwork, &info, 1, 1);
  if (int st = finishLapackCall(info)) return st;
  // The quotients in place of ALPHAR and ALPHAI; the pairs' vectors stay
  // keyed on the imaginary parts.
  const bool complex = anyNonZero(alphai, n);
  for (int i = 0; i < n; i++) {
    alphar[i] /= beta[i];
    // When all imaginary parts are zero they are left undivided, since 0 / 0 would give NaN for a
    // zero beta.
    if (complex) alphai[i] /= beta[i];
  }
  r->valuesRe = alphar;
  r->valuesIm = complex ? alphai : nullptr;
  return StatusOk;
}

// The pointers and n are filled in even when the shape is rejected.
int readSquare(EngineContext* ctx, int position, SquareMatrix* a) {
  int m = 0;
  getDoubleMatrix(ctx, position, &m, &a->n, &a->re, &a->im);
  return m == a->n ? StatusOk : ErrorBadSize;
}

}  // namespace

int natives::lapackEig(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin < 1 || nargin > 2) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  // A call with no requested output still yields one result.
  const int outputs = std::max(nargout, 1);
  if (outputs > 2) return ErrorTooManyArgout;
  if (checkArgumentSignature(ctx, nargin, "C[C") != 0) return ErrorWrongType;
  SquareMatrix a, b;
  // Position 0 is the last argument, so A sits at nargin - 1 and B, when given, at 0.
  if (int st = readSquare(ctx, nargin - 1, &a)) return st;
  if (nargin == 2) {
    if (int st = readSquare(ctx, 0, &b)) return st;
    if (b.n != a.n) return ErrorIncompatibleSize;
  }
  const int n = a.n;
  const bool vectors = outputs == 2;
  // LAPACK is not called for an empty matrix; the arguments are replaced by empty results.
  if (n == 0) {
    if (int st = checkLapackRoom(ctx, 0, 0, outputs, 0)) return st;
    popValues(ctx, nargin);
    pushEmptyResults(ctx, outputs);
    return StatusOk;
  }
  // Must agree with the solvers' own choice of branch, because it selects the layout they carve
  // up.
  const bool complex = a.im != nullptr || (nargin == 2 && b.im != nullptr);
  LapackRoom room{0, eigenResultCells(n, outputs), outputs, 0};
  if (nargin == 1) {
    room.figure = oneMatrixFigure(n, complex, vectors);
    room.workBytes = oneMatrixLayout(n, complex, vectors).bytes;
  } else {
    room.figure = twoMatrixFigure(n, complex, vectors);
    room.workBytes = twoMatrixLayout(n, complex, vectors).bytes;
  }
  // From here on, a failure has to release the reservation; earlier errors simply return.
  if (int st = reserveLapackResults(ctx, nargin, room)) return st;
  LapackWorkArea w = openLapackWorkArea(ctx);
  EigenResult r;
  const int st =
      nargin == 1 ? solveOneMatrix(&w, a, vectors, &r) : solveTwoMatrices(&w, a, b, vectors, &r);
  if (st) {
    releaseLapackResults(ctx);
    return st;
  }
  // The arguments can go only now, after the solver has packed its copies; r points into the work
  // area, not into them.
  dropLapackArguments(ctx, nargin);
  pushEigenResults(ctx, r, n, outputs);
  return StatusOk;
}

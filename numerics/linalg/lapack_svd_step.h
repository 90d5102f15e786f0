// The DGESVD/ZGESVD step shared by svd, cond, rank, orth and null: the
// matrix packed into the work area, then the singular values and, by the
// job letters, U ("A": m x m, "S": m x min(m, n)) and V' ("A": n x n,
// "S": min(m, n) x n).
#pragma once

#include "numerics/linalg/lapack_prototypes.h"
#include "numerics/linalg/lapack_workspace.h"

struct SvdProblem {
  LapackInt m, n;
  bool complex;
  char jobu, jobvt;
};

struct SvdArrays {
  double* a;
  double* s;  // min(m, n) values, decreasing
  double* rwork;
  double* u;   // ldu x columns of U
  double* vt;  // ldvt x n
  LapackInt ldu, ldvt;
};

// The columns of U and the rows of V' the job letters ask for.
LapackInt svdUColumns(const SvdProblem& p);
LapackInt svdVtRows(const SvdProblem& p);
// The arrays and the routine's documented minimum workspace.
LapackLayoutSize svdLayout(const SvdProblem& p);
// Packs A (re, im or null) and decomposes it: 0, 9 when the values did not
// converge, 107 for a parameter error. A with NaN or Inf elements gives NaN
// values and vectors.
int runSvd(LapackWorkArea* w, const SvdProblem& p, const double* re, const double* im,
           SvdArrays* x);
// The number of leading singular values above the tolerance; a negative
// one stands for max(m, n) s1 2^-52.
int svdNumericalRank(const SvdProblem& p, const double* s, double tolerance = -1);

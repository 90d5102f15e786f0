// What care and dare do with an answer before they give it: care's Schur
// answer is refined by Newton's method (Kleinman's iteration in correction
// form) and both are checked to be stabilising; dare's answer comes from
// the structure-preserving doubling iteration where the symplectic matrix
// cannot be formed (A singular) or its Schur answer fails. Matrices are row
// by row in caller-lent memory; nothing is allocated.
#pragma once

#include <cstdint>

// A'X + XA - (XB + S) R^-1 (B'X + S') + Q = 0 (A, Q n x n, B and S n x m,
// R m x m; r and s null for I and 0), or with gramian set A'X + XA - XGX + Q
// = 0 with G (n x n) in b's place. The quadratic term is formed from
// XB + S, never from B R^-1 B': where X is large and XB small (a heavily
// weighted state that B barely moves) X G X would round to noise.
// symmetric: Q and R (or G) are, so X is made symmetric too.
struct ContinuousRiccati {
  const double *a, *b, *q, *r, *s;
  int n, m;
  bool gramian, symmetric;
};

// X = A'XA - A'XB (R + B'XB)^-1 B'XA + Q, that is X = A'X (I + GX)^-1 A + Q
// with G = B R^-1 B' (A, G, Q n x n, B n x m, R m x m or null for I).
struct DiscreteRiccati {
  const double *a, *b, *q, *r, *g;
  int n, m;
  bool symmetric;
};

// Doubles of workspace for the functions below, for orders n and m.
int64_t getRiccatiRefineWorkspaceSize(int n, int m);

// The residual into res, normalised by norm(Q) + 2 norm(A) norm(X) plus the
// norm of the quadratic term (Frobenius norms); the return.
double continuousResidual(const ContinuousRiccati& p, const double* x, double* res, double* work);

// Newton steps (A - BK)' D + D (A - BK) + Res(X) = 0, X += D, with the gain
// K = R^-1 (B'X + S') (GX with G), while the normalised residual falls;
// returns the smallest one met (X the answer that has it). far: X is a
// stabilising start far from the answer, where the residual may grow for
// some steps before it falls.
double refineContinuousByNewton(const ContinuousRiccati& p, double* x, double* work,
                                bool far = false);

// A stabilising X for Newton's method to start from where the Schur answer
// fails: Bass's gain K0 = B' Z^-1 with (A + bI) Z + Z (A + bI)' = 2 B B',
// b above every |Re lambda(A)|, puts the eigenvalues of A - B K0 left of -b
// when (A, B) is controllable; X is then the cost of that loop, from
// (A - BK0)' X + X (A - BK0) + Q + K0'R K0 - S K0 - K0'S' = 0, and Newton's
// steps from it (Kleinman's iteration) keep the loop stable. False for the
// form with G, or when a solver fails.
bool startFromStabilisingGain(const ContinuousRiccati& p, double* x, double* work);

// The eigenvalues of the closed loop A - BK into re, im (n each), the loop
// itself left in the workspace's first n x n doubles; false when their
// Schur iteration fails.
bool continuousClosedLoop(const ContinuousRiccati& p, const double* x, double* re, double* im,
                          double* work);

// The residual of dare into res, normalised by norm(Q) + norm(X) +
// norm(A'XA) + norm(A'XB K) with the gain K = (R + B'XB)^-1 B'XA; the
// return.
double discreteResidual(const DiscreteRiccati& p, const double* x, double* res, double* work);

// Newton steps (Hewer's iteration in correction form): (A - BK)' D (A - BK)
// - D + Res(X) = 0, X += D, while the normalised residual falls; returns
// the smallest one met (X the answer that has it).
double refineDiscreteByNewton(const DiscreteRiccati& p, double* x, double* work);

// The doubling iteration A <- A W^-1 A, G <- G + A W^-1 G A',
// Q <- Q + A' Q W^-1 A with W = I + G Q, from (A, G, Q): Q converges to the
// stabilising X where one exists (quadratically, as the closed loop's
// spectral radius squared each step), without inverting A. False when it
// does not settle.
bool solveDiscreteByDoubling(const DiscreteRiccati& p, double* x, double* work);

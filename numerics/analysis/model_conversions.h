// Conversions of linear time-invariant models: discretisation by zero-order
// hold, first-order hold and pole-zero matching, state space to transfer
// function and back, zeros-poles-gain to state space. Polynomials run from
// the highest power down with their degree given; matrices are row by row:
// A (n x n), B (n x m), C (p x n), D (p x m). The caller lends every
// workspace; nothing is allocated and numerical trouble (a singular matrix,
// an eigenvalue iteration that fails) gives non-finite values, not errors.
#pragma once

#include <cstdint>

// Zero-order hold of num/den (numDegree <= denDegree = n): denOut n+1
// coefficients (monic) from the mapped poles e^(pT); numOut n+1 for equal
// degrees, else n, interpolated on the unit circle from the values of the
// sampled model (the balanced companion form in time units where the
// period and the poles are of order 1), with its leading coefficient and
// its value at z = 1 (the gain at s = 0, or as the frequency goes to 0)
// exact: each coefficient is then within rounding of the numerator's size
// on the circle at any order and any spread of the poles against T.
// work: transferFunctionZohWorkspace(n) doubles.
void discretizeTransferFunctionZoh(const double* num, int numDegree, const double* den, int n,
                                   double t, double* numOut, double* denOut, double* work);
int64_t transferFunctionZohWorkspace(int n);

// Every exponential of the hold methods is taken of the balanced matrix
// (a diagonal similarity by powers of two, which changes no response), so
// that badly scaled models are sampled as accurately as well scaled ones.

// Ad and Bd from exp(T [A B; 0 0]). work: stateSpaceZohWorkspace(n, m).
void discretizeStateSpaceZoh(const double* a, const double* b, int n, int m, double t, double* ad,
                             double* bd, double* work);
int64_t stateSpaceZohWorkspace(int n, int m);

// The same in the balanced coordinates x = D x' (D in scale, n doubles):
// Ad' = D^-1 Ad D and Bd' = D^-1 Bd, which a recursion runs without the
// scales' range of magnitudes. Same workspace.
void discretizeStateSpaceZohBalanced(const double* a, const double* b, int n, int m, double t,
                                     double* ad, double* bd, double* scale, double* work);

// First-order hold: Ad, Bd and Dd (p x m; d may be null for zero) from
// exp([AT BT 0; 0 0 I; 0 0 0]); x0 -= G2 u0 when both are given.
// work: stateSpaceFohWorkspace(n, m) doubles.
void discretizeStateSpaceFoh(const double* a, const double* b, const double* c, const double* d,
                             int n, int m, int p, double t, double* ad, double* bd, double* dd,
                             double* work, double* x0, const double* u0);
int64_t stateSpaceFohWorkspace(int n, int m);

// The companion form of num/den (numDegree <= n) in the time units of the
// zero-order hold, where the poles are of order 1 at most: a (n x n), b
// (n), c (n) and direct, with y = c x + direct u. Returns the period t in
// those units; a sampled model is the same in either unit.
double scaleTransferFunctionStates(const double* num, int numDegree, const double* den, int n,
                                   double t, double* a, double* b, double* c, double* direct);

// num/den (numDegree <= n) sampled by a zero-order hold at period t > 0 as
// the recursion x' = ad x + bd u, y = scale (c x) + direct u, from the
// companion form in those time units, balanced: well conditioned at any
// order, where the sampled polynomials (poles crowding at z = 1) are not.
// ad n x n, bd and c n doubles; work: sampledTransferWorkspace(n).
struct SampledOutput {
  double scale, direct;
};
SampledOutput sampleTransferFunctionStates(const double* num, int numDegree, const double* den,
                                           int n, double t, double* ad, double* bd, double* c,
                                           double* work);
int64_t sampledTransferWorkspace(int n);

// First-order hold the same way, as (z - 1) / T times the zero-order hold
// of num / (den s): numOut n+1 coefficients, denOut monic.
void discretizeTransferFunctionFoh(const double* num, int numDegree, const double* den, int n,
                                   double t, double* numOut, double* denOut, double* work);
int64_t transferFunctionFohWorkspace(int n);

// Poles and zeros mapped by z = e^(sT), one zero at infinity kept for a
// strictly proper model, and the gain matched at z = 1 (as the frequency
// goes to 0 where poles or zeros lie at s = 0): denOut n+1 coefficients,
// numOut numDegree+1 when numDegree >= n, else n.
void discretizeByPoleZeroMatching(const double* num, int numDegree, const double* den, int n,
                                  double t, double* numOut, double* denOut, double* work);
int64_t poleZeroMatchingWorkspace(int numDegree, int denDegree);

// The monic real polynomial with roots e^(rT) for the roots r of coeffs,
// and extraRootsAtMinusOne roots -1 after them: degree + extra + 1
// coefficients. work: see mapRootsWorkspace.
void mapPolynomialRootsByExponential(const double* coeffs, int degree, int extraRootsAtMinusOne,
                                     double t, double* out, double* work);
int64_t mapRootsWorkspace(int degree, int extraRootsAtMinusOne);

// The transfer functions from input inputIndex to the p outputs over the
// common denominator det(sI - A) (n+1 coefficients). numOut holds p rows of
// n+1 coefficients, or n when d is null (D taken as zero).
// work: n^2 + 5n + 2 doubles.
void convertStateSpaceToTransferFunction(const double* a, const double* b, const double* c,
                                         const double* d, int inputIndex, int n, int m, int p,
                                         double* work, double* numOut, double* denOut);

// Controllable companion form of numRows numerators (numDegree <= n, rows
// of numDegree+1 coefficients) over den (degree n): A n x n, B n x 1, C
// numRows x n, D numRows x 1; B, C and D may be null.
void convertTransferFunctionToStateSpace(const double* num, int numDegree, int numRows,
                                         const double* den, int n, double* a, double* b, double* c,
                                         double* d);

// A cascade of first- and second-order sections; the zero and pole arrays
// are consumed (imaginary arrays may be null). A n x n, B n x 1, C 1 x n,
// D 1 x 1 with n = pCount; requires zCount <= pCount. False when the zeros
// or the poles do not pair into conjugates.
bool convertZeroPoleToStateSpace(double* zRe, double* zIm, int zCount, double* pRe, double* pIm,
                                 int pCount, double k, double* a, double* b, double* c, double* d);

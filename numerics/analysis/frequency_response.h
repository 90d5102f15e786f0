// Small kernels of the control-design plots: a rational transfer function
// or a state-space system at a complex point, default frequency ranges and
// time spans from poles, the bilinear substitution into a rational
// function, and the Schur stability test. Polynomials run from the highest
// power down with their degree given (degree d: d+1 coefficients); complex
// values are separate real and imaginary doubles; matrices are row by row.
// None allocates or reports an engine error: the caller lends every
// workspace.
#pragma once

#include <cstdint>

// num(s) / den(s) at s = sRe + i sIm by Horner's rule and the scaled
// division; a vanishing denominator gives infinity or NaN.
void evaluateTransferFunctionAt(const double* num, int numDegree, const double* den, int denDegree,
                                double sRe, double sIm, double* outRe, double* outIm);

// The sum of the root magnitudes (Laguerre roots). work: 3 degree + 1.
// Nothing in the runtime calls it; its test keeps it working.
void sumPolynomialRootMagnitudes(const double* coeffs, int degree, double* work, double* sum);

// Default frequency range from the roots of a polynomial (work: 3 degree
// + 1 doubles; for degree 1 or more the roots stay in work, real parts at
// work + degree + 1, imaginary parts after them) or the eigenvalues of A
// (work: n^2 + 3n doubles).
void estimateFrequencyRangeFromPolynomial(const double* coeffs, int degree, bool logarithmic,
                                          double* work, double* low, double* high);
void estimateFrequencyRangeFromStateMatrix(const double* a, int n, bool logarithmic, double* work,
                                           double* low, double* high);

// Default time span of a continuous or discrete (period T) response from the
// roots of its denominator (work: 3 degree + 1) or the eigenvalues of A
// (work: n^2 + 3n).
void estimateTimeRangeFromPolynomial(const double* coeffs, int degree, double* work, double* span);
void estimateDiscreteTimeRangeFromPolynomial(const double* coeffs, int degree, double t,
                                             double* work, double* span);
void estimateTimeRangeFromStateMatrix(const double* a, int n, double* work, double* span);
void estimateDiscreteTimeRangeFromStateMatrix(const double* a, int n, double t, double* work,
                                              double* span);

// y_j = C_j (sI - A)^-1 b + D_j (j < p) of a single-input system; d may be
// null. work: 2n^2 + 2np doubles followed by n int32.
void evaluateStateSpaceResponseAt(const double* a, const double* b, const double* c,
                                  const double* d, int n, int p, double sRe, double sIm,
                                  double* outRe, double* outIm, double* work);

// The m singular values, largest first, of G = C (sI - A)^-1 B + D (p x m;
// d may be null). Workspace laid out as: 2 max(n^2, pm) doubles (sI - A,
// then G), 2np (the solution X), n for the int32 pivots, then the complex
// singular values' 4pm + 5m + 1. False when those do not converge.
bool computeStateSpaceSingularValuesAt(const double* a, const double* b, const double* c,
                                       const double* d, int n, int m, int p, double sRe, double sIm,
                                       double* sv, double* work);
int64_t stateSpaceSingularValueWorkspace(int n, int m, int p);

// With D = denDegree and s = (q1 z + q2) / (q3 z + q4): numOut = num(s)
// (q3 z + q4)^D and denOut = den(s) (q3 z + q4)^D, D+1 coefficients each;
// with monic (and denOut given) both divided by denOut's leading
// coefficient. work: D+1 doubles, which may be den itself (consumed).
// Requires numDegree <= denDegree.
void substituteBilinearInTransferFunction(const double* num, int numDegree, const double* den,
                                          int denDegree, double q1, double q2, double q3, double q4,
                                          bool monic, double* numOut, double* denOut, double* work);

// Every root strictly inside the unit circle; destroys the coefficients.
bool isPolynomialSchurStable(double* coeffs, int degree);

// Every root strictly in the left half-plane, by the Routh array of the
// coefficients as given (never through a substitution, whose rounding can
// move the roots of a high-degree polynomial across the axis). Where a first
// entry of the array comes from a cancellation that leaves its sign in
// doubt, the roots decide (companion eigenvalues), a root within rounding
// of the axis counting as on it. work: hurwitzStabilityWorkCells.
bool isPolynomialHurwitzStable(const double* coeffs, int degree, double* work);
int64_t hurwitzStabilityWorkCells(int degree);

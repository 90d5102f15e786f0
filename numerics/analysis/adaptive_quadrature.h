// Globally adaptive Gauss-Kronrod quadrature with extrapolation, driven by
// reverse communication: the kernel names a point, the caller evaluates the
// integrand there and hands the value back, until the kernel has the
// integral or gives up. All of its state is a caller array of doubles, so
// that a built-in can keep it on the value stack between calls.
//
// [a, b] is integrated by the 21-point Kronrod rule, whose embedded 10-point
// Gauss rule gives the error estimate; the piece with the largest error is
// halved until the errors add up to the tolerance. That difference sees
// only the part of the values symmetric about the piece's centre, which
// two like jumps almost mirrored about it leave smooth: where the odd
// coefficients of the values do not fall off with the degree, they count
// in the estimate too. Pieces whose values show a jump are halved before
// any extrapolation, and a jump that hides between the two halves' nodes
// nearest their common end counts in the errors of the pieces beside it.
// Where the largest errors sit in the smallest pieces (an integrable
// singularity at an end or inside), the sequence of sums is extrapolated by
// the epsilon algorithm, so that the singular piece never has to be
// resolved to the spacing of the numbers.
// While every value seen is 0, all pieces are halved alike (down to 128
// pieces) so that a peak narrower than the first pieces is still found.
#pragma once

// Pieces at most: 42 function values each, 20,979 in all.
constexpr int QuadraturePieceLimit = 500;
constexpr int QuadratureStateSize = 160 + 9 * QuadraturePieceLimit;

enum QuadratureStep : int {
  QuadratureNeedValue,     // evaluate the integrand at *x
  QuadratureRefined,       // the same, and a refinement has just ended
  QuadratureDone,          // *x is the integral
  QuadratureNoConvergence  // the tolerance cannot be met
};

struct QuadratureProgress {
  int refinements;  // 1 for the first rule, one more for each halving
  int points;       // function values used so far
  double estimate;  // the sum over the pieces
};

// Starts on [a, b] with the relative tolerance tol; *x is the first point.
void startQuadrature(double* state, double a, double b, double tol, double* x);
// Takes the integrand's value (finite) at the point asked for last.
int takeQuadratureValue(double* state, double y, double* x);
QuadratureProgress quadratureProgress(const double* state);

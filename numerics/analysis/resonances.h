// Resonances of a rational function on the frequency axis: the roots of a
// polynomial that lie close to the axis (s = jw for continuous systems, the
// unit circle for discrete ones), where the function's magnitude peaks or
// dips within a band too narrow for a coarse frequency grid. The plots and
// the margin scan put extra frequencies about each.
#pragma once

#include <cstdint>

// One resonance: the frequency (angle for the circle) of the root's peak
// and the half-width of the band (the root's distance from the axis).
struct Resonance {
  double center, width;
};

// Doubles of work findResonances needs for degree d.
int64_t resonanceWorkCells(int d);

// The roots of p (degree d, highest power first, leading zeros skipped)
// with 0 < width < maxWidth and, unless atEnds, a peak away from the ends
// (for the circle: width below both the angle and pi - angle; for the axis:
// damping ratio below 1/sqrt(2), |Re| < |Im|), written to out (room for d).
// The count.
int findResonances(const double* p, int d, bool unitCircle, double maxWidth, bool atEnds,
                   Resonance* out, double* work);
// The resonances of the zeros (antiresonances) of each output of a
// single-input state-space system, c_j (sI - A)^-1 b + d_j (C p x n, d p
// values or null): the roots of its numerator det(sI - A + b c_j) +
// (d_j - 1) det(sI - A), whose leading coefficients at rounding level are
// dropped (zeros at infinity). work: stateSpaceZeroWorkCells. The count
// written to out (room for n p).
int findStateSpaceZeroResonances(const double* a, const double* b, const double* c, const double* d,
                                 int n, int p, bool unitCircle, double maxWidth, Resonance* out,
                                 double* work);
int64_t stateSpaceZeroWorkCells(int n);

// The same over given roots (re, im: count each), such as eigenvalues.
int selectResonances(const double* re, const double* im, int count, bool unitCircle,
                     double maxWidth, bool atEnds, Resonance* out);

// The same for the unit circle, with a cheap test first that finds no root
// within maxWidth of the circle (as many roots beyond 1 - maxWidth as beyond
// 1 + maxWidth, counted by the Schur-Cohn recursion) before any root is
// computed. For a polynomial in s (bilinear) the roots are found in s and
// mapped by z = (1 + s)/(1 - s) onto the circle's plane.
int findCircleResonances(const double* p, int d, bool bilinear, double maxWidth, bool atEnds,
                         Resonance* out, double* work);

// The frequencies center + width x {0, +-1/8, +-1/4, +-1/2, +-1, +-2, ...}
// up to reach from the center (at most 44 steps each way), kept inside (lo, hi)
// and appended at out[count...]. The new count. A ladder of 2 x 44 + 1
// points at most.
int appendResonanceLadder(const Resonance& r, double reach, double lo, double hi, double* out,
                          int count);
constexpr int ResonanceLadderPoints = 89;

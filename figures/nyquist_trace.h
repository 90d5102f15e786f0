// Adaptive tracing of Nyquist and Nichols curves on the unit circle: the
// angle advances in steps of 0.05 and intervals are bisected (at most 8
// deep, and never finer than 1/256 of a step) where the curve bends or
// crosses the visible rectangle. Continuous systems are traced over the
// angle theta with w = c tan(theta/2), which covers 0 to infinity, c being
// the loop's own frequency scale (the geometric mean of its pole and zero
// magnitudes); G itself is evaluated at s = jw, so the curve and its points
// do not depend on the units of time. Discrete systems are traced the same
// way over a warped angle phi, the unit-circle angle being
// 2 atan(c tan(phi/2)) with c from the loop's poles and zeros, so a loop
// sampled fast (its dynamics at angles far below the step) gets its points
// where it bends; G(e^(j theta)) is evaluated in double-double, as poles
// crowd at z = 1 there. Everything happens in the caller's room: no
// allocation.
#pragma once

#include <cstdint>

// One trace. The output block at `out`: out[0] = N, then N x, N y and, when
// frequencies are wanted, N frequencies. Nyquist: x, y = real and imaginary
// parts. Nichols: x = unwrapped phase, y = magnitude.
struct UnitCircleTrace {
  const double* num = nullptr;  // highest power first
  int numDegree = 0;
  const double* den = nullptr;
  int denDegree = 0;
  double xTolerance = 0.05;  // Nyquist uses this one for both axes
  double yTolerance = 0.05;
  bool decibel = false;  // Nichols: magnitudes compared as ratios
  bool wantFrequencies = true;
  double xMin = -50, xMax = 50, yMin = -50, yMax = 50;
  bool negative = false;  // the mirror image: negative frequencies
  double thetaLow = 0;
  double thetaHigh = 3.141592653589793;
  bool mapped = false;        // continuous: num and den in s, w = scale tan(theta/2)
  double frequencyScale = 1;  // c, when mapped
  double delay = 0;           // used only when mapped
  // Discrete (not mapped): the angle on the circle is
  // 2 atan(angleScale tan(phi/2)) at the traced angle phi; the range
  // thetaLow..thetaHigh is in phi, its ends on the circle (kept exactly)
  // angleLow and angleHigh.
  double angleScale = 1;
  double angleLow = 0, angleHigh = 3.141592653589793;
  double* out = nullptr;
  int64_t room = 0;   // doubles available from out
  int64_t limit = 0;  // point limit
};

// Both return the size of the output block (2N + 1 or 3N + 1 doubles).
int64_t traceUnitCircleNyquistCurve(const UnitCircleTrace& trace);
int64_t traceUnitCircleNicholsCurve(const UnitCircleTrace& trace);

// Discrete systems: the frequency range is the angle range in radians per
// sample; mapping and delay are ignored, and the angle is warped by
// discreteAngleScale.
int64_t traceNyquistCurveDiscrete(UnitCircleTrace trace);
int64_t traceNicholsCurveDiscrete(UnitCircleTrace trace);
// Continuous systems: the range [low, high] in radians per time unit (high 0:
// up to infinite frequency). The numerator's degree must not exceed the
// denominator's (else an empty curve).
int64_t traceNyquistCurveContinuous(UnitCircleTrace trace, double low, double high);
int64_t traceNicholsCurveContinuous(UnitCircleTrace trace, double low, double high);

// G(jw) of a transfer function in s (highest power first): Horner in s up
// to |w| = 1 and in 1/s beyond, times (jw)^(m - n), so that no power of w
// overflows and each value keeps the accuracy of the coefficients.
void evaluateTransferFunctionOnAxis(const double* num, int numDegree, const double* den,
                                    int denDegree, double w, double* re, double* im);

// The frequency scale of a continuous loop: the geometric mean of the
// magnitudes of its nonzero poles and zeros (from the end coefficients),
// else the frequency where |k s^m / s^n| is 1; 1 when there is none.
double loopFrequencyScale(const double* num, int numDegree, const double* den, int denDegree);

// The warp of a discrete loop's angle: tan(theta_c/2), theta_c its
// characteristic angle, from the geometric mean of the nonzero |s_k| of its
// poles and zeros z_k in the bilinear plane s = (z - 1)/(z + 1) (the end
// coefficients of the transformed polynomials, formed in double-double;
// roots at z = 0 and z = -1 left out). 1 (no warp) when that angle is not
// small or nothing applies; never below 1e-10.
double discreteAngleScale(const double* num, int numDegree, const double* den, int denDegree);

// The phase moved by multiples of 2 pi (at most 20 each way) to within pi of
// the reference; NaN on either side leaves it.
double unwrapPhaseAgainst(double phase, double reference);

// The phase of a curve point at frequency w from the angle of G there: the
// angle unwrapped against the previous point's phase without the delay
// (-pi/2 at the first point), then less the delay's w T, so that a delay
// never makes the unwrapping skip turns however far apart the points are.
double delayedCurvePhase(double angle, double w, double delay, bool first, double previousPhase,
                         double previousW);

// The angle of num/den at w = 0 (s = 0, or z = 1 when discrete) as the limit
// from w > 0: each root there, a pole or a zero, turns it by -pi/2 or +pi/2
// (an integrator gives -pi/2, never 0). NaN when num is zero.
double zeroFrequencyAngle(const double* num, int numDegree, const double* den, int denDegree,
                          bool discrete);

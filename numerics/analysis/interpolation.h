// Kernels of table look-up: the interval of a monotonic coordinate vector
// holding a value, and one-dimensional interpolation of a strided series.
#pragma once

#include <cstddef>

// The 0-based interval i (coordinate(i) .. coordinate(i + 1)) of a
// non-decreasing or decreasing vector that holds value, by bisection; -1
// outside the range or for n < 2. A null vector means 1, 2, ..., n.
int findInterpolationInterval(const double* coordinates, int n, double value);

enum InterpolationMethod {
  InterpolateLinear,
  InterpolateNearest,
  InterpolatePrevious,
  InterpolateNext,
  InterpolateCubic,
  InterpolateShapePreserving,
};

// The method named by the first character of an option ('\0' for an empty
// one); -1 for an unknown character.
int interpolationMethodOf(char c);

// n samples y[0], y[stride], ... over non-decreasing coordinates x (null: 1
// .. n); outside the range gives `outside`.
struct InterpolationSeries {
  const double* x;
  const double* y;
  ptrdiff_t stride;
  int n;
};

// The last interval found and, once a cubic has needed them, its slope and
// end corrections, kept between queries of the same series (sorted queries
// fall in one interval many times running); interval -1 holds nothing.
struct InterpolationPiece {
  int interval = -1;
  bool cubic = false;
  double slope = 0, a = 0, b = 0;
};

// piece (null, or kept for one series and one method) saves most interval
// searches and the recomputing of a cubic's corrections.
double interpolateSeries(const InterpolationSeries& s, int method, double q, double outside,
                         InterpolationPiece* piece = nullptr);

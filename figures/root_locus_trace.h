// Root-locus branches: the paths of the roots of A(s) + k B(s) while the gain
// k runs from 0 to infinity. A normalised gain t walks from 0 to 1 in steps
// that halve where roots move fast; each step's roots are matched to the
// branches of the previous one, break-away and break-in points are put on
// the real axis, and branches stop growing once they have left the window.
// Polynomials are highest power first; nothing is allocated: the working
// arrays lie at the end of the output buffer.
#pragma once

#include <cstdint>

// Doubles of working space of one matching against `oldCount` old roots.
inline int64_t locusMatchWorkSize(int oldCount) {
  return 6 * (int64_t(oldCount) + 1) + int64_t(oldCount) * oldCount;
}

// Doubles of working space the tracer takes from the end of its buffer for
// a polynomial of degree n.
inline int64_t rootLocusWorkSize(int n) { return 26 * int64_t(n) + 21 + locusMatchWorkSize(n); }

// The branches of den = A (degree n) and num = B (degree m); the two are
// exchanged when n < m. Output: for each branch its segments inside the
// window, each as its point count c, the c real parts and the c imaginary
// parts; then -1. A branch that leaves the window ends on its edge and one
// that comes back starts a new segment there. Returns the doubles written
// (the -1 included); just [-1] when the buffer leaves fewer than 5 doubles
// per branch. eps is the root movement that makes a step halve; budget
// bounds the doubles the points may take.
int64_t traceRootLocusBranches(const double* a, int n, const double* b, int m, double eps,
                               double xmin, double xmax, double ymin, double ymax, double* out,
                               int64_t capacity, int64_t budget);

// (1 - t) A(s) + t gain B(s), B aligned at the constant term (m <= n):
// n + 1 coefficients into out. The tracer takes as gain |A| / |B| at the
// window's scale, so that its steps in t follow the loop at any time scale.
void formGainPolynomial(const double* a, int n, const double* b, int m, double t, double gain,
                        double* out);

// Assigns each new root to an old root (a branch): assignment[j] is the old
// index of new root j. Imaginary parts of opposite signs are not paired
// while another pair is left; the total L1 distance (|d re| + |d im|) is
// returned and *largestMove is the largest distance of an assigned pair of
// which a root is not real. The greedy form takes the nearest allowed pair
// first (work: oldCount doubles); the full form gives the assignment of
// least total distance among those with the fewest pairs across the real
// axis, in a number of steps bounded by the counts (work:
// locusMatchWorkSize(oldCount) doubles). Any NaN coordinate gives the
// identity and NaN.
double matchLocusRootsGreedy(const double* oldRe, const double* oldIm, int oldCount,
                             const double* newRe, const double* newIm, int newCount,
                             double* assignment, double* work, double* largestMove);
double matchLocusRoots(const double* oldRe, const double* oldIm, int oldCount, const double* newRe,
                       const double* newIm, int newCount, double* assignment, double* work,
                       double* largestMove);

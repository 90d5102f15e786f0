// Expansion arithmetic after the classic error-free transformations: a sum
// or product of doubles is held exactly as a short sum of non-overlapping
// doubles, compressed after each step so that the lengths stay small.
#include "numerics/analysis/exact_predicates.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

// Room of one expansion. A compressed expansion of values built from
// doubles spans at most the exponent range, about 40 components; a product
// of two has at most twice the product of their lengths before compression.
constexpr int Room = 1024;

struct Expansion {
  int n = 0;
  double e[Room];
};

void twoSum(double a, double b, double* x, double* y) {
  *x = a + b;
  const double bv = *x - a, av = *x - bv;
  *y = (a - av) + (b - bv);
}

// Compression (keeps the value, removes overlaps and zeros; the result is
// in increasing magnitude).
void compress(Expansion& h) {
  if (h.n == 0) return;
  double g[Room];
  int bottom = h.n - 1;
  double q = h.e[bottom];
  for (int i = h.n - 2; i >= 0; i--) {
    double big, small;
    twoSum(q, h.e[i], &big, &small);
    if (small != 0) {
      g[bottom--] = big;
      q = small;
    } else {
      q = big;
    }
  }
  g[bottom] = q;
  int top = 0;
  for (int i = bottom + 1; i < h.n; i++) {
    double big, small;
    twoSum(g[i], q, &big, &small);
    if (small != 0) h.e[top++] = small;
    q = big;
  }
  if (q != 0 || top == 0) h.e[top++] = q;
  h.n = top;
  if (h.n == 1 && h.e[0] == 0) h.n = 0;
}

// h = a + b (any two expansions); false when it would not fit.
bool add(const Expansion& a, const Expansion& b, Expansion& h) {
  if (a.n + b.n > Room) return false;
  Expansion t;
  t.n = 0;
  for (int i = 0; i < a.n; i++) t.e[t.n++] = a.e[i];
  // Grow by each component of b in turn (exact).
  for (int j = 0; j < b.n; j++) {
    double q = b.e[j];
    for (int i = 0; i < t.n; i++) {
      double x, y;
      twoSum(q, t.e[i], &x, &y);
      t.e[i] = y;
      q = x;
    }
    t.e[t.n++] = q;
    if (t.n > Room - 1) return false;
  }
  h.n = t.n;
  for (int i = 0; i < t.n; i++) h.e[i] = t.e[i];
  compress(h);
  return true;
}

// h = a * b.
bool multiply(const Expansion& a, const Expansion& b, Expansion& h) {
  if (2 * int64_t(a.n) * b.n > Room) return false;
  Expansion t;
  t.n = 0;
  for (int i = 0; i < a.n; i++)
    for (int j = 0; j < b.n; j++) {
      const double p = a.e[i] * b.e[j];
      t.e[t.n++] = std::fma(a.e[i], b.e[j], -p);
      t.e[t.n++] = p;
    }
  // The products are exact but overlap: sum them by growing.
  Expansion s;
  s.n = 0;
  for (int k = 0; k < t.n; k++) {
    double q = t.e[k];
    for (int i = 0; i < s.n; i++) {
      double x, y;
      twoSum(q, s.e[i], &x, &y);
      s.e[i] = y;
      q = x;
    }
    s.e[s.n++] = q;
    if (s.n > 64) {
      compress(s);
    }
  }
  compress(s);
  h = s;
  return true;
}

Expansion difference(double a, double b) {
  Expansion h;
  twoSum(a, -b, &h.e[1], &h.e[0]);
  h.n = 2;
  compress(h);
  return h;
}

Expansion negated(const Expansion& a) {
  Expansion h = a;
  for (int i = 0; i < h.n; i++) h.e[i] = -h.e[i];
  return h;
}

// The expansions the determinants work in, made once per thread on first
// use: as thread-local arrays they would be set up (about 0.75 MB) for
// every thread the process starts, the product's workers included. Null
// when there is no memory for them.
struct Scratch {
  Expansion minor[4][16];
  Expansion lifted[16], flat[16];
};

Scratch* threadScratch() {
  static thread_local std::unique_ptr<Scratch> scratch;
  if (!scratch) scratch.reset(new (std::nothrow) Scratch);
  return scratch.get();
}

int signOf(const Expansion& a) { return a.n == 0 ? 0 : a.e[a.n - 1] > 0 ? 1 : -1; }

// Determinant of the k x k matrix m (row-major expansions), by cofactors
// along the first row; false when an expansion does not fit.
bool determinant(Scratch* scratch, Expansion* m, int k, Expansion& out) {
  if (k == 1) {
    out = m[0];
    return true;
  }
  Expansion* sub = scratch->minor[k - 2];
  Expansion sum, term, cofactor;
  sum.n = 0;
  for (int c = 0; c < k; c++) {
    for (int r = 1; r < k; r++)
      for (int cc = 0, o = 0; cc < k; cc++)
        if (cc != c) sub[(r - 1) * (k - 1) + o++] = m[r * k + cc];
    if (!determinant(scratch, sub, k - 1, cofactor) || !multiply(m[c], cofactor, term))
      return false;
    if (!add(sum, c % 2 == 0 ? term : negated(term), sum)) return false;
  }
  out = sum;
  return true;
}

}  // namespace

int exactInSphere(const double* points, int d, const int32_t* vertices, const double* p) {
  if (d < 2 || d > 3) return ExactUndecided;
  const int k = d + 1;
  Scratch* scratch = threadScratch();
  if (scratch == nullptr) return ExactUndecided;
  Expansion* lifted = scratch->lifted;
  Expansion* flat = scratch->flat;
  // Rows: v_i - p and |v_i - p|^2 (lifted), and v_i with 1 (orientation).
  for (int i = 0; i < k; i++) {
    const double* v = points + int64_t(vertices[i]) * d;
    Expansion square, sum;
    sum.n = 0;
    for (int c = 0; c < d; c++) {
      lifted[i * k + c] = difference(v[c], p[c]);
      if (!multiply(lifted[i * k + c], lifted[i * k + c], square) || !add(sum, square, sum))
        return ExactUndecided;
      flat[i * k + c] = difference(v[c], 0);
    }
    lifted[i * k + d] = sum;
    flat[i * k + d].n = 1;
    flat[i * k + d].e[0] = 1;
  }
  Expansion inSphere, orientation;
  if (!determinant(scratch, flat, k, orientation)) return ExactUndecided;
  if (signOf(orientation) == 0) return ExactUndecided;
  if (!determinant(scratch, lifted, k, inSphere)) return ExactUndecided;
  // Inside when the lifted determinant has the orientation's sign.
  return signOf(inSphere) * signOf(orientation);
}

namespace {

// The sign of the exact sum of count doubles: they are grown into a
// non-overlapping expansion of increasing magnitude, whose largest non-zero
// component carries the sign.
int signOfExactSum(const double* terms, int count) {
  double e[32];
  int n = 0;
  for (int k = 0; k < count; k++) {
    double q = terms[k];
    for (int i = 0; i < n; i++) {
      double x, y;
      twoSum(q, e[i], &x, &y);
      e[i] = y;
      q = x;
    }
    e[n++] = q;
  }
  for (int i = n - 1; i >= 0; i--)
    if (e[i] != 0) return e[i] > 0 ? 1 : -1;
  return 0;
}

}  // namespace

int exactOrientation2d(const double* a, const double* b, const double* c) {
  // (a - c) x (b - c): each difference as two doubles, each product of
  // their parts as two more, all summed exactly.
  double ax[2], ay[2], bx[2], by[2];
  twoSum(a[0], -c[0], &ax[0], &ax[1]);
  twoSum(a[1], -c[1], &ay[0], &ay[1]);
  twoSum(b[0], -c[0], &bx[0], &bx[1]);
  twoSum(b[1], -c[1], &by[0], &by[1]);
  double terms[16];
  int k = 0;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      double p = ax[i] * by[j];
      terms[k++] = p;
      terms[k++] = std::fma(ax[i], by[j], -p);
      p = -ay[i] * bx[j];
      terms[k++] = p;
      terms[k++] = std::fma(-ay[i], bx[j], -p);
    }
  return signOfExactSum(terms, k);
}

// filter: the rational digital filter b(z) / a(z) in direct form II
// transposed, along any dimension of a double or single array, with an
// initial state and the final state as a second result.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/polynomials.h"
#include "engine/vm/subscripts.h"

namespace {

struct Complex {
  double re, im;
};

Complex multiply(Complex x, Complex y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

// x / y by the plain formula.
Complex divide(Complex x, Complex y) {
  const double n = y.re * y.re + y.im * y.im;
  return {(x.re * y.re + x.im * y.im) / n, (x.im * y.re - x.re * y.im) / n};
}

// The coefficients, normalised by a(0), in workspace: nb + 1 of b and
// na + 1 of a, real parts then imaginary parts.
struct Coefficients {
  const double* b;
  const double* bi;  // null when all real
  const double* a;
  const double* ai;
  int64_t nb, na;
};

void normalise(double* b, double* bi, int64_t nb, double* a, double* ai, int64_t na) {
  const Complex a0{a[0], ai ? ai[0] : 0.0};
  if (a0.re == 1 && a0.im == 0) return;
  if (a0.im != 0) {
    for (int64_t k = 1; k <= na; k++) {
      const Complex q = divide({a[k], ai[k]}, a0);
      a[k] = q.re, ai[k] = q.im;
    }
    for (int64_t k = 0; k <= nb; k++) {
      const Complex q = divide({b[k], bi[k]}, a0);
      b[k] = q.re, bi[k] = q.im;
    }
    a[0] = 1, ai[0] = 0;
    return;
  }
  const double r = 1 / a0.re;
  for (int64_t k = 0; k <= na; k++) a[k] *= r;
  for (int64_t k = 0; k <= nb; k++) {
    b[k] *= r;
    if (bi) bi[k] *= r;
  }
}

// Where one filtered sequence lies: its samples and outputs (double or
// single, real parts then optional imaginary parts) and its state column.
struct Lane {
  const void* x;
  const void* xi;
  void* y;
  void* yi;
  bool single;
  int64_t first, step, length;
  double* z;
  double* zi;
  int64_t zStep;  // between state entries of one sequence
};

double loadSample(const void* p, bool single, int64_t i) {
  if (!single) return loadDouble(static_cast<const double*>(p) + i);
  float f;
  std::memcpy(&f, static_cast<const float*>(p) + i, 4);
  return f;
}

void storeSample(void* p, bool single, int64_t i, double v) {
  if (!single) {
    storeDouble(static_cast<double*>(p) + i, v);
    return;
  }
  const float f = float(v);
  std::memcpy(static_cast<float*>(p) + i, &f, 4);
}

// Filters of low order keep their state in registers: the same operations
// in the same order, without a load and store of the state per term.
constexpr int64_t LocalStateLimit = 8;

template <typename Sample>
void runRealLocal(const Coefficients& c, const Lane& l, int64_t B) {
  double z[LocalStateLimit];
  for (int64_t p = 0; p < B; p++) z[p] = l.z[p * l.zStep];
  const Sample* xs = static_cast<const Sample*>(l.x);
  Sample* ys = static_cast<Sample*>(l.y);
  for (int64_t n = 0; n < l.length; n++) {
    const int64_t at = l.first + n * l.step;
    Sample s;
    std::memcpy(&s, xs + at, sizeof s);
    const double x = s;
    const double y = c.b[0] * x + z[0];
    for (int64_t p = 0; p < B; p++) {
      double v = p < c.nb ? c.b[p + 1] * x : 0.0;
      if (p + 1 < B) v += z[p + 1];
      if (p < c.na) v -= c.a[p + 1] * y;
      z[p] = v;
    }
    s = Sample(y);
    std::memcpy(ys + at, &s, sizeof s);
  }
  for (int64_t p = 0; p < B; p++) l.z[p * l.zStep] = z[p];
}

void runReal(const Coefficients& c, const Lane& l) {
  const int64_t B = std::max(c.na, c.nb);
  if (B > 0 && B <= LocalStateLimit)
    return l.single ? runRealLocal<float>(c, l, B) : runRealLocal<double>(c, l, B);
  for (int64_t n = 0; n < l.length; n++) {
    const int64_t at = l.first + n * l.step;
    const double x = loadSample(l.x, l.single, at);
    const double y = c.b[0] * x + (B > 0 ? l.z[0] : 0.0);
    for (int64_t p = 0; p < B; p++) {
      double v = p < c.nb ? c.b[p + 1] * x : 0.0;
      if (p + 1 < B) v += l.z[(p + 1) * l.zStep];
      if (p < c.na) v -= c.a[p + 1] * y;
      l.z[p * l.zStep] = v;
    }
    storeSample(l.y, l.single, at, y);
  }
}

void runComplex(const Coefficients& c, const Lane& l) {
  const int64_t B = std::max(c.na, c.nb);
  auto coefficient = [](const double* re, const double* im, int64_t k) {
    return Complex{re[k], im ? im[k] : 0.0};
  };
  for (int64_t n = 0; n < l.length; n++) {
    const int64_t at = l.first + n * l.step;
    const Complex x{loadSample(l.x, l.single, at), l.xi ? loadSample(l.xi, l.single, at) : 0.0};
    Complex y = multiply(coefficient(c.b, c.bi, 0), x);
    if (B > 0) y.re += l.z[0], y.im += l.zi[0];
    for (int64_t p = 0; p < B; p++) {
      Complex v{0, 0};
      if (p < c.nb) v = multiply(coefficient(c.b, c.bi, p + 1), x);
      if (p + 1 < B) v.re += l.z[(p + 1) * l.zStep], v.im += l.zi[(p + 1) * l.zStep];
      if (p < c.na) {
        const Complex f = multiply(coefficient(c.a, c.ai, p + 1), y);
        v.re -= f.re, v.im -= f.im;
      }
      l.z[p * l.zStep] = v.re, l.zi[p * l.zStep] = v.im;
    }
    storeSample(l.y, l.single, at, y.re);
    storeSample(l.yi, l.single, at, y.im);
  }
}

// The dimension argument on top: truncated; a fraction whose truncation is
// below 1 gives 34, an integer below 1 the default (-1).
int readFilterDim(EngineContext* ctx, int* dim) {
  double v = 0;
  const int st = toNativeStatus(getRealScalar(ctx, 0, &v));
  if (st) return st;
  const double t = std::trunc(v);
  if (!(t == v) && !(t >= 1)) return ErrorBadDimension;
  *dim = t >= 1 ? int(std::min(t, 1000.0)) - 1 : -1;
  return StatusOk;
}

// The data argument: double or single, any number of dimensions.
struct Data {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  const void* re;
  const void* im;
  bool single;
};

int readData(EngineContext* ctx, int position, Data* x) {
  double *re = nullptr, *im = nullptr;
  int st = getDoubleArray(ctx, position, &x->d, x->dims, &x->count, &re, &im);
  x->single = false;
  x->re = re, x->im = im;
  if (st != ErrorWrongTypeInternal) return st;
  float *sre = nullptr, *sim = nullptr;
  st = getSingleArray(ctx, position, &x->d, x->dims, &x->count, &sre, &sim);
  x->single = true;
  x->re = sre, x->im = sim;
  return st;
}

// b and a: non-empty rows of a plain double matrix.
int readCoefficientRow(EngineContext* ctx, int position, int* n, double** re, double** im) {
  int rows = 0;
  if (getDoubleMatrix(ctx, position, &rows, n, re, im) != 0 || rows != 1 || *n < 1)
    return ErrorNonScalarArg;
  return StatusOk;
}

// The lines along which a plain rows x columns matrix is filtered by
// default (its first dimension above 1), as getDimensionStrides gives them.
void defaultLinesOfMatrix(int32_t rows, int32_t columns, int32_t s[3]) {
  const int32_t dims[2] = {rows, columns};
  int dim = -1;
  getDimensionStrides(2, dims, &dim, s);
}

}  // namespace

int64_t filterWorkCells(int lb1, int la1, int32_t rows, int32_t columns) {
  int32_t s[3];
  defaultLinesOfMatrix(rows, columns, s);
  return 2 * (int64_t(lb1) + la1) + int64_t(std::max(lb1, la1) - 1) * s[0] * s[1];
}

void filterRealMatrix(const double* b, int lb1, const double* a, int la1, int32_t rows,
                      int32_t columns, const double* in, double* out, double* work) {
  int32_t s[3];
  defaultLinesOfMatrix(rows, columns, s);
  const int64_t sequences = int64_t(s[0]) * s[1];
  const int64_t nb = lb1 - 1, na = la1 - 1, B = std::max(na, nb);
  double *cb = work, *ca = work + lb1, *z = work + 2 * (int64_t(lb1) + la1);
  std::memcpy(cb, b, size_t(lb1) * 8);
  std::memcpy(ca, a, size_t(la1) * 8);
  std::fill_n(z, B * sequences, 0.0);
  normalise(cb, nullptr, nb, ca, nullptr, na);
  const Coefficients c{cb, nullptr, ca, nullptr, nb, na};
  for (int64_t o = 0; o < s[0]; o++)
    for (int64_t r = 0; r < s[1]; r++) {
      const int64_t q = o * s[1] + r;
      runReal(c, {in, nullptr, out, nullptr, false, o * s[2] * s[1] + r, s[1], s[2], z + q, nullptr,
                  sequences});
    }
}

int natives::filter(EngineContext* ctx, int nargin, int nargout) {
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  const int bPos = nargin - 1, aPos = nargin - 2, xPos = nargin - 3, zPos = nargin - 4;
  // In-place conversions to double: a retry finds them done.
  for (int p = nargin - 1; p >= 0 && st == 0; p--)
    if (p != xPos) st = convertArgsToFloat(ctx, p, false, nullptr);
  if (st) return st;
  Data x;
  st = readData(ctx, xPos, &x);
  if (st) return st;
  int lb1 = 0, la1 = 0;
  double *b = nullptr, *bi = nullptr, *a = nullptr, *ai = nullptr;
  st = readCoefficientRow(ctx, bPos, &lb1, &b, &bi);
  if (st == 0) st = readCoefficientRow(ctx, aPos, &la1, &a, &ai);
  if (st) return st;
  int dim = -1;
  if (nargin == 5) st = readFilterDim(ctx, &dim);
  if (st) return st;
  int zr = 0, zc = 0;
  double *z0 = nullptr, *z0i = nullptr;
  if (nargin >= 4) {
    st = getDoubleMatrix(ctx, zPos, &zr, &zc, &z0, &z0i);
    if (st) return st;
    if (zr == 0 || zc == 0) z0 = nullptr;
  }
  int32_t s[3];
  getDimensionStrides(x.d, x.dims, &dim, s);
  const int64_t sequences = int64_t(s[0]) * s[1];
  const int64_t nb = lb1 - 1, na = la1 - 1, B = std::max(na, nb);
  if (z0 && sequences == 1 && zr == 1) zr = zc, zc = 1;
  if (z0 && (zc != sequences || zr != B)) return ErrorIncompatibleSize;
  const bool complex = ai || bi || x.im || z0i;
  // The state (a copy of z0 in its shape, or zeros), then y, then the
  // coefficients in the free space above them.
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  int stateRows = int(B), stateColumns = int(sequences);
  if (z0) getDoubleMatrix(ctx, zPos, &stateRows, &stateColumns, nullptr, nullptr);
  st = pushZeroMatrix(ctx, stateRows, stateColumns, complex);
  double *z = nullptr, *zi = nullptr, *y = nullptr, *yi = nullptr;
  void *yv = nullptr, *yiv = nullptr;
  // Each sample is read before its output is written and never again, so
  // with one result of x's class the outputs replace the samples in x's own
  // copy: no second array of x's size.
  const bool inPlace = nargout < 2 && (!complex || x.im);
  if (st == 0 && inPlace) {
    getDoubleMatrix(ctx, 0, nullptr, nullptr, &z, &zi);
  } else if (st == 0) {
    getDoubleMatrix(ctx, 0, nullptr, nullptr, &z, &zi);
    if (x.single) {
      float *fr = nullptr, *fi = nullptr;
      st = pushSingleArray(ctx, x.d, x.dims, &fr, complex ? &fi : nullptr);
      yv = fr, yiv = fi;
    } else {
      st = pushDoubleArray(ctx, x.d, x.dims, &y, complex ? &yi : nullptr);
      yv = y, yiv = yi;
    }
  }
  const int64_t coefficientCells = 2 * (int64_t(lb1) + la1);
  void* tail = nullptr;
  if (st == 0 && !hasDataRoom(ctx, coefficientCells)) st = ErrorDataOverflow;
  if (st == 0) st = getDataStackTail(ctx, int(coefficientCells), &tail);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  // Arguments below the new values keep their places: re-read x and z0.
  const int pushed = inPlace ? 1 : 2;
  readData(ctx, xPos + pushed, &x);
  if (inPlace) yv = const_cast<void*>(x.re), yiv = const_cast<void*>(x.im);
  if (z0) {
    getDoubleMatrix(ctx, zPos + pushed, nullptr, nullptr, &z0, &z0i);
    const int64_t cells = B * sequences;
    std::memcpy(z, z0, size_t(cells) * 8);
    if (zi && z0i) std::memcpy(zi, z0i, size_t(cells) * 8);
  }
  double* w = static_cast<double*>(tail);
  double *cb = w, *cbi = w + lb1, *ca = w + 2 * lb1, *cai = w + 2 * lb1 + la1;
  std::memcpy(cb, b, size_t(lb1) * 8);
  std::memcpy(ca, a, size_t(la1) * 8);
  if (bi)
    std::memcpy(cbi, bi, size_t(lb1) * 8);
  else
    std::fill_n(cbi, lb1, 0.0);
  if (ai)
    std::memcpy(cai, ai, size_t(la1) * 8);
  else
    std::fill_n(cai, la1, 0.0);
  const bool complexCoefficients = ai || bi;
  normalise(cb, complexCoefficients ? cbi : nullptr, nb, ca, ai ? cai : nullptr, na);
  const Coefficients c{cb, complexCoefficients ? cbi : nullptr, ca, ai ? cai : nullptr, nb, na};
  for (int64_t o = 0; o < s[0]; o++)
    for (int64_t r = 0; r < s[1]; r++) {
      const int64_t q = o * s[1] + r;
      const Lane l{x.re,     x.im,
                   yv,       yiv,
                   x.single, o * s[2] * s[1] + r,
                   s[1],     s[2],
                   z + q,    zi ? zi + q : nullptr,
                   sequences};
      if (complex)
        runComplex(c, l);
      else
        runReal(c, l);
    }
  if (inPlace) {
    // The state and the arguments after x go; then b and a below it.
    popValues(ctx, 1 + xPos);
    dropValuesBelowTop(ctx, 1, nargin - 1 - xPos);
  } else if (nargout >= 2) {
    dropValuesBelowTop(ctx, 2, nargin);
  } else {
    dropValuesBelowTop(ctx, 1, nargin + 1);
  }
  return StatusOk;
}

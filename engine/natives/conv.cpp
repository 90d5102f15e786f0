// conv and conv2: 1-D convolution of columns or rows, and 2-D convolution.
// Terms that fall outside the result or the data are left out by the loop
// bounds; nothing is padded with zeros.
#include <algorithm>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/interrupts.h"
#include "engine/core/memory.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/natives/conv_lanes.h"
#include "engine/natives/natives.h"
#include "engine/natives/polynomials.h"
#include "engine/text/bytestrings.h"

namespace {

enum ConvShape { ShapeFull, ShapeSame, ShapeValid };

constexpr const char* ShapeWords = "the shapes are 'full', 'same' and 'valid'";

// The shape word at position: "", "f", "full", "s", "same", "v", "valid".
int readShape(EngineContext* ctx, int position, ConvShape* shape) {
  char word[8];
  int length = 0;
  int st = getByteString(ctx, position, word, sizeof word, &length);
  if (st == ErrorObjTooLarge) return reportUnknownOptionArgument(ctx, position, ShapeWords);
  if (st) return toNativeStatus(st);
  if (length == 0 || matchByteStrings(word, length, "f", -1, 0) ||
      matchByteStrings(word, length, "full", -1, 0))
    *shape = ShapeFull;
  else if (matchByteStrings(word, length, "s", -1, 0) ||
           matchByteStrings(word, length, "same", -1, 0))
    *shape = ShapeSame;
  else if (matchByteStrings(word, length, "v", -1, 0) ||
           matchByteStrings(word, length, "valid", -1, 0))
    *shape = ShapeValid;
  else
    return reportUnknownOptionArgument(ctx, position, ShapeWords);
  return StatusOk;
}

int replaceByEmpty(EngineContext* ctx, int nargin) {
  int st = pushEmptyMatrix(ctx);
  if (st == 0) dropValuesBelowTop(ctx, 1, nargin);
  return st;
}

// One operand of conv: its parts and how its sequences are laid out.
struct Sequences {
  const double* re;
  const double* im;
  int64_t count;   // sequences
  int64_t length;  // elements per sequence
  int64_t step;    // between elements of a sequence
  int64_t next;    // between sequences (0: one sequence used for all)
};

Sequences sequencesOf(const double* re, const double* im, int rows, int columns, int dim) {
  Sequences s{re,
              im,
              dim == 1 ? columns : rows,
              dim == 1 ? rows : columns,
              dim == 1 ? columns : 1,
              dim == 1 ? 1 : columns};
  if (s.count == 1) s.next = 0;
  return s;
}

// Terms i of output t run from first(t) to last(t); both grow with t.
inline int64_t firstTerm(int64_t t, int64_t ly) { return std::max<int64_t>(0, t - (ly - 1)); }
inline int64_t lastTerm(int64_t t, int64_t lx) { return std::min(lx - 1, t); }

// Outputs computed side by side: each keeps its own sum, taken in the same
// order (i ascending), so the bits are those of one output at a time while
// the additions of different outputs overlap.
constexpr int ConvLanes = 8;

// out[k * outStep] = sum over i + j = k + offset of x[i] y[j], i ascending.
void convolve(const double* x, int64_t xStep, int64_t lx, const double* y, int64_t yStep,
              int64_t ly, double* out, int64_t outStep, int64_t lout, int64_t offset) {
  auto term = [&](int64_t i, int64_t t) {
    return loadDouble(x + i * xStep) * loadDouble(y + (t - i) * yStep);
  };
  int64_t k = 0;
  for (; k + ConvLanes <= lout; k += ConvLanes) {
    const int64_t t0 = k + offset;
    double sum[ConvLanes] = {};
    // The terms every lane has; a lane's own terms come before and after.
    const int64_t lo = firstTerm(t0 + ConvLanes - 1, ly), hi = lastTerm(t0, lx);
    if (lo > hi) {
      for (int j = 0; j < ConvLanes; j++)
        for (int64_t i = firstTerm(t0 + j, ly); i <= lastTerm(t0 + j, lx); i++)
          sum[j] += term(i, t0 + j);
    } else {
      for (int j = 0; j < ConvLanes; j++)
        for (int64_t i = firstTerm(t0 + j, ly); i < lo; i++) sum[j] += term(i, t0 + j);
      for (int64_t i = lo; i <= hi; i++) {
        const double xi = loadDouble(x + i * xStep);
        const double* yi = y + (t0 - i) * yStep;
        for (int j = 0; j < ConvLanes; j++) sum[j] += xi * loadDouble(yi + j * yStep);
      }
      for (int j = 0; j < ConvLanes; j++)
        for (int64_t i = hi + 1; i <= lastTerm(t0 + j, lx); i++) sum[j] += term(i, t0 + j);
    }
    for (int j = 0; j < ConvLanes; j++) storeDouble(out + (k + j) * outStep, sum[j]);
  }
  for (; k < lout; k++) {
    const int64_t t = k + offset;
    double sum = 0;
    for (int64_t i = firstTerm(t, ly); i <= lastTerm(t, lx); i++) sum += term(i, t);
    storeDouble(out + k * outStep, sum);
  }
}

// The complex form, with complex products term by term.
void convolveComplex(const Sequences& a, const Sequences& b, int64_t ia, int64_t ib, double* re,
                     double* im, int64_t outStep, int64_t lout, int64_t offset) {
  const int64_t la = a.length, lb = b.length;
  for (int64_t k = 0; k < lout; k++) {
    const int64_t t = k + offset;
    const int64_t first = std::max<int64_t>(0, t - (lb - 1)), last = std::min(la - 1, t);
    double sr = 0, si = 0;
    for (int64_t i = first; i <= last; i++) {
      const int64_t pa = ia + i * a.step, pb = ib + (t - i) * b.step;
      const double xr = loadDouble(a.re + pa), xi = loadDouble(a.im + pa);
      const double yr = loadDouble(b.re + pb), yi = loadDouble(b.im + pb);
      sr += xr * yr - xi * yi;
      si += xr * yi + xi * yr;
    }
    storeDouble(re + k * outStep, sr);
    storeDouble(im + k * outStep, si);
  }
}

// Whether lx elements of x at step xStep are all finite.
bool allFinite(const double* x, int64_t xStep, int64_t lx) {
  bool finite = true;
  for (int64_t i = 0; i < lx; i++) finite &= std::isfinite(loadDouble(x + i * xStep));
  return finite;
}

// The real convolution in vector lanes, y first copied into pad with zero
// cells around it so that every lane's load stays inside; the plain loop
// where no lanes pay for this x. False on a user break, polled every few
// million terms.
bool convolveInLanes(EngineContext* ctx, const double* x, int64_t xStep, int64_t lx,
                     const double* y, int64_t yStep, int64_t ly, double* pad, double* out,
                     int64_t outStep, int64_t lout, int64_t offset) {
  const bool xFinite = allFinite(x, xStep, lx);
  const int64_t lanes = convlanes::lanes(ly, xFinite);
  if (lanes == 0) {
    convolve(x, xStep, lx, y, yStep, ly, out, outStep, lout, offset);
    return true;
  }
  constexpr int64_t P = convlanes::Padding;
  std::fill(pad, pad + P, 0.0);
  for (int64_t j = 0; j < ly; j++) pad[P + j] = loadDouble(y + j * yStep);
  std::fill(pad + P + ly, pad + P + ly + P, 0.0);
  const convlanes::Run run{x, xStep, lx, pad + P, ly, out, outStep, lout, offset, xFinite};
  const int64_t chunk = lanes * std::max<int64_t>(1, (int64_t(1) << 22) / (lanes * ly));
  for (int64_t k = 0; k < lout; k += chunk) {
    convlanes::convolveBlocks(run, k, std::min(lout, k + chunk));
    if (pollUserInterrupt(ctx)) return false;
  }
  return true;
}

// Every sequence of the result; pad (null: none) is scratch for the lanes.
bool convolveAll(EngineContext* ctx, const Sequences& a, const Sequences& b, double* pad,
                 double* re, double* im, int64_t outStep, int64_t outNext, int64_t count,
                 int64_t lout, int64_t offset) {
  auto real = [&](const double* x, const double* y, double* out) {
    if (pad)
      return convolveInLanes(ctx, x, a.step, a.length, y, b.step, b.length, pad, out, outStep, lout,
                             offset);
    convolve(x, a.step, a.length, y, b.step, b.length, out, outStep, lout, offset);
    return true;
  };
  for (int64_t q = 0; q < count; q++) {
    const int64_t ia = q * a.next, ib = q * b.next;
    double* r = re + q * outNext;
    double* m = im ? im + q * outNext : nullptr;
    if (a.im && b.im) {
      convolveComplex(a, b, ia, ib, r, m, outStep, lout, offset);
      if (pollUserInterrupt(ctx)) return false;
      continue;
    }
    if (!real(a.re + ia, b.re + ib, r)) return false;
    if (a.im && !real(a.im + ia, b.re + ib, m)) return false;
    if (b.im && !real(a.re + ia, b.im + ib, m)) return false;
  }
  return true;
}

// Length and offset of a result along one dimension.
void resultSpan(ConvShape shape, int64_t la, int64_t lb, int64_t* length, int64_t* offset) {
  switch (shape) {
    case ShapeFull:
      *length = la + lb - 1;
      *offset = 0;
      break;
    case ShapeSame:
      *length = la;
      *offset = (lb - 1) / 2;
      break;
    case ShapeValid:
      *length = la - lb + 1;
      *offset = lb - 1;
      break;
  }
}

// One real pass of conv2 over rows of the result; false on a user break.
bool convolveRows(EngineContext* ctx, const double* a, int64_t ra, int64_t ca, const double* k,
                  int64_t kr, int64_t kc, double* out, int64_t rows, int64_t columns, int64_t f0,
                  int64_t g0) {
  for (int64_t f = 0; f < rows; f++) {
    const int64_t hFirst = std::max<int64_t>(0, -(f + f0)),
                  hLast = std::min(kr - 1, ra - 1 - f - f0);
    for (int64_t g = 0; g < columns; g++) {
      const int64_t lFirst = std::max<int64_t>(0, -(g + g0)),
                    lLast = std::min(kc - 1, ca - 1 - g - g0);
      double sum = 0;
      for (int64_t h = hFirst; h <= hLast; h++) {
        const double* krow = k + (kr - 1 - h) * kc + (kc - 1);
        const double* arow = a + (f + h + f0) * ca + g + g0;
        for (int64_t l = lFirst; l <= lLast; l++)
          sum += loadDouble(krow - l) * loadDouble(arow + l);
      }
      storeDouble(out + f * columns + g, sum);
    }
    if (pollUserInterrupt(ctx)) return false;
  }
  return true;
}

// Both operands complex: complex products in one pass.
bool convolveRowsComplex(EngineContext* ctx, const double* ar, const double* ai, int64_t ra,
                         int64_t ca, const double* kre, const double* ki, int64_t kr, int64_t kc,
                         double* re, double* im, int64_t rows, int64_t columns, int64_t f0,
                         int64_t g0) {
  for (int64_t f = 0; f < rows; f++) {
    const int64_t hFirst = std::max<int64_t>(0, -(f + f0)),
                  hLast = std::min(kr - 1, ra - 1 - f - f0);
    for (int64_t g = 0; g < columns; g++) {
      const int64_t lFirst = std::max<int64_t>(0, -(g + g0)),
                    lLast = std::min(kc - 1, ca - 1 - g - g0);
      double sr = 0, si = 0;
      for (int64_t h = hFirst; h <= hLast; h++)
        for (int64_t l = lFirst; l <= lLast; l++) {
          const int64_t pk = (kr - 1 - h) * kc + (kc - 1 - l), pa = (f + h + f0) * ca + g + l + g0;
          const double xr = loadDouble(kre + pk), xi = loadDouble(ki + pk);
          const double yr = loadDouble(ar + pa), yi = loadDouble(ai + pa);
          sr += xr * yr - xi * yi;
          si += xr * yi + xi * yr;
        }
      storeDouble(re + f * columns + g, sr);
      storeDouble(im + f * columns + g, si);
    }
    if (pollUserInterrupt(ctx)) return false;
  }
  return true;
}

}  // namespace

int64_t convolutionWorkCells(int64_t ly) {
  return convlanes::pays(ly) ? ly + 2 * convlanes::Padding : 0;
}

bool convolveRealVectors(EngineContext* ctx, const double* x, int64_t lx, const double* y,
                         int64_t ly, double* out, double* work) {
  const int64_t lout = lx + ly - 1;
  if (work) return convolveInLanes(ctx, x, 1, lx, y, 1, ly, work, out, 1, lout, 0);
  convolve(x, 1, lx, y, 1, ly, out, 1, lout, 0);
  return true;
}

int natives::conv(EngineContext* ctx, int nargin) {
  int st = checkArgumentSignature(ctx, nargin, "CC*");
  if (st) return st;
  ConvShape shape = ShapeFull;
  int dim = 0;
  if (nargin == 3) {
    if (isCharValue(ctx, 0)) {
      st = readShape(ctx, 0, &shape);
    } else {
      int32_t k = 0;
      st = toNativeStatus(getIntegerScalar(ctx, 0, false, &k));
      if (st == 0 && k != 1 && k != 2) st = ErrorBadDimension;
      dim = k;
    }
    if (st) return st;
  }
  int ra = 0, ca = 0, rb = 0, cb = 0;
  double *ar = nullptr, *ai = nullptr, *br = nullptr, *bi = nullptr;
  getDoubleMatrix(ctx, nargin - 1, &ra, &ca, &ar, &ai);
  getDoubleMatrix(ctx, nargin - 2, &rb, &cb, &br, &bi);
  if (ra == 0 || rb == 0) return replaceByEmpty(ctx, nargin);
  if (dim == 0) dim = ra == 1 && rb == 1 ? 2 : 1;
  const Sequences a = sequencesOf(ar, ai, ra, ca, dim), b = sequencesOf(br, bi, rb, cb, dim);
  if (a.count != b.count && a.count != 1 && b.count != 1) return ErrorIncompatibleSize;
  int64_t length = 0, offset = 0;
  resultSpan(shape, a.length, b.length, &length, &offset);
  if (length < 1) return replaceByEmpty(ctx, nargin);
  const int64_t count = std::max(a.count, b.count);
  const int64_t rows = dim == 1 ? length : count, columns = dim == 1 ? count : length;
  if (rows * columns > MaxFloatArrayCount) return ErrorObjTooLarge;
  double *re = nullptr, *im = nullptr;
  st = pushDoubleMatrix(ctx, int(rows), int(columns), &re, (ai || bi) ? &im : nullptr);
  if (st) return st;
  // Scratch past the result for the lanes' padded copy of y.
  void* pad = nullptr;
  if (!(ai && bi) && convlanes::pays(b.length)) {
    st = getDataStackTail(ctx, int(b.length + 2 * convlanes::Padding), &pad);
    if (st) {
      popValues(ctx, 1);
      return st;
    }
  }
  if (!convolveAll(ctx, a, b, static_cast<double*>(pad), re, im, dim == 1 ? count : 1,
                   dim == 1 ? 1 : length, count, length, offset))
    return StatusHalted;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::conv2(EngineContext* ctx, int nargin) {
  int st = checkArgumentSignature(ctx, nargin, "CC[S");
  if (st) return st;
  ConvShape shape = ShapeFull;
  if (nargin == 3) st = readShape(ctx, 0, &shape);
  if (st) return st;
  int ra = 0, ca = 0, kr = 0, kc = 0;
  double *ar = nullptr, *ai = nullptr, *kre = nullptr, *kim = nullptr;
  getDoubleMatrix(ctx, nargin - 1, &ra, &ca, &ar, &ai);
  getDoubleMatrix(ctx, nargin - 2, &kr, &kc, &kre, &kim);
  if (ra == 0 || ca == 0 || kr == 0 || kc == 0) {
    popValues(ctx, nargin - 1);
    return StatusOk;
  }
  int64_t rows = 0, columns = 0, f0 = 0, g0 = 0;
  switch (shape) {
    case ShapeFull:
      rows = int64_t(ra) + kr - 1, columns = int64_t(ca) + kc - 1, f0 = 1 - kr, g0 = 1 - kc;
      break;
    case ShapeSame:
      rows = ra, columns = ca, f0 = -(kr / 2), g0 = -(kc / 2);
      break;
    case ShapeValid:
      rows = int64_t(ra) - kr + 1, columns = int64_t(ca) - kc + 1;
      if (rows < 1 || columns < 1) return replaceByEmpty(ctx, nargin);
      break;
  }
  if (rows * columns > MaxFloatArrayCount) return ErrorObjTooLarge;
  const bool complex = ai || kim;
  double *re = nullptr, *im = nullptr;
  st = pushDoubleMatrix(ctx, int(rows), int(columns), &re, complex ? &im : nullptr);
  if (st) return st;
  bool done = true;
  if (ai && kim) {
    done =
        convolveRowsComplex(ctx, ar, ai, ra, ca, kre, kim, kr, kc, re, im, rows, columns, f0, g0);
  } else {
    done = convolveRows(ctx, ar, ra, ca, kre, kr, kc, re, rows, columns, f0, g0);
    if (done && complex)
      done = convolveRows(ctx, ai ? ai : ar, ra, ca, ai ? kre : kim, kr, kc, im, rows, columns, f0,
                          g0);
  }
  if (!done) return StatusHalted;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

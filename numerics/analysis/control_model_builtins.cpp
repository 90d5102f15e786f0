// c2dm, d2cm, ss2tf, tf2ss and zp2ss. Results and workspaces are reserved
// before anything changes; the kernels write into the data stack's tail and
// the requested results are pushed as copies at their final size.
#include "numerics/analysis/control_model_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/balance.h"
#include "numerics/analysis/frequency_response.h"
#include "numerics/analysis/model_conversions.h"
#include "numerics/analysis/polynomial_args.h"
#include "numerics/linalg/elimination.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

int64_t sq(int n) { return int64_t(n) * n; }

// Pushes a rows x columns copy of src (empty when either is 0).
int pushMatrixCopy(EngineContext* ctx, int rows, int columns, const double* src) {
  if (rows < 1 || columns < 1) return pushEmptyMatrix(ctx);
  double* out = nullptr;
  int st = pushDoubleMatrix(ctx, rows, columns, &out, nullptr);
  if (st == 0) std::copy(src, src + int64_t(rows) * columns, out);
  return st;
}

struct Shape {
  int rows, columns;
  const double* data;
};

// Pushes the first `count` of the results, the last of them first, so that
// the first ends on top; then they replace the nargin arguments.
int pushResults(EngineContext* ctx, int nargin, int count, const Shape* results) {
  for (int i = count - 1; i >= 0; i--) {
    int st = pushMatrixCopy(ctx, results[i].rows, results[i].columns, results[i].data);
    if (st) return st;
  }
  dropValuesBelowTop(ctx, count, nargin);
  return StatusOk;
}

// The method letter of a char argument: its first character, the default
// for an empty one.
int readMethod(EngineContext* ctx, int position, char fallback, char* method) {
  const uint8_t* units = nullptr;
  int count = 0;
  int st = toNativeStatus(getCharArrayUnits(ctx, position, &units, &count));
  if (st) return st;
  *method = fallback;
  if (count > 0) {
    uint16_t u;
    std::memcpy(&u, units, 2);
    *method = u < 128 ? char(u) : '?';
  }
  return StatusOk;
}

// A model matrix: the conversions work in real arithmetic, so complex
// input is refused rather than its imaginary part dropped.
int readModelMatrix(EngineContext* ctx, int position, PolynomialArg* p) {
  int st = readPolynomialMatrix(ctx, position, p);
  return st == 0 && p->im ? ErrorWrongType : st;
}

// out (r x k) = s a (r x q) b (q x k).
void multiply(const double* a, const double* b, int r, int q, int k, double s, double* out) {
  for (int i = 0; i < r; i++)
    for (int j = 0; j < k; j++) {
      double sum = 0;
      for (int l = 0; l < q; l++) sum += a[int64_t(i) * q + l] * b[int64_t(l) * k + j];
      out[int64_t(i) * k + j] = s * sum;
    }
}

// ---- the two argument forms of c2dm and d2cm ----

struct ConversionArgs {
  int nargin, outputs;
  bool stateSpace;
  char method;
  double t;
  int first;  // stack position of the first argument
};

bool isMethod(char method, const char* allowed) {
  return method != 0 && std::strchr(allowed, method) != nullptr;
}

// The method (108 when not among the allowed letters, naming the offered
// methods), then T.
int readConversionArgs(EngineContext* ctx, int nargin, int nargout, const char* allowed,
                       const char* offered, ConversionArgs* c) {
  const char fallback = allowed[0];
  c->nargin = nargin;
  c->outputs = nargout < 1 ? 1 : nargout;
  const bool hasMethod = nargin == 4 || nargin == 6;
  c->method = fallback;
  if (hasMethod) {
    int st = readMethod(ctx, 0, fallback, &c->method);
    if (st) return st;
  }
  if (!isMethod(c->method, allowed)) return reportUnknownOptionArgument(ctx, 0, offered);
  c->stateSpace = nargin - hasMethod == 5;
  c->first = nargin - 1;
  int st = toNativeStatus(getRealScalar(ctx, hasMethod ? 1 : 0, &c->t));
  if (st) return st;
  // A negative period would turn a stable model into an unstable one.
  if (!(c->t > 0) || !std::isfinite(c->t))
    return reportErrorByIdentifier(ctx, "Nuvex:badArg", -1,
                                   "The sampling time T must be positive and finite", -1);
  return StatusOk;
}

// Transfer-function form: rows of num over rows of den. The leading
// columns that are zero in every row go, in num and in den (at least one
// stays); a row may still start with zeros of its own (several
// denominators written as one matrix): it is converted at its own degree
// and its results are padded in front with zeros.
struct RationalRows {
  PolynomialArg num, den;
  int skip, denSkip, nd, n;
  const double* numRow(int i) const { return num.re + int64_t(i) * num.columns + skip; }
  const double* denRow(int i) const { return den.re + int64_t(i) * den.columns + denSkip; }
  // The row's own leading zeros, at most all but one coefficient.
  static int leadingZeros(const double* row, int degree) {
    int k = 0;
    while (k < degree && row[k] == 0) k++;
    return k;
  }
};

int leadingZeroColumns(const PolynomialArg& p) {
  int skip = 0;
  while (skip + 1 < p.columns) {
    bool zero = true;
    for (int i = 0; i < p.rows && zero; i++) zero = p.re[int64_t(i) * p.columns + skip] == 0;
    if (!zero) break;
    skip++;
  }
  return skip;
}

int readRationalRows(EngineContext* ctx, const ConversionArgs& c, RationalRows* r) {
  int st = readModelMatrix(ctx, c.first, &r->num);
  if (st == 0) st = readModelMatrix(ctx, c.first - 1, &r->den);
  if (st) return st;
  if (r->num.rows != r->den.rows || r->num.rows < 1 || r->num.columns < 1 || r->den.columns < 1)
    return ErrorIncompatibleSize;
  r->skip = leadingZeroColumns(r->num);
  r->denSkip = leadingZeroColumns(r->den);
  r->nd = r->num.columns - r->skip - 1;
  r->n = r->den.columns - r->denSkip - 1;
  for (int i = 0; i < r->num.rows; i++) {
    const double* den = r->denRow(i);
    const int lz = RationalRows::leadingZeros(den, r->n);
    if (den[lz] == 0)
      return reportErrorByIdentifier(ctx, "Nuvex:badArg", -1,
                                     "Denominator without a non-zero coefficient", -1);
    const int nd = r->nd - RationalRows::leadingZeros(r->numRow(i), r->nd);
    // The kernels index the hold matrix by the numerator's degree.
    if (nd > r->n - lz) return ErrorIncompatibleSize;
  }
  return StatusOk;
}

// Pushes den (rows x (n+1)) and, with two outputs, num on top, and runs
// convert(num, nd, den, n, numOut or null, denOut, work) for each row at
// its own degrees; count(nd, n) is the numerator's length at those, which
// numColumns bounds.
template <typename Count, typename Convert>
int convertRows(EngineContext* ctx, const ConversionArgs& c, const RationalRows& r, int numColumns,
                int64_t work, Count count, Convert convert) {
  const int rows = r.num.rows, n = r.n;
  const bool both = c.outputs == 2;
  int st = reserveRoom(ctx, 2, int64_t(rows) * (n + 1 + numColumns) + work);
  if (st) return st;
  double* tail = takeDataStackTail(ctx, work);
  double *den = nullptr, *num = nullptr;
  st = pushDoubleMatrix(ctx, rows, n + 1, &den, nullptr);
  if (st == 0 && both)
    st = numColumns > 0 ? pushDoubleMatrix(ctx, rows, numColumns, &num, nullptr)
                        : pushEmptyMatrix(ctx);
  if (st) return st;
  for (int i = 0; i < rows; i++) {
    const int lz = RationalRows::leadingZeros(r.denRow(i), n),
              kz = RationalRows::leadingZeros(r.numRow(i), r.nd);
    const int rowN = n - lz, rowNd = r.nd - kz;
    double* denOut = den + int64_t(i) * (n + 1);
    std::fill(denOut, denOut + lz, 0.0);
    double* numOut = nullptr;
    if (num) {
      const int pad = numColumns - count(rowNd, rowN);
      numOut = num + int64_t(i) * numColumns;
      std::fill(numOut, numOut + pad, 0.0);
      numOut += pad;
    }
    convert(r.numRow(i) + kz, rowNd, r.denRow(i) + lz, rowN, numOut, denOut + lz, tail);
  }
  dropValuesBelowTop(ctx, both ? 2 : 1, c.nargin);
  return StatusOk;
}

// State-space form: A square, B n x m, C p x n, D p x m.
struct StateSpaceArgs {
  PolynomialArg a, b, c, d;
  int n, m, p;
};

int readStateSpace(EngineContext* ctx, int first, StateSpaceArgs* s) {
  int st = readModelMatrix(ctx, first, &s->a);
  if (st == 0) st = readModelMatrix(ctx, first - 1, &s->b);
  if (st == 0) st = readModelMatrix(ctx, first - 2, &s->c);
  if (st == 0) st = readModelMatrix(ctx, first - 3, &s->d);
  if (st) return st;
  s->n = s->a.rows;
  s->m = s->d.columns;
  s->p = s->d.rows;
  if (s->a.columns != s->n || s->b.rows != s->n || s->b.columns != s->m || s->c.columns != s->n ||
      s->c.rows != s->p)
    return ErrorIncompatibleSize;
  return StatusOk;
}

// The bilinear maps of a state-space system: with M = alpha I + beta A,
// A' = M \ (gamma I + delta A) (the two commute), B' = kappa M \ B, C' =
// mu C / M, D' = D + nu C' B. M is solved, never inverted: its inverse
// times another matrix loses what the solve keeps when M is ill
// conditioned (a pole near 2/T).
struct BilinearMap {
  double alpha, beta, gamma, delta, kappa, mu, nu;
};

// A companion form of a slow or fast model grades its entries over many
// orders of magnitude, and the elimination of M loses them: the map is
// taken of the balanced system (D^-1 A D, D^-1 B, C D, D diagonal powers
// of two) and brought back exactly (D A' D^-1, D B', C' D^-1), as the hold
// methods are.
constexpr int BilinearBalanceLimit = 480;

int64_t bilinearStateSpaceWork(int n, int m, int p) {
  return 3 * sq(n) + 2 * int64_t(n) + 2 * int64_t(n) * m + 2 * int64_t(p) * n +
         int64_t(n) * (n + m);
}

void mapStateSpaceBilinear(const StateSpaceArgs& s, const BilinearMap& f, double* ad, double* bd,
                           double* cd, double* dd, double* work) {
  const int n = s.n, m = s.m, p = s.p;
  const int k = n + m;
  double* ab = work;  // the balanced A, B and C
  double* scale = ab + sq(n);
  double* bb = scale + n;
  double* cb = bb + int64_t(n) * m;
  double* lhs = cb + int64_t(p) * n;
  double* lhs2 = lhs + sq(n);
  auto* perm = reinterpret_cast<int32_t*>(lhs2 + sq(n));
  double* rhs = lhs2 + sq(n) + n;  // [gamma I + delta A, B], n x (n + m)
  std::copy(s.a.re, s.a.re + sq(n), ab);
  if (n > 0) balanceMatrixWithin(ab, nullptr, n, scale, BilinearBalanceLimit);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < m; j++)
      bb[int64_t(i) * m + j] = rescaleByPowers(s.b.re[int64_t(i) * m + j], 1, scale[i]);
    for (int q = 0; q < p; q++)
      cb[int64_t(q) * n + i] = rescaleByPowers(s.c.re[int64_t(q) * n + i], scale[i], 1);
  }
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      const double eye = i == j ? 1 : 0, aij = ab[int64_t(i) * n + j];
      lhs[int64_t(i) * n + j] = f.alpha * eye + f.beta * aij;
      rhs[int64_t(i) * k + j] = f.gamma * eye + f.delta * aij;
    }
    for (int j = 0; j < m; j++) rhs[int64_t(i) * k + n + j] = bb[int64_t(i) * m + j];
  }
  std::copy(lhs, lhs + sq(n), lhs2);
  // C' = mu C / M: the column kernel on row-stored arrays solves X M = C.
  for (int64_t i = 0; i < int64_t(p) * n; i++) cd[i] = f.mu * cb[i];
  if (n > 0) {
    solveRealLinearSystemByRows(lhs, rhs, n, k, perm, false);
    solveRealLinearSystemByColumns(lhs2, cd, n, p, perm);
  }
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) ad[int64_t(i) * n + j] = rhs[int64_t(i) * k + j];
    for (int j = 0; j < m; j++) bd[int64_t(i) * m + j] = f.kappa * rhs[int64_t(i) * k + n + j];
  }
  multiply(cd, bb, p, n, m, f.nu, dd);
  for (int64_t i = 0; i < int64_t(p) * m; i++) dd[i] += s.d.re[i];
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++)
      ad[int64_t(i) * n + j] = rescaleByPowers(ad[int64_t(i) * n + j], scale[i], scale[j]);
    for (int j = 0; j < m; j++)
      bd[int64_t(i) * m + j] = rescaleByPowers(bd[int64_t(i) * m + j], scale[i], 1);
    for (int q = 0; q < p; q++)
      cd[int64_t(q) * n + i] = rescaleByPowers(cd[int64_t(q) * n + i], 1, scale[i]);
  }
}

int convertStateSpaceForm(EngineContext* ctx, const ConversionArgs& c, bool toDiscrete) {
  StateSpaceArgs s;
  int st = readStateSpace(ctx, c.first, &s);
  if (st) return st;
  if (toDiscrete && c.method == 'm') return ErrorNotSupported;
  const int n = s.n, m = s.m, p = s.p;
  int64_t work = bilinearStateSpaceWork(n, m, p);
  if (toDiscrete && c.method == 'z') work = stateSpaceZohWorkspace(n, m);
  if (toDiscrete && c.method == 'f') work = stateSpaceFohWorkspace(n, m);
  const int64_t results = sq(n) + int64_t(n) * m + int64_t(p) * n + int64_t(p) * m;
  const int outputs = std::min(c.outputs, 4);
  st = reserveRoom(ctx, outputs, 2 * results + work);
  if (st) return st;
  double* ad = takeDataStackTail(ctx, results + work);
  double* bd = ad + sq(n);
  double* cd = bd + int64_t(n) * m;
  double* dd = cd + int64_t(p) * n;
  double* rest = dd + int64_t(p) * m;
  const double t = c.t;
  if (!toDiscrete) {
    mapStateSpaceBilinear(s, {1, 1, -2 / t, 2 / t, 2, 2 / t, -t / 2}, ad, bd, cd, dd, rest);
  } else if (c.method == 't') {
    mapStateSpaceBilinear(s, {1, -t / 2, 1, t / 2, 1, t, 0.5}, ad, bd, cd, dd, rest);
  } else {
    if (c.method == 'z') {
      discretizeStateSpaceZoh(s.a.re, s.b.re, n, m, t, ad, bd, rest);
      std::copy(s.d.re, s.d.re + int64_t(p) * m, dd);
    } else {
      discretizeStateSpaceFoh(s.a.re, s.b.re, s.c.re, s.d.re, n, m, p, t, ad, bd, dd, rest, nullptr,
                              nullptr);
    }
    std::copy(s.c.re, s.c.re + int64_t(p) * n, cd);
  }
  const Shape shapes[4] = {{n, n, ad}, {n, m, bd}, {p, n, cd}, {p, m, dd}};
  return pushResults(ctx, c.nargin, outputs, shapes);
}

// The opening shared by c2dm and d2cm: the arguments, the state-space
// form converted at once (*done), or the rows of a transfer function.
int openConversion(EngineContext* ctx, int nargin, int nargout, const char* methods,
                   const char* offered, bool toDiscrete, ConversionArgs* c, RationalRows* r,
                   bool* done) {
  *done = false;
  int st = readConversionArgs(ctx, nargin, nargout, methods, offered, c);
  if (st) return st;
  if (c->stateSpace) {
    *done = true;
    return convertStateSpaceForm(ctx, *c, toDiscrete);
  }
  if (c->outputs > 2) return ErrorTooManyArgout;
  return readRationalRows(ctx, *c, r);
}

}  // namespace

int c2dmBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  ConversionArgs c;
  RationalRows r;
  bool done = false;
  int st = openConversion(ctx, nargin, nargout, "ztfm",
                          "the methods of c2dm are 'zoh', 'tustin', 'foh' and 'matched' (the "
                          "first letter counts)",
                          true, &c, &r, &done);
  if (st || done) return st;
  const int n = r.n, nd = r.nd;
  const double t = c.t;
  auto same = [](int, int rowN) { return rowN + 1; };
  switch (c.method) {
    case 'z':
      return convertRows(
          ctx, c, r, nd == n ? n + 1 : n, transferFunctionZohWorkspace(n),
          [](int rowNd, int rowN) { return rowNd == rowN ? rowN + 1 : rowN; },
          [&](const double* num, int rowNd, const double* den, int rowN, double* numOut,
              double* denOut, double* work) {
            discretizeTransferFunctionZoh(num, rowNd, den, rowN, t, numOut, denOut, work);
          });
    case 't':
      return convertRows(ctx, c, r, n + 1, n + 1, same,
                         [&](const double* num, int rowNd, const double* den, int rowN,
                             double* numOut, double* denOut, double* work) {
                           substituteBilinearInTransferFunction(num, rowNd, den, rowN, 2 / t,
                                                                -2 / t, 1, 1, true, numOut, denOut,
                                                                work);
                         });
    case 'f':
      return convertRows(ctx, c, r, n + 1, transferFunctionFohWorkspace(n), same,
                         [&](const double* num, int rowNd, const double* den, int rowN,
                             double* numOut, double* denOut, double* work) {
                           discretizeTransferFunctionFoh(num, rowNd, den, rowN, t, numOut, denOut,
                                                         work);
                         });
    default:
      return convertRows(
          ctx, c, r, nd >= n ? nd + 1 : n, poleZeroMatchingWorkspace(nd, n),
          [](int rowNd, int rowN) { return rowNd >= rowN ? rowNd + 1 : rowN; },
          [&](const double* num, int rowNd, const double* den, int rowN, double* numOut,
              double* denOut, double* work) {
            discretizeByPoleZeroMatching(num, rowNd, den, rowN, t, numOut, denOut, work);
          });
  }
}

int d2cmBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  ConversionArgs c;
  RationalRows r;
  bool done = false;
  int st = openConversion(ctx, nargin, nargout, "t", "d2cm takes 'tustin'", false, &c, &r, &done);
  if (st || done) return st;
  const int n = r.n;
  const double t = c.t;
  return convertRows(
      ctx, c, r, n + 1, n + 1, [](int, int rowN) { return rowN + 1; },
      [&](const double* num, int rowNd, const double* den, int rowN, double* numOut, double* denOut,
          double* work) {
        substituteBilinearInTransferFunction(num, rowNd, den, rowN, t, 2, -t, 2, true, numOut,
                                             denOut, work);
      });
}

int ss2tfBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  const int extra = nargin == 5 ? 1 : 0;
  double index = 1;
  if (extra) {
    PolynomialArg iu;
    int st = readPolynomialMatrix(ctx, 0, &iu);
    if (st) return st;
    if (iu.count() != 1) return ErrorNonScalarArg;
    index = iu.re[0];
  }
  PolynomialArg a, b, c, d;
  int st = readModelMatrix(ctx, nargin - 1, &a);
  if (st == 0) st = readModelMatrix(ctx, nargin - 2, &b);
  if (st == 0) st = readModelMatrix(ctx, nargin - 3, &c);
  if (st == 0) st = readModelMatrix(ctx, nargin - 4, &d);
  if (st) return st;
  const int n = a.rows;
  const bool emptyD = d.count() == 0;
  const int m = emptyD ? b.columns : d.columns, p = emptyD ? c.rows : d.rows;
  // Sizes are compared wherever both sides are non-zero.
  auto clash = [](int x, int y) { return x != 0 && y != 0 && x != y; };
  if (a.columns != n || clash(b.rows, n) || clash(b.columns, m) || clash(c.columns, n) ||
      clash(c.rows, p))
    return ErrorIncompatibleSize;
  if (!extra && m > 1) return ErrorTooFewArgin;
  const int64_t input = truncateToInt64(index) - 1;
  if (input < 0 || input >= m) return ErrorIndexOutOfRange;
  if (b.count() != int64_t(n) * m || c.count() != int64_t(p) * n) return ErrorIncompatibleSize;
  const double* dd = nullptr;
  for (int64_t i = 0; i < d.count() && !dd; i++)
    if (d.re[i] != 0) dd = d.re;
  const int width = dd ? n + 1 : n;
  const int outputs = nargout >= 2 ? 2 : 1;
  const int64_t results = (n + 1) + int64_t(p) * width;
  const int64_t work = sq(n) + 5 * int64_t(n) + 2;
  st = reserveRoom(ctx, outputs, 2 * results + work);
  if (st) return st;
  double* den = takeDataStackTail(ctx, results + work);
  double* num = den + n + 1;
  convertStateSpaceToTransferFunction(a.re, b.re, c.re, dd, int(input), n, m, p,
                                      num + int64_t(p) * width, outputs == 2 ? num : nullptr, den);
  // Leading columns of zeros in every row go, at least one column stays.
  int skip = 0;
  while (outputs == 2 && skip + 1 < width) {
    bool zero = true;
    for (int i = 0; i < p && zero; i++) zero = num[int64_t(i) * width + skip] == 0;
    if (!zero) break;
    skip++;
  }
  const int kept = width - skip;
  for (int i = 0; i < p && skip > 0; i++)
    std::memmove(num + int64_t(i) * kept, num + int64_t(i) * width + skip, size_t(kept) * 8);
  const Shape shapes[2] = {{p, kept, num}, {1, n + 1, den}};
  return pushResults(ctx, nargin, outputs, outputs == 2 ? shapes : shapes + 1);
}

int tf2ssBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  PolynomialArg num, den;
  int st = readModelMatrix(ctx, 1, &num);
  if (st == 0) st = readModelMatrix(ctx, 0, &den);
  if (st) return st;
  if (den.rows != 1) return ErrorNonRowVector;
  const int outputs = nargout < 1 ? 1 : std::min(nargout, 4);
  if (num.count() == 0) {
    const Shape empty[4] = {};
    st = reserveRoom(ctx, outputs, 0);
    return st ? st : pushResults(ctx, nargin, outputs, empty);
  }
  // Leading zeros of den go (a denominator written at a higher degree),
  // and as many of num's leading all-zero columns as its degree exceeds
  // den's.
  const int lz = den.columns > 0 ? RationalRows::leadingZeros(den.re, den.columns - 1) : 0;
  if (den.columns > 0 && den.re[lz] == 0)
    return reportErrorByIdentifier(ctx, "Nuvex:badArg", -1,
                                   "Denominator without a non-zero coefficient", -1);
  const int n = den.columns - 1 - lz, rows = num.rows;
  int skip = 0;
  const int zeroColumns = leadingZeroColumns(num);
  while (num.columns - 1 - skip > n && skip < zeroColumns) skip++;
  const int nd = num.columns - 1 - skip;
  if (nd > n) return ErrorIncompatibleSize;
  const int64_t results = sq(n) + n + int64_t(rows) * n + rows;
  const int64_t packing = skip > 0 ? int64_t(rows) * (nd + 1) : 0;
  st = reserveRoom(ctx, outputs, 2 * results + packing);
  if (st) return st;
  double* a = takeDataStackTail(ctx, results + packing);
  double* b = a + sq(n);
  double* c = b + n;
  double* d = c + int64_t(rows) * n;
  // The rows without their leading columns, packed after the results.
  double* packed = d + rows;
  if (skip > 0)
    for (int i = 0; i < rows; i++)
      for (int j = 0; j <= nd; j++)
        packed[int64_t(i) * (nd + 1) + j] = num.re[int64_t(i) * num.columns + skip + j];
  convertTransferFunctionToStateSpace(skip > 0 ? packed : num.re, nd, rows, den.re + lz, n, a, b, c,
                                      d);
  const Shape shapes[4] = {{n, n, a}, {n, 1, b}, {rows, n, c}, {rows, 1, d}};
  return pushResults(ctx, nargin, outputs, shapes);
}

int zp2ssBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  int st = checkArgumentSignature(ctx, nargin, "CCr");
  if (st) return st;
  PolynomialArg z, p;
  double k = 0;
  readPolynomialMatrix(ctx, 2, &z);
  readPolynomialMatrix(ctx, 1, &p);
  getRealScalar(ctx, 0, &k);
  const int64_t zc = z.count(), n = p.count();
  if (zc > n) return ErrorIncompatibleSize;
  const int outputs = nargout < 1 ? 1 : std::min(nargout, 4);
  const int64_t results = sq(int(n)) + 2 * n + 1, roots = 2 * (zc + n);
  st = reserveRoom(ctx, outputs, 2 * results + roots);
  if (st) return st;
  // The kernel consumes copies of the roots.
  double* a = takeDataStackTail(ctx, results + roots);
  double* b = a + sq(int(n));
  double* c = b + n;
  double* d = c + n;
  double* zr = d + 1;
  double* zi = zr + zc;
  double* pr = zi + zc;
  double* pi = pr + n;
  std::copy(z.re, z.re + zc, zr);
  std::copy(p.re, p.re + n, pr);
  if (z.im) std::copy(z.im, z.im + zc, zi);
  if (p.im) std::copy(p.im, p.im + n, pi);
  if (!convertZeroPoleToStateSpace(zr, z.im ? zi : nullptr, int(zc), pr, p.im ? pi : nullptr,
                                   int(n), k, a, b, c, d))
    return reportErrorByIdentifier(ctx, "Nuvex:badArg", -1,
                                   "Zeros or poles don't make polynomials with real coefficients",
                                   -1);
  const int size = int(n);
  const Shape shapes[4] = {{size, size, a}, {size, 1, b}, {1, size, c}, {1, 1, d}};
  return pushResults(ctx, nargin, outputs, shapes);
}

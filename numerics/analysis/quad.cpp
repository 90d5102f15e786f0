// quad: the integral of a real function over [a, b] by phases of the
// trapezoidal rule whose step halves each phase (reusing the earlier
// values); Richardson steps turn consecutive sums into Simpson estimates,
// and the phases stop when two consecutive estimates agree. One function
// value per call of the user function through the callback protocol.
//
// The tolerance is relative to the integral, with a floor of a few
// rounding errors of the integral of |f| (an integral that cancels to 0):
// an absolute term would end the phases as soon as two estimates are small,
// before a narrow peak is found or whatever the scale of the integrand.
//
// When the phases do not agree, or a value is not finite (an integrable
// singularity at an end, where the trapezoidal rule must evaluate), a
// globally adaptive Gauss-Kronrod scheme takes over: [a, b] is cut into
// pieces, each integrated by the 21-point Kronrod rule with the embedded
// 10-point Gauss rule as its error estimate, and the piece with the largest
// error is halved until the errors add up to the tolerance. Its nodes are
// all inside the pieces, so the ends are never evaluated; it integrates in
// u on [-1, 1] with x = c + w u (3 - u^2) / 2, whose derivative vanishes at
// the ends, so that a singularity like 1 / sqrt(1 - x) becomes a smooth
// integrand in u. A piece is kept as its side and the distances v = 1 + u
// or 1 - u of its ends from that side's end: a singularity like x^-0.95,
// still singular in u, needs pieces down to v = 1e-78, far below the
// spacing of the numbers near u = -1.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/callback.h"
#include "numerics/analysis/user_function_builtins.h"

namespace {

// The state vector's elements (here element 0 holds nargin).
enum : int {
  Nargin,
  Phase,  // k; 0 when done, the result in Trapezoid
  NewPoints,
  Evaluated,
  A,
  B,
  X,
  Sum,
  Trapezoid,
  PreviousTrapezoid,
  PreviousSimpson,
  Tolerance,
  Trace,
  AbsSum,  // the same three for |f|, the scale of the rounding floor
  AbsTrapezoid,
  PreviousAbsTrapezoid,
  Seen,  // 1 once a value other than 0 has come
  // The adaptive scheme's part: the piece under evaluation, its node, the
  // far half still to do after a near half, the values at its nodes and
  // the list of pieces (side, its ends' distances from the side's end,
  // integral, error, integral of |f| each).
  Pieces,  // number in the list; 0 while the Romberg phases run
  Node,
  PieceSide,  // -1 for the side of a, 1 for that of b
  PieceA,     // the piece's ends as distances v from its side's end
  PieceB,
  Slot,
  RightEnd,  // NaN when no far half is pending
  Values,
  List = Values + 21,
  StateSize = List + 6 * 700
};

constexpr int MaxPhase = 13;
constexpr int PieceSize = 6;
constexpr int MaxPieces = (StateSize - List) / PieceSize;
// Rounding errors of the integral of |f| that two estimates may differ by.
constexpr double RoundingFloor = 64 * DBL_EPSILON;
constexpr int FirstPieces = 64;

// The 21-point Kronrod nodes on [0, 1] (the odd ones are the 10-point
// Gauss nodes) and weights, from the largest node down to 0.
constexpr double KronrodNodes[11] = {0.995657163025808080735527280689003,
                                     0.973906528517171720077964012084452,
                                     0.930157491355708226001207180059508,
                                     0.865063366688984510732096688423493,
                                     0.780817726586416897063717578345042,
                                     0.679409568299024406234327365114874,
                                     0.562757134668604683339000099272694,
                                     0.433395394129247190799265943165784,
                                     0.294392862701460198131126603103866,
                                     0.148874338981631210884826001129720,
                                     0.0};
constexpr double KronrodWeights[11] = {
    0.011694638867371874278064396062192, 0.032558162307964727478818972459390,
    0.054755896574351996031381300244580, 0.075039674810919952767043140916190,
    0.093125454583697605535065465083366, 0.109387158802297641899210590325805,
    0.123491976262065851077600525452302, 0.134709217311473325928054001771707,
    0.142775938577060080797094273138717, 0.147739104901338491374841515972068,
    0.149445554002916905664936468389821};
constexpr double GaussWeights[5] = {
    0.066671344308688137593568809893332, 0.149451349150580593145776339657697,
    0.219086362515982043995534934228163, 0.269266719309996355091226921569469,
    0.295524224714752870173892994651338};

CallbackLayout layoutOf(EngineContext* ctx, int nargin) { return callbackLayout(ctx, nargin, 5); }

// Point j (0-based) of the n new points of a phase.
double newPoint(const double* s, int j, int n) {
  return s[A] + (s[B] - s[A]) * (2.0 * j + 1) / (2.0 * n);
}

int finish(EngineContext* ctx, double* s, const CallbackLayout& l, double x, int nargout) {
  s[Phase] = 0;
  s[Trapezoid] = x;
  return finishWithScalar(ctx, x, l.nargin + 1, nargout);
}

// Node n (0..20) of the piece as its distance v from the side's end: the
// 10 nearer than its centre, the centre, then the 10 farther.
double nodeV(const double* s, int n) {
  double c = (s[PieceA] + s[PieceB]) / 2, h = (s[PieceB] - s[PieceA]) / 2;
  return n < 10 ? c - h * KronrodNodes[n] : n == 10 ? c : c + h * KronrodNodes[20 - n];
}

// x at distance v from the end of the piece's side (u = -1 + v or 1 - v),
// measured from that end so that points close to it keep their distance.
double xOfV(const double* s, double v) {
  double d = (s[B] - s[A]) / 2 * v * v * (3 - v) / 2;
  return s[PieceSide] < 0 ? s[A] + d : s[B] - d;
}

// dx/du, the same on both sides: (b - a) 3/4 (1 - u)(1 + u).
double dxdu(const double* s, double v) { return (s[B] - s[A]) * 0.75 * v * (2 - v); }

double nodePoint(const double* s, int n) { return xOfV(s, nodeV(s, n)); }

int startPiece(EngineContext* ctx, double* s, const CallbackLayout& l, double side, double a,
               double b, int slot) {
  s[PieceSide] = side;
  s[PieceA] = a;
  s[PieceB] = b;
  s[Slot] = slot;
  s[Node] = 0;
  s[X] = nodePoint(s, 0);
  return callUserFunctionAt(ctx, s[X], l);
}

// The Kronrod integral of the piece from its node values and its error
// estimate: the Gauss-Kronrod difference, sharpened for smooth integrands
// and kept above rounding as usual for this pair of rules.
void integratePiece(double* s) {
  const double* f = s + Values;
  double h = (s[PieceB] - s[PieceA]) / 2;
  double kronrod = KronrodWeights[10] * f[10], gauss = 0, absolute = std::fabs(kronrod);
  for (int j = 0; j < 10; ++j) {
    double pair = f[j] + f[20 - j];
    kronrod += KronrodWeights[j] * pair;
    absolute += KronrodWeights[j] * (std::fabs(f[j]) + std::fabs(f[20 - j]));
    if (j % 2 == 1) gauss += GaussWeights[j / 2] * pair;
  }
  double mean = kronrod / 2, spread = KronrodWeights[10] * std::fabs(f[10] - mean);
  for (int j = 0; j < 10; ++j)
    spread += KronrodWeights[j] * (std::fabs(f[j] - mean) + std::fabs(f[20 - j] - mean));
  double ah = std::fabs(h), error = std::fabs((kronrod - gauss) * h);
  spread *= ah;
  absolute *= ah;
  if (spread != 0 && error != 0)
    error = spread * std::fmin(1.0, std::pow(200 * error / spread, 1.5));
  if (absolute > DBL_MIN / (50 * DBL_EPSILON))
    error = std::fmax(50 * DBL_EPSILON * absolute, error);
  double* piece = s + List + PieceSize * int(s[Slot]);
  piece[0] = s[PieceSide];
  piece[1] = s[PieceA];
  piece[2] = s[PieceB];
  piece[3] = kronrod * h;
  piece[4] = error;
  piece[5] = absolute;
}

// A piece is done: the next piece of the first cut (half of them on each
// side), the far half of a halved piece, the result, or the piece with the
// largest error halved.
int nextPiece(EngineContext* ctx, double* s, const CallbackLayout& l, int nargout) {
  int count = int(s[Pieces]);
  if (count < FirstPieces) {
    s[Pieces] = count + 1;
    constexpr int Half = FirstPieces / 2;
    const int k = count % Half;
    const double w = 1.0 / Half, b = k + 1 == Half ? 1 : w * (k + 1);
    return startPiece(ctx, s, l, count < Half ? -1 : 1, w * k, b, count);
  }
  if (!std::isnan(s[RightEnd])) {
    double b = s[RightEnd];
    s[RightEnd] = NAN;
    s[Pieces] = count + 1;
    return startPiece(ctx, s, l, s[PieceSide], s[PieceB], b, count);
  }
  double total = 0, error = 0, absolute = 0, worst = -1;
  int at = 0;
  for (int i = 0; i < count; ++i) {
    const double* piece = s + List + PieceSize * i;
    total += piece[3];
    error += piece[4];
    absolute += piece[5];
    if (piece[4] > worst) {
      worst = piece[4];
      at = i;
    }
  }
  // Each piece's error is at least 50 eps of its integral of |f|.
  if (error <= std::fabs(total) * s[Tolerance] + 2 * RoundingFloor * absolute)
    return finish(ctx, s, l, total, nargout);
  const double* piece = s + List + PieceSize * at;
  double a = piece[1], b = piece[2], mid = a + (b - a) / 2;
  if (count >= MaxPieces || mid == a || mid == b || !std::isfinite(error))
    return ErrorNoConvergence;
  s[RightEnd] = b;
  return startPiece(ctx, s, l, piece[0], a, mid, at);
}

int adaptiveValue(EngineContext* ctx, double* s, const CallbackLayout& l, double y, int nargout) {
  if (!std::isfinite(y)) return ErrorNoConvergence;
  int n = int(s[Node]);
  s[Values + n] = y * dxdu(s, nodeV(s, n));
  if (n < 20) {
    s[Node] = n + 1;
    s[X] = nodePoint(s, n + 1);
    return callUserFunctionAt(ctx, s[X], l);
  }
  integratePiece(s);
  return nextPiece(ctx, s, l, nargout);
}

int startAdaptive(EngineContext* ctx, double* s, const CallbackLayout& l, int nargout) {
  s[Pieces] = 0;
  s[RightEnd] = NAN;
  s[Phase] = MaxPhase + 1;
  return nextPiece(ctx, s, l, nargout);
}

// The phase's trapezoidal sum is complete: the result, a failure, or the
// first point of the next phase.
int endPhase(EngineContext* ctx, double* s, const CallbackLayout& l, int nargout) {
  int k = int(s[Phase]);
  double simpson = (4 * s[Trapezoid] - s[PreviousTrapezoid]) / 3;
  // Values that are all 0 agree at once; a peak narrower than the mesh may
  // lie between them, so they are taken for 0 only on the finest mesh.
  const bool seen = s[Seen] != 0 || s[A] == s[B] || k >= MaxPhase;
  if (k >= 4 && seen &&
      std::fabs(simpson - s[PreviousSimpson]) <=
          std::fabs(s[PreviousSimpson]) * s[Tolerance] + RoundingFloor * std::fabs(s[AbsTrapezoid]))
    return finish(ctx, s, l, simpson, nargout);
  if (k >= MaxPhase) return startAdaptive(ctx, s, l, nargout);
  if (s[Trace] != 0) {
    traceText(ctx, "Phase ");
    traceNumber(ctx, k);
    traceText(ctx, ": ");
    traceNumber(ctx, std::ldexp(1.0, k - 1) + 1);
    traceText(ctx, " points, y=");
    traceNumber(ctx, simpson);
    traceNewline(ctx);
  }
  s[PreviousTrapezoid] = s[Trapezoid];
  s[PreviousAbsTrapezoid] = s[AbsTrapezoid];
  s[PreviousSimpson] = simpson;
  s[Phase] = k + 1;
  s[NewPoints] = std::ldexp(1.0, k - 1);
  s[Evaluated] = 0;
  s[Sum] = 0;
  s[AbsSum] = 0;
  s[X] = newPoint(s, 0, int(s[NewPoints]));
  return callUserFunctionAt(ctx, s[X], l);
}

int advance(EngineContext* ctx, double* s, const CallbackLayout& l, double y, int nargout) {
  if (s[Phase] > MaxPhase) return adaptiveValue(ctx, s, l, y, nargout);
  if (!std::isfinite(y)) return startAdaptive(ctx, s, l, nargout);
  s[Sum] += y;
  s[AbsSum] += std::fabs(y);
  if (y != 0) s[Seen] = 1;
  s[Evaluated] += 1;
  int n = int(s[NewPoints]), done = int(s[Evaluated]);
  if (s[Phase] == 1) {
    // Phase 1 has the two ends, f(a) first.
    if (done == 1) {
      s[X] = s[B];
      return callUserFunctionAt(ctx, s[X], l);
    }
    s[Trapezoid] = s[Sum] * (s[B] - s[A]) / 2;
    s[AbsTrapezoid] = s[AbsSum] * (s[B] - s[A]) / 2;
    return endPhase(ctx, s, l, nargout);
  }
  if (done < n) {
    s[X] = newPoint(s, done, n);
    return callUserFunctionAt(ctx, s[X], l);
  }
  s[Trapezoid] = (s[PreviousTrapezoid] + (s[B] - s[A]) * s[Sum] / n) / 2;
  s[AbsTrapezoid] = (s[PreviousAbsTrapezoid] + (s[B] - s[A]) * s[AbsSum] / n) / 2;
  return endPhase(ctx, s, l, nargout);
}

int reenter(EngineContext* ctx, int nargin, int nargout) {
  CallbackEntry entry;
  double* s = nullptr;
  double y = 0;
  int st = takeRealResult(ctx, nargin, StateSize, &entry, &s, &y);
  if (st != 0) return st;
  CallbackLayout l = layoutOf(ctx, int(s[Nargin]));
  if (entry == CallbackResult) return advance(ctx, s, l, y, nargout);
  return s[Phase] == 0 ? finishWithScalar(ctx, s[Trapezoid], l.nargin + 1, nargout)
                       : callUserFunctionAt(ctx, s[X], l);
}

// An optional numeric scalar argument as a double: [] gives the default,
// a one-element integer, char or logical array its value.
int getNumericScalarAsDouble(EngineContext* ctx, int depth, double fallback, double* out) {
  int d = 0, count = 0, size = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  if (getDoubleArray(ctx, depth, &d, dims, &count, &re, &im) == 0) {
    if (count > 1) return ErrorBadSize;
    *out = count == 0 ? fallback : re[0];
    return 0;
  }
  bool isUnsigned = false;
  void* data = nullptr;
  int st = getIntegerArray(ctx, depth, &d, dims, &count, &size, &isUnsigned, &data);
  if (st != 0) return st;
  if (count > 1) return ErrorBadSize;
  if (count == 0) {
    *out = fallback;
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size == 1) {
    *out = isUnsigned ? double(bytes[0]) : double(int8_t(bytes[0]));
  } else if (size == 2) {
    uint16_t v;
    std::memcpy(&v, bytes, 2);
    *out = isUnsigned ? double(v) : double(int16_t(v));
  } else if (size == 4) {
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    *out = isUnsigned ? double(v) : double(int32_t(v));
  } else {
    uint64_t v;
    std::memcpy(&v, bytes, 8);
    *out = isUnsigned ? double(uint32_t(v)) + double(uint32_t(v >> 32)) * 4294967296.0
                      : double(int64_t(v));
  }
  return 0;
}

int start(EngineContext* ctx, int nargin, int) {
  double a = 0, b = 0, tol = 0, trace = 0;
  int st = getRealScalar(ctx, nargin - 2, &a);
  if (st == 0) st = getRealScalar(ctx, nargin - 3, &b);
  if (st == 0 && nargin > 3) st = getNumericScalarAsDouble(ctx, nargin - 4, 0, &tol);
  if (st == 0 && nargin > 4) st = getNumericScalarAsDouble(ctx, nargin - 5, 0, &trace);
  if (st != 0) return st;
  if (!(tol >= std::ldexp(1.0, -26))) tol = std::ldexp(1.0, -26);
  double* s = nullptr;
  st = pushCallbackStateWithRoom(ctx, StateSize, &s);
  if (st != 0) return st;
  s[Nargin] = nargin;
  s[Phase] = 1;
  s[NewPoints] = 2;
  s[A] = a;
  s[B] = b;
  s[X] = a;
  s[PreviousTrapezoid] = INFINITY;
  s[PreviousSimpson] = INFINITY;
  s[Tolerance] = tol;
  s[Trace] = trace != 0 ? 1 : 0;
  return callUserFunctionAt(ctx, a, layoutOf(ctx, nargin));
}

}  // namespace

int natives::quad(EngineContext* ctx, int nargin, int nargout, void*) {
  return nargin < 0 ? reenter(ctx, nargin, nargout) : start(ctx, nargin, nargout);
}

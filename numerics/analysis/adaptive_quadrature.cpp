// The adaptive scheme follows the classic globally adaptive algorithm with
// extrapolation: the list of pieces kept ordered by error at its top, the
// bisection of the worst piece, the sum of the errors of the "large" pieces
// that decides when to extrapolate, the epsilon table with its own error
// estimate, and the tests for rounding and divergence. Counters and flags
// are kept as doubles in the state array.
#include "numerics/analysis/adaptive_quadrature.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

enum : int {
  A,
  B,
  Tol,
  Mode,  // First, Search or Main
  Node,  // the next node of the piece under evaluation
  Half,  // 0 while the left half of a bisection is evaluated, 1 the right
  Points,
  Refinements,
  Seen,     // 1 once a value other than 0 has come
  Largest,  // the largest |f| so far
  PieceA,
  PieceB,
  Last,  // pieces in the list
  MaxErr,
  ErrMax,
  Area,
  ErrSum,
  AbsErr,
  Result,
  NrMax,
  Nres,
  Numrl2,
  Ktmin,
  Extrap,
  NoExt,
  Iroff1,
  Iroff2,
  Iroff3,
  Ierro,
  Ier,
  Ksgn,
  Small,
  ErLarg,
  ErTest,
  Correc,
  ErLast,
  DefAbs,
  Cursor,  // the search's next piece and the end of its level
  LevelEnd,
  LeftArea,  // the left half's rule results
  LeftError,
  LeftAbs,
  LeftAsc,
  LeftJump,
  LeftOuter,  // the left half's values at its three nodes nearest the middle
  LeftOuter2,
  LeftOuter3,
  TableArea,  // the sum last put in the epsilon table
  Values,
  Epsilon = Values + 21,       // the epsilon table, 52 entries and room
  LastResults = Epsilon + 56,  // 3 extrapolated results
  Lists = LastResults + 3
};
static_assert(Lists <= 160, "the scalars fit before the lists");

enum : int { ModeFirst, ModeSearch, ModeMain };

constexpr int Limit = QuadraturePieceLimit;
constexpr int SearchPieces = 128;
constexpr double Eps = DBL_EPSILON;
constexpr double Underflow = DBL_MIN;
constexpr double Overflow = DBL_MAX;
// Errors within this many rounding errors of the integral of |f| count as
// met whatever the tolerance (an integral that cancels to 0).
constexpr double RoundingFloor = 128 * DBL_EPSILON;

// The 21-point Kronrod nodes on [0, 1] from the largest down (the odd ones
// are the 10-point Gauss nodes) and weights, the last for the centre.
constexpr double KronrodNodes[10] = {
    0.995657163025808080735527280689003, 0.973906528517171720077964012084452,
    0.930157491355708226001207180059508, 0.865063366688984510732096688423493,
    0.780817726586416897063717578345042, 0.679409568299024406234327365114874,
    0.562757134668604683339000099272694, 0.433395394129247190799265943165784,
    0.294392862701460198131126603103866, 0.148874338981631210884826001129720};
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

// The lists: ends, integral, error, integral of |f|, the order of the
// pieces by error, whether the piece's values show a jump, and the bounds
// of the error of a jump that may hide beside its left and right end.
double* alist(double* s) { return s + Lists; }
double* blist(double* s) { return s + Lists + Limit; }
double* rlist(double* s) { return s + Lists + 2 * Limit; }
double* elist(double* s) { return s + Lists + 3 * Limit; }
double* abslist(double* s) { return s + Lists + 4 * Limit; }
double* iord(double* s) { return s + Lists + 5 * Limit; }
double* jumplist(double* s) { return s + Lists + 6 * Limit; }
double* hiddenLeft(double* s) { return s + Lists + 7 * Limit; }
double* hiddenRight(double* s) { return s + Lists + 8 * Limit; }
int at(const double* s, int i) { return int(s[i]); }

// Node n of the piece: the centre, then the pairs from the ends inwards. A
// node that rounds onto an end of [a, b] is moved inside, so that the ends
// themselves are never evaluated.
double nodePoint(const double* s, int n) {
  double c = 0.5 * (s[PieceA] + s[PieceB]), h = 0.5 * (s[PieceB] - s[PieceA]);
  double x = c;
  if (n > 0) x = n % 2 == 1 ? c - h * KronrodNodes[(n - 1) / 2] : c + h * KronrodNodes[(n - 1) / 2];
  if (x == s[A] || x == s[B]) x = std::nextafter(x, c);
  return x;
}

struct Rule {
  double integral, error, absolute, spread, jump;
};

// The values' odd coefficients of degrees 9 to 19 in the polynomials
// orthonormal over the 21 nodes with the Kronrod weights, as weights on the
// values (in the order the values come), and the Kronrod minus Gauss rule's
// value on the one of degree 20. That difference sees only the even part
// of the values about the centre: two like jumps almost mirrored about the
// centre leave it smooth and the two rules agreeing on a wrong value, while
// the odd coefficients show the jumps.
constexpr int OddDegrees = 6;  // 9, 11, .. 19
struct NullRules {
  double weights[OddDegrees][21];
  double kronrodMinusGauss;
};

NullRules makeNullRules() {
  double t[21], w[21], p[21], previous[21], next[21];
  t[0] = 0;
  w[0] = KronrodWeights[10];
  for (int j = 0; j < 10; ++j) {
    t[2 * j + 1] = -KronrodNodes[j];
    t[2 * j + 2] = KronrodNodes[j];
    w[2 * j + 1] = w[2 * j + 2] = KronrodWeights[j];
  }
  // The three-term recurrence (the weights are symmetric, so it has no
  // linear term) with the discrete inner product.
  auto norm2 = [&](const double* q) {
    double total = 0;
    for (int i = 0; i < 21; ++i) total += w[i] * q[i] * q[i];
    return total;
  };
  NullRules r{};
  for (int i = 0; i < 21; ++i) {
    previous[i] = 0;
    p[i] = 1;
  }
  double previousNorm = 1;
  for (int k = 0; k <= 20; ++k) {
    double n2 = norm2(p);
    if (k >= 9 && k % 2 == 1) {
      double scale = 1 / std::sqrt(n2);
      for (int i = 0; i < 21; ++i) r.weights[(k - 9) / 2][i] = w[i] * p[i] * scale;
    }
    if (k == 20) {
      double difference = KronrodWeights[10] * p[0];
      for (int j = 0; j < 10; ++j) {
        double pair = p[2 * j + 1] + p[2 * j + 2];
        difference += KronrodWeights[j] * pair - (j % 2 == 1 ? GaussWeights[j / 2] * pair : 0);
      }
      r.kronrodMinusGauss = std::fabs(difference) / std::sqrt(n2);
    }
    double beta = k == 0 ? 0 : n2 / previousNorm;
    for (int i = 0; i < 21; ++i) next[i] = t[i] * p[i] - beta * previous[i];
    for (int i = 0; i < 21; ++i) {
      previous[i] = p[i];
      p[i] = next[i];
    }
    previousNorm = n2;
  }
  return r;
}

const NullRules& nullRules() {
  static const NullRules rules = makeNullRules();
  return rules;
}

// Whether the values, in the order of their nodes, hold a jump: one step
// between neighbours that makes up a third of their total variation (the
// step to an outermost node counts only where the piece does not end at a
// or b, where an end singularity shows so). The sums of pieces that hold a
// jump move erratically as they are halved, which the extrapolation must
// not take for convergence.
double showsJump(const double* s) {
  const double* f = s + Values;
  bool atA = s[PieceA] == s[A] || s[PieceA] == s[B], atB = s[PieceB] == s[A] || s[PieceB] == s[B];
  constexpr int order[21] = {1,  3,  5,  7,  9,  11, 13, 15, 17, 19, 0,
                             20, 18, 16, 14, 12, 10, 8,  6,  4,  2};
  double variation = 0, largest = 0, scale = 0;
  for (int i = 0; i < 20; ++i) {
    double step = std::fabs(f[order[i + 1]] - f[order[i]]);
    variation += step;
    if ((i > 0 || !atA) && (i < 19 || !atB)) largest = std::fmax(largest, step);
    scale = std::fmax(scale, std::fabs(f[order[i]]));
  }
  return largest > variation / 3 && largest > 100 * Eps * scale ? 1 : 0;
}

// The Kronrod integral of the piece, its error from the Gauss rule (scaled
// as usual for this pair: sharpened when small, kept above rounding), the
// integral of |f| and that of |f - mean|. Where the odd coefficients of the
// values do not fall off from degrees 9-13 to 15-19 (by 10) and exceed the
// even part's share of the difference, the values are not smooth at this
// width (jumps, or too few nodes per oscillation): their largest counts in
// the units of the difference, which alone may be fooled by symmetry.
Rule applyRule(const double* s) {
  const double* f = s + Values;
  double h = 0.5 * (s[PieceB] - s[PieceA]), ah = std::fabs(h);
  double kronrod = KronrodWeights[10] * f[0], gauss = 0, absolute = std::fabs(kronrod);
  for (int j = 0; j < 10; ++j) {
    double pair = f[2 * j + 1] + f[2 * j + 2];
    kronrod += KronrodWeights[j] * pair;
    absolute += KronrodWeights[j] * (std::fabs(f[2 * j + 1]) + std::fabs(f[2 * j + 2]));
    if (j % 2 == 1) gauss += GaussWeights[j / 2] * pair;
  }
  const NullRules& n = nullRules();
  double low = 0, high = 0;
  for (int k = 0; k < OddDegrees; ++k) {
    double c = 0;
    for (int j = 0; j < 10; ++j) c += n.weights[k][2 * j + 2] * (f[2 * j + 2] - f[2 * j + 1]);
    (k < 3 ? low : high) = std::fmax(k < 3 ? low : high, std::fabs(c));
  }
  double difference = std::fabs(kronrod - gauss);
  if (!(high <= 0.1 * low)) difference = std::fmax(difference, n.kronrodMinusGauss * high);
  double mean = 0.5 * kronrod, spread = KronrodWeights[10] * std::fabs(f[0] - mean);
  for (int j = 0; j < 10; ++j)
    spread += KronrodWeights[j] * (std::fabs(f[2 * j + 1] - mean) + std::fabs(f[2 * j + 2] - mean));
  Rule r{kronrod * h, difference * ah, absolute * ah, spread * ah, showsJump(s)};
  if (r.spread != 0 && r.error != 0)
    r.error = r.spread * std::fmin(1.0, std::pow(200 * r.error / r.spread, 1.5));
  if (r.absolute > Underflow / (50 * Eps)) r.error = std::fmax(50 * Eps * r.absolute, r.error);
  return r;
}

// The epsilon algorithm on the n sums in the table: the new limit and its
// error estimate (from the last three limits once there are three).
void extrapolate(double* s, double* limit, double* error) {
  double* e = s + Epsilon - 1;  // 1-based
  double* last3 = s + LastResults - 1;
  int n = at(s, Numrl2), nres = at(s, Nres) + 1;
  s[Nres] = nres;
  *error = Overflow;
  *limit = e[n];
  if (n >= 3) {
    constexpr int LimExp = 50;
    e[n + 2] = e[n];
    const int newElements = (n - 1) / 2, num = n;
    e[n] = Overflow;
    int k1 = n;
    for (int i = 1; i <= newElements; ++i) {
      int k2 = k1 - 1, k3 = k1 - 2;
      double res = e[k1 + 2], e0 = e[k3], e1 = e[k2], e2 = res;
      double e1abs = std::fabs(e1), delta2 = e2 - e1, err2 = std::fabs(delta2);
      double tol2 = std::fmax(std::fabs(e2), e1abs) * Eps;
      double delta3 = e1 - e0, err3 = std::fabs(delta3);
      double tol3 = std::fmax(e1abs, std::fabs(e0)) * Eps;
      if (err2 <= tol2 && err3 <= tol3) {
        // e0, e1 and e2 agree to rounding: converged.
        *limit = res;
        *error = std::fmax(err2 + err3, 5 * Eps * std::fabs(res));
        s[Numrl2] = n;
        return;
      }
      double e3 = e[k1];
      e[k1] = e1;
      double delta1 = e1 - e3, err1 = std::fabs(delta1);
      double tol1 = std::fmax(e1abs, std::fabs(e3)) * Eps;
      double ss = 0;
      bool irregular = err1 <= tol1 || err2 <= tol2 || err3 <= tol3;
      if (!irregular) {
        ss = 1 / delta1 + 1 / delta2 - 1 / delta3;
        irregular = std::fabs(ss * e1) <= 1e-4;
      }
      if (irregular) {
        n = i + i - 1;
        break;
      }
      res = e1 + 1 / ss;
      e[k1] = res;
      k1 -= 2;
      double err = err2 + std::fabs(res - e2) + err3;
      if (err <= *error) {
        *error = err;
        *limit = res;
      }
    }
    if (n == LimExp) n = 2 * (LimExp / 2) - 1;
    int ib = num % 2 == 0 ? 2 : 1;
    for (int i = 1; i <= newElements + 1; ++i, ib += 2) e[ib] = e[ib + 2];
    if (num != n) {
      int index = num - n + 1;
      for (int i = 1; i <= n; ++i, ++index) e[i] = e[index];
    }
    if (nres < 4) {
      last3[nres] = *limit;
      *error = Overflow;
    } else {
      *error = std::fabs(*limit - last3[3]) + std::fabs(*limit - last3[2]) +
               std::fabs(*limit - last3[1]);
      last3[1] = last3[2];
      last3[2] = last3[3];
      last3[3] = *limit;
    }
  }
  s[Numrl2] = n;
  *error = std::fmax(*error, 5 * Eps * std::fabs(*limit));
}

// Keeps the top of the order list descending after the worst piece (at
// nrmax) was halved into itself and piece last - 1 (0-based).
void sortPieces(double* s) {
  double* e = elist(s);
  double* order = iord(s);
  int last = at(s, Last), maxerr = at(s, MaxErr), nrmax = at(s, NrMax);
  if (last <= 2) {
    order[0] = 0;
    order[1] = 1;
  } else {
    double errmax = e[maxerr];
    while (nrmax > 0 && errmax > e[int(order[nrmax - 1])]) {
      order[nrmax] = order[nrmax - 1];
      --nrmax;
    }
    int jupbn = last > Limit / 2 + 2 ? Limit + 3 - last : last;  // 1-based count kept ordered
    double errmin = e[last - 1];
    int jbnd = jupbn - 1, i = nrmax + 1;  // 0-based: order[nrmax+1 .. jbnd-1]
    for (; i < jbnd; ++i) {
      int succ = int(order[i]);
      if (errmax >= e[succ]) break;
      order[i - 1] = succ;
    }
    if (i >= jbnd) {
      order[jbnd - 1] = maxerr;
      order[jupbn - 1] = last - 1;
    } else {
      order[i - 1] = maxerr;
      int k = jbnd - 1;
      for (; k >= i; --k) {
        int succ = int(order[k]);
        if (errmin < e[succ]) break;
        order[k + 1] = succ;
      }
      order[k + 1] = last - 1;
    }
  }
  s[NrMax] = nrmax;
  s[MaxErr] = order[nrmax];
  s[ErrMax] = e[int(order[nrmax])];
}

void startPiece(double* s, double a, double b, int half, double* x) {
  s[PieceA] = a;
  s[PieceB] = b;
  s[Half] = half;
  s[Node] = 0;
  *x = nodePoint(s, 0);
}

// Halves piece i: its left half first.
void bisect(double* s, int i, double* x) {
  double a = alist(s)[i], b = blist(s)[i];
  startPiece(s, a, 0.5 * (a + b), 0, x);
}

double sumOf(const double* list, int n) {
  double total = 0;
  for (int i = 0; i < n; ++i) total += list[i];
  return total;
}

// The end: the result when its error is within the tolerance or within
// rounding of the integral of |f|, else no convergence.
int finish(double* s, double result, double error, int ier, double* x) {
  double absolute = sumOf(abslist(s), at(s, Last));
  bool met = error <= std::fmax(s[Tol] * std::fabs(result), RoundingFloor * absolute);
  if (ier == 0 || ((ier == 2 || ier == 3) && met)) {
    *x = result;
    return QuadratureDone;
  }
  return QuadratureNoConvergence;
}

int finishWithSum(double* s, int ier, double* x) {
  int last = at(s, Last);
  return finish(s, sumOf(rlist(s), last), sumOf(elist(s), last), ier, x);
}

// The extrapolated result against the plain sum, and the divergence test.
int finishExtrapolated(double* s, double* x) {
  double abserr = s[AbsErr], result = s[Result], area = s[Area], errsum = s[ErrSum];
  int ier = at(s, Ier);
  if (abserr == Overflow) return finishWithSum(s, ier, x);
  if (ier + at(s, Ierro) != 0) {
    if (at(s, Ierro) == 3) abserr += s[Correc];
    if (ier == 0) ier = 3;
    if (result != 0 && area != 0) {
      if (abserr / std::fabs(result) > errsum / std::fabs(area)) return finishWithSum(s, ier, x);
    } else if (abserr > errsum) {
      return finishWithSum(s, ier, x);
    } else if (area == 0) {
      return finish(s, result, abserr, ier, x);
    }
  }
  // The sums diverge when the extrapolation lands far from the sum or the
  // errors exceed it. Where the integrand changes sign the sum may cancel
  // to near 0 or change sign on the way (a singular end beside a negative
  // part): there the integral of |f| is the measure.
  if (at(s, Ksgn) == -1) {
    double absolute = sumOf(abslist(s), at(s, Last));
    if (errsum > absolute || std::fabs(result) > 100 * absolute) ier = 6;
  } else if (0.01 > result / area || result / area > 100 || errsum > std::fabs(area)) {
    ier = 6;
  }
  return finish(s, result, abserr, ier, x);
}

// Ready to halve the worst piece: a refinement has ended.
int refine(double* s, double* x) {
  s[Refinements] += 1;
  bisect(s, at(s, MaxErr), x);
  return QuadratureRefined;
}

// The main scheme's sums and its start: the worst piece, the first sum of
// the extrapolation table (numrl2 entries once the next is added), and
// whether the integrand keeps one sign.
void enterMain(double* s, double area, double errsum, double absolute, int maxerr, int numrl2) {
  s[Mode] = ModeMain;
  s[Area] = area;
  s[ErrSum] = errsum;
  s[DefAbs] = absolute;
  s[Epsilon] = area;
  s[TableArea] = area;
  s[Numrl2] = numrl2;
  s[AbsErr] = Overflow;
  s[NrMax] = 0;
  s[MaxErr] = maxerr;
  s[ErrMax] = elist(s)[maxerr];
  s[Ksgn] = std::fabs(area) >= (1 - 50 * Eps) * absolute ? 1 : -1;
}

// A piece whose values are all 0 may hide a peak between its nodes (a
// piece that saw a peak's far tail loses it when halved): until it is as
// narrow as the search's pieces, its error is that of the largest value
// seen over its width.
double zeroPieceError(const double* s, double a, double b) {
  bool wide = std::fabs(b - a) > 1.5 * std::fabs(s[B] - s[A]) / SearchPieces;
  return wide ? s[Largest] * std::fabs(b - a) : 0;
}

// True while the list has a piece whose values are all 0 and that is wider
// than the search's pieces: sums that stand still then say nothing.
bool hidesPeaks(double* s) {
  double widest = 1.5 * std::fabs(s[B] - s[A]) / SearchPieces;
  for (int i = 0, last = at(s, Last); i < last; ++i)
    if (abslist(s)[i] == 0 && std::fabs(blist(s)[i] - alist(s)[i]) > widest) return true;
  return false;
}

// The main scheme from a partition of pieces (after the first rule or the
// search): order, sums and the extrapolation's start.
int startMain(double* s, double* x) {
  int last = at(s, Last);
  double* e = elist(s);
  double* order = iord(s);
  // The search's pieces were rated before any value was seen.
  for (int i = 0; i < last; ++i)
    if (abslist(s)[i] == 0) e[i] = zeroPieceError(s, alist(s)[i], blist(s)[i]);
  double area = sumOf(rlist(s), last), errsum = sumOf(e, last), absolute = sumOf(abslist(s), last);
  double narrowest = INFINITY;
  for (int i = 0; i < last; ++i) {
    int j = i;
    for (; j > 0 && e[int(order[j - 1])] < e[i]; --j) order[j] = order[j - 1];
    order[j] = i;
    narrowest = std::fmin(narrowest, std::fabs(blist(s)[i] - alist(s)[i]));
  }
  double errbnd = s[Tol] * std::fabs(area);
  if (errsum <= errbnd) return finishWithSum(s, 0, x);
  enterMain(s, area, errsum, absolute, int(order[0]), 1);
  s[Small] = 0.75 * narrowest;
  s[ErLarg] = errsum;
  s[ErTest] = errbnd;
  return refine(s, x);
}

// After the first rule on [a, b].
int firstPiece(double* s, const Rule& r, double* x) {
  alist(s)[0] = s[A];
  blist(s)[0] = s[B];
  rlist(s)[0] = r.integral;
  elist(s)[0] = r.error;
  abslist(s)[0] = r.absolute;
  jumplist(s)[0] = r.jump;
  iord(s)[0] = 0;
  s[Last] = 1;
  if (s[Seen] == 0 && s[A] != s[B]) {
    s[Mode] = ModeSearch;
    s[Cursor] = 0;
    s[LevelEnd] = 1;
    s[Refinements] += 1;
    bisect(s, 0, x);
    return QuadratureRefined;
  }
  double dres = std::fabs(r.integral), errbnd = s[Tol] * dres;
  int ier = r.error <= 100 * Eps * r.absolute && r.error > errbnd ? 2 : 0;
  if (ier != 0 || (r.error <= errbnd && r.error != r.spread) || r.error == 0)
    return finish(s, r.integral, r.error, ier, x);
  enterMain(s, r.integral, r.error, r.absolute, 0, 2);
  return refine(s, x);
}

// Both halves of a search piece are done: the next piece of the level, the
// next level, the main scheme once a value other than 0 has come, or 0.
int searchStep(double* s, double* x) {
  if (s[Seen] != 0) return startMain(s, x);
  int cursor = at(s, Cursor) + 1, last = at(s, Last);
  if (cursor >= at(s, LevelEnd)) {
    if (last >= SearchPieces) return finishWithSum(s, 0, x);
    cursor = 0;
    s[LevelEnd] = last;
  }
  s[Cursor] = cursor;
  s[Refinements] += 1;
  bisect(s, cursor, x);
  return QuadratureRefined;
}

// Stores the halves of piece i (left in i, right appended); the larger
// error keeps slot i, as the ordering expects.
void storeHalves(double* s, int i, const Rule& left, const Rule& right, double mid,
                 const double* leftHidden = nullptr, const double* rightHidden = nullptr) {
  constexpr double none[2] = {0, 0};
  const double* lh = leftHidden != nullptr ? leftHidden : none;
  const double* rh = rightHidden != nullptr ? rightHidden : none;
  int last = at(s, Last);
  double a = alist(s)[i], b = blist(s)[i];
  bool swap = right.error > left.error;
  const Rule& first = swap ? right : left;
  const Rule& second = swap ? left : right;
  alist(s)[i] = swap ? mid : a;
  blist(s)[i] = swap ? b : mid;
  alist(s)[last] = swap ? a : mid;
  blist(s)[last] = swap ? mid : b;
  rlist(s)[i] = first.integral;
  elist(s)[i] = first.error;
  abslist(s)[i] = first.absolute;
  jumplist(s)[i] = first.jump;
  hiddenLeft(s)[i] = swap ? rh[0] : lh[0];
  hiddenRight(s)[i] = swap ? rh[1] : lh[1];
  rlist(s)[last] = second.integral;
  elist(s)[last] = second.error;
  abslist(s)[last] = second.absolute;
  jumplist(s)[last] = second.jump;
  hiddenLeft(s)[last] = swap ? lh[0] : rh[0];
  hiddenRight(s)[last] = swap ? lh[1] : rh[1];
  s[Last] = last + 1;
}

// A piece that the extrapolation does not take: wider than the smallest,
// or holding a jump. The sums of pieces that hold a jump move erratically
// as they are halved (by the jump times the distance to a node, which can
// alternate in sign and halve, like a converging sequence), so they are
// halved like the large pieces until their errors are within the
// tolerance.
bool isLarge(double* s, int i) {
  return std::fabs(blist(s)[i] - alist(s)[i]) > s[Small] || jumplist(s)[i] != 0;
}

// The extrapolation step once the worst piece is among the smallest.
// Returns -1 to go on bisecting, else a step to return.
int extrapolationStep(double* s, double* x) {
  double* e = elist(s);
  double* order = iord(s);
  int last = at(s, Last);
  // The errors of the large pieces, summed afresh: the
  // running sum drifts once pieces that are not large have been halved (a
  // jump beside an end singularity), and then sends the halvings to large
  // pieces whose errors are already at rounding.
  double large = 0;
  for (int i = 0; i < last; ++i)
    if (isLarge(s, i)) large += e[i];
  s[ErLarg] = large;
  if (!(at(s, Ierro) == 3 || s[ErLarg] <= s[ErTest])) {
    // Before extrapolating, halve the larger pieces whose errors lead.
    int jupbnd = last > 2 + Limit / 2 ? Limit + 3 - last : last;
    for (int k = at(s, NrMax); k < jupbnd; ++k) {
      int maxerr = int(order[at(s, NrMax)]);
      s[MaxErr] = maxerr;
      s[ErrMax] = e[maxerr];
      if (isLarge(s, maxerr)) return -1;
      s[NrMax] += 1;
    }
  }
  // A sum that stood still while the pieces' errors say it must move tells
  // nothing: halves whose errors cancel (like jumps at mirrored places in
  // the two halves) would otherwise give the table equal entries, which
  // it takes for convergence. The next halvings are awaited.
  double absolute = sumOf(abslist(s), last);
  if (s[ErrSum] > std::fmax(s[ErTest], RoundingFloor * absolute) &&
      std::fabs(s[Area] - s[TableArea]) <= 100 * Eps * absolute) {
    s[MaxErr] = order[0];
    s[ErrMax] = e[int(order[0])];
    s[NrMax] = 0;
    s[Extrap] = 0;
    s[ErLarg] = s[ErrSum];
    return -1;
  }
  int numrl2 = std::min(at(s, Numrl2) + 1, 50);
  s[Numrl2] = numrl2;
  s[Epsilon + numrl2 - 1] = s[Area];
  s[TableArea] = s[Area];
  double reseps = 0, abseps = 0;
  extrapolate(s, &reseps, &abseps);
  s[Ktmin] += 1;
  if (at(s, Ktmin) > 5 && s[AbsErr] < 1e-3 * s[ErrSum]) s[Ier] = 5;
  if (abseps < s[AbsErr]) {
    s[Ktmin] = 0;
    s[AbsErr] = abseps;
    s[Result] = reseps;
    s[Correc] = s[ErLarg];
    s[ErTest] = s[Tol] * std::fabs(reseps);
    if (s[AbsErr] <= s[ErTest]) return finishExtrapolated(s, x);
  }
  if (at(s, Numrl2) == 1) s[NoExt] = 1;
  if (at(s, Ier) == 5) return finishExtrapolated(s, x);
  s[MaxErr] = order[0];
  s[ErrMax] = e[int(order[0])];
  s[NrMax] = 0;
  s[Extrap] = 0;
  s[Small] *= 0.5;
  s[ErLarg] = s[ErrSum];
  return -1;
}

// A jump between the halves' nodes nearest the middle is seen by neither
// rule: it shows as a step between those two values (0.0087 of the half's
// width apart) far larger than the two steps beside it on either side. The
// error it may cause: the step times the distance from the middle to those
// nodes. The right half's values are in place, the left half's three
// nearest the middle saved.
double hiddenJumpBound(const double* s) {
  const double* f = s + Values;
  double across = std::fabs(s[LeftOuter] - f[1]);
  double beside = std::fmax(
      std::fmax(std::fabs(s[LeftOuter] - s[LeftOuter2]), std::fabs(s[LeftOuter2] - s[LeftOuter3])),
      std::fmax(std::fabs(f[1] - f[3]), std::fabs(f[3] - f[5])));
  double scale = std::fmax(std::fabs(s[LeftOuter]), std::fabs(f[1]));
  if (!(across > 4 * beside) || across <= 100 * Eps * scale) return 0;
  return across * (1 - KronrodNodes[0]) * 0.5 * std::fabs(s[PieceB] - s[PieceA]);
}

// Both halves of the worst piece are done: the sums, the tests for
// rounding, the ordering, the stop and the extrapolation.
int mainStep(double* s, const Rule& left, const Rule& right, double* x, const double* leftHidden,
             const double* rightHidden) {
  int maxerr = at(s, MaxErr), last = at(s, Last) + 1;  // last: the count after
  double a1 = alist(s)[maxerr], b2 = blist(s)[maxerr], b1 = s[PieceA], errmax = s[ErrMax];
  double area12 = left.integral + right.integral, erro12 = left.error + right.error;
  s[ErrSum] += erro12 - errmax;
  s[Area] += area12 - rlist(s)[maxerr];
  // Rounding shows as halves that do not lower the error; halves whose
  // values are all 0 say nothing of it.
  if (left.spread != left.error && right.spread != right.error && left.absolute != 0 &&
      right.absolute != 0) {
    if (std::fabs(rlist(s)[maxerr] - area12) <= 1e-5 * std::fabs(area12) && erro12 >= 0.99 * errmax)
      s[s[Extrap] != 0 ? Iroff2 : Iroff1] += 1;
    if (last > 10 && erro12 > errmax) s[Iroff3] += 1;
  }
  storeHalves(s, maxerr, left, right, b1, leftHidden, rightHidden);
  double errbnd = s[Tol] * std::fabs(s[Area]);
  if (s[Iroff1] + s[Iroff2] >= 10 || s[Iroff3] >= 20) s[Ier] = 2;
  if (s[Iroff2] >= 5) s[Ierro] = 3;
  if (last == Limit) s[Ier] = 1;
  if (std::fmax(std::fabs(a1), std::fabs(b2)) <=
      (1 + 100 * Eps) * (std::fabs(b1) + 1000 * Underflow))
    s[Ier] = 4;
  sortPieces(s);
  // The running sum may have lost the small errors to the rounding of
  // large ones that have gone: it is summed again before it ends the run.
  if (s[ErrSum] <= errbnd) s[ErrSum] = sumOf(elist(s), last);
  if (s[ErrSum] <= errbnd) return finishWithSum(s, 0, x);
  if (s[Ier] != 0) return finishExtrapolated(s, x);
  if (last == 2) {
    s[Small] = std::fabs(s[B] - s[A]) * 0.375;
    s[ErLarg] = s[ErrSum];
    s[ErTest] = errbnd;
    s[Epsilon + 1] = s[Area];
    s[TableArea] = s[Area];
    return refine(s, x);
  }
  if (s[NoExt] != 0 || hidesPeaks(s)) return refine(s, x);
  s[ErLarg] -= s[ErLast];
  if (std::fabs(b1 - a1) > s[Small]) s[ErLarg] += erro12;
  if (s[Extrap] == 0) {
    int worst = at(s, MaxErr);
    if (isLarge(s, worst)) return refine(s, x);
    s[Extrap] = 1;
    s[NrMax] = 1;
  }
  int step = extrapolationStep(s, x);
  return step >= 0 ? step : refine(s, x);
}

Rule leftRule(const double* s) {
  return Rule{s[LeftArea], s[LeftError], s[LeftAbs], s[LeftAsc], s[LeftJump]};
}

}  // namespace

void startQuadrature(double* s, double a, double b, double tol, double* x) {
  for (int i = 0; i < QuadratureStateSize; ++i) s[i] = 0;
  s[A] = a;
  s[B] = b;
  s[Tol] = tol;
  s[Mode] = ModeFirst;
  s[Refinements] = 0;
  startPiece(s, a, b, 0, x);
}

int takeQuadratureValue(double* s, double y, double* x) {
  int n = at(s, Node);
  s[Values + n] = y;
  s[Points] += 1;
  if (y != 0) s[Seen] = 1;
  s[Largest] = std::fmax(s[Largest], std::fabs(y));
  if (n < 20) {
    s[Node] = n + 1;
    *x = nodePoint(s, n + 1);
    return QuadratureNeedValue;
  }
  Rule r = applyRule(s);
  if (r.absolute == 0) r.error = zeroPieceError(s, s[PieceA], s[PieceB]);
  if (at(s, Mode) == ModeFirst) return firstPiece(s, r, x);
  if (at(s, Half) == 0) {
    s[LeftArea] = r.integral;
    s[LeftError] = r.error;
    s[LeftAbs] = r.absolute;
    s[LeftAsc] = r.spread;
    s[LeftJump] = r.jump;
    s[LeftOuter] = s[Values + 2];
    s[LeftOuter2] = s[Values + 4];
    s[LeftOuter3] = s[Values + 6];
    startPiece(s, s[PieceB], blist(s)[at(s, Mode) == ModeSearch ? at(s, Cursor) : at(s, MaxErr)], 1,
               x);
    return QuadratureNeedValue;
  }
  if (at(s, Mode) == ModeSearch) {
    storeHalves(s, at(s, Cursor), leftRule(s), r, s[PieceA]);
    return searchStep(s, x);
  }
  s[ErLast] = s[ErrMax];
  // A jump that hides beside the middle, and those that may still hide
  // beside the parent's ends (at half the parent's distance now), count
  // in the errors of the halves beside them.
  int parent = at(s, MaxErr);
  double middle = hiddenJumpBound(s), outerLeft = 0.5 * hiddenLeft(s)[parent],
         outerRight = 0.5 * hiddenRight(s)[parent];
  Rule left = leftRule(s);
  left.error += outerLeft + middle;
  r.error += middle + outerRight;
  if (outerLeft + middle > 0) left.jump = 1;
  if (middle + outerRight > 0) r.jump = 1;
  const double leftHidden[2] = {outerLeft, middle}, rightHidden[2] = {middle, outerRight};
  return mainStep(s, left, r, x, leftHidden, rightHidden);
}

QuadratureProgress quadratureProgress(const double* s) {
  return QuadratureProgress{int(s[Refinements]), int(s[Points]), s[Area]};
}

// The mixed-radix transform: a length is split into odd factors, smallest
// first, down to a power-of-two (or unit) remainder; the p subsequences of
// each level are transformed and combined with p-point sums (a chirp-z
// convolution for a large p), level by level from the leaves up. Buffers
// alternate by level: even levels write the output arrays, odd levels the
// input arrays, so each combination reads one and writes the other.
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/interrupts.h"
#include "numerics/analysis/fft.h"
#include "numerics/analysis/fft_combine.h"
#include "numerics/analysis/fft_pow2.h"
#include "numerics/analysis/fft_smooth.h"

namespace {

// Factors above this are combined by a chirp-z convolution.
constexpr int64_t kChirpFactor = 64;

bool isPowerOfTwo(int64_t n) { return (n & (n - 1)) == 0; }

int64_t powerOfTwoAtLeast(int64_t n) {
  int64_t m = 1;
  while (m < n) m *= 2;
  return m;
}

// The odd factor split off a length that is neither 1 nor a power of two:
// 3, else trial divisors in pairs (5, 7), (11, 13), ...; once the first of a
// pair squared reaches the length, its odd part is taken whole.
int64_t splitFactor(int64_t length) {
  if (length % 3 == 0) return 3;
  for (int64_t d = 5;; d += 6) {
    if (d * d >= length) {
      int64_t p = length;
      while (p % 2 == 0) p /= 2;
      return p;
    }
    if (length % d == 0) return d;
    if (length % (d + 2) == 0) return d + 2;
  }
}

// Level records: the length of each level and the factor that splits it (0
// for the power-of-two or unit leaf), in int32 pairs inside cells.
int levelRecordCells(int64_t n) {
  int logs = 0;
  for (int64_t p = 3; p <= n; p *= 3) logs++;
  return 3 * (logs + 2);
}

struct Plan {
  int64_t length[40];
  int64_t factor[40];
  int levels;
  int64_t largestFactor;
};

void makePlan(int64_t n, Plan* plan) {
  plan->levels = 0;
  plan->largestFactor = 1;
  int64_t length = n;
  for (;;) {
    const int k = plan->levels++;
    plan->length[k] = length;
    plan->factor[k] = 0;
    if (length <= 1 || isPowerOfTwo(length)) return;
    const int64_t p = splitFactor(length);
    plan->factor[k] = p;
    if (p > plan->largestFactor) plan->largestFactor = p;
    length /= p;
  }
}

// Lags of a chirp convolution of length m that wrap onto shorter ones: the
// convolution needs lags up to p - 1 and a cyclic one of length m holds
// them up to m / 2.
int64_t wrapExcess(int64_t p, int64_t m) { return p - 1 - m / 2 > 0 ? p - 1 - m / 2 : 0; }

// The convolution length m = c M (c = 3^a 5^b up to 125, M a power of two)
// that costs least by the estimate below: one at least 2p - 1, where nothing
// wraps, or one at least p whose wrapped lags (about excess^2 products, put
// right directly) cost less than doubling the length would. Primes just
// above a power of two halve their transforms by wrapping; the others save
// up to half of it by the odd factors. Lengths with odd factors hold a
// twiddle table beside the kernel's transform, and take no more memory
// than the power of two would.
struct ConvolutionLength {
  int64_t m, c;
};

constexpr int64_t kOddParts[] = {1, 3, 5, 9, 15, 25, 27, 45, 75, 81, 125};

// Relative cost of transforms of length c M (no permutation: the spectrum
// stays in the transform's order): the butterflies of a factor 3 are worth
// about 2.5 radix-2 passes, of a factor 5 about 3.
double convolutionCost(int64_t c, int64_t M) {
  double passes = std::log2(double(M));
  for (int64_t rest = c; rest % 3 == 0; rest /= 3) passes += 2.5;
  for (int64_t rest = c; rest % 5 == 0; rest /= 5) passes += 3;
  return double(c * M) * passes;
}

// Doubles of the tables that grow with m: the kernel's transform and the
// twiddles of its odd factors.
int64_t lengthCells(int64_t m, int64_t c) {
  const int64_t smallest = c % 3 == 0 ? 3 : c % 5 == 0 ? 5 : 1;
  return m + (c > 1 ? 2 * m / smallest : 0);
}

ConvolutionLength chirpLength(int64_t p) {
  ConvolutionLength best{0, 1};
  double bestCost = 0;
  int64_t cellLimit = 0;  // of the power of two
  for (int64_t c : kOddParts)
    for (int64_t least : {p, 2 * p - 1}) {
      const int64_t M = powerOfTwoAtLeast((least + c - 1) / c);
      if (M < 4) continue;
      const int64_t m = c * M, e = wrapExcess(p, m);
      if (e * e > 2 * m) continue;
      if (c > 1 && 2 * m + lengthCells(m, c) > cellLimit) continue;
      const double cost = convolutionCost(c, M);
      if (!best.m || cost < bestCost) best = {m, c}, bestCost = cost;
      if (c == 1 && !cellLimit) cellLimit = 2 * m + lengthCells(m, 1);
    }
  return best;
}

// Doubles of the convolution scratch: the sequence (2 m) and the
// corrections of the wrapped lags (4 excess).
int64_t chirpScratchCells(int64_t p) {
  const int64_t m = chirpLength(p).m;
  return 2 * m + 4 * wrapExcess(p, m);
}

// The chirp-z tables of a factor p convolved at the length m = c M: the
// transform of the kernel conj(c_|k|) (|k| < p, wrapped around m), in the
// block order of the smooth transform and divided by m; it is even, B[k] =
// B[m - k], so half of block 0 and one block of each mirrored pair stand
// for all, m/2 + 1 entries; the twiddles of the smooth
// transform; and the chirp
// c_k = exp(-pi i k^2 / p) = exp(-2 pi i a / 2p), a = k^2 mod 2p, as the
// product of two short tables: a = h 2^shift + l gives high[h] low[l]. A
// length m below 2p - 1 wraps the lags d above m / 2 onto m - d: the
// differences of the kernel there, conj(c_d) - conj(c_(m-d)), put the
// products right.
struct ChirpTables {
  int64_t p = 0, m = 0, excess = 0;
  SmoothPlan plan;
  // Where block b of the kernel's transform is stored (from bRe and bIm),
  // reversed when it is the mirror of a stored one.
  static constexpr int kMaxBlocks = 128;
  int64_t slot[kMaxBlocks] = {};
  bool reversed[kMaxBlocks] = {};
  int shift = 0;
  std::unique_ptr<double[]> cells;
  const double* bRe() const { return cells.get(); }
  const double* bIm() const { return cells.get() + m / 2 + 1; }
  const double* low() const { return cells.get() + m + 2; }  // re, im pairs
  const double* high() const { return low() + (int64_t(2) << shift); }
  const double* wrapped() const { return high() + 2 * ((2 * p >> shift) + 1); }  // re, im pairs
  // c_0 .. c_(p-1) as the walk below finds them, for a factor that leaves
  // room for them (null otherwise): read twice per transform.
  bool listed = false;
  const double* chirp() const { return listed ? wrapped() + 2 * excess : nullptr; }
  const double* twiddles() const { return wrapped() + 2 * excess + (listed ? 2 * p : 0); }
  int64_t cellCount() const {
    return m + 2 + (int64_t(2) << shift) + 2 * ((2 * p >> shift) + 1) + 2 * excess +
           (listed ? 2 * p : 0) + smoothTwiddleCells(plan);
  }
};

// c_k for any k, from the short tables.
void chirpAt(const ChirpTables& t, int64_t k, double* cr, double* ci) {
  const uint64_t r = uint64_t(k % (2 * t.p));
  const int64_t a = int64_t(r * r % uint64_t(2 * t.p));
  const double* l = t.low() + 2 * (a & ((int64_t(1) << t.shift) - 1));
  const double* h = t.high() + 2 * (a >> t.shift);
  *cr = h[0] * l[0] - h[1] * l[1];
  *ci = h[0] * l[1] + h[1] * l[0];
}

// c_k for k = 0, 1, .. with a = k^2 mod 2p stepped exactly.
// Factors up to this keep their chirp listed (2 MB at most, read from the
// cache; longer lists cost more memory traffic than the walk).
constexpr int64_t kListedChirp = int64_t(1) << 17;

// Entries of the chirp walked at a time when it is not listed.
constexpr int64_t kChirpChunk = 512;

struct ChirpWalk {
  const ChirpTables& t;
  int64_t k = 0, a = 0;
  double cr = 1, ci = 0;
  void next() {
    a += 2 * k + 1;
    while (a >= 2 * t.p) a -= 2 * t.p;
    k++;
    const double* l = t.low() + 2 * (a & ((int64_t(1) << t.shift) - 1));
    const double* h = t.high() + 2 * (a >> t.shift);
    cr = h[0] * l[0] - h[1] * l[1];
    ci = h[0] * l[1] + h[1] * l[0];
  }
};

// conv: 2m doubles of scratch for the kernel's transform.
std::shared_ptr<const ChirpTables> makeChirpTables(int64_t p, double* conv) {
  auto t = std::make_shared<ChirpTables>();
  const ConvolutionLength length = chirpLength(p);
  const int64_t m = length.m;
  t->p = p;
  t->m = m;
  makeSmoothPlan(m, &t->plan);
  t->excess = wrapExcess(p, m);
  while ((int64_t(1) << (2 * t->shift)) < 2 * p) t->shift++;
  t->listed = p <= kListedChirp;
  t->cells.reset(new double[size_t(t->cellCount())]);
  double* low = t->cells.get() + m + 2;
  double* high = low + (int64_t(2) << t->shift);
  for (int64_t l = 0; l < (int64_t(1) << t->shift); l++)
    computeUnitRoot(l, 2 * p, &low[2 * l], &low[2 * l + 1]);
  for (int64_t h = 0; h <= (2 * p >> t->shift); h++)
    computeUnitRoot(h << t->shift, 2 * p, &high[2 * h], &high[2 * h + 1]);
  double* kr = conv;
  double* ki = conv + m;
  for (int64_t k = 0; k < m; k++) kr[k] = ki[k] = 0;
  // The kernel is even: lag k at k and m - k, up to m / 2.
  for (ChirpWalk c{*t}; c.k < p && 2 * c.k <= m; c.next()) {
    const int64_t k = c.k;
    kr[k] = c.cr;
    ki[k] = -c.ci;
    if (k > 0) {
      kr[m - k] = kr[k];
      ki[m - k] = ki[k];
    }
  }
  double* wrapped = const_cast<double*>(t->wrapped());
  for (int64_t j = 0; j < t->excess; j++) {
    const int64_t d = m / 2 + 1 + j;
    double dr, di, sr, si;
    chirpAt(*t, d, &dr, &di);
    chirpAt(*t, m - d, &sr, &si);
    wrapped[2 * j] = dr - sr;
    wrapped[2 * j + 1] = -(di - si);
  }
  if (t->listed) {
    double* list = const_cast<double*>(t->chirp());
    for (ChirpWalk c{*t}; c.k < p; c.next()) list[2 * c.k] = c.cr, list[2 * c.k + 1] = c.ci;
  }
  double* twiddles = const_cast<double*>(t->twiddles());
  fillSmoothTwiddles(twiddles, t->plan);
  computeSmoothForward(kr, ki, t->plan, twiddles);
  // Block 0 (bit-reversed) as entries 0 and 1 and the first half of each
  // run L .. 2L - 1, then each block before its mirror whole. Divided by m:
  // the inverse transform is not scaled.
  const int64_t M = t->plan.M;
  double* bRe = t->cells.get();
  double* bIm = bRe + m / 2 + 1;
  const double scale = 1.0 / double(m);
  for (int64_t k = 0; k < 2; k++) bRe[k] = kr[k] * scale, bIm[k] = ki[k] * scale;
  for (int64_t L = 2; L < M; L *= 2)
    for (int64_t i = 0; i < L / 2; i++)
      bRe[L / 2 + 1 + i] = kr[L + i] * scale, bIm[L / 2 + 1 + i] = ki[L + i] * scale;
  int64_t next = M / 2 + 1;
  for (int64_t b = 1; b < t->plan.c; b++) {
    const int64_t mirror = smoothMirrorBlock(t->plan, b);
    if (mirror < b) {
      t->slot[b] = t->slot[mirror];
      t->reversed[b] = true;
      continue;
    }
    t->slot[b] = next;
    for (int64_t k = 0; k < M; k++)
      bRe[next + k] = kr[b * M + k] * scale, bIm[next + k] = ki[b * M + k] * scale;
    next += M;
  }
  return t;
}

// The tables of the factors met lately, kept while they fit kChirpCacheCells.
constexpr int64_t kChirpCacheCells = int64_t(8) << 20;  // 64 MB
std::mutex chirpLock;
std::vector<std::shared_ptr<const ChirpTables>> chirpCache;  // most recent last

std::shared_ptr<const ChirpTables> chirpTablesFor(int64_t p, double* conv) {
  {
    std::lock_guard<std::mutex> lock(chirpLock);
    for (size_t i = 0; i < chirpCache.size(); i++)
      if (chirpCache[i]->p == p) {
        std::shared_ptr<const ChirpTables> t = chirpCache[i];
        chirpCache.erase(chirpCache.begin() + std::ptrdiff_t(i));
        chirpCache.push_back(t);
        return t;
      }
  }
  std::shared_ptr<const ChirpTables> t = makeChirpTables(p, conv);
  const int64_t cells = t->cellCount();
  if (cells > kChirpCacheCells) return t;
  std::lock_guard<std::mutex> lock(chirpLock);
  int64_t held = cells;
  for (const auto& e : chirpCache) held += e->cellCount();
  while (held > kChirpCacheCells) {
    held -= chirpCache.front()->cellCount();
    chirpCache.erase(chirpCache.begin());
  }
  chirpCache.push_back(t);
  return t;
}

struct ComplexArrays {
  double* re;
  double* im;
};

// Everything one transform needs while it recurses.
struct Transform {
  const Plan* plan;
  ComplexArrays buffer[2];  // [0] the output arrays, [1] the input arrays
  const double* twRe;
  const double* twIm;
  int64_t n;
  bool inverse;
  double* scratch;  // the chirp-z convolution (2 m doubles) for a large factor
  double* gather;   // 2 leaf-length doubles after the scratch
  std::shared_ptr<const ChirpTables> chirp;
  EngineContext* ctx;
};

// What the cyclic convolution of a (p values) with the kernel misses when
// it wraps: for each lag d above m / 2 it took conj(c_(m-d)) in place of
// conj(c_d) in output v + d (from a[v]) and in output v (from a[v + d]).
// fix: the sums to add to outputs 0 .. e-1 and then to p-e .. p-1 (p - e =
// m/2 + 1), real parts then imaginary parts of each run of e.
void wrapCorrections(const ChirpTables& c, const double* ar, const double* ai, double* fix) {
  const int64_t e = c.excess, p = c.p, h = c.m / 2;
  double* lowRe = fix;
  double* lowIm = fix + e;
  double* highRe = fix + 2 * e;
  double* highIm = fix + 3 * e;
  for (int64_t j = 0; j < 4 * e; j++) fix[j] = 0;
  for (int64_t d = h + 1; d < p; d++) {
    const double dr = c.wrapped()[2 * (d - h - 1)], di = c.wrapped()[2 * (d - h - 1) + 1];
    double* hr = highRe + (d - h - 1);
    double* hi = highIm + (d - h - 1);
    const double* br = ar + d;
    const double* bi = ai + d;
    for (int64_t v = 0; v < p - d; v++) {
      hr[v] += ar[v] * dr - ai[v] * di;
      hi[v] += ar[v] * di + ai[v] * dr;
      lowRe[v] += br[v] * dr - bi[v] * di;
      lowIm[v] += br[v] * di + bi[v] * dr;
    }
  }
}

void addWrapCorrections(const ChirpTables& c, const double* fix, double* ar, double* ai) {
  const int64_t e = c.excess, h = c.m / 2;
  for (int64_t j = 0; j < e; j++) {
    ar[j] += fix[j];
    ai[j] += fix[e + j];
    ar[h + 1 + j] += fix[2 * e + j];
    ai[h + 1 + j] += fix[3 * e + j];
  }
}

// a_v = z_v c_v for the z_v at y + v s (conj(z_v) for conj = -1; a null yi
// stands for zeros): the first combination of a level, whose twiddles are
// all 1, with the chirp listed. Kept apart so that it vectorises.
void chirpListed(const double* __restrict yr, const double* __restrict yi, int64_t s, int64_t p,
                 const double* __restrict list, double conj, double* __restrict ar,
                 double* __restrict ai) {
  if (!yi) {
    for (int64_t v = 0; v < p; v++) {
      const double zr = yr[v * s];
      ar[v] = zr * list[2 * v];
      ai[v] = zr * list[2 * v + 1];
    }
    return;
  }
  for (int64_t v = 0; v < p; v++) {
    const double zr = yr[v * s], zi = conj * yi[v * s];
    const double cr = list[2 * v], ci = list[2 * v + 1];
    ar[v] = zr * cr - zi * ci;
    ai[v] = zr * ci + zi * cr;
  }
}

// X_r = a_r c_r times scale (its conjugate for conj = -1) into contiguous
// outputs.
void unchirpListed(const double* __restrict ar, const double* __restrict ai, int64_t p,
                   const double* __restrict list, double conj, double scale,
                   double* __restrict outRe, double* __restrict outIm) {
  for (int64_t r = 0; r < p; r++) {
    const double cr = list[2 * r], ci = list[2 * r + 1];
    outRe[r] = (ar[r] * cr - ai[r] * ci) * scale;
    outIm[r] = conj * (ar[r] * ci + ai[r] * cr) * scale;
  }
}

// x[k] times y[k] (Step 1) or y[-k] (Step -1) for k < count.
template <int Step>
[[gnu::always_inline]] inline void times(double* __restrict xr, double* __restrict xi,
                                         const double* __restrict yr, const double* __restrict yi,
                                         int64_t count) {
  for (int64_t k = 0; k < count; k++) {
    const double ar = xr[k], ai = xi[k], br = yr[Step * k], bi = yi[Step * k];
    xr[k] = ar * br - ai * bi;
    xi[k] = ar * bi + ai * br;
  }
}

// count entries of the spectrum of the chirped sequence from position at of
// the block order (within one block) times the kernel's.
[[gnu::always_inline]] inline void kernelProduct(const ChirpTables& c, int64_t at, int64_t count,
                                                 double* xr, double* xi) {
  const int64_t M = c.plan.M, b = at / M;
  int64_t j = at % M;
  const double* br = c.bRe();
  const double* bi = c.bIm();
  if (b > 0) {
    if (c.reversed[b])
      times<-1>(xr, xi, br + c.slot[b] + M - 1 - j, bi + c.slot[b] + M - 1 - j, count);
    else
      times<1>(xr, xi, br + c.slot[b] + j, bi + c.slot[b] + j, count);
    return;
  }
  // Block 0, bit-reversed: entries 0 and 1 stored as they are, each run L
  // .. 2L - 1 its own mirror image, its first half stored from L/2 + 1.
  for (int64_t done = 0; done < count;) {
    int64_t run = 0, from = 0;
    bool reversed = false;
    if (j < 2) {
      run = 2 - j, from = j;
    } else {
      int64_t L = 1;
      while (2 * L <= j) L *= 2;
      if (j < L + L / 2)
        run = L + L / 2 - j, from = L / 2 + 1 + (j - L);
      else
        run = 2 * L - j, from = L / 2 + 1 + (2 * L - 1 - j), reversed = true;
    }
    if (run > count - done) run = count - done;
    if (reversed)
      times<-1>(xr + done, xi + done, br + from, bi + from, run);
    else
      times<1>(xr + done, xi + done, br + from, bi + from, run);
    done += run, j += run;
  }
}

__attribute__((target("avx2"))) void kernelProductAvx2(const void* data, int64_t at, int64_t count,
                                                       double* xr, double* xi) {
  kernelProduct(*static_cast<const ChirpTables*>(data), at, count, xr, xi);
}

void kernelProductBaseline(const void* data, int64_t at, int64_t count, double* xr, double* xi) {
  kernelProduct(*static_cast<const ChirpTables*>(data), at, count, xr, xi);
}

// The forward p-point DFT of the p values z_v = Y_v[q] w_N^(q v), read from
// `from` at at0 + v s, by the chirp-z convolution, written (times scale) to
// `to` at out0 + r outStep; the inverse is the conjugate of the forward
// transform of the conjugate.
void chirpDft(Transform& t, int64_t p, const ComplexArrays& from, int64_t at0, int64_t s, int64_t q,
              int64_t N, int64_t step, const ComplexArrays& to, int64_t out0, int64_t outStep,
              double scale) {
  if (t.chirp->p != p) t.chirp = chirpTablesFor(p, t.scratch);
  const ChirpTables& c = *t.chirp;
  const int64_t m = c.m;
  double* ar = t.scratch;
  double* ai = t.scratch + m;
  const double conj = t.inverse ? -1.0 : 1.0;
  const double* fromIm = from.im;  // null: a real input
  // The chirp in chunks: from the list, or walked into a short buffer so
  // that the products run in the same vector loops.
  const double* list = c.chirp();
  double chunk[2 * kChirpChunk];
  ChirpWalk walk{c};
  const auto chirpFrom = [&](int64_t v0, int64_t count) -> const double* {
    if (list) return list + 2 * v0;
    for (int64_t i = 0; i < count; i++, walk.next())
      chunk[2 * i] = walk.cr, chunk[2 * i + 1] = walk.ci;
    return chunk;
  };
  // z_v times c_v.
  for (int64_t v0 = 0, k = 0; v0 < p; v0 += kChirpChunk) {
    const int64_t count = p - v0 < kChirpChunk ? p - v0 : kChirpChunk;
    const double* chirp = chirpFrom(v0, count);
    const int64_t in0 = at0 + v0 * s;
    if (q == 0) {
      chirpListed(from.re + in0, fromIm ? fromIm + in0 : nullptr, s, count, chirp, conj, ar + v0,
                  ai + v0);
      continue;
    }
    for (int64_t i = 0; i < count; i++) {
      const int64_t at = in0 + i * s;
      const double wr = t.twRe[k * step], wi = conj * t.twIm[k * step];
      const double yr = from.re[at], yi = fromIm ? fromIm[at] : 0.0;
      const double zr = yr * wr - yi * wi, zi = conj * (yr * wi + yi * wr);
      const double cr = chirp[2 * i], ci = chirp[2 * i + 1];
      ar[v0 + i] = zr * cr - zi * ci;
      ai[v0 + i] = zr * ci + zi * cr;
      k += q;  // q v mod N
      if (k >= N) k -= N;
    }
  }
  for (int64_t v = p; v < m; v++) ar[v] = ai[v] = 0;
  double* fix = t.scratch + 2 * m;
  if (c.excess) wrapCorrections(c, ar, ai, fix);
  computeSmoothConvolution(
      ar, ai, c.plan, c.twiddles(),
      {fftVectorLevel() >= 1 ? kernelProductAvx2 : kernelProductBaseline, &c, 0});
  if (c.excess) addWrapCorrections(c, fix, ar, ai);
  walk.k = walk.a = 0, walk.cr = 1, walk.ci = 0;  // from c_0 again
  for (int64_t r0 = 0; r0 < p; r0 += kChirpChunk) {
    const int64_t count = p - r0 < kChirpChunk ? p - r0 : kChirpChunk;
    const double* chirp = chirpFrom(r0, count);
    if (outStep == 1) {
      unchirpListed(ar + r0, ai + r0, count, chirp, conj, scale, to.re + out0 + r0,
                    to.im + out0 + r0);
      continue;
    }
    for (int64_t i = 0; i < count; i++) {
      const int64_t at = out0 + (r0 + i) * outStep;
      const double cr = chirp[2 * i], ci = chirp[2 * i + 1];
      to.re[at] = (ar[r0 + i] * cr - ai[r0 + i] * ci) * scale;
      to.im[at] = conj * (ar[r0 + i] * ci + ai[r0 + i] * cr) * scale;
    }
  }
}

// Combines the p transformed subsequences of the level sequence at offset
// (length N = p L, element stride s, p large) from buffer src into buffer
// dst by the chirp-z convolution: X[q + L r] = sum_v (Y_v[q] w_N^(q v)) w_p^(r v).
void combineLarge(Transform& t, int src, int64_t offset, int64_t N, int64_t p, int64_t s) {
  const int64_t L = N / p, step = t.n / N;
  const ComplexArrays from = t.buffer[src], to = t.buffer[1 - src];
  const double scale = t.inverse ? 1.0 / double(p) : 1.0;
  for (int64_t q = 0; q < L; q++)
    chirpDft(t, p, from, offset + q * s * p, s, q, N, step, to, offset + q * s, L * s, scale);
}

// The leaf of the plan (level k) at offset with element stride s, into the
// buffer of the level's parity.
void transformLeaf(Transform& t, int k, int64_t offset, int64_t s) {
  const int own = k & 1;
  const int64_t length = t.plan->length[k];
  const ComplexArrays to = t.buffer[own], from = t.buffer[1 - own];
  if (length == 1) {
    if (own == 0) {
      to.re[offset] = from.re[offset];
      to.im[offset] = from.im[offset];
    }
  } else if (s == 1) {
    computeRadix2Fft(from.re + offset, from.im + offset, length, s, to.re + offset, to.im + offset,
                     length, s, t.inverse, {t.twRe, t.n});
  } else {
    // A strided leaf is transformed contiguously in the gather area.
    double* gRe = t.gather;
    double* gIm = t.gather + length;
    computeRadix2Fft(from.re + offset, from.im + offset, length, s, gRe, gIm, length, 1, t.inverse,
                     {t.twRe, t.n});
    for (int64_t i = 0; i < length; i++) {
      to.re[offset + i * s] = gRe[i];
      to.im[offset + i * s] = gIm[i];
    }
  }
}

// The leaves of length 2 or 4 (level k, `nodes` of them at offset + j s,
// element stride s nodes), all in one loop: the DFT of each, divided by
// its length for the inverse.
void shortLeaves(Transform& t, int k, int64_t offset, int64_t s, int64_t nodes) {
  const ComplexArrays to = t.buffer[k & 1], from = t.buffer[1 - (k & 1)];
  const int64_t e = s * nodes;
  if (t.plan->length[k] == 2) {
    const double scale = t.inverse ? 0.5 : 1.0;
    for (int64_t j = 0; j < nodes; j++) {
      const int64_t a = offset + j * s, b = a + e;
      const double ar = from.re[a], ai = from.im[a], br = from.re[b], bi = from.im[b];
      to.re[a] = (ar + br) * scale, to.im[a] = (ai + bi) * scale;
      to.re[b] = (ar - br) * scale, to.im[b] = (ai - bi) * scale;
    }
    return;
  }
  // X1 = x0 - x2 - i sign (x1 - x3), X3 = x0 - x2 + i sign (x1 - x3).
  const double scale = t.inverse ? 0.25 : 1.0, sign = t.inverse ? -1.0 : 1.0;
  for (int64_t j = 0; j < nodes; j++) {
    const int64_t a = offset + j * s;
    const double x0r = from.re[a], x0i = from.im[a], x1r = from.re[a + e], x1i = from.im[a + e];
    const double x2r = from.re[a + 2 * e], x2i = from.im[a + 2 * e];
    const double x3r = from.re[a + 3 * e], x3i = from.im[a + 3 * e];
    const double sr = x0r + x2r, si = x0i + x2i, dr = x0r - x2r, di = x0i - x2i;
    const double ur = x1r + x3r, ui = x1i + x3i, vr = sign * (x1r - x3r), vi = sign * (x1i - x3i);
    to.re[a] = (sr + ur) * scale, to.im[a] = (si + ui) * scale;
    to.re[a + e] = (dr + vi) * scale, to.im[a + e] = (di - vr) * scale;
    to.re[a + 2 * e] = (sr - ur) * scale, to.im[a + 2 * e] = (si - ui) * scale;
    to.re[a + 3 * e] = (dr - vi) * scale, to.im[a + 3 * e] = (di + vr) * scale;
  }
}

// Nodes combined per step of a small factor before their polls.
constexpr int64_t kNodesPerStep = 256;

// Transforms the sequence at offset with element stride s level by level
// from the leaves up: level k holds P_k = p_0 .. p_(k-1) sequences, at offset
// + j s (j < P_k) with element stride s P_k, each combined from its p_k
// children and followed by one user-break poll, as a depth-first recursion
// would do them.
int transformSequence(Transform& t, int64_t offset, int64_t s) {
  const Plan& plan = *t.plan;
  const int leaf = plan.levels - 1;
  int64_t nodes[40];
  nodes[0] = 1;
  for (int k = 0; k < leaf; k++) nodes[k + 1] = nodes[k] * plan.factor[k];
  if (plan.length[leaf] == 2 || plan.length[leaf] == 4) {
    shortLeaves(t, leaf, offset, s, nodes[leaf]);
  } else if (plan.length[leaf] > 1) {
    for (int64_t j = 0; j < nodes[leaf]; j++)
      transformLeaf(t, leaf, offset + j * s, s * nodes[leaf]);
  } else if (leaf % 2 == 0) {  // leaves of length 1 at an even level: copied
    const ComplexArrays to = t.buffer[0], from = t.buffer[1];
    for (int64_t j = 0; j < nodes[leaf]; j++) {
      to.re[offset + j * s] = from.re[offset + j * s];
      to.im[offset + j * s] = from.im[offset + j * s];
    }
  }
  for (int k = leaf - 1; k >= 0; k--) {
    const int src = 1 - (k & 1);
    const int64_t p = plan.factor[k], N = plan.length[k], step = s * nodes[k];
    for (int64_t j = 0; j < nodes[k]; j += kNodesPerStep) {
      const int64_t count = nodes[k] - j < kNodesPerStep ? nodes[k] - j : kNodesPerStep;
      if (p > kChirpFactor) {
        for (int64_t i = 0; i < count; i++) combineLarge(t, src, offset + (j + i) * s, N, p, step);
      } else {
        const ComplexArrays from = t.buffer[src], to = t.buffer[1 - src];
        combineSmallFactor({from.re, from.im, to.re, to.im, offset + j * s, count, s, N, p, step,
                            t.twRe, t.twIm, t.n, t.inverse, t.inverse ? 1.0 / double(p) : 1.0});
      }
      for (int64_t i = 0; i < count; i++)
        if (t.ctx && pollUserInterrupt(t.ctx)) return FftInterrupted;
    }
  }
  return FftDone;
}

// Z = X + iY was transformed: the spectra of the real sequences X (at
// first) and Y (at second), each of length n.
void separatePair(double* re, double* im, int64_t first, int64_t second, int64_t n, int64_t s) {
  re[second] = im[first];
  im[first] = im[second] = 0;
  for (int64_t v = 1; 2 * v <= n; v++) {
    const int64_t a = first + v * s, b = first + (n - v) * s;
    const double zr = re[a], zi = im[a], wr = re[b], wi = -im[b];  // w = conj(Z[n - v])
    const double xr = (zr + wr) / 2, xi = (zi + wi) / 2;
    const double yr = (zi - wi) / 2, yi = -(zr - wr) / 2;
    const int64_t c = second + v * s, d = second + (n - v) * s;
    re[a] = xr, im[a] = xi, re[b] = xr, im[b] = -xi;
    re[c] = yr, im[c] = yi, re[d] = yr, im[d] = -yi;
  }
}

// Strided power-of-two sequences are transformed this many at a time,
// neighbouring sequences gathered together so that each cache line read
// or written is used whole; at most 2^16 elements of them.
int64_t blockColumns(const Plan& plan, int64_t stride) {
  const int64_t n = plan.length[0];
  if (plan.levels > 1 || stride == 1 || n > (int64_t(1) << 13)) return 1;  // 0: any
  const int64_t b = (int64_t(1) << 16) / n;
  return b < 8 ? b : 8;
}

// Doubles of the leaf gather area: none when the leaf is one contiguous
// sequence (stride 1 and no odd factor).
int64_t gatherCells(const Plan& plan, int64_t stride) {
  const int64_t leaf = plan.length[plan.levels - 1];
  return leaf > 1 && (stride != 1 || plan.levels > 1) ? 2 * leaf * blockColumns(plan, stride) : 0;
}

// z and w_p or the chirp-z convolution for a large factor, then the leaf
// gather area.
int64_t scratchCells(const Plan& plan, int64_t stride) {
  const int64_t p = plan.largestFactor;
  return (p > kChirpFactor ? chirpScratchCells(p) : 4 * p) + gatherCells(plan, stride);
}

// A single large factor needs no twiddles of the length: only w^0 is read.
// A power-of-two length needs none: its kernel has its own table.
bool needsTwiddles(const Plan& plan) {
  return plan.levels > 2 ||
         (plan.levels == 2 && (plan.largestFactor <= kChirpFactor || plan.length[1] > 1));
}

// Sequences j0 .. j0+b-1 of a power-of-two length n, in the block area
// (b contiguous sequences), transformed and written back; pairs: each
// holds a real pair, separated on the way out as separatePair does.
void transformColumnBlock(Transform& t, const ComplexArrays& x, const ComplexArrays& y, int64_t j0,
                          int64_t b, int64_t distance, int64_t stride, bool pairs) {
  const int64_t n = t.n;
  double* g = t.gather;  // sequence c: real parts at 2 n c, imaginary parts after them
  for (int64_t i = 0; i < n; i++)
    for (int64_t c = 0; c < b; c++) {
      const int64_t at = (j0 + c) * distance + i * stride;
      g[2 * n * c + i] = x.re[at];
      g[2 * n * c + n + i] = x.im[at];
    }
  for (int64_t c = 0; c < b; c++) {
    double* re = g + 2 * n * c;
    computeRadix2Fft(re, re + n, n, 1, re, re + n, n, 1, t.inverse, {t.twRe, n});
  }
  if (!pairs) {
    for (int64_t i = 0; i < n; i++)
      for (int64_t c = 0; c < b; c++) {
        const int64_t at = (j0 + c) * distance + i * stride;
        y.re[at] = g[2 * n * c + i];
        y.im[at] = g[2 * n * c + n + i];
      }
    return;
  }
  const int64_t second = distance / 2;
  for (int64_t v = 0; v < n; v++)
    for (int64_t c = 0; c < b; c++) {
      const double* re = g + 2 * n * c;
      const double* im = re + n;
      const int64_t a = (j0 + c) * distance + v * stride;
      if (v == 0) {
        y.re[a] = re[0], y.im[a] = 0, y.re[a + second] = im[0], y.im[a + second] = 0;
        continue;
      }
      const double zr = re[v], zi = im[v], wr = re[n - v], wi = -im[n - v];  // conj(Z[n - v])
      y.re[a] = (zr + wr) / 2, y.im[a] = (zi + wi) / 2;
      y.re[a + second] = (zi - wi) / 2, y.im[a + second] = -(zr - wr) / 2;
    }
}

}  // namespace

int64_t mixedRadixWorkspaceCells(int64_t n, int64_t stride) {
  Plan plan;
  makePlan(n, &plan);
  return 2 * n + levelRecordCells(n) + scratchCells(plan, stride);
}

int computeMixedRadixFft(double* inRe, double* inIm, int64_t n, int64_t stride, int64_t count,
                         int64_t distance, double* outRe, double* outIm, bool inverse, double* work,
                         int64_t workCells, EngineContext* ctx) {
  return computeMixedRadixFftSlices(inRe, inIm, n, stride, count, distance, 1, 0, outRe, outIm,
                                    inverse, work, workCells, ctx);
}

int computeMixedRadixFftSlices(double* inRe, double* inIm, int64_t n, int64_t stride, int64_t count,
                               int64_t distance, int64_t slices, int64_t sliceDistance,
                               double* outRe, double* outIm, bool inverse, double* work,
                               int64_t workCells, EngineContext* ctx) {
  const bool pairs = inIm == nullptr;
  if (pairs) {
    inIm = inRe + distance;
    distance *= 2;
    count /= 2;
  }
  if (workCells < mixedRadixWorkspaceCells(n, stride)) return FftWorkspaceTooSmall;
  Plan plan;
  makePlan(n, &plan);
  // The plan also lives in the level records for the record of the work.
  int32_t* records = reinterpret_cast<int32_t*>(work + 2 * n);
  for (int k = 0; k < plan.levels; k++) {
    records[2 * k] = int32_t(plan.length[k]);
    records[2 * k + 1] = int32_t(plan.factor[k]);
  }
  // The twiddles and the chirp-z tables serve every slice.
  Transform t{};
  t.plan = &plan;
  t.twRe = work;
  t.twIm = work + n;
  t.n = n;
  t.inverse = inverse;
  t.scratch = work + 2 * n + levelRecordCells(n);
  t.ctx = ctx;
  t.gather = t.scratch + scratchCells(plan, stride) - gatherCells(plan, stride);
  if (needsTwiddles(plan)) {
    fillFftTwiddles(work, n);
  } else {
    work[0] = 1;
    work[n] = 0;
  }
  if (plan.largestFactor > kChirpFactor) t.chirp = chirpTablesFor(plan.largestFactor, t.scratch);
  for (int64_t o = 0; o < slices; o++) {
    const int64_t base = o * sliceDistance;
    double *xRe = inRe + base, *xIm = inIm + base, *yRe = outRe + base, *yIm = outIm + base;
    t.buffer[0] = {yRe, yIm};
    t.buffer[1] = {xRe, xIm};
    // Leaves at an odd level read the output arrays: copy the input there
    // (leaves of length 1 there leave their element where it is).
    if ((plan.levels - 1) % 2 == 1 && plan.length[plan.levels - 1] > 1)
      for (int64_t j = 0; j < count; j++)
        for (int64_t i = 0; i < n; i++) {
          const int64_t at = j * distance + i * stride;
          yRe[at] = xRe[at];
          yIm[at] = xIm[at];
        }
    const int64_t block = blockColumns(plan, stride);
    if (block > 1) {
      for (int64_t j = 0; j < count; j += block)
        transformColumnBlock(t, t.buffer[1], t.buffer[0], j, count - j < block ? count - j : block,
                             distance, stride, pairs);
      continue;
    }
    for (int64_t j = 0; j < count; j++) {
      const int st = transformSequence(t, j * distance, stride);
      if (st) return st;
      if (pairs) separatePair(yRe, yIm, j * distance, j * distance + distance / 2, n, stride);
    }
  }
  return FftDone;
}

int64_t mixedRadixPollCount(int64_t n) {
  Plan plan;
  makePlan(n, &plan);
  int64_t polls = 0;
  int64_t nodes = 1;
  for (int k = 0; k + 1 < plan.levels; k++) {
    polls += nodes;
    nodes *= plan.factor[k];
  }
  return polls;
}

int64_t realEvenWorkspaceCells(int64_t n) { return mixedRadixWorkspaceCells(n / 2, 1) + 2 * n; }

int computeRealEvenFftSlices(double* xRe, double* xIm, int64_t n, int64_t slices, double* outRe,
                             double* outIm, bool inverse, double* work, int64_t workCells,
                             EngineContext* ctx) {
  if (workCells < realEvenWorkspaceCells(n)) return FftWorkspaceTooSmall;
  const int64_t m = n / 2;
  // z_k = x_2k + i x_2k+1 of each slice into the output arrays.
  for (int64_t o = 0; o < slices; o++)
    for (int64_t k = 0; k < m; k++) {
      outRe[o * n + k] = xRe[o * n + 2 * k];
      outIm[o * n + k] = xRe[o * n + 2 * k + 1];
    }
  const int64_t halfCells = mixedRadixWorkspaceCells(m, 1);
  const int st = computeMixedRadixFftSlices(outRe, outIm, m, 1, 1, m, slices, n, xRe, xIm, false,
                                            work, halfCells, ctx);
  if (st) return st;
  double* twRe = work + halfCells;
  double* twIm = twRe + n;
  fillFftTwiddles(twRe, n);
  // X[k] = E[k] + w^k O[k], X[k + m] = E[k] - w^k O[k] with E = (Z[k] +
  // conj Z[m-k]) / 2 and O = (Z[k] - conj Z[m-k]) / 2i; the inverse of a
  // real sequence is the conjugate of its forward transform / n.
  const double scale = inverse ? 1.0 / double(n) : 1.0, conj = inverse ? -scale : scale;
  for (int64_t o = 0; o < slices; o++) {
    const double* zr = xRe + o * n;
    const double* zi = xIm + o * n;
    double* yr = outRe + o * n;
    double* yi = outIm + o * n;
    for (int64_t k = 0; k < m; k++) {
      const int64_t j = k == 0 ? 0 : m - k;
      const double ar = zr[k], ai = zi[k], br = zr[j], bi = zi[j];
      const double er = (ar + br) / 2, ei = (ai - bi) / 2;
      const double orr = (ai + bi) / 2, oi = (br - ar) / 2;
      const double tr = orr * twRe[k] - oi * twIm[k], ti = orr * twIm[k] + oi * twRe[k];
      yr[k] = (er + tr) * scale;
      yi[k] = (ei + ti) * conj;
      yr[k + m] = (er - tr) * scale;
      yi[k + m] = (ei - ti) * conj;
    }
  }
  return FftDone;
}

bool isSingleChirpLength(int64_t n) {
  Plan plan;
  makePlan(n, &plan);
  return plan.levels == 2 && plan.length[1] == 1 && plan.largestFactor > kChirpFactor;
}

int64_t singleChirpWorkspaceCells(int64_t n) { return 2 + chirpScratchCells(n); }

int computeSingleChirpFftSlices(const double* inRe, const double* inIm, int64_t n, int64_t stride,
                                int64_t count, int64_t distance, int64_t slices,
                                int64_t sliceDistance, double* outRe, double* outIm, bool inverse,
                                double* work, int64_t workCells, EngineContext* ctx) {
  if (!isSingleChirpLength(n) || workCells < singleChirpWorkspaceCells(n))
    return FftWorkspaceTooSmall;
  Plan plan;
  makePlan(n, &plan);
  // Only w^0 of the twiddles is read.
  work[0] = 1;
  work[1] = 0;
  Transform t{};
  t.plan = &plan;
  t.twRe = work;
  t.twIm = work + 1;
  t.n = n;
  t.inverse = inverse;
  t.scratch = work + 2;
  t.ctx = ctx;
  t.chirp = chirpTablesFor(n, t.scratch);
  for (int64_t o = 0; o < slices; o++) {
    const int64_t base = o * sliceDistance;
    // The combination only reads its source: the input is never written.
    t.buffer[0] = {outRe + base, outIm + base};
    t.buffer[1] = {const_cast<double*>(inRe) + base,
                   inIm ? const_cast<double*>(inIm) + base : nullptr};
    for (int64_t j = 0; j < count; j++) {
      const int st = transformSequence(t, j * distance, stride);
      if (st) return st;
    }
  }
  return FftDone;
}

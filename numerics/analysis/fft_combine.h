// The combination step of a small odd factor over the sequences of a level.
#pragma once

#include <cstdint>

// nodes level sequences of length N = p L (p odd, at most 64), sequence j
// starting at base + j nodeStep with element stride s, combined from
// (fromRe, fromIm) into (toRe, toIm): X[q + L r] = sum_v Y_v[q] w_N^(q v)
// w_p^(r v) times scale, where Y_v[q] is at q s p + v s. twRe, twIm: the
// forward twiddles of a length tableN that N divides; the inverse takes
// their conjugates.
struct CombineStep {
  const double *fromRe, *fromIm;
  double *toRe, *toIm;
  int64_t base, nodes, nodeStep, N, p, s;
  const double *twRe, *twIm;
  int64_t tableN;
  bool inverse;
  double scale;
};

void combineSmallFactor(const CombineStep& c);

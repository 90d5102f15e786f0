// The special functions and distributions against a table of mpmath reference
// values at random points over their range (poles' neighbourhoods, tails,
// near-integers and extreme parameters included);
// data/make_special_reference.py made the table. Each value is held to 1e-13
// relative, scaled by the condition number the table gives for it (in the
// point, or in the probability for an inverse) where that exceeds 1.
// Distribution rows ("cdf:gamma") and acosh run through their built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/value_stack.h"
#include "engine/natives/elementary.h"
#include "numerics/analysis/distribution_builtin.h"
#include "numerics/analysis/distributions.h"
#include "numerics/analysis/special_functions.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace special_reference_test {

// One value of a built-in on scalars: cdf, pdf or icdf of the distribution
// named after the colon, or acosh; NaN when the built-in fails.
double runBuiltin(TestHost* host, const char* name, const double* a, int count) {
  const char* colon = std::strchr(name, ':');
  const int32_t base = host->ctx()->descTop;
  const int st = host->run([&](EngineContext* c) {
    while (c->descTop > base) popValues(c, 1);
    if (!colon) {
      if (int s = pushScalar(c, "double", a[0])) return s;
      return computeHyperbolic(c, ElementaryAcos, 0);
    }
    if (int s = pushText(c, colon + 1)) return s;
    for (int k = 0; k < count; k++)
      if (int s = pushScalar(c, "double", a[k])) return s;
    return cdfBuiltin(c, count + 1, 1, reinterpret_cast<void*>(intptr_t(name[0])));
  });
  const double v = st == 0 ? readValue(host->ctx()).re.at(0) : NAN;
  while (host->ctx()->descTop > base) popValues(host->ctx(), 1);
  return v;
}

double evaluate(TestHost* host, const char* name, const double* a, int count, bool* known) {
  *known = true;
  double r = NAN;
  if (std::strchr(name, ':') || std::strcmp(name, "acosh") == 0)
    return runBuiltin(host, name, a, count);
  if (std::strcmp(name, "gamma") == 0) return computeGammaFunction(a[0], false);
  if (std::strcmp(name, "beta") == 0) return computeBetaFunction(a[0], a[1]);
  if (std::strcmp(name, "gammainc") == 0 && computeIncompleteGamma(a[1], a[0], &r)) return r;
  if (std::strcmp(name, "betainc") == 0 && computeIncompleteBeta(a[0], a[1], a[2], &r)) return r;
  if (std::strcmp(name, "tcdf") == 0 || std::strcmp(name, "gammapdf") == 0) {
    const bool t = name[0] == 't';
    const DistributionRow* row = findDistribution(t ? "t" : "gamma", t ? 1 : 5);
    if (t && reinterpret_cast<DistributionFn1>(row->cdf)(a[0], a[1], &r)) return r;
    if (!t && reinterpret_cast<DistributionFn2>(row->pdf)(a[0], a[1], 1, &r)) return r;
    return NAN;
  }
  *known = std::strcmp(name, "gammainc") == 0 || std::strcmp(name, "betainc") == 0;
  return NAN;
}

TEST(SpecialReference, TableHolds) {
  // NVX_SPECIAL_REFERENCE names another table (one drawn with another seed).
  const char* other = std::getenv("NVX_SPECIAL_REFERENCE");
  const std::string path =
      other && *other
          ? std::string(other)
          : std::string(NVX_SOURCE_DIR) + "/tests/numerics/analysis/data/special_reference.tsv";
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr) << path;
  TestHost host;
  char line[512];
  int rows = 0;
  while (std::fgets(line, sizeof line, f)) {
    char name[32];
    double a[3] = {0, 0, 0}, expected, condition;
    char args[256];
    if (std::sscanf(line, "%31[^\t]\t%255[^\t]\t%lf\t%lf", name, args, &expected, &condition) != 4)
      continue;
    const int count = std::sscanf(args, "%lf %lf %lf", &a[0], &a[1], &a[2]);
    bool known;
    const double v = evaluate(&host, name, a, count, &known);
    ASSERT_TRUE(known) << line;
    const double tolerance = 1e-13 * std::fmax(1, condition);
    EXPECT_LE(std::fabs(v - expected), tolerance * std::fabs(expected)) << line << " got " << v;
    rows++;
  }
  std::fclose(f);
  EXPECT_GT(rows, 0);  // the table was read
}

}  // namespace special_reference_test

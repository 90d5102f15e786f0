// The special functions, distributions and elementary functions against a
// table of mpmath reference values at random points over their range
// (poles' neighbourhoods, tails, near-integers, extreme parameters and the
// edges of each method's region included); data/make_special_reference.py
// made the table. Each value is held to 1e-13 relative, scaled by the
// condition number the table gives for it (in the point, or in the
// probability for an inverse) where that exceeds 1, and never beyond
// MostRelativeError; a value among the
// subnormal numbers, which carry fewer digits, to eight units of its last
// place (a quantile there is a standardized one times the law's scale, or
// for F times d2/d1, whose own last place that factor enlarges).
// Every row runs through its built-in: cdf, pdf and icdf for the
// distribution rows ("cdf:gamma"), gamma, beta, gammainc, betainc, nthroot,
// and the elementary functions: "sinh" of a real point, "re:sinh" and
// "im:sinh" for the parts of a complex one (or, with one argument, of a
// complex result of a real one: "im:asin"), "recip" for 1/z.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/elementary.h"
#include "numerics/analysis/distribution_builtin.h"
#include "numerics/analysis/special_builtins.h"
#include "numerics/analysis/special_functions.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace special_reference_test {

// The largest relative error any row may have, whatever its condition.
constexpr double MostRelativeError = 1e-8;

using namespace natives;

// The built-in a row names, with its data word: cdf, pdf or icdf of the
// distribution after the colon, or a special function; false for no such row.
using Builtin = int (*)(EngineContext*, int, int, void*);
bool builtinFor(const char* name, Builtin* fn, intptr_t* data) {
  struct Row {
    const char* name;
    Builtin fn;
    intptr_t data;
  };
  static const Row rows[] = {
      {"gamma", factorialBuiltin, 1},
      {"beta", betaBuiltin, 1},
      {"gammainc", gammaincBuiltin, 1},
      {"betainc", betaincBuiltin, reinterpret_cast<intptr_t>(&computeIncompleteBeta)},
      {"nthroot", nthrootBuiltin, 0},
  };
  for (const Row& r : rows)
    if (std::strcmp(name, r.name) == 0) {
      *fn = r.fn;
      *data = r.data;
      return true;
    }
  *fn = cdfBuiltin;
  *data = name[0];
  return std::strchr(name, ':') != nullptr;
}

// The elementary function a row names, as its native and arguments.
struct Elementary {
  const char* name;
  int (*native)(EngineContext*, int, int);
  int selector, reciprocal;
};

int expLog(EngineContext* c, int selector, int) { return computeExpLogSqrt(c, selector); }

// 1/z as the division operator gives it: z .\ 1.
int reciprocal(EngineContext* c, int, int) {
  if (int s = pushScalar(c, "double", 1)) return s;
  return applyElementwiseArithmetic(c, ArithLdivide);
}

const Elementary* elementaryFor(const char* name) {
  static const Elementary rows[] = {
      {"exp", expLog, ExpLogExp, 0},
      {"expm1", expLog, ExpLogExpm1, 0},
      {"log", expLog, ExpLogLog, 0},
      {"log2", expLog, ExpLogLog2, 0},
      {"log10", expLog, ExpLogLog10, 0},
      {"recip", reciprocal, 0, 0},
      {"log1p", expLog, ExpLogLog1p, 0},
      {"sqrt", expLog, ExpLogSqrt, 0},
      {"sin", computeTrigonometric, ElementarySin, 0},
      {"cos", computeTrigonometric, ElementaryCos, 0},
      {"tan", computeTrigonometric, ElementaryTan, 0},
      {"asin", computeTrigonometric, ElementaryAsin, 0},
      {"acos", computeTrigonometric, ElementaryAcos, 0},
      {"atan", computeTrigonometric, ElementaryAtan, 0},
      {"sec", computeTrigonometric, ElementaryCos, 1},
      {"csc", computeTrigonometric, ElementarySin, 1},
      {"asec", computeTrigonometric, ElementaryAcos, 1},
      {"acsc", computeTrigonometric, ElementaryAsin, 1},
      {"acot", computeTrigonometric, ElementaryAtan, 1},
      {"sinh", computeHyperbolic, ElementarySin, 0},
      {"cosh", computeHyperbolic, ElementaryCos, 0},
      {"tanh", computeHyperbolic, ElementaryTan, 0},
      {"csch", computeHyperbolic, ElementarySin, 1},
      {"asinh", computeHyperbolic, ElementaryAsin, 0},
      {"acosh", computeHyperbolic, ElementaryAcos, 0},
      {"atanh", computeHyperbolic, ElementaryAtan, 0},
      {"sech", computeHyperbolic, ElementaryCos, 1},
      {"asech", computeHyperbolic, ElementaryAcos, 1},
      {"acsch", computeHyperbolic, ElementaryAsin, 1},
      {"acoth", computeHyperbolic, ElementaryAtan, 1},
  };
  for (const Elementary& r : rows)
    if (std::strcmp(name, r.name) == 0) return &r;
  return nullptr;
}

// One value of the row's built-in on scalars: the real part, or for a row
// "re:f" or "im:f" that part of f of the complex point (args[0] + args[1] i)
// or, with one argument, of f of the real point args[0]; NaN when the
// built-in fails.
double evaluate(TestHost* host, const char* name, const double* a, int count, bool* known) {
  // The older rows' names: Student t distribution and gamma density (scale 1).
  double args[3] = {a[0], a[1], a[2]};
  if (std::strcmp(name, "tcdf") == 0) name = "cdf:t";
  if (std::strcmp(name, "gammapdf") == 0) {
    name = "pdf:gamma";
    args[2] = 1;
    count = 3;
  }
  const bool part = std::strncmp(name, "re:", 3) == 0 || std::strncmp(name, "im:", 3) == 0;
  const Elementary* elementary = elementaryFor(part ? name + 3 : name);
  Builtin fn;
  intptr_t data;
  *known = elementary ? count == 1 || (part && count == 2) : builtinFor(name, &fn, &data);
  if (!*known) return NAN;
  const char* colon = std::strchr(name, ':');
  const int32_t base = host->ctx()->descTop;
  const int st = host->run([&](EngineContext* c) {
    while (c->descTop > base) popValues(c, 1);
    if (elementary) {
      const int s = part && count == 2 ? pushRow(c, "double", {args[0]}, {args[1]})
                                       : pushScalar(c, "double", args[0]);
      if (s) return s;
      return elementary->native(c, elementary->selector, elementary->reciprocal);
    }
    if (colon)
      if (int s = pushText(c, colon + 1)) return s;
    for (int k = 0; k < count; k++)
      if (int s = pushScalar(c, "double", args[k])) return s;
    return fn(c, count + (colon ? 1 : 0), 1, reinterpret_cast<void*>(data));
  });
  double v = NAN;
  if (st == 0) {
    const Value r = readValue(host->ctx());
    v = name[0] == 'i' && part ? (r.complex() ? r.im.at(0) : 0) : r.re.at(0);
  }
  while (host->ctx()->descTop > base) popValues(host->ctx(), 1);
  return v;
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
    // Capped below the value itself: a condition beyond 1e13 must not let
    // any value (0, the wrong sign) pass.
    const double relative = std::fmin(1e-13 * std::fmax(1, condition), MostRelativeError);
    const double tolerance = relative * std::fabs(expected);
    const double lastPlace = std::fabs(expected) < DBL_MIN ? 8 * std::nextafter(0.0, 1.0) : 0;
    EXPECT_LE(std::fabs(v - expected), tolerance + lastPlace) << line << " got " << v;
    rows++;
  }
  std::fclose(f);
  EXPECT_GT(rows, 0);  // the table was read
}

}  // namespace special_reference_test

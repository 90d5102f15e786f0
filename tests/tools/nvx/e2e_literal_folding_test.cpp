// End-to-end: literal folding changes no result. Seeded random expressions
// of constants (unary signs, ~, ', conversions, elementary functions, i,
// arithmetic, comparisons, && and ||) print the same at optimisation level
// 4, where the compiler folds literals, as at level 0, where it does not;
// and a chain of signs at the compiler's nesting limit, given to eval or
// str2obj, compiles or is refused as a short one is.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_literal_folding_test {

class Expressions {
 public:
  explicit Expressions(uint32_t seed) : random_(seed) {}

  std::string make(int depth) {
    static const char* const literals[] = {"0",   "1",     "2",     "3",     "-1",    "0.5", "2.5",
                                           "1e5", "32767", "32768", "1e300", "0e999", "2i",  "1i",
                                           "3.0", "1.0",   "200",   "300",   "7",     "1e-3"};
    static const char* const functions[] = {
        "abs",   "sign",   "sin",   "cos",    "tan",  "atan",   "exp",   "sqrt",
        "real",  "imag",   "conj",  "double", "int8", "uint8",  "int16", "uint16",
        "int32", "uint32", "int64", "uint64", "log",  "single", "uplus", "uminus"};
    static const char* const operators[] = {
        "+", "-", "*", "/", ".^", "<", ">=", "==", "~=", "&", "|", "--", "+-"};
    int r = pick(100);
    if (depth <= 0 || r < 20) return literals[pick(std::size(literals))];
    if (r < 45) {
      std::string signs;
      for (int k = pick(6) + 1; k > 0; k--) signs += "-+~"[pick(r < 40 ? 2 : 3)];
      return signs + make(depth - 1);
    }
    if (r < 60)
      return std::string(functions[pick(std::size(functions))]) + "(" + make(depth - 1) + ")";
    if (r < 65) return "(" + make(depth - 1) + ")'";
    if (r < 70) return "i*" + make(depth - 1);
    if (r < 75) return make(depth - 1) + "*i";
    if (r < 80) return "(" + make(depth - 1) + (pick(2) ? "&&" : "||") + make(depth - 1) + ")";
    return "(" + make(depth - 1) + operators[pick(std::size(operators))] + make(depth - 1) + ")";
  }

 private:
  int pick(size_t n) { return int(random_() % n); }
  std::mt19937 random_;
};

std::string runAt(const std::string& text, int32_t level) {
  e2e::Captured c;
  RunnerOptions options = e2e::optionsFor(&c);
  options.optimizationLevel = level;
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) return "no runner";
  runScriptText(&runner, text.data(), int32_t(text.size()));
  closeScriptRunner(&runner);
  return c.out + c.err;
}

TEST(LiteralFolding, RandomConstantExpressionsPrintAsUnfolded) {
  Expressions expressions(20261217);
  for (int batch = 0; batch < 6; batch++) {
    std::string text;
    for (int k = 0; k < 200; k++)
      text += "try, x = " + expressions.make(1 + k % 6) +
              "; disp(sprintf('%.17g %.17g,', double(real(x)), double(imag(x)))); catch e, "
              "disp(lasterr); end\n";
    std::string folded = runAt(text, 4);
    EXPECT_EQ(folded, runAt(text, 0)) << text;
    EXPECT_EQ(e2e::occurrences(folded, "\n"), 200);
  }
}

TEST(LiteralFolding, SignChainsAtTheNestingLimit) {
  // Run lengths around what the operator stack holds: each compiles to the
  // value of 2 - (+-3), or is refused with the nesting error, in eval and
  // str2obj alike.
  for (int n : {1, 2, 999, 1000, 12000, 19998, 19999, 20000}) {
    for (const char* sign : {"-", "+"}) {
      std::string signs;
      for (int k = 0; k < n; k++) signs += sign;
      // The first sign is the binary one.
      const std::string expected = sign[0] == '-' && n % 2 == 1 ? "        -1\n" : "         5\n";
      for (const char* reader : {"eval", "str2obj"}) {
        std::string text = "try, disp(" + std::string(reader) + "('2" + signs +
                           "3')); catch e, disp(lasterr); end";
        std::string out = runAt(text, 4);
        if (n < 1000 || out.find("Too many nested") == std::string::npos) {
          EXPECT_EQ(out, expected) << reader << " " << n << sign;
        }
      }
    }
  }
}

}  // namespace e2e_literal_folding_test

// End-to-end: seeded programs of user-function calls of every common form
// (0 to 6 arguments, fewer than declared, too many, varargin, nargin and
// nargout, two outputs, recursion, an argument changed inside the callee,
// errors raised in a call and caught) print what the general call prints.
// The general way is the same program with every call made through
// feval of a function handle, which never takes the interpreter's planned
// entries. Each program also runs
// from the smallest engine block, so that growth retries the call
// instructions at many points.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tools/nvx/runner.h"

namespace e2e_call_forms_test {

const char* const Functions =
    "function r = f0()\n  r = 7;\nendfunction\n"
    "function r = f1(a)\n  r = a * 2;\nendfunction\n"
    "function r = f2(a, b)\n  if nargin < 2, b = 10; end\n  r = a - b;\nendfunction\n"
    "function r = f3(a, b, c)\n  a = a + 1;\n  r = a * b + c;\nendfunction\n"
    "function [r, q] = f4(a, b, c, d)\n  r = a + b + c + d;\n  q = nargin * 10 + nargout;\n"
    "endfunction\n"
    "function r = f5(a, b, c, d, e)\n  if e > 50, error('big %g', e); end\n"
    "  r = a * b - c * d + e;\nendfunction\n"
    "function r = f6(a, b, c, d, e, g)\n  r = sum([a b c d e g] .* (1:6));\nendfunction\n"
    "function r = fv(a, varargin)\n  r = a + numel(varargin);\n"
    "  for k = 1:numel(varargin), r = r + sum(varargin{k}(:)); end\nendfunction\n"
    "function r = rec(n, acc)\n  if n <= 0, r = acc; else, r = @rec(n - 1, acc + n); end\n"
    "endfunction\n";

// An argument: mostly real scalars (the planned entry's case), now and
// then another class, a row, or a loop variable.
std::string argument(std::mt19937& rng) {
  const char* const others[] = {"int8(3)", "true", "1 + 2i", "[1 2]", "single(2.5)", "'a'", "-0"};
  switch (rng() % 8) {
    case 0:
      return others[rng() % 7];
    case 1:
      return "k";
    case 2:
      return "x";
    default:
      return std::to_string(int(rng() % 19) - 9);
  }
}

std::string arguments(std::mt19937& rng, int n) {
  std::string list;
  for (int a = 0; a < n; a++) list += (a > 0 ? ", " : "") + argument(rng);
  return list;
}

// A statement of one call form; every result goes into t (summed as a
// double) or is shown, and errors are caught and shown.
std::string statement(std::mt19937& rng) {
  const int declared = int(rng() % 7);
  switch (rng() % 9) {
    case 0:  // fewer arguments than declared
      return "t = t + double(sum(@f2(" + arguments(rng, 1) + ")(:)));";
    case 1:  // more arguments than declared
      return "try, @f" + std::to_string(declared) + "(" + arguments(rng, declared + 1) +
             "); catch e, disp(e.message); end";
    case 2:  // varargin
      return "t = t + double(sum(@fv(" + arguments(rng, 1 + int(rng() % 5)) + ")(:)));";
    case 3:  // two outputs, nargin and nargout
      return "[p, q] = @f4(" + arguments(rng, 4) + "); t = t + double(sum(p(:))) + q;";
    case 4:  // recursion
      return "t = t + @rec(" + std::to_string(rng() % 30) + ", x);";
    case 5:  // the callee changes its copy of x
      return "v = x; w = @f3(v, 2, 1); t = t + double(sum(w(:))); disp(isequal(v, x))";
    case 6:  // an error raised inside the call, caught here
      return "try, t = t + double(sum(@f5(" + arguments(rng, 4) + ", " +
             std::to_string(40 + rng() % 20) + ")(:))); catch e, disp(e.message); end";
    default:  // every count of arguments as declared
      return "try, t = t + double(sum(@f" + std::to_string(declared) + "(" +
             arguments(rng, declared) + ")(:))); catch e, disp(e.message); end";
  }
}

// The text with each call written @name(args) made a plain call, or (the
// general way) feval(@name, args).
std::string withCalls(const std::string& text, bool general) {
  std::string out;
  for (size_t at = 0; at < text.size(); at++) {
    if (text[at] != '@') {
      out += text[at];
      continue;
    }
    const size_t open = text.find('(', at);
    const std::string name = text.substr(at + 1, open - at - 1);
    if (!general) {
      out += name + "(";
    } else {
      out += "feval(@" + name + (text[open + 1] == ')' ? "" : ", ");
    }
    at = open;
  }
  return out;
}

std::string callProgram(uint32_t seed, bool inFunction, bool general) {
  std::mt19937 rng(seed);
  std::string body = "t = 0;\nx = 1;\nfor k = 1:12\n  x = mod(x * 7, 11) - 5;\n";
  for (int s = 0; s < 14; s++) body += "  " + statement(rng) + "\n";
  body += "end\nfprintf('%.17g\\n', t)\n";
  if (inFunction) body = "function run_calls()\n" + body + "endfunction\nrun_calls()\n";
  return withCalls(std::string(Functions) + body, general);
}

// Notes of the block's growth, which only the run from the smallest block
// prints, taken out of the error text.
std::string withoutGrowthNotes(std::string err) {
  for (size_t at; (at = err.find("OV memory expanded to ")) != std::string::npos;)
    err.erase(at, err.find('\n', at) + 1 - at);
  return err;
}

TEST(CallForms, SeededCallsPrintWhatTheGeneralCallPrints) {
  for (uint32_t seed = 1; seed <= 16; seed++) {
    const std::string text = callProgram(seed, seed % 2 == 0, false);
    const e2e::TextsOutcome general = e2e::runTexts({callProgram(seed, seed % 2 == 0, true)});
    ASSERT_EQ(general.status, (std::vector<int>{0})) << "seed " << seed << "\n" << general.err;
    const e2e::TextsOutcome planned = e2e::runTexts({text});
    EXPECT_EQ(planned.status, general.status) << "seed " << seed;
    EXPECT_EQ(planned.err, general.err) << "seed " << seed;
    EXPECT_EQ(planned.out, general.out) << "seed " << seed << "\n" << text;
    const e2e::TextsOutcome grown = e2e::runTexts({text}, EngineMinimumAreaBytes);
    EXPECT_EQ(grown.status, general.status) << "seed " << seed;
    EXPECT_EQ(withoutGrowthNotes(grown.err), general.err) << "seed " << seed;
    EXPECT_EQ(grown.out, general.out) << "seed " << seed << "\n" << text;
  }
}

// The forms one by one, with the text the runner prints: what the seeded
// programs are compared by, pinned once.
TEST(CallForms, EachFormPrintsItsOwnText) {
  const e2e::TextsOutcome o = e2e::runTexts(
      {withCalls(Functions, false) +
       "disp([f0(), f1(2), f2(5), f2(5, 1), f3(1, 2, 3), f4(1, 2, 3, 4), f5(1, 2, 3, 4, 5), "
       "f6(1, 1, 1, 1, 1, 1), fv(1), fv(1, 2, [3 4]), rec(10, 0)])\n"
       "[p, q] = f4(1, 2, 3, 4); disp([p q])\n"
       "x = 4; y = f3(x, 1, 0); disp([x y])\n"
       "try, f1(1, 2); catch e, disp(e.message); end\n"
       "try, f5(1, 2, 3, 4, 60); catch e, disp(e.message); end\n"
       "try, f3(1); catch e, disp(e.message); end\n"
       "disp(class(f4(int8(1), 2, 3, 4)))"});
  EXPECT_EQ(o.status, (std::vector<int>{0}));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "         7         4        -5         4         7        10        -5        21"
            "         1        12        55\n        10        42\n         4         5\n"
            "Too many input arguments (2) for function 'f1': expects at most 1 (36)\n"
            "big 60 (f5;20)\nUndefined variable 'b' (f3;13)\ndouble\n");
}

}  // namespace e2e_call_forms_test

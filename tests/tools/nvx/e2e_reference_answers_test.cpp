// Calls whose answers the reference once described otherwise: each prints
// what the reference now says, in both linear-algebra modes.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace {

struct Answer {
  const char* program;
  const char* out;  // standard output
  const char* err;  // a part of standard error ("" when it must be empty)
  int exit;
};

const Answer answers[] = {
    // A NaN element gives NaN; the others are computed.
    {"[k, e] = ellipke([0.5 NaN]); disp(double(isnan([k e]))); disp(round(k(1) * 1e4))",
     "0 1 0 1\n18541\n", "", 0},
    {"[s, c, d] = ellipj([0.5 NaN], [0.3 NaN]); disp(double(isnan([s c d])))", "0 1 0 1 0 1\n", "",
     0},
    {"disp(double(isnan([ellipf(NaN, 0.5) ellipe(0.3, NaN) ellipf(0.3, 0.5) ellipam(NaN, 0.5)])))",
     "1 1 0 1\n", "", 0},
    // The interval is one argument; the message names the form.
    {"fminbnd(@(x) (x - 1)^2, 0, 5)", "",
     "Wrong type: argument 3: the interval is one argument, fminbnd(f, [a, b])", 1},
    {"disp(round(fminbnd(@(x) (x - 1)^2, [0, 5]) * 1e6) / 1e6)", "1\n", "", 0},
    // A tolerance that is no scalar is refused; a character counts as its code.
    {"pinv([1 2; 3 4], [1 2])", "", "Wrong type", 1},
    {"disp(pinv([1 2; 3 4], 'x'))", "0 0\n0 0\n", "", 0},
    // A dialog without a window is cancelled: without ok the script stops.
    {"[v, ok] = dialog('Gain', 2); disp(double(ok)); disp(double(isempty(v)))", "0\n1\n", "", 0},
    {"v = dialog('Gain', 2); disp(1)", "",
     "No window can show a dialog: 'dialog' stops the run ([v, ok] = dialog(...) goes on with "
     "empty values and false)\n",
     1},
    // Documented edges that follow the language's rules.
    {"disp([angle(NaN) sign(NaN)])", "3.1416 -1\n", "", 0},
    {"[y, t] = dstep(0.5, [1 -0.5], 0.1); disp([t(1:4)'; y(1:4)'])", "0 0 0.1 0.2\n0 0 0.5 0.75\n",
     "", 0},
    {"sub2ind([2 2], 3, 1)", "", "Index out of range", 1},
    {"utf8decode([65 66])", "", "Wrong type", 1},
    {"dot([1i 2], [1 2])", "", "Wrong type", 1},
    {"ovtitle", "", "Bad context: ovtitle needs an application", 1},
    {"disp(class(rem(int8(7), int16(3))))", "int16\n", "", 0},
    {"disp(round(pdf('half-normal', 0.5, sqrt(pi / 2) / 2) * 1e4))", "3867\n", "", 0},
    {"cdf('exp', 1, 2, 3)", "", "Too many input arguments", 1},
    {"cdf('normal', 0.5, 0, 1, 3)", "",
     "Wrong number of input arguments (5) for function 'cdf': expects 2 to 4", 1},
};

std::string squeezed(const std::string& text) {
  std::string s;
  bool space = false;
  for (char c : text) {
    if (c == ' ') {
      space = !s.empty() && s.back() != '\n';
      continue;
    }
    if (space && c != '\n') s += ' ';
    space = false;
    s += c;
  }
  return s;
}

TEST(ReferenceAnswers, EachCallAnswersAsTheReferenceSays) {
  for (const char* mode : {"", "--no-lapack"}) {
    for (const Answer& a : answers) {
      std::vector<const char*> args;
      if (*mode) args.push_back(mode);
      args.push_back("-e");
      args.push_back(a.program);
      e2e::Outcome o = e2e::runTool(args);
      SCOPED_TRACE(std::string(mode) + " " + a.program);
      EXPECT_EQ(squeezed(o.out), a.out) << o.err;
      if (*a.err) {
        EXPECT_NE(o.err.find(a.err), std::string::npos) << o.err;
      } else {
        EXPECT_EQ(o.err, "");
      }
      EXPECT_EQ(o.exit != 0, a.exit != 0) << o.err;
    }
  }
}

}  // namespace

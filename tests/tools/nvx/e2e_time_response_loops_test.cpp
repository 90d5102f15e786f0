// End-to-end: step, impulse and lsim of 100 seeded stable loops of orders
// 1-20 (data/make_time_response_loops.py: distinct poles of damping 0.05 and
// more, zeros on either side, integrators, biproper loops, and flexible
// structures of lightly damped modes), as transfer functions and as their
// tf2ss models, at the time scales 1e-6, 1e-3, 1, 1e3 and 1e6 (G(s/a)).
// At the command's own instants each response is within 1e-6 of the
// peak of the reference from the residues at 50 digits, or within what a
// relative change of 1e-14 of the coefficients makes, where that is more;
// so is the discrete step of c2dm(A, B, C, D, T) at T of 1/100 the span,
// on every loop (before, the flexible structure of loop 68 was off by up
// to 3e-5 of its peak at every scale: the squarings of its dense balanced
// exponential moved the lightly damped poles off their moduli, where its
// eigenbasis keeps them).
// Before, the difference equation of the sampled polynomials exploded from
// order 7 on, and tf2ss models of fast or flexible loops went wrong through
// an unbalanced exponential. Both modes; a sample under the sanitizers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvx/data/time_response_loops.h"
#include "tests/tools/nvx/e2e_engine_check.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e {
namespace e2e_time_response_loops_test {

// Every tenth loop under the sanitizers.
int loopStride() { return testsupport::cutDownUnderSanitizers() ? 10 : 1; }

std::vector<std::string> fields(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream s(row);
  std::string f;
  while (std::getline(s, f, ';')) out.push_back(f);
  return out;
}

// "re,im re,im" as a complex row of the language.
std::string complexRow(const std::string& pairs) {
  std::stringstream s(pairs);
  std::string pair, out = "[";
  while (s >> pair) {
    const size_t comma = pair.find(',');
    out += " complex(" + pair.substr(0, comma) + ", " + pair.substr(comma + 1) + ")";
  }
  return out + "]";
}

// The program: every response at every scale against the reference, a
// line for each that misses it, "ok" when none does.
std::string program(const std::string& row) {
  const std::vector<std::string> f = fields(row);
  std::stringstream last(f.at(4));
  std::string k0, k1, drift, stepPeak, impulsePeak;
  last >> k0 >> k1 >> drift >> stepPeak >> impulsePeak;
  std::string s = "n = [" + f.at(0) + "]; d = [" + f.at(1) + "]; p = " + complexRow(f.at(2)) +
                  "; r = " + complexRow(f.at(3)) + "; k0 = " + k0 + "; k1 = " + k1 +
                  "; drift = " + drift + "; share = max(1e-6, 2 * drift); sp = " + stepPeak +
                  "; ip = " + impulsePeak + "; bad = 0;\n";
  // The responses at every scale; ys and yi are the step and impulse
  // responses of the loop at scale 1 (impulse only of strictly proper loops).
  s += "for a = [1e-6 1e-3 1 1e3 1e6]\n"
       "  da = d .* a .^ (0:numel(d) - 1); na = n .* a .^ ((0:numel(n) - 1) + numel(d) - "
       "numel(n));\n"
       "  [A, B, C, D] = tf2ss(na, da);\n"
       "  fs = share * sp; fi = share * a * ip;\n"
       "  [y, t] = step(na, da); bad = check('step', a, y, ys(a * t, p, r, k0, k1), 3, fs, share, "
       "bad);\n"
       "  tt = (0:49)' * (t(end) / 49); u = ones(50, 1);\n"
       "  T = t(end) / 100; [Ad, Bd, Cd, Dd] = c2dm(A, B, C, D, T);\n"
       "  [y, t] = dstep(Ad, Bd, Cd, Dd, T, Range=[0 100 * T]);\n"
       "  bad = check('c2dm', a, y, ys(a * t, p, r, k0, k1), 2, fs, share, bad);\n"
       "  if numel(n) < numel(d)\n"
       "    [y, t] = impulse(na, da); bad = check('impulse', a, y, a * yi(a * t, p, r, k1), 3, fi, "
       "share, bad);\n"
       "    [y, t] = impulse(A, B, C, D); bad = check('ss impulse', a, y, a * yi(a * t, p, r, k1), "
       "3, fi, share, bad);\n"
       "  end\n"
       "  [y, t] = lsim(na, da, u, tt); bad = check('lsim', a, y, ys(a * t, p, r, k0, k1), 1, fs, "
       "share, bad);\n"
       "  [y, t] = lsim(A, B, C, D, u, tt); bad = check('ss lsim', a, y, ys(a * t, p, r, k0, k1), "
       "1, fs, share, bad);\n"
       "end\n"
       "if ~bad, disp('ok'), end\n"
       "function v = ys(tau, p, r, k0, k1)\n"
       "  v = k0 + k1 * tau;\n"
       "  if ~isempty(p), v = v + real(exp(tau * p) * (r ./ p).'); end\n"
       "function v = yi(tau, p, r, k1)\n"
       "  v = k1 + 0 * tau;\n"
       "  if ~isempty(p), v = v + real(exp(tau * p) * r.'); end\n"
       "function bad = check(name, a, y, w, from, floor, share, bad)\n"
       "  e = max(abs(y(from:end) - w(from:end))); tol = max(floor, share * max(abs(w)));\n"
       "  if ~(e <= tol), fprintf('%s a=%g err=%g tol=%g\\n', name, a, e, tol); bad = 1; end\n";
  return s;
}

class ResponseLoops : public ::testing::TestWithParam<int> {};

TEST_P(ResponseLoops, StepImpulseAndLsimMatchTheResidues) {
  const int first = GetParam();
  for (int i = first, stride = loopStride(); i < first + 10; i += stride) {
    const std::string source = program(time_response_loops::loops[i]);
    for (bool lapack : {true, false}) {
      const Outcome o = lapack ? runSource(source.c_str()) : runEngineOnly(source);
      EXPECT_EQ(withoutGrowthMessages(o.err), "") << "loop " << i;
      EXPECT_EQ(o.out, "ok\n") << "loop " << i << (lapack ? " LAPACK" : " engine");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TenAtATime, ResponseLoops, ::testing::Range(0, 100, 10));

// The default span of a tf2ss model is the one of its transfer function:
// the poles of the badly scaled companion form come from its balanced
// copy (before, the eigenvalues of the unbalanced form made windows up to
// 4e5 times too long at the time scale 1e-6), and an integrator, a zero
// column of the companion, is taken out exactly as the transfer function's
// trailing zero is (before, the iteration on the graded companion of a
// slow loop returned it far from the origin: windows 0.06 to 112 times the
// transfer function's at the scales 1e-6 and 1e-3). Every loop, both
// forms' output times, every scale.
TEST(ResponseLoopSpans, StateSpaceWindowsMatchTheTransferFunctions) {
  std::string source = "bad = 0;\n";
  for (int i = 0, stride = loopStride(); i < 100; i += stride) {
    const std::vector<std::string> f = fields(time_response_loops::loops[i]);
    source += "n = [" + f.at(0) + "]; d = [" + f.at(1) + "]; i = " + std::to_string(i) + ";\n";
    source +=
        "for a = [1e-6 1e-3 1 1e3 1e6]\n"
        "  da = d .* a .^ (0:numel(d) - 1);\n"
        "  na = n .* a .^ ((0:numel(n) - 1) + numel(d) - numel(n));\n"
        "  [A, B, C, D] = tf2ss(na, da); [y, t] = step(na, da); [y, s] = step(A, B, C, D);\n"
        "  if abs(log(s(end) / t(end))) > 0.01\n"
        "    fprintf('loop %d a=%g %g %g\\n', i, a, t(end), s(end)); bad = 1;\n"
        "  end\n"
        "end\n";
  }
  source += "if ~bad, disp('ok'), end\n";
  for (bool lapack : {true, false}) {
    const Outcome o = lapack ? runSource(source.c_str()) : runEngineOnly(source);
    EXPECT_EQ(withoutGrowthMessages(o.err), "");
    EXPECT_EQ(o.out, "ok\n") << (lapack ? "LAPACK" : "engine");
  }
}

}  // namespace e2e_time_response_loops_test
}  // namespace e2e

// End-to-end: sandboxed code, the routes by which it might reach a
// restricted built-in, and trusted functions.
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_sandbox_test {

class SandboxWrites : public testing::TestWithParam<e2e::Case> {};

TEST_P(SandboxWrites, Exactly) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxWrites,
    testing::Values(
        // Variables in, the struct of all variables out.
        e2e::Case{"s = sandbox('y = x * 2;', struct('x', 21)); disp(s.y); disp(s.x)",
                  "        42\n        21\n"},
        e2e::Case{"s = sandbox('a = 1; b = a + 1;'); disp(s.b)", "         2\n"},
        // The sandbox has variables of its own.
        e2e::Case{"x = 5; sandbox('x = 1;'); disp(x)", "         5\n"},
        // Core functions stay open to sandboxed code.
        e2e::Case{"sandbox('disp(sum([1 2 3]))')", "         6\n"},
        // A violation is caught outside the sandbox only.
        e2e::Case{"try, sandbox('try, sandbox(''1''); catch, disp(99); end'); catch, disp(7); end",
                  "         7\n"},
        // A trusted function runs outside the sandbox, with what it calls.
        e2e::Case{"sandboxtrust('f'); s = sandbox('y = f();'); disp(s.y)\n"
                  "function r = f()\n  global g\n  g = 5;\n  r = g + numel(sandbox('x = 1;'));\n"
                  "endfunction\n",
                  "         6\n"},
        e2e::Case{"sandboxtrust(@f); sandbox('f()')\nfunction f()\n  persistent n\n"
                  "  disp(isempty(n));\nendfunction\n",
                  "true\n"},
        // An expression statement assigns ans, which the struct includes.
        e2e::Case{"s = sandbox('sin(0)+1;'); disp(fieldnames(s)); disp(s.ans)",
                  " {'ans'}\n         1\n"},
        e2e::Case{"sandbox('1+2')", "ans =\n         3\n"},
        // Function blocks in the text are passed over; its statements run.
        e2e::Case{"sandbox(sprintf('x = 4;\\nfunction y = g(a)\\n  y = a;\\nendfunction\\n"
                  "disp(x + 1)'))",
                  "         5\n"}));

// Every route to a restricted built-in from sandboxed code is refused, and
// the refusal is not caught inside the sandbox.
class SandboxFails : public testing::TestWithParam<e2e::Case> {};

TEST_P(SandboxFails, WithMessage) {
  e2e::Outcome o = e2e::runSource(GetParam().source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.substr(0, std::string(GetParam().out).size()), GetParam().out) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxFails,
    testing::Values(
        e2e::Case{"sandbox('global g')", "Security violation (global or persistent var)"},
        e2e::Case{"sandbox('f()')\nfunction f()\n  persistent n\nendfunction\n",
                  "Security violation (global or persistent var)"},
        e2e::Case{"sandbox('sandbox(''1'')')", "Security violation"},
        e2e::Case{"sandbox('feval(''sandboxtrust'', ''sin'')')", "Security violation"},
        e2e::Case{"sandbox('builtin(''sandbox'', ''1'')')", "Security violation"},
        e2e::Case{"sandbox('h = @sandbox; h(''1'')')", "Security violation"},
        e2e::Case{"sandbox('h = str2fun(''sandbox''); h(''1'')')", "Security violation"},
        e2e::Case{"sandbox('g = @(t) sandbox(t); g(''1'')')", "Security violation"},
        e2e::Case{"sandbox('eval(''sandbox(''''1'''')'')')", "Security violation"},
        e2e::Case{"sandbox('cellfun(@sandbox, {''1''})')", "Security violation"},
        e2e::Case{"sandbox('try, sandbox(''1''); catch, disp(1); end')", "Security violation"},
        e2e::Case{"s = sandbox('y = f();')\nfunction r = f()\n  global g\n  r = 1;\nendfunction\n",
                  "Security violation (global or persistent var)"},
        e2e::Case{"sandboxtrust('nosuch')", "Undefined function"},
        e2e::Case{"sandboxtrust(3)", "Wrong type"}, e2e::Case{"sandbox(3)", "Wrong type"},
        e2e::Case{"sandbox('y = 1;', 5)", "Wrong type"}));

// Routes by which sandboxed code might reach the variables of the code that
// opened the sandbox. Each runs with a secret and a callback in the
// caller's variables and is then checked to have seen nothing, changed
// nothing and planted nothing: the route's own output, then the secret and
// the callback's 'ok' as they were.
struct Route {
  const char* call;
  const char* out;
};

class SandboxRoutes : public testing::TestWithParam<Route> {};

TEST_P(SandboxRoutes, LeaveTheCallerAlone) {
  std::string source = std::string("secret = 'pw'; cb = @() disp('ok');\ntry\n") + GetParam().call +
                       "\ncatch\nend\ndisp(secret); cb()\n";
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(o.out, std::string(GetParam().out) + "pw\nok\n") << GetParam().call;
  EXPECT_EQ(o.exit, 0) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxRoutes,
    testing::Values(
        // A callback planted by eval would run getenv with full rights.
        Route{"sandbox('eval(''cb = @() disp(getenv(HOME));'')')", ""},
        Route{"sandbox('eval(''cb = 1;'')')", ""}, Route{"sandbox('eval(''secret = 1;'')')", ""},
        Route{"sandbox('eval(''disp(secret)'')')", ""},
        Route{"sandbox('feval(@() eval(''disp(secret)''))')", ""},
        Route{"sandbox('disp(numel(fieldnames(variables())))')", "         0\n"},
        Route{"sandbox('disp(exist(''secret''))')", "false\n"},
        Route{"sandbox('disp(exist(''cb'', ''v''))')", "false\n"},
        Route{"sandbox('disp(isglobal(''secret''))')", ""},
        Route{"r = sandbox('1;', struct()); disp(isfield(r, 'secret'))", "false\n"},
        Route{"r = sandbox('1;'); disp(isfield(r, 'secret'))", "false\n"},
        Route{"sandbox('clear')", ""}, Route{"sandbox('clear secret cb')", ""},
        Route{"sandbox('clear(''secret'')')", ""}, Route{"sandbox('eval(''clear'')')", ""},
        Route{"sandbox('dumpvar')", ""},
        // The sandbox's own variables still work, through eval and clear too.
        Route{"sandbox('x = 3; eval(''disp(x)''); eval(''x = x + 1;''); disp(x)')",
              "         3\n         4\n"},
        Route{"sandbox('x = 3; clear x; try, disp(x), catch, disp(0), end')", "         0\n"},
        Route{"r = sandbox('x = 3; eval(''x = 2 * x;'')', struct('y', 1)); disp(r.x + r.y)",
              "         7\n"}));

// Function values made by sandboxed code carry their mark out of the
// sandbox: wherever they are called (directly, through built-ins that call
// function values, through a trusted helper, after dumpvar and eval) they
// run sandboxed and are refused there. The same routes with values made
// outside still run with full rights; harmless values made inside work.
constexpr const char* Refused = "Security violation\n";
constexpr const char* Helpers =
    "\nfunction r = applyfn(f, x)\n  r = f(x);\nendfunction\n"
    "function r = home(x)\n  r = numel(getenv('HOME')) * x;\nendfunction\n"
    "function r = k::plus(a, b)\n  r = numel(getenv('HOME')) + b;\nendfunction\n";

struct Made {
  const char* source;  // runs with the helpers above; a refusal prints its first words
  const char* out;
};

class FunctionValuesMadeInside : public testing::TestWithParam<Made> {};

TEST_P(FunctionValuesMadeInside, RunSandboxed) {
  std::string source = std::string("try\n") + GetParam().source +
                       "\ncatch e\n  disp(e.message(1:18))\nend\ndisp(numel(getenv('HOME')) > 0)" +
                       Helpers;
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(o.out, std::string(GetParam().out) + "true\n") << GetParam().source << o.err;
  EXPECT_EQ(o.exit, 0) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FunctionValuesMadeInside,
    testing::Values(
        // Refused: every kind of function value, by every route of calling.
        Made{"s = sandbox('f = @() getenv(''HOME'');'); s.f()", Refused},
        Made{"s = sandbox('f = @getenv;'); s.f('HOME')", Refused},
        Made{"s = sandbox('f = str2fun(''getenv'');'); s.f('HOME')", Refused},
        Made{"s = sandbox('f = inline(''getenv(x)'');'); s.f('HOME')", Refused},
        Made{"s = sandbox('c = {1, {@() getenv(''HOME'')}};'); f = s.c{2}{1}; f()", Refused},
        Made{"s = sandbox('f = @getenv;'); x = cellfun(s.f, {'HOME'})", Refused},
        Made{"s = sandbox('f = @getenv;'); x = feval(s.f, 'HOME')", Refused},
        Made{"s = sandbox('f = @getenv;'); x = applyfn(s.f, 'HOME')", Refused},
        Made{"s = sandbox('f = @(x) home(x);'); x = applyfn(s.f, 1)", Refused},
        Made{"s = sandbox('f = @(x) numel(getenv(''HOME'')) - x;'); x = fzero(s.f, 1)", Refused},
        Made{"s = sandbox('f = @(t, y) numel(getenv(''HOME'')) * y;'); [t, y] = ode45(s.f, [0 1], "
             "1)",
             Refused},
        Made{"s = sandbox('f = @() recursionlimit(5);'); s.f()", Refused},
        Made{"s = sandbox('f = @() sandboxtrust(''home'');'); s.f()", Refused},
        // dumpvar keeps the mark, so its text read back is refused too.
        Made{"s = sandbox('f = @getenv;'); d = dumpvar(s.f); disp(d); g = eval(d); g('HOME')",
             "sandboxed(@getenv)\nSecurity violation\n"},
        Made{"s = sandbox('f = @() getenv(''HOME'');'); g = eval(dumpvar(s.f)); g()", Refused},
        Made{"s = sandbox('f = @(x) getenv(x) + k;', struct('k', 1)); g = eval(dumpvar(s.f)); "
             "g('HOME')",
             Refused},
        // A closure that captures a char value dumps in its own inline form;
        // the mark wraps that form too.
        Made{"s = sandbox('c = ''HOME''; f = @() getenv(c);'); d = dumpvar(s.f); "
             "disp(d(1:17)); g = eval(d); g()",
             "sandboxed(inline(\nSecurity violation\n"},
        Made{"s = sandbox('c = ''ab''; f = @(x) [c x];'); g = eval(dumpvar(s.f)); disp(g('z'))",
             "abz\n"},
        Made{"g = sandboxed(@getenv); g('HOME')", Refused},
        // Called by a closure that keeps it, a closure made inside reads its
        // captured value where the caller keeps it, and runs sandboxed.
        Made{"s = sandbox('k = ''HOME''; f = @(x) getenv(k);'); g = s.f; outer = @(x) g(x); "
             "outer(1)",
             Refused},
        // Text parsed by str2obj runs untrusted, in a sandbox or not.
        Made{"sandbox('disp(str2obj(''class(struct(), ''''k'''') + 1''))')", Refused},
        Made{"disp(str2obj('class(struct(), ''k'') + 1'))", Refused},
        // Values made outside keep their rights; harmless ones made inside work.
        Made{"f = @() numel(getenv('HOME')) > 0; disp(f())", "true\n"},
        Made{"g = eval(dumpvar(@getenv)); disp(numel(applyfn(g, 'HOME')) > 0)", "true\n"},
        Made{"disp(cellfun(@home, {1}) > 0)", "true\n"},
        Made{"s = sandbox('f = @(x) x + 1;'); s.f(1)", "ans =\n         2\n"},
        Made{"s = sandbox('f = @(x) x * k;', struct('k', 3)); g = eval(dumpvar(s.f)); "
             "disp(applyfn(g, 2)); disp(cellfun(s.f, {1, 2}))",
             "         6\n         3         6\n"},
        Made{"s = sandbox('f = @sin;'); disp(s.f(0)); g = sandboxed(@(x) x * 2); disp(g(4))",
             "         0\n         8\n"}));

// What the sandbox sees and sets of the caller's state: inside, the last
// error is the sandbox's own; after it returns (or fails) the caller's last
// error, display format and random states are as they were.
INSTANTIATE_TEST_SUITE_P(
    State, SandboxWrites,
    testing::Values(
        e2e::Case{
            "try, error('pw=hunter2'); catch, end\n"
            "sandbox('e = lasterror(); disp(isempty(e.message)); disp(isempty(lasterr()))');\n"
            "sandbox('try, error(''inside''), catch, end, disp(lasterr())');\n"
            "e = lasterror(); disp(e.message); disp(lasterr())",
            "true\ntrue\ninside (3)\npw=hunter2\npw=hunter2\n"},
        // A failed sandbox leaves its own error as the last one.
        e2e::Case{"try, error('before'); catch, end\n"
                  "try, sandbox('error(''failed'')'), catch, end, disp(lasterr())",
                  "failed (2)\n"},
        e2e::Case{"format long; sandbox('format rat; disp(pi)'); disp(pi)\n"
                  "try, sandbox('format short; error(''x'')'), catch, end, disp(pi)",
                  " 355/113 \n    3.141592653589793\n    3.141592653589793\n"},
        e2e::Case{"rand('seed', 5); randn('seed', 5); a = rand(); b = randn();\n"
                  "rand('seed', 5); randn('seed', 5);\n"
                  "sandbox('rand(''seed'', 1); rand(3); randn(2);');\n"
                  "try, sandbox('rand(4); randn(3); error(''x'')'), catch, end\n"
                  "disp(rand() == a); disp(randn() == b)",
                  "true\ntrue\n"}));

// clear acts on the frame it runs in: a function, an anonymous function or
// a sandbox without variables of its own never clears its caller's.
class ClearsItsOwnFrame : public testing::TestWithParam<e2e::Case> {};

TEST_P(ClearsItsOwnFrame, Exactly) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearsItsOwnFrame,
    testing::Values(
        e2e::Case{"s = 1; f(); disp(s)\nfunction f()\n  clear s\nendfunction\n", "         1\n"},
        e2e::Case{"s = 1; f(); disp(s)\nfunction f()\n  clear\nendfunction\n", "         1\n"},
        e2e::Case{"s = 1; f(); disp(s)\nfunction f()\n  eval('clear s')\nendfunction\n",
                  "         1\n"},
        e2e::Case{"s = 1; g = @() clear('s'); g(); disp(s)", "         1\n"},
        e2e::Case{"s = 1; f(); disp(s)\nfunction f()\n  disp(exist('s'))\nendfunction\n",
                  "false\n         1\n"},
        // In the caller's own frame eval and clear still act on it.
        e2e::Case{"s = 1; t = 2; eval('clear s'); disp(exist('t')); f()\nfunction f()\n"
                  "  u = 1; eval('clear u'); try, disp(u), catch, disp(0), end\nendfunction\n",
                  "true\n         0\n"}));

}  // namespace e2e_sandbox_test

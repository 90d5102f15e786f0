// End-to-end: inline and anonymous functions made and called from Nuvex
// source, with the exact text they display.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/nvx/runner.h"

namespace {

struct Captured {
  std::string out, err;
};

void capture(int fd, const char* text, int length, void* data) {
  auto* c = static_cast<Captured*>(data);
  (fd == 1 ? c->out : c->err).append(text, size_t(length));
}

Captured runSource(const char* source, int* exit) {
  Captured captured;
  RunnerOptions options;
  options.write = capture;
  options.writeData = &captured;
  const char* args[] = {"nvx", "-e", source};
  *exit = runNvxCommand(3, args, options, nullptr);
  return captured;
}

TEST(InlineProbe, Print) {
  const char* sources[] = {
      "f = @() @(y) y*2; g = feval(f); y = g(3)",
      "f = @(a) @(b) b*2; g = f(1); y = g(3)",
      "f = @(x) x; y = f(1,2)",
      "f = inline('x^2'); [a,b] = f(2)",
      "f = inline('function y=f(x);y=x+1', 'x')",
      "f = inline('  ')",
      "f = inline(3)",
      "f = @(x) x; y = feval(f, 1, 2)",
      "f = inline('sqrt(x)'); y = feval(f, 16)",
      "f = @(x) x^2; y = f(f(2))",
      "f = @(x,y) x*y; y = feval(@(x) f(x,3), 2)",
      "f = @(x) x+; ",
      "f = @(x) (x + 1) * 2; y = f(3)",
      "f = inline('function y=f(x);y=x+1;'); y = f(1)",
      "f = inline('define y=5'); y = f()",
  };
  for (const char* s : sources) {
    int exit = 0;
    Captured c = runSource(s, &exit);
    std::printf("=== %s\nexit %d\nout<<%s>>\nerr<<%s>>\n", s, exit, c.out.c_str(), c.err.c_str());
  }
}

}  // namespace

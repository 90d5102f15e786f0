// End-to-end: indexing, fields and function values written in Nuvex source,
// run by the script runner, with the exact text they display.
#include <gtest/gtest.h>

#include <ostream>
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

struct Case {
  const char* source;
  const char* out;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.source; }

class IndexAndFunctionValues : public ::testing::TestWithParam<Case> {};

TEST_P(IndexAndFunctionValues, DisplayExactlyThisText) {
  const Case& c = GetParam();
  Captured captured;
  RunnerOptions options;
  options.write = capture;
  options.writeData = &captured;
  const char* args[] = {"nvx", "-e", c.source};
  int exit = runNvxCommand(3, args, options, nullptr);
  EXPECT_EQ(captured.err, "");
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(captured.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(InlineData, IndexAndFunctionValues,
                         ::testing::Values(Case{"d = @/base64 SGk=",
                                                "d =\n2x1 uint8 array\n  72\n 105\n"}));

INSTANTIATE_TEST_SUITE_P(
    Indexing, IndexAndFunctionValues,
    ::testing::Values(
        Case{"x = [10 20 30]; y = x(2)", "y =\n        20\n"},
        Case{"x = [10 20 30]; y = x(end)", "y =\n        30\n"},
        Case{"x = [1 2; 3 4]; y = x(2, end-1)", "y =\n         3\n"},
        Case{"c = {5, 'ab'}; y = c{1}", "y =\n         5\n"},
        Case{"s.a = 3; y = s.a", "y =\n         3\n"},
        Case{"x = 1:5; y = x(:)'", "y =\n         1         2         3         4         5\n"},
        Case{"x = magic(4); y = x(end, 1)", "y =\n         4\n"},
        Case{"x = 1:10; y = x(end-2:end)", "y =\n         8         9        10\n"},
        Case{"x = magic(3); y = x(2,:)", "y =\n         3         5         7\n"},
        Case{"s.a.b = 5; y = s.a.b", "y =\n         5\n"},
        Case{"n = 'a'; s.a = 8; y = s.(n)", "y =\n         8\n"},
        Case{"s(2).f = 4; y = s(2).f", "y =\n         4\n"},
        Case{"c = {[1 2 3]}; y = c{1}(2)", "y =\n         2\n"},
        Case{"x = [1 2 3]; x(2) = 7", "x =\n         1         7         3\n"},
        Case{"x = 1:4; x(end+1) = 5", "x =\n         1         2         3         4         5\n"},
        Case{"x = [1 2 3]; x(:) = 0", "x =\n         0         0         0\n"},
        Case{"x = magic(3); x(2,:) = []",
             "x =\n         8         1         6\n         4         9         2\n"},
        Case{"x = zeros(2); x(2, end) = 1", "x =\n         0         0\n         0         1\n"},
        Case{"c = {1}; c{3} = 2; y = numel(c)", "y =\n         3\n"},
        Case{"s.a = [1 2 3]; s.a(2) = 9; y = s.a", "y =\n         1         9         3\n"}));

INSTANTIATE_TEST_SUITE_P(FunctionValues, IndexAndFunctionValues,
                         ::testing::Values(Case{"f = @sin; y = f(0)", "y =\n         0\n"},
                                           Case{"h = @plus; y = h(1, 2)", "y =\n         3\n"},
                                           Case{"g = @(t) t*2; y = g(3)", "y =\n         6\n"},
                                           Case{"a = 4; h = @(x) x + a; y = h(1)",
                                                "y =\n         5\n"}));

}  // namespace

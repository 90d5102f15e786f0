// End-to-end: N-d creations whose size holds a zero, or a fraction that
// truncates to zero, give an empty array of the class asked for; an empty
// array may have no data at all, which the sanitizer build checks (a fill
// of nothing at a null address was undefined behaviour).
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_empty_creation_test {

struct Creation {
  const char* expression;
  const char* className;
};

void PrintTo(const Creation& c, std::ostream* os) { *os << c.expression; }

class EmptyCreations : public ::testing::TestWithParam<Creation> {};

TEST_P(EmptyCreations, GiveAnEmptyArrayOfTheirClass) {
  const Creation& c = GetParam();
  std::string source =
      std::string("x = ") + c.expression + "; disp(size(x)); disp(class(x)); disp(isempty(x))";
  e2e::expectWritesExactly(
      {source.c_str(), (std::string("         0         0\n") + c.className + "\ntrue\n").c_str()});
}

INSTANTIATE_TEST_SUITE_P(
    NdSizes, EmptyCreations,
    ::testing::Values(
        Creation{"zeros(2, .3, 4)", "double"}, Creation{"zeros(2, .3, 4, 'int8')", "int8"},
        Creation{"zeros([3 0.4 2], 'single')", "double"}, Creation{"zeros(1, 1, 0)", "double"},
        Creation{"ones(2, .5, 3)", "double"}, Creation{"ones(2, 0, 3, 'uint16')", "double"},
        Creation{"eye(.3, 2)", "double"}, Creation{"rand(2, .3, 4)", "double"},
        Creation{"randn(0.5, 2, 2)", "double"}, Creation{"nan(2, .3, 4)", "double"},
        Creation{"inf(2, 0, 3)", "double"}, Creation{"true(2, .3, 4)", "logical"},
        Creation{"false(0, 2, 2)", "logical"}, Creation{"cell(2, .3, 4)", "cell"},
        Creation{"repmat(1, [2 0 3])", "double"}, Creation{"reshape([], 2, 0, 3)", "double"},
        Creation{"cat(3, zeros(2, 0), zeros(2, 0))", "double"},
        Creation{"int8(zeros(2, .3, 4))", "int8"}, Creation{"zeros(2, .3, 4) + 1", "double"},
        Creation{"cumsum(zeros(2, .3, 4), 3)", "double"},
        Creation{"permute(zeros(2, .3, 4), [3 1 2])", "double"},
        Creation{"num2cell(zeros(2, .3, 4))", "list"},
        Creation{"double(true(2, .3, 4))", "double"}));

}  // namespace e2e_empty_creation_test

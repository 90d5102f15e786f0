// The texts of tick labels: digits that tell neighbours apart, offsets for
// labels that would need too many, and one written form for an axis.
#include "render/tick_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/axis_ticks.h"

namespace tick_labels_test {

// The labels of an axis from first by step below bound, offset and form
// chosen as the axes choose them.
std::vector<std::string> labels(double first, double step, double bound, double lo, double hi,
                                int base = 3) {
  AxisLabels a{};
  a.firstLabel = first, a.labelStep = step, a.bound = bound;
  chooseLabelOffset(lo, hi, base, &a);
  chooseLabelForm(base, &a);
  std::vector<std::string> out;
  forEachTickStep(first, step, bound, [&](double v) {
    char text[LabelBufferBytes];
    out.emplace_back(text, size_t(axisLabelText(a, v, text)));
  });
  if (a.noteLength > 0) out.push_back("note " + std::string(a.note, size_t(a.noteLength)));
  return out;
}

TEST(TickLabels, OneFormForEveryLabelOfAnAxis) {
  using V = std::vector<std::string>;
  struct Case {
    double first, step, bound, lo, hi;
    V expected;
  } cases[] = {
      // Exponent labels keep a one-digit mantissa: never "15e19".
      {0, 5e19, 3.1e20, 0, 3e20, V{"0", "5e19", "1e20", "1.5e20", "2e20", "2.5e20", "3e20"}},
      {1.2e-7, 2e-8, 1.7e-7, 1e-7, 1.7e-7, V{"1.2e-7", "1.4e-7", "1.6e-7"}},
      // Plain numbers stay plain; digits tell neighbours apart.
      {0, 0.25, 1.1, 0, 1, V{"0", "0.25", "0.5", "0.75", "1"}},
      {101324.6, 0.2, 101325.5, 101324.5, 101325.5,
       V{"101324.6", "101324.8", "101325", "101325.2", "101325.4"}},
      // Too many digits: distances from a round offset, noted once.
      {1e15, 2, 1e15 + 7, 1e15, 1e15 + 7, V{"0", "2", "4", "6", "note +1e15"}},
      {-1e300, 2e289, -1e300 + 5e289, -1e300, -1e300 + 5e289,
       V{"0", "2e289", "4e289", "note -1e300"}},
      // The smallest spans.
      {0, 2e-301, 1.1e-300, 0, 1e-300, V{"0", "2e-301", "4e-301", "6e-301", "8e-301", "1e-300"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(labels(c.first, c.step, c.bound, c.lo, c.hi), c.expected) << c.first << " " << c.step;
}

TEST(TickLabels, LogarithmicLabels) {
  char text[LabelBufferBytes];
  for (auto [v, expected] : std::vector<std::pair<double, std::string>>{
           {1.2e15, "1.2e15"},
           {1e-300, "1e-300"},
           {2.5e-7, "2.5e-7"},
           {20, "20"},
           {0.5, "0.5"},
           // Near and among the subnormals, where a thousandth is 0.
           {2.2250738585072014e-308, "2.225e-308"},
           {1e-320, "1e-320"},
           {4.9406564584124654e-324, "4.941e-324"},
           {-1e-322, "-9.881e-323"}})
    EXPECT_EQ(std::string(text, size_t(logLabelText(text, v))), expected);
}

}  // namespace tick_labels_test

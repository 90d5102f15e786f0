// End-to-end: what the figure commands record and answer is what they were
// asked for: options among the positional arguments, real getters, legend
// styles, root-locus branches to the window's edge, and the layout
// variables inside handlers.
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_figure_truth_test {

using e2e::listing;

// The listing with every style block shown as {}.
std::string withoutStyles(const std::string& list) {
  return std::regex_replace(list, std::regex("\\{[^}]*\\}"), "{}");
}

// The values after the style block of the first record of `kind` and id.
std::vector<double> payloadAfterStyle(const std::string& list, const std::string& head) {
  std::vector<double> values;
  for (const std::string& line : e2e::lines(list)) {
    if (line.compare(0, head.size(), head) != 0) continue;
    size_t brace = line.find('}');
    for (const std::string& t : e2e::tokens(line.substr(brace + 1))) values.push_back(std::stod(t));
    break;
  }
  return values;
}

// A named option given before the style: the option's value is no id and
// the style is not the option's value. Every order records the same.
TEST(ResponseOptions, NamedOptionBeforeAPositionalArgument) {
  e2e::Outcome before = listing("step(1, [1 1], Offset=2, 'r')");
  e2e::Outcome after = listing("step(1, [1 1], 'r', Offset=2)");
  e2e::Outcome plain = listing("step(1, [1 1], 'r')");
  ASSERT_EQ(before.exit, 0) << before.err;
  EXPECT_EQ(before.out, after.out);
  EXPECT_NE(before.out.find("\n36 -1 1 "), std::string::npos) << before.out;
  EXPECT_NE(before.out.find("color=0xFF0000FF"), std::string::npos) << before.out;
  // Curve payload: count, then the times, then the values: offset by 2.
  std::vector<double> shifted = payloadAfterStyle(before.out, "1 -1 1 ");
  std::vector<double> base = payloadAfterStyle(plain.out, "1 -1 1 ");
  ASSERT_EQ(shifted.size(), base.size());
  ASSERT_GT(base.size(), 3u);
  const size_t n = size_t(base[0]);
  ASSERT_EQ(base.size(), 1 + 2 * n);
  for (size_t i = 1 + n; i < base.size(); i++) EXPECT_NEAR(shifted[i], base[i] + 2, 1e-12) << i;

  // The same for a frequency command and for a simulation: only the
  // colour tells the trailing style apart.
  const struct {
    const char *styled, *unstyled, *reordered;
  } cases[] = {
      {"bodephase(1, [1 1], [1 2], Delay=0.5, 'r')", "bodephase(1, [1 1], [1 2], Delay=0.5)",
       "bodephase(1, [1 1], [1 2], 'r', Delay=0.5)"},
      {"lsim(1, [1 1], ones(1, 5), 0:4, Delay=1, 'r')", "lsim(1, [1 1], ones(1, 5), 0:4, Delay=1)",
       "lsim(1, [1 1], ones(1, 5), 0:4, 'r', Delay=1)"},
  };
  for (const auto& c : cases) {
    e2e::Outcome styled = listing(c.styled), unstyled = listing(c.unstyled);
    ASSERT_EQ(styled.exit, 0) << c.styled << styled.err;
    EXPECT_EQ(withoutStyles(styled.out), withoutStyles(unstyled.out)) << c.styled;
    EXPECT_EQ(styled.out, listing(c.reordered).out) << c.styled;
    EXPECT_NE(styled.out.find("color=0xFF0000FF"), std::string::npos) << c.styled;
  }
}

// The setting getters answer real values; set back, they change nothing.
TEST(SettingGetters, AnswerRealValues) {
  e2e::expectWritesExactly(
      {"mesh([1 2; 3 4]);"
       "v = {camva(), daspect(), scalefactor(), campos(), camtarget(), camup()};"
       "[k, l] = scale(); v{end + 1} = l;"
       "for i = 1:numel(v), fprintf('%d', all(imag(v{i}) == 0)); end;"
       "a = camva(); camva(camva()); fprintf(' %d %d\\n', camva() == a, numel(l));"
       "disp(daspect())",
       "1111111 1 6\n         1         1         3\n"});
}

// Two curves' legend styles whatever the text's length: a red dashed and a
// green dotted sample.
TEST(LegendStyles, KeepTheirStylesForAnyTextLength) {
  const std::string red = "{lw=0,ls=-,flags=0x00,color=0xFF0000FF,";
  const std::string green = "{lw=0,ls=:,flags=0x00,color=0xFF008000,";
  for (int length : {1, 2, 7, 8, 9, 63, 100, 200}) {
    std::string source = "plot(1:5, 1:5); legend([repmat('a', 1, " + std::to_string(length) +
                         ") sprintf('\\n') 'b'], 'r-g:')";
    e2e::Outcome o = listing(source.c_str());
    ASSERT_EQ(o.exit, 0) << o.err;
    std::string legend = e2e::lines(o.out).back();
    size_t first = legend.find(red), second = legend.find(green);
    EXPECT_NE(first, std::string::npos) << length << ": " << legend;
    EXPECT_NE(second, std::string::npos) << length << ": " << legend;
    EXPECT_LT(first, second) << length;
  }
}

// Branches without a zero run until they leave the window.
TEST(RootLocus, BranchesLeaveTheWindow) {
  e2e::expectWritesExactly(
      {"scale([-3 1 -20 20]); b = rlocus(1, [1 2 2]);"
       "fprintf('%d %d\\n', max(abs(imag(b{1}))) >= 20, "
       "max(abs(imag(b{2}))) >= 20);",
       "1 1\n"});
  e2e::Outcome o = listing("scale([-3 1 -20 20]); rlocus(1, [1 2 2])");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<double> p = payloadAfterStyle(o.out, "9 -1 1 ");
  ASSERT_GT(p.size(), 2u);
  // Each branch: count m, m real parts, m imaginary parts; -1 at the end.
  size_t at = 0;
  int branches = 0;
  while (at < p.size() && p[at] >= 0) {
    const size_t m = size_t(p[at]);
    double reach = 0;
    for (size_t i = 0; i < m; i++) reach = std::max(reach, std::abs(p[at + 1 + m + i]));
    EXPECT_GE(reach, 20) << "branch " << branches;
    at += 1 + 2 * m;
    branches++;
  }
  EXPECT_EQ(branches, 2);
}

// Handlers read the layout variables and the title text like variables.
TEST(LayoutVariables, ReadableInHandlers) {
  std::string path = e2e::tempPath("layout_variables.ov");
  std::ofstream(path, std::ios::binary) << "variables n\ninit n = 1\n"
                                           "keydown \"a\" n = numel(_pl)\n"
                                           "keydown \"b\" n = isempty(_3d) + 10\n"
                                           "keydown \"c\" n = numel(_title) + 20\n"
                                           "figure \"F\"\ndraw plot(n)\n";
  const struct {
    const char* key;
    const char* tail;  // the plotted value
  } cases[] = {{"a", " 1 1 8"}, {"b", " 1 1 11"}, {"c", " 1 1 20"}};
  for (const auto& c : cases) {
    e2e::Outcome o = e2e::runTool({"--app", "--key", c.key, "--list", path.c_str()});
    EXPECT_EQ(o.exit, 0) << o.err;
    std::string plot = e2e::lines(o.out).back();
    EXPECT_EQ(plot.substr(plot.size() - std::string(c.tail).size()), c.tail) << c.key << o.out;
  }
}

// Limits come from the finite values: locked limits are finite with
// min < max, and data without any finite z give an axis about 0.
TEST(FiniteLimits, InfAndNaNAreLeftOut) {
  e2e::expectWritesExactly(
      {"plot(1:3, [1 Inf 2]); scale('lock'); [k, l] = scale();"
       "fprintf('%d %d\\n', all(isfinite(l)), l(1) < l(2) && l(3) < l(4));"
       "fprintf('%g ', l(3:4) > [0.9 1.9] & l(3:4) < [1.1 2.1]);",
       "1 1\n1 1 "});
  // No finite z: the flat axis at 0, opened about it as any axis of one value.
  e2e::expectWritesExactly(
      {"mesh(NaN(3)); [k, l] = scale(); fprintf('%g %g', l(5), l(6))", "-1 1"});
}

}  // namespace e2e_figure_truth_test

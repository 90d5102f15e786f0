// End-to-end: subplot, scale, 3-D and contour commands typed at instance 0's
// prompt, the list that `nvx --list` prints and the error texts.
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_figure_commands_test {

// Types short figure commands into the tool's list mode and checks what comes back. `listing` runs
// one source per call; a good source must exit with 0 and print exactly the expected records once
// `withoutStyles` has cut the brace blocks out. A bad source must exit with 1 and have the
// expected text somewhere in its error output.
e2e::Outcome listing(const char* source) { return e2e::runTool({"--list", "-e", source}); }

// The list with its style tokens left out.
std::string withoutStyles(std::string text) {
  // The search resumes at the same position because the erase moves the rest of the text there: "1
  // {a} 2" becomes "1 2".
  for (size_t at = text.find(" {"); at != std::string::npos; at = text.find(" {", at))
    text.erase(at, text.find('}', at) + 1 - at);
  return text;
}

TEST(FigureCommandListing, RecordsAtThePrompt) {
  // Curve records end with a count, the x values, then the y values. The contour at 1.5 crosses
  // column 2 (1 to 3) at y = 1.25 and column 1 (0 to 2) at 1.75, hence "2 2 1 1.25 1.75".
  const e2e::Case cases[] = {
      {"subplot(212); plot(1:3)", "76 -1 -1 1 1\n1 -1 1 15 3 1 2 3 1 2 3\n"},
      {"subplot(2, 1, 1); material(0.5)", "76 -1 -1 1 0\n18 -1 -1 5 0.5 0.8 1 3 1\n"},
      {"contour([0 1; 2 3], [], [1.5 1.5])", "76 -1 -1 1 0\n1 -1 -1 13 2 2 1 1.25 1.75\n"},
      {"plotpoly(1:4, 1:4, 1:4, 'fan'); scale('equal'); camproj('p')",
       "76 -1 -1 1 0\n17 -1 1 30 1041 3 4 1 2 3 4 1 2 3 4 1 2 3 4 1 4 2 0,1 2,0 2,3 0,0\n"},
  };
  for (const e2e::Case& c : cases) {
    e2e::Outcome o = listing(c.source);
    EXPECT_EQ(o.exit, 0) << c.source << ": " << o.err;
    EXPECT_EQ(withoutStyles(o.out), c.out) << c.source;
  }
}

TEST(FigureCommandListing, ErrorTexts) {
  const struct {
    const char* source;
    const char* text;
  } cases[] = {
      {"subplot(5, 1, 1)", "Bad argument"},
      {"subplot('210')", "Bad argument"},
      {"scale([0 1], 'lock')", "Bad argument"},
      {"ticks('z', [1 2])", "Bad argument"},
      {"camproj('ortho')", "Unknown option"},
      {"plotpoly(1:3, 1:3, 1:3, [0 1 2])", "Index out of range"},
      {"plotpoly(1:3, 1:3, 1:3, [1.5 2 3])", "Non-integer index"},
      {"lightangle([0 1], 0)", "Incompatible size"},
  };
  for (const auto& c : cases) {
    e2e::Outcome o = listing(c.source);
    EXPECT_EQ(o.exit, 1) << c.source;
    EXPECT_NE(o.err.find(c.text), std::string::npos) << c.source << ": " << o.err;
  }
}

}  // namespace e2e_figure_commands_test

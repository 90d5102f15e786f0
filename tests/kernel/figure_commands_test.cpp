// The scale, subplot, 3-D and contour commands as kernel built-ins at the
// command prompt of instance 0: the grid and current subplot, the section
// markers, and when a command reports changed contents.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/core/value_stack.h"
#include "figures/figure_builtins.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/command_prompt.h"
#include "kernel/instances.h"
#include "records/display_list_text.h"
#include "records/plot_memory.h"
#include "tests/support/kernel_test_host.h"

namespace figure_commands_test {

// Returns "none" when instance 0 has no plot block, so a comparison with expected text fails
// readably.
std::string listOf(KernelContext* k) {
  double* data = nullptr;
  int32_t cells = 0;
  if (!findPlotBlock(getPlotMemory(k), 0, &data, &cells)) return "none";
  std::string text;
  appendDisplayListText(data, cells, &text);
  return text;
}

int run(KernelTestHost& host, const std::string& line) {
  return runCommandText(&host.handle, line.data(), int32_t(line.size()));
}

// The list's record headers (kind, id, index, length) and the grid.
std::string stateOf(KernelTestHost& host) {
  std::string out;
  std::istringstream list(listOf(host.kernel()));
  for (std::string line; std::getline(list, line);) {
    std::istringstream tokens(line);
    std::string token, header;
    // A section marker keeps a fifth token, its zero-based subplot number, so "76 -1 -1 1 1" opens
    // the second subplot. Other records stop at four tokens, which keeps plot data out of the
    // expected strings.
    int count = line.compare(0, 3, "76 ") == 0 ? 5 : 4;
    for (int k = 0; k < count && tokens >> token; k++) header += (k ? " " : "") + token;
    out += header + "\n";
  }
  InstanceRecord* r = findInstanceRecord(host.kernel(), 0);
  return out + std::to_string(r->gridRows) + "x" + std::to_string(r->gridColumns) + " " +
         std::to_string(host.kernel()->commandSubplot);
}

TEST(FigureCommands, SubplotChoosesTheGridAndTheSubplot) {
  KernelTestHost host;
  EXPECT_EQ(run(host, "subplot(212); plot(1:3)"), KernelStatusRedraw) << host.err;
  // A plot record's length grows by two per point: 15 for the three points here, 11 for the single
  // point below.
  EXPECT_EQ(stateOf(host), "76 -1 -1 1 1\n1 -1 1 15\n2x1 1");
  // The same grid keeps the list; the text form and the three numbers agree.
  EXPECT_EQ(run(host, "subplot('211'); plot(1); subplot(2, 1, 2)"), KernelStatusRedraw);
  // Choosing a subplot again appends another marker instead of reusing the earlier section, so
  // subplot 1 occurs twice and its second section is still empty.
  EXPECT_EQ(stateOf(host), "76 -1 -1 1 1\n1 -1 1 15\n76 -1 -1 1 0\n1 -1 1 11\n76 -1 -1 1 1\n2x1 1");
  // Another grid starts the list again.
  EXPECT_EQ(run(host, "subplot(2, 2, 4)"), KernelStatusRedraw);
  EXPECT_EQ(stateOf(host), "76 -1 -1 1 3\n2x2 3");
  // The refused forms are a grid of five rows, subplot number 0 as text and as a number, subplot 5
  // of a 2 x 2 grid, a four-digit number, and two arguments. Either of two statuses is accepted.
  for (const char* bad : {"subplot(5, 1, 1)", "subplot('210')", "subplot(110)", "subplot(2, 2, 5)",
                          "subplot(1000)", "subplot(1, 2)"}) {
    int st = run(host, bad);
    EXPECT_TRUE(st == 107 || st == 124) << bad << " " << st;
  }
  EXPECT_EQ(stateOf(host), "76 -1 -1 1 3\n2x2 3");
}

TEST(FigureCommands, SubplotOnlyFromInteractiveCode) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  EngineContext* engine = host.engine();
  // The built-in is called directly between prepareCommand and finishCommand so that the
  // interactive flag can be changed within one command.
  ASSERT_EQ(prepareCommand(&host.handle), 0);
  k->builtinCall.interactive = 0;
  ASSERT_EQ(pushRealScalar(engine, 211), 0);
  // The argument 211 is pushed once but used by both calls, so a refusal has to leave it on the
  // stack.
  EXPECT_EQ(subplotBuiltin(engine, 1, 0, &k->builtinCall), ErrorBadContext);
  k->builtinCall.interactive = 1;
  EXPECT_EQ(subplotBuiltin(engine, 1, 0, &k->builtinCall), 0);
  EXPECT_EQ(finishCommand(&host.handle, 0), KernelStatusRedraw);
  // The single marker shows that the refused call recorded nothing.
  EXPECT_EQ(stateOf(host), "76 -1 -1 1 0\n2x1 0");
}

TEST(FigureCommands, ReadingASettingChangesNothing) {
  // Calls that read a setting expect 0, except scalefactor, which expects a redraw even without
  // arguments.
  const struct {
    const char* line;
    int status;
  } cases[] = {
      {"k = scale();", 0},
      {"scale('equal')", KernelStatusRedraw},
      {"p = camproj();", 0},
      {"camproj('p')", KernelStatusRedraw},
      {"d = daspect(); c = campos(); a = camva();", 0},
      {"s = scalefactor();", KernelStatusRedraw},
      {"sensor3('s', [1 2 3], 1)", 0},
      {"title('t')", KernelStatusRedraw},
      {"contour([1 2; 3 4])", KernelStatusRedraw},
      {"surf([1 2; 3 4]); camorbit(10)", KernelStatusRedraw},
  };
  for (const auto& c : cases) {
    // A fresh host per case keeps one command's changes from affecting the next status.
    KernelTestHost host;
    EXPECT_EQ(run(host, c.line), c.status) << c.line << ": " << host.err;
  }
}

}  // namespace figure_commands_test

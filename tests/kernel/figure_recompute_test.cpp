// Recomputing figures on a kernel: sections per subplot, failures, the
// layout variables, watch handlers, growth of a full plot memory, the plot
// commands' context, and the command prompt.
#include "kernel/figure_recompute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/command_prompt.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/layout_variables.h"
#include "kernel/live_plot_block.h"
#include "kernel/name_table.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "records/display_list.h"
#include "records/display_list_text.h"
#include "records/plot_memory.h"
#include "tests/support/kernel_test_host.h"

namespace figure_recompute_test {

// Only the record headers (kind, id, index, length) of each line.
std::string headersOf(const std::string& list) {
  std::string out;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    std::string line = list.substr(at, end - at);
    size_t cut = 0;
    for (int spaces = 0; cut < line.size() && spaces < 4; cut++)
      if (line[cut] == ' ') spaces++;
    out += (cut < line.size() ? line.substr(0, cut - 1) : line) + "\n";
    at = end + 1;
  }
  return out;
}

// The dimensions of a stored value ("unset" without one).
std::string storedShape(KernelContext* k, int32_t id, int32_t variable) {
  int32_t units = 0;
  void* data = nullptr;
  if (getStoredVariable(getVariableStore(k), id, 0, variable, &units, &data) != 0 || !data)
    return "unset";
  EngineContext* engine = getKernelEngine(k);
  if (pushValueFromBuffer(engine, data) != 0) return "error";
  int d = 0, count = 0;
  int32_t dims[8];
  getValueSize(engine, 0, &d, dims, &count);
  popValues(engine, 1);
  std::string out;
  for (int i = 0; i < d; i++) out += (i ? " x " : "") + std::to_string(dims[i]);
  return out;
}

// An application with a figure and the functions given; initialised.
struct App {
  KernelTestHost& host;
  int32_t id = -1;
  explicit App(KernelTestHost& h, const std::string& functions) : host(h) {
    KernelContext* k = host.kernel();
    EXPECT_EQ(newInstance(k, &id), 0);
    ItemBuilder items(k, id, "app");
    items.textItem(ItemKindFigure, "fig");
    for (const char* name : {"drawit", "bad", "big", "guarded"})
      handlers[name] = items.handler(ItemKindDraw, nameId(k, name), {}, {});
    EXPECT_EQ(loadInstanceFunctions(k, id, functions), 0);
    KernelHandle* handle = &host.handle;
    EXPECT_EQ(host.run([&](KernelContext*) { return initInstance(handle, id); }), 0);
  }
  InstanceRecord* record() { return findInstanceRecord(host.kernel(), id); }
  void grid(int32_t rows, int32_t columns, const std::vector<std::string>& draw) {
    InstanceRecord* r = record();
    r->gridRows = rows;
    r->gridColumns = columns;
    for (SubplotRecord& s : r->subplots) s.drawHandler = -2;
    for (size_t i = 0; i < draw.size(); i++)
      r->subplots[i].drawHandler = draw[i].empty() ? -2 : handlers[draw[i]];
  }
  std::map<std::string, int32_t> handlers;
};

const char functions[] =
    "function drawit\n plot([1 2 3])\nendfunction\n"
    "function bad\n error('boom')\nendfunction\n"
    "function big\n plot(1:300000)\nendfunction\n"
    "function guarded\n try\n  plot(1:300000)\n catch\n  disp('caught')\n end\nendfunction\n";

TEST(FigureRecompute, SectionsFailuresAndLayoutVariables) {
  KernelTestHost host;
  App app(host, functions);
  app.grid(2, 2, {"drawit", "", "drawit", "drawit"});
  ASSERT_EQ(redrawInstance(&host.handle, app.id), 0) << host.err;
  KernelContext* k = host.kernel();
  EXPECT_EQ(headersOf(plotBlockText(k, app.id)),
            "76 -1 -1 1\n1 -1 1 15\n76 -1 -1 1\n76 -1 -1 1\n1 -1 1 15\n76 -1 -1 1\n1 -1 1 15\n");
  EXPECT_EQ(storedShape(k, app.id, SpecialLayout), "1 x 26");
  // No 3-D subplot: the empty matrix (no double value has 0 rows and 17 columns).
  EXPECT_EQ(storedShape(k, app.id, Special3dViews), "0 x 0");
  // A failing draw handler in subplot 2 is confined to its section: the
  // pass goes on with subplot 3, and answers the failure, noted for
  // subplot 2.
  app.grid(2, 2, {"drawit", "", "bad", "drawit"});
  EXPECT_EQ(redrawInstance(&host.handle, app.id), ErrorUser);
  k = host.kernel();
  EXPECT_EQ(headersOf(plotBlockText(k, app.id)),
            "76 -1 -1 1\n1 -1 1 15\n76 -1 -1 1\n76 -1 -1 1\n76 -1 -1 1\n1 -1 1 15\n");
  EXPECT_NE(host.err.find("boom"), std::string::npos);
  int32_t failed = -1;
  EXPECT_NE(getDrawFailure(k, app.id, &failed), nullptr);
  EXPECT_EQ(failed, 2);
}

TEST(FigureRecompute, LayoutVariablesOfAFreeLayout) {
  KernelTestHost host;
  App app(host, functions);
  KernelContext* k = host.kernel();
  setSubplotGrid(k, app.id, 2, 2);
  ASSERT_EQ(saveSubplotStateVariables(k, app.id), 0);
  EXPECT_EQ(storedShape(k, app.id, SpecialLayout), "1 x 26");
  // The same subplots in free layout add their four rectangle values.
  InstanceRecord* r = app.record();
  r->freeLayout = 1;
  r->gridRows = 4;
  r->gridColumns = 1;
  ASSERT_EQ(saveSubplotStateVariables(k, app.id), 0);
  EXPECT_EQ(storedShape(k, app.id, SpecialLayout), "1 x 42");
}

TEST(FigureRecompute, GrowthKeepsEverySectionAndRecordsOnce) {
  KernelTestHost host(int64_t(1) << 20, int64_t(256) << 20);
  App app(host, functions);
  // Another list takes all but a few cells of the plot memory.
  KernelContext* k = host.kernel();
  double* free = nullptr;
  int32_t cells = 0;
  findLargestFreePlotBlock(getPlotMemory(k), &free, &cells, true, nullptr);
  commitPlotBlock(getPlotMemory(k), 99, free, cells - 40);
  app.grid(5, 5, {});
  ASSERT_EQ(redrawInstance(&host.handle, app.id), 0) << host.err;
  k = host.kernel();
  std::string list = plotBlockText(k, app.id);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 25);
  EXPECT_NE(list.find("76 -1 -1 1 24\n"), std::string::npos);
  // A draw handler whose plot overflows runs again and records once.
  app.grid(1, 1, {"big"});
  ASSERT_EQ(redrawInstance(&host.handle, app.id), 0) << host.err;
  k = host.kernel();
  EXPECT_EQ(headersOf(plotBlockText(k, app.id)), "76 -1 -1 1\n1 -1 1 600009\n");
  EXPECT_NE(host.err.find("OV memory expanded to"), std::string::npos);
  // The overflow passes through try.
  KernelTestHost small;
  App guarded(small, functions);
  guarded.grid(1, 1, {"guarded"});
  ASSERT_EQ(redrawInstance(&small.handle, guarded.id), 0) << small.err;
  EXPECT_EQ(headersOf(plotBlockText(small.kernel(), guarded.id)), "76 -1 -1 1\n1 -1 1 600009\n");
  EXPECT_EQ(small.out, "");
}

TEST(FigureRecompute, PlotOutsideADrawHandlerAndInstancesWithoutItems) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  int32_t id;
  ASSERT_EQ(newInstance(k, &id), 0);
  ItemBuilder items(k, id, "app");
  items.textItem(ItemKindFigure, "fig");
  items.handler(ItemKindInit, nameId(k, "start"), {}, {});
  ASSERT_EQ(loadInstanceFunctions(k, id, "function start\n plot(1)\nendfunction\n"), 0);
  EXPECT_EQ(initInstance(&host.handle, id), ErrorBadContext);
  EXPECT_EQ(plotBlockText(host.kernel(), id), "none");
  EXPECT_NE(host.err.find("Bad context"), std::string::npos);
  // Instance 0 has no items: its list stays.
  k = host.kernel();
  ASSERT_EQ(beginPlotBlock(k, 0, true), 0);
  ASSERT_TRUE(
      appendSubplotSectionMarker(getLivePlotList(k), k->plotBlockCapacity, &k->plotBlockFill, 0));
  endPlotBlock(k);
  EXPECT_EQ(redrawInstance(&host.handle, 0), 0);
  EXPECT_EQ(plotBlockText(host.kernel(), 0), "76 -1 -1 1 0\n");
}

TEST(FigureRecompute, WatchHandlersRunWhenTheirVariableIsValid) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  int32_t id;
  ASSERT_EQ(newInstance(k, &id), 0);
  int32_t v = nameId(k, "v");
  ItemBuilder items(k, id, "app");
  items.handler(ItemKindWatch, nameId(k, "seen"), {}, {}, {1, v});
  ASSERT_EQ(addInstanceVariable(getVariableStore(k), id, v, 0), 0);
  ASSERT_EQ(loadInstanceFunctions(k, id, "function seen\n disp('seen')\nendfunction\n"), 0);
  ASSERT_EQ(initInstance(&host.handle, id), 0);
  EXPECT_EQ(runWatchHandlers(&host.handle, id), KernelErrorUndefinedElement);
  EXPECT_EQ(host.out, "");
  ASSERT_EQ(storeVariableText(host, id, v, "[]"), 0);
  EXPECT_EQ(runWatchHandlers(&host.handle, id), KernelErrorUndefinedElement);
  EXPECT_EQ(host.out, "seen\n");
}

TEST(CommandPrompt, CommandsRecordIntoTheCurrentFigure) {
  KernelTestHost host;
  std::string line = "plot([4 5 6]); area([1 2; 3 4])";
  EXPECT_EQ(runCommandText(&host.handle, line.data(), int32_t(line.size())), KernelStatusRedraw)
      << host.err;
  std::string list = plotBlockText(host.kernel(), 0);
  EXPECT_EQ(headersOf(list), "76 -1 -1 1\n1 -1 1 15\n4 -1 2 17\n4 -1 1 17\n");
  // A second line appends; a line without plots changes nothing.
  line = "plot(1)";
  EXPECT_EQ(runCommandText(&host.handle, line.data(), int32_t(line.size())), KernelStatusRedraw);
  line = "x = 1;";
  EXPECT_EQ(runCommandText(&host.handle, line.data(), int32_t(line.size())), 0);
  EXPECT_EQ(headersOf(plotBlockText(host.kernel(), 0)),
            "76 -1 -1 1\n1 -1 1 15\n4 -1 2 17\n4 -1 1 17\n1 -1 1 11\n");
}

// The first plot into an empty list starts the subplot's automatic limits
// afresh; later plots widen them.
TEST(CommandPrompt, PlotIntoAnEmptyListResetsAutomaticLimits) {
  KernelTestHost host;
  auto run = [&](const std::string& line) {
    return runCommandText(&host.handle, line.data(), int32_t(line.size()));
  };
  auto yLimits = [&] {
    const SubplotRecord& s = findInstanceRecord(host.kernel(), 0)->subplots[0];
    return std::to_string(s.limitMin[1]) + " " + std::to_string(s.limitMax[1]);
  };
  ASSERT_EQ(run("plot([10 20])"), KernelStatusRedraw) << host.err;
  ASSERT_EQ(run("plot([1 2])"), KernelStatusRedraw);
  EXPECT_EQ(yLimits(), "1.000000 20.000000");
  freeInstancePlotBlock(host.kernel(), 0);
  ASSERT_EQ(run("plot([1 2])"), KernelStatusRedraw);
  EXPECT_EQ(yLimits(), "1.000000 2.000000");
  EXPECT_EQ(headersOf(plotBlockText(host.kernel(), 0)), "76 -1 -1 1\n1 -1 1 13\n");
}

int collectOutput(EngineContext*, int fd, const char* text, int32_t length, void* data) {
  *static_cast<std::string*>(data) += std::to_string(fd) + ":" + std::string(text, size_t(length));
  return 0;
}

// One expression at the prompt: its one value's display goes to the
// output function; anything else gives a status and no output.
TEST(CommandPrompt, EvaluatesOneExpression) {
  struct Case {
    const char* text;
    int status;
    const char* output;
  };
  const Case cases[] = {
      {"1 + 2", 0, "1:         3\n"},
      {"[1 2; 3 4]", 0, "1:         1         2\n         3         4\n"},
      {"'ab'", 0, "1:ab\n"},
      {"1, 2", ErrorTooManyArgout, ""},
      {"1 +", -1, ""},            // a syntax error: its own status
      {"undefinedName", -1, ""},  // fails while it runs
      {"sin(plot(1))", -1, ""},   // a plot that returns nothing
  };
  KernelTestHost host;
  const int32_t top = host.engine()->descTop;
  for (const Case& c : cases) {
    std::string out;
    int st = evaluateCommandText(&host.handle, c.text, int32_t(std::strlen(c.text)), collectOutput,
                                 &out);
    if (c.status >= 0) {
      EXPECT_EQ(st, c.status) << c.text << host.err;
    } else {
      EXPECT_NE(st, 0) << c.text;
    }
    EXPECT_EQ(out, c.output) << c.text;
    // Nothing is left on the stack or in frames for the next line.
    EXPECT_EQ(host.engine()->frameIndex, 0) << c.text;
    EXPECT_EQ(host.engine()->descTop, top) << c.text;
  }
  std::string out;
  std::string line = "x = 7;";
  ASSERT_EQ(runCommandText(&host.handle, line.data(), int32_t(line.size())), 0);
  ASSERT_EQ(evaluateCommandText(&host.handle, "x * 2", 5, collectOutput, &out), 0);
  EXPECT_EQ(out, "1:        14\n");
}

}  // namespace figure_recompute_test

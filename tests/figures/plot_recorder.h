// Plot commands recording into a list and subplot of their own: Nuvex
// source in, the list as text (and the subplot's state) out, from the
// smallest block under the test host's grow-and-retry driver.
#pragma once

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_tables/engine_tables.h"
#include "engine/core/frames.h"
#include "engine/core/tables.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "figures/plot_frame.h"
#include "records/display_list_text.h"
#include "records/subplot_scales.h"
#include "tests/support/test_host.h"

// The list and subplot the test commands record into.
struct Recorder {
  std::vector<double> cells;
  int32_t fill = 0;
  SubplotRecord subplot{};
  PlotStyle style{};
  PlotTarget target{};

  explicit Recorder(int32_t capacity) : cells(size_t(capacity) + 64, -7.0) {
    resetSubplotRecord(&subplot);
    initPlotStyle(&style);
    target = {&subplot, cells.data(), capacity, &fill, &style};
  }
  std::string text() const {
    std::string out;
    appendDisplayListText(cells.data(), fill, &out);
    return out;
  }
};

inline Recorder* recorder = nullptr;

template <PlotWorkerFn worker>
int command(EngineContext* ctx, int nargin, int, void*) {
  return runPlotWorker(ctx, nargin, &recorder->target, worker);
}
template <PlotWorkerFn worker>
int inPlaceCommand(EngineContext* ctx, int nargin, int, void*) {
  return runPlotWorkerInPlace(ctx, nargin, &recorder->target, worker);
}
template <PlotSettingWorkerFn worker>
int settingCommand(EngineContext* ctx, int nargin, int nargout, void*) {
  return runPlotWorker(ctx, nargin, nargout, &recorder->target, worker);
}

struct Recorded {
  int status = -1;
  std::string list, out, err;
  SubplotRecord subplot{};
};

// Runs `text` with the commands of `table`; `prepare` may set up the
// subplot first.
template <typename Prepare>
Recorded recordWith(const BuiltinRecord* table, const std::string& text, int32_t capacity,
                    int64_t areaBytes, Prepare prepare) {
  Recorder r(capacity);
  prepare(&r.subplot);
  recorder = &r;
  TestHost host(areaBytes);
  Recorded out;
  int st = host.run([](EngineContext* c) { return registerEngineTables(c); });
  if (st == 0) st = host.registerTable(table);
  resetToBaseFrame(host.ctx());
  if (st == 0)
    st = host.run([&text](EngineContext* c) {
      return compileAndRunText(c, text.data(), int32_t(text.size()), 0, false, false, 0, false,
                               true, false, true, true, false);
    });
  if (st == 0) st = host.run([](EngineContext* c) { return executeBytecode(c, 0); });
  out.status = st;
  out.list = r.text();
  out.out = host.out;
  out.err = host.err;
  out.subplot = r.subplot;
  recorder = nullptr;
  return out;
}

inline Recorded recordWith(const BuiltinRecord* table, const std::string& text,
                           int32_t capacity = 1 << 22, int64_t areaBytes = EngineMinimumAreaBytes) {
  return recordWith(table, text, capacity, areaBytes, [](SubplotRecord*) {});
}

// The list text without its style tokens.
inline std::string withoutStyles(const std::string& text) {
  return std::regex_replace(text, std::regex(" \\{[^}]*\\}"), "");
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The numbers of a record line after its style token.
inline std::vector<double> values(const std::string& line) {
  std::vector<double> out;
  std::istringstream in(withoutStyles(line));
  for (std::string token; in >> token;) out.push_back(token == "NaN" ? NAN : std::stod(token));
  return out;
}

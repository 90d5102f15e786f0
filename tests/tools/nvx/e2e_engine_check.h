// End-to-end checks of the engine's own linear algebra: nvx runs without its
// LAPACK section (so the engine's versions of shadowed names answer), the
// program states a condition and prints "ok" when it holds, or fails with
// the error asked for.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e {

inline Outcome runEngineOnly(const std::string& source,
                             int64_t areaBytes = RunnerOptions().initialAreaBytes) {
  return runTool({"--no-lapack", "-e", source.c_str()}, nullptr, areaBytes);
}

// Statements, then a condition that must hold.
struct Check {
  const char* setup;
  const char* condition;
};

inline void PrintTo(const Check& c, std::ostream* os) { *os << c.setup << " " << c.condition; }

inline std::string checkProgram(const Check& c) {
  return std::string(c.setup) + "\nif " + c.condition + ", disp('ok'), else, format long, " +
         "disp('no'), end";
}

inline void expectHolds(const Check& c) {
  Outcome o = runEngineOnly(checkProgram(c));
  EXPECT_EQ(withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, "ok\n");
}

// The program runs without error and writes exactly the case's text.
inline void expectEngineWrites(const Case& c) {
  Outcome o = runEngineOnly(c.source);
  EXPECT_EQ(withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, c.out);
}

inline void expectEngineFailsWith(const Case& c) {
  Outcome o = runEngineOnly(c.source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find(c.out), std::string::npos) << o.err;
}

}  // namespace e2e

// End-to-end helpers for the built-ins that call user functions: the
// caught message of a failing statement, and a program run from the
// smallest block against a large one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e {

// The message of the error that the statement raises, caught by the
// script and displayed.
inline std::string caughtMessage(const std::string& statement) {
  std::string source = "try\n  " + statement + ";\ncatch e\n  disp(e.message);\nend\n";
  return runSource(source.c_str()).out;
}

// The program writes the same from the smallest block as from a 64 MB one:
// the block grows and moves while it runs, and no result may change.
inline void expectSameFromSmallestBlock(const std::string& program) {
  Outcome big = runTool({"-e", program.c_str()}, nullptr, int64_t(64) << 20);
  Outcome small = runTool({"-e", program.c_str()}, nullptr, EngineMinimumAreaBytes);
  EXPECT_EQ(big.exit, 0) << program << big.err;
  EXPECT_FALSE(big.out.empty()) << program;
  EXPECT_EQ(small.out, big.out) << program << small.err;
}

}  // namespace e2e

// An error that no try catches ends the run with every frame it entered
// gone: the next command starts at base level, however deep the failure was.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/vm/session_fixture.h"

namespace uncaught_error_test {

using namespace session_test;

TEST(UncaughtErrors, LeaveNoFramesForTheNextCommand) {
  Session s;
  setRecursionLimit(s.ctx(), 200);
  functionSources["down"] = "function down(n)\nif n == 0\nerror('bottom');\nend\ndown(n - 1);\n";
  functionSources["depth"] =
      "function r = depth(n)\nif n == 0\nr = 0;\nelse\nr = 1 + depth(n - 1);\nend\n";
  for (const char* failing : {"down(150)", "eval('down(150)')"}) {
    EXPECT_EQ(s.run(failing), ErrorUser) << failing;
    EXPECT_NE(s.host.err.find("bottom"), std::string::npos) << failing << s.host.err;
    // 190 nested calls fit under the limit only when nothing was left.
    EXPECT_EQ(s.shown("depth(190)"), "190") << failing << s.host.err;
  }
}

}  // namespace uncaught_error_test

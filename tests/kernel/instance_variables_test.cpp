// The kernel operations a host calls on an instance's variables, its public
// handlers and the engine's debugger state, called as an embedder would:
// on a loaded application, through the kernel's interface only.
#include "kernel/instance_variables.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "tests/support/kernel_test_host.h"
#include "tests/support/values.h"

namespace instance_variables_test {

// gain and speed (speed = 10 gain by make), then the public handler
// "scale", the function scale with two outputs.
const char* const application =
    "variables gain, speed, limit\n"
    "init gain = 2\n"
    "make speed = gain * 10\n"
    "publichandler \"scale\" scale\n"
    "functions {@\nfunction [r, extra] = scale(x, factor)\n"
    "  if nargin < 2\n    factor = 3;\n  end\n  r = factor * x;\n  extra = -x;\n@}\n";

struct Loaded {
  KernelTestHost host;
  int32_t id = -1;
  Loaded() {
    uint8_t flag = 0;
    std::string text = application;
    EXPECT_EQ(
        loadApplicationText(
            &host.handle, {.name = "ops", .text = text.data(), .textLength = int32_t(text.size())},
            &id, &flag, nullptr),
        0)
        << host.err;
    EXPECT_EQ(initInstance(&host.handle, id), 0) << host.err;
  }
  KernelContext* k() { return host.kernel(); }
  double topScalar() {
    double x = -1;
    getRealScalar(host.engine(), 0, &x);
    popValues(host.engine(), 1);
    return x;
  }
};

TEST(InstanceVariables, NthVariablesByNameIdAndValue) {
  Loaded app;
  const char* name = nullptr;
  int32_t length = 0, id = 0;
  ASSERT_EQ(getNthVariableName(app.k(), app.id, 1, &name, &length), 0);
  EXPECT_EQ(std::string(name, size_t(length)), "speed");
  int32_t speed = -1;
  lookupIdByName(getNameTable(app.k()), "speed", 0, &speed);
  ASSERT_EQ(findNthVariableId(app.k(), app.id, 1, &id), 0);
  EXPECT_EQ(id, speed);
  EXPECT_EQ(findNthVariableId(app.k(), app.id, -1, &id), KernelErrorVariableNotFound);
  EXPECT_EQ(findNthVariableId(app.k(), app.id, 3, &id), KernelErrorNoInstance);
  EXPECT_EQ(findNthVariableId(app.k(), 77, 0, &id), KernelErrorNoInstance);
  ASSERT_EQ(pushNthVariable(app.k(), app.id, 0), 0);
  EXPECT_EQ(app.topScalar(), 2.0);
  // speed has no value until the make pass computes it.
  ASSERT_EQ(pushNthVariable(app.k(), app.id, 1), 0);
  EXPECT_EQ(readValue(app.host.engine()).dims, (Dims{0, 0}));
  popValues(app.host.engine(), 1);
}

// A host's own edit: open a level, set gain, recompute, and drop the level
// below, so that the edit is one undo step with its consequences.
TEST(InstanceVariables, SetFromStackUnsetsDependantsAndTheMakePassRecomputes) {
  Loaded app;
  VariableStore* store = getVariableStore(app.k());
  int32_t speed = -1;
  lookupIdByName(getNameTable(app.k()), "speed", 0, &speed);
  ASSERT_EQ(runMakeAndDropLevel(&app.host.handle, app.id), KernelErrorNoUndoSet);
  EXPECT_EQ(storedValueText(app.host, app.id, speed), "20");
  ASSERT_EQ(openVariableUndoLevel(app.k(), app.id), 0);
  EXPECT_EQ(getUndoLevelTag(store, app.id), 2);
  ASSERT_EQ(pushRealScalar(app.host.engine(), 5.0), 0);
  ASSERT_EQ(setNthVariableFromStack(app.k(), app.id, 0), 0);
  EXPECT_EQ(storedValueText(app.host, app.id, speed), "unset");
  ASSERT_EQ(openVariableUndoLevel(app.k(), app.id), 0);
  ASSERT_EQ(runMakeAndDropLevel(&app.host.handle, app.id), 0) << app.host.err;
  EXPECT_EQ(storedValueText(app.host, app.id, speed), "50");
  // Two levels remain: the first, and the edit with its recomputation.
  ASSERT_EQ(undoVariableLevel(store, app.id), 0);
  EXPECT_EQ(storedValueText(app.host, app.id, speed), "20");
  EXPECT_FALSE(canUndoVariables(store, app.id));
}

TEST(InstanceVariables, PublicHandlerByNameGivesTheFunctionsOutputs) {
  Loaded app;
  EngineContext* engine = app.host.engine();
  int32_t depth = engine->descTop;
  // Every output: r and extra, the first on top.
  ASSERT_EQ(pushRealScalar(engine, 10.0), 0);
  int32_t nargout = -1;
  ASSERT_EQ(callPublicHandlerByName(app.k(), app.id, "scale", 1, &nargout), 0) << app.host.err;
  EXPECT_EQ(nargout, 2);
  EXPECT_EQ(app.topScalar(), 30.0);
  EXPECT_EQ(app.topScalar(), -10.0);
  EXPECT_EQ(engine->descTop, depth);
  // Two extra arguments, one output.
  ASSERT_EQ(pushRealScalar(engine, 10.0), 0);
  ASSERT_EQ(pushRealScalar(engine, 5.0), 0);
  nargout = 1;
  ASSERT_EQ(callPublicHandlerByName(app.k(), app.id, "scale", 2, &nargout), 0) << app.host.err;
  EXPECT_EQ(app.topScalar(), 50.0);
  EXPECT_EQ(engine->descTop, depth);
  nargout = 0;
  EXPECT_EQ(callPublicHandlerByName(app.k(), app.id, "nosuch", 0, &nargout),
            KernelErrorUndefinedElement);
  EXPECT_EQ(callPublicHandlerByName(app.k(), 55, "scale", 0, &nargout), KernelErrorNoInstance);
}

TEST(InstanceVariables, RedrawMarkAndEngineAccessors) {
  Loaded app;
  findInstanceRecord(app.k(), app.id)->redrawPending = 0;
  markInstanceForRedraw(app.k(), app.id);
  EXPECT_TRUE(findInstanceRecord(app.k(), app.id)->redrawPending);
  markInstanceForRedraw(app.k(), 99);  // no record: nothing
  EXPECT_EQ(getEngineContextOfKernel(app.k()), app.host.engine());
  // The base frame's variables, as a debugger shows them.
  EngineContext* engine = app.host.engine();
  ASSERT_EQ(runCommandLine(engine, "qq = 42;", -1, false), 500);
  ASSERT_EQ(executeBytecode(engine, 0), 0);
  const char* text = nullptr;
  int length = 0;
  ASSERT_EQ(getKernelFrameVariableName(app.k(), 0, &text, &length), 0);
  EXPECT_EQ(std::string(text, size_t(length)), "ans");
  EXPECT_NE(pushKernelFrameVariableValue(app.k(), 0), 0);  // undefined
  ASSERT_EQ(getKernelFrameVariableName(app.k(), 1, &text, &length), 0);
  EXPECT_EQ(std::string(text, size_t(length)), "qq");
  ASSERT_EQ(pushKernelFrameVariableValue(app.k(), 1), 0);
  EXPECT_EQ(app.topScalar(), 42.0);
  char location[64], operation[40];
  setErrorLocation(app.host.engine(), 10013, 7);
  EXPECT_EQ(getKernelErrorLocation(app.k(), location, int(sizeof location), operation,
                                   int(sizeof operation)),
            7);
  // The forwarders of the kernel's context.
  int32_t first = reserveKernelFileDescriptors(app.k(), 4);
  EXPECT_GT(first, 2);
  EXPECT_EQ(reserveKernelFileDescriptors(app.k(), 1), first + 4);
  app.host.out.clear();
  EXPECT_EQ(dumpKernelVariables(app.k(), 1, false, false), 0);
  EXPECT_EQ(app.host.out, "qq = 42;\n");
}

}  // namespace instance_variables_test

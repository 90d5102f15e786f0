// What sandboxed code may reach of the engine's shared state: the caller's
// threads and semaphores are refused to it, the threads it starts end with
// its sandbox, and a call it queues runs sandboxed whenever its turn comes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/callqueue.h"
#include "engine/core/stack_ops.h"
#include "engine/vm/interp_internal.h"
#include "tests/engine/vm/session_fixture.h"

namespace sandbox_state_test {

using namespace session_test;

// Whether the frame of the last probe call ran sandboxed (-1: not called).
int probeSandboxed = -1;
std::vector<uint64_t> queued(64);

int probe(EngineContext* ctx, int, int nargout, void*) {
  probeSandboxed = currentFrameWord(ctx, FrameSandboxed, 0);
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

// Queues a call of the function named by its argument, as an extension does.
int queueByName(EngineContext* ctx, int, int nargout, void*) {
  CallQueueInterface iface{};
  int st = packQueuedCall(ctx, 0, 0, &iface, queued.data());
  if (st != 0) return st;
  popValues(ctx, 1);
  if (!iface.queuePackedCall(iface, queued.data())) return ErrorIllegal;
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

// The same built-ins in a section that sandboxed code may call.
const BuiltinRecord openTable[] = {
    {nullptr, 0, 0, "!shared", 0, 0, 0, 0},
    {fn<&createThreadCommand>(), 0, 0, "sbCreateThread", 1, 65, 0, 1},
    {fn<&killThreadCommand>(), 0, 0, "sbKillThread", 1, 1, 0, 0},
    {fn<&createSemaphoreCommand>(), 0, 0, "sbCreateSemaphore", 0, 0, 0, 1},
    {fn<&lockSemaphoreCommand>(), 0, 0, "sbLockSemaphore", 1, 1, 0, 1},
    {fn<&unlockSemaphoreCommand>(), 0, 0, "sbUnlockSemaphore", 1, 1, 0, 0},
    {fn<&probe>(), 0, 0, "probe", 0, 0, 0, 0},
    {fn<&queueByName>(), 0, 0, "queueByName", 1, 1, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

constexpr char SpinSource[] = "function spin\nk = 0;\nwhile true\nk = k + 1;\nend\n";

int threadCount(EngineContext* ctx) {
  int n = 0;
  for (int32_t b = ctx->threadList; b != 0; b = loadThreadRecord(ctx, b).next) n++;
  return n;
}

TEST(SandboxState, TheCallersThreadsAndSemaphoresAreOutOfReach) {
  Session s;
  s.host.registerTable(openTable);
  functionSources["spin"] = SpinSource;
  // One command line: the refusals are counted by a try outside the sandbox.
  ASSERT_EQ(s.run("t = createThread(@spin); m = createSemaphore(); v.t = t; v.m = m; n = 0;\n"
                  "try, sandbox('sbKillThread(t)', v), catch, n = n + 1; end\n"
                  "try, sandbox('sbLockSemaphore(m)', v), catch, n = n + 1; end\n"
                  "try, sandbox('sbUnlockSemaphore(m)', v), catch e, n = n + 1; end\n"
                  "id = e.identifier;"),
            0)
      << s.host.err;
  EXPECT_EQ(s.shown("n"), "3");
  EXPECT_EQ(s.shown("id"), "Nuvex:secViolation");
  EXPECT_EQ(threadCount(s.ctx()), 1);
  EXPECT_EQ(s.shown("lockSemaphore(m)"), "true");  // never locked by the sandbox
  // The sandbox's own semaphores and threads are its to use.
  ASSERT_EQ(s.run("sandbox('n = sbCreateSemaphore(); a = sbLockSemaphore(n); "
                  "sbUnlockSemaphore(n); u = sbCreateThread(@spin); sbKillThread(u);')"),
            0)
      << s.host.err;
  EXPECT_EQ(threadCount(s.ctx()), 1);
  // Outside a sandbox the same calls work on any thread or semaphore.
  EXPECT_EQ(s.run("unlockSemaphore(m); sbKillThread(t)"), 0) << s.host.err;
  EXPECT_EQ(threadCount(s.ctx()), 0);
}

TEST(SandboxState, ThreadsStartedInASandboxEndWithIt) {
  Session s;
  s.host.registerTable(openTable);
  functionSources["spin"] = SpinSource;
  ASSERT_EQ(s.run("t = createThread(@spin); sandbox('u = sbCreateThread(@spin); "
                  "w = sbCreateThread(@spin);'); x = 1;"),
            0)
      << s.host.err;
  EXPECT_EQ(threadCount(s.ctx()), 1);  // the caller's thread only
  int32_t block = 0;
  EXPECT_TRUE(findThreadById(s.ctx(), 1, &block));
  // A sandbox that fails ends its threads too.
  EXPECT_EQ(s.run("try, sandbox('u = sbCreateThread(@spin); error(''x'')'); catch, end"), 0);
  EXPECT_EQ(threadCount(s.ctx()), 1);
}

TEST(SandboxState, ACallQueuedBySandboxedCodeRunsSandboxed) {
  Session s;
  s.host.registerTable(openTable);
  probeSandboxed = -1;
  ASSERT_EQ(s.run("sandbox('queueByName(''probe'')'); x = 1; y = 2;"), 0) << s.host.err;
  EXPECT_EQ(probeSandboxed, 1);
  probeSandboxed = -1;
  ASSERT_EQ(s.run("queueByName('probe'); x = 1; y = 2;"), 0) << s.host.err;
  EXPECT_EQ(probeSandboxed, 0);
}

}  // namespace sandbox_state_test

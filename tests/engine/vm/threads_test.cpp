// Cooperative engine threads and semaphores, driven from Nuvex source with a
// fake clock and a slice callback.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/snapshot.h"
#include "tests/engine/vm/session_fixture.h"

namespace threads_test {

using namespace session_test;

// A loop of counted instructions: a loop of bare jumps never reaches the
// post-instruction step, where slices end.
constexpr char SpinSource[] = "function spin\nk = 0;\nwhile true\nk = k + 1;\nend\n";

ThreadRecord threadWithId(EngineContext* ctx, int32_t id, int32_t* block = nullptr) {
  int32_t b = 0;
  EXPECT_TRUE(findThreadById(ctx, id, &b)) << "thread " << id;
  if (block != nullptr) *block = b;
  return loadThreadRecord(ctx, b);
}

TEST(EngineThreads, StackSizesAndPrioritiesGiveTheLayoutAndWeights) {
  Session s;
  setEngineClockCallback(s.ctx(), nullptr, nullptr, 0);  // no clock state in the block
  functionSources["spin"] = SpinSource;
  ASSERT_EQ(s.run("a = createThread(@spin, threadOptions('StackSize', 100, 'Priority', -30));\n"
                  "b = createThread(@spin, threadOptions('Priority', 100));\n"
                  "c = createThread(@spin, threadOptions('Priority', 2.7));\n"
                  "d = createThread(@spin);"),
            0)
      << s.host.err;
  int32_t block = 0;
  ThreadRecord a = threadWithId(s.ctx(), 1, &block);
  EXPECT_EQ(variableBlockUnits(s.ctx(), block), 149);
  EXPECT_EQ(a.state.dataCapacity, 64);
  EXPECT_EQ(a.state.descCapacity, 128);
  EXPECT_EQ(a.weight, 1);
  EXPECT_EQ(threadWithId(s.ctx(), 2).weight, 41);
  EXPECT_EQ(threadWithId(s.ctx(), 3).weight, 23);
  ThreadRecord d = threadWithId(s.ctx(), 4);
  EXPECT_EQ(d.weight, 21);
  EXPECT_EQ(d.state.dataCapacity, 512);
  EXPECT_EQ(d.wakeTime, -1);

  EXPECT_EQ(s.run("killThread(99)"), ErrorInvalidId);
  EXPECT_NE(s.host.err.find("Invalid ID"), std::string::npos) << s.host.err;
  EXPECT_EQ(s.run("killThread(0)"), ErrorInvalidId);
  ASSERT_EQ(s.run("killThread(a); killThread(b); killThread(c); killThread(d);"), 0);
  EXPECT_EQ(s.ctx()->threadList, 0);
}

// A record with nothing to run (run position kind 0) is passed over by the
// scheduler but stays in the list until it is killed; a thread whose
// function returns is removed by the interpreter.
TEST(EngineThreads, AThreadWithNothingToRunIsSkippedUntilKilled) {
  Session s;
  functionSources["spin"] = SpinSource;
  ASSERT_EQ(s.run("t = createThread(@spin); u = createThread(@advance, [], 2);"), 0) << s.host.err;
  int32_t block = 0;
  ThreadRecord r = threadWithId(s.ctx(), 1, &block);
  r.state.runKind = 0;
  r.accumulator = 1000;
  storeThreadRecord(s.ctx(), block, r);
  for (int k = 0; k < 10; k++) EXPECT_NE(scheduleEngineThread(s.ctx()), block);
  EXPECT_EQ(loadThreadRecord(s.ctx(), block).accumulator, 1000);

  s.sliceEveryInstruction();
  ASSERT_EQ(s.run("for k = 1:20, end"), 0) << s.host.err;
  EXPECT_EQ(now, 2);  // the other thread ran its call and was removed
  int32_t other = 0;
  EXPECT_FALSE(findThreadById(s.ctx(), 2, &other));
  EXPECT_EQ(s.ctx()->threadList, block);
  ASSERT_EQ(s.run("killThread(t)"), 0);
  EXPECT_EQ(s.ctx()->threadList, 0);
}

TEST(EngineThreads, KillingTheRunningThreadSwitchesToTheMainThreadFirst) {
  Session s;
  s.sliceEveryInstruction();
  functionSources["selfkill"] =
      "function selfkill\nglobal tid after\nkillThread(tid);\nafter = 1;\n";
  ASSERT_EQ(s.run("global tid after; after = 0; tid = createThread(@selfkill);\n"
                  "for k = 1:50, end\nmain = k;"),
            0)
      << s.host.err;
  EXPECT_EQ(s.ctx()->threadList, 0);
  EXPECT_EQ(s.ctx()->currentThread, 0);
  EXPECT_EQ(s.shown("[after main]"), "0 50");
}

TEST(EngineThreads, TurnsFollowTheWeightsOfTheMainThreadAndTwoOthers) {
  Session s;
  s.sliceEveryInstruction();
  functionSources["spin"] = SpinSource;
  turnLimit = 600;
  ASSERT_EQ(s.run("t1 = createThread(@spin);\n"
                  "t2 = createThread(@spin, threadOptions('Priority', 20));"),
            0);
  counting = true;
  ASSERT_EQ(s.run("for k = 1:2000, end"), 0) << s.host.err;
  ASSERT_EQ(totalTurns, 600);
  EXPECT_NEAR(turns[1] / double(turns[0]), 1.0, 0.05);
  EXPECT_NEAR(turns[2] / double(turns[0]), 2.0, 0.1);
  ASSERT_EQ(s.run("killThread(t1); killThread(t2);"), 0);
}

// Loops whose bodies count no instruction (bare backward jumps), also one
// that holds a semaphore: each backward jump accounts the slice, so the
// main thread runs again.
TEST(EngineThreads, LoopsWithoutWorkLetTheMainThreadRun) {
  Session s;
  s.sliceEveryInstruction();
  functionSources["idle"] = "function idle\nwhile true\nend\n";
  functionSources["idleinline"] = "function idleinline\nwhile true, end\n";
  functionSources["idlefor"] = "function idlefor\nfor k = 1:1e9\nend\n";
  functionSources["holder"] = "function holder(s)\nlockSemaphore(s);\nwhile 1\nend\n";
  ASSERT_EQ(s.run("sem = createSemaphore();\n"
                  "t = [createThread(@idle), createThread(@idleinline), createThread(@idlefor), "
                  "createThread(@holder, [], sem)];\n"
                  "for k = 1:50, end\nmain = k; free = lockSemaphore(sem);"),
            0)
      << s.host.err;
  EXPECT_EQ(s.shown("[main free]"), "50 0");
  ASSERT_EQ(s.run("for k = t, killThread(k); end"), 0) << s.host.err;
  EXPECT_EQ(s.ctx()->threadList, 0);
}

TEST(EngineThreads, ASleepingThreadRunsOnceItsClockReachesTheWakeTime) {
  Session s;
  functionSources["sleeper"] =
      "function sleeper\nglobal woke\nsleepThread(0);\nwoke = 1;\nsleepThread(0.5);\nwoke = 2;\n";
  ASSERT_EQ(s.run("global woke; woke = 0; createThread(@sleeper);"), 0) << s.host.err;
  EXPECT_EQ(s.shown("woke"), "0");
  // The main thread is idle: the thread runs, a sleep of 0 returns at
  // once, and a sleep of 0.5 s waits.
  EXPECT_EQ(s.resume(), 0);
  EXPECT_EQ(s.shown("woke"), "1");
  now = 0.4;
  EXPECT_EQ(s.resume(), 0);
  EXPECT_EQ(s.shown("woke"), "1");
  now = 0.6;
  EXPECT_EQ(s.resume(), 0);
  EXPECT_EQ(s.shown("woke"), "2");
  EXPECT_EQ(s.ctx()->threadList, 0);  // its function returned
}

// The second argument is the options only when it is [] or a struct of
// options; named options may follow the function's arguments.
TEST(EngineThreads, ArgumentsAndOptionsReachTheThread) {
  Session s;
  functionSources["rec"] = "function rec(varargin)\nglobal got\ngot = [got, varargin{:}, 0];\n";
  const struct {
    const char* create;
    const char* got;
    int32_t weight;
  } cases[] = {
      {"createThread(@rec, 5, 7)", "5 7 0", 21},
      {"createThread(@rec, 4, Priority=3)", "4 0", 24},
      {"createThread(@rec, [], 6)", "6 0", 21},
      {"createThread(@rec, threadOptions('Priority', -1), 8, 9)", "8 9 0", 20},
      {"createThread(@rec, 1, 2, Priority=2)", "1 2 0", 23},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(s.run(std::string("global got; got = []; t = ") + c.create + ";"), 0)
        << c.create << s.host.err;
    EXPECT_EQ(threadWithId(s.ctx(), int32_t(std::stod(s.shown("t")))).weight, c.weight) << c.create;
    for (int k = 0; k < 20 && s.ctx()->threadList != 0; k++) ASSERT_EQ(s.resume(), 0);
    EXPECT_EQ(s.shown("got"), c.got) << c.create;
  }
}

// A thread killed while it holds variables, or ended by an error, leaves
// nothing in the heap.
TEST(EngineThreads, KilledAndFailedThreadsGiveTheirVariablesBack) {
  Session s(EngineMinimumAreaBytes * 8);
  s.sliceEveryInstruction();
  functionSources["hold"] =
      "function hold\na = zeros(1, 500);\nb = ones(1, 500);\nk = 0;\nwhile true\n"
      "k = k + 1;\nend\n";
  functionSources["fail"] = "function fail\na = zeros(1, 500);\nerror('gone');\n";
  const char* cycle = "t = createThread(@hold); for k = 1:200, end; killThread(t);";
  ASSERT_EQ(s.run(cycle), 0) << s.host.err;
  const int start = countUsedVariableUnits(s.ctx());
  for (int c = 0; c < 20; c++) ASSERT_EQ(s.run(cycle), 0) << s.host.err;
  EXPECT_EQ(countUsedVariableUnits(s.ctx()), start);
  // An error of the main thread keeps its record as the last error too.
  EXPECT_NE(s.run("error('gone')"), 0);
  const int withError = countUsedVariableUnits(s.ctx());
  EXPECT_EQ(s.run("createThread(@fail); for k = 1:200, end"), 0);
  EXPECT_NE(s.host.err.find("gone"), std::string::npos) << s.host.err;
  EXPECT_EQ(s.ctx()->threadList, 0);
  // Only the last error's record differs (its text has the thread's place).
  EXPECT_LT(countUsedVariableUnits(s.ctx()) - withError, 50);
}

TEST(EngineThreads, AnOverflowOfAThreadsOwnStackIsAnOrdinaryError) {
  Session s;
  s.sliceEveryInstruction();
  functionSources["deep"] = "function deep(n)\ndeep(n + 1);\n";
  int st = s.run("createThread(@deep, threadOptions('StackSize', 1024), 1); for k = 1:500, end");
  EXPECT_EQ(st, 0) << s.host.err;
  EXPECT_NE(s.host.err.find("Thread 1 ended by this error"), std::string::npos) << s.host.err;
  EXPECT_EQ(s.ctx()->threadList, 0);
  EXPECT_EQ(s.ctx()->currentThread, 0);
}

// An error that no try of the thread catches ends that thread alone: its
// message and a line naming it are written, the main program goes on (its
// own try sees nothing), and the other threads keep running.
TEST(EngineThreads, AnUncaughtErrorEndsItsThreadAndTheMainProgramGoesOn) {
  Session s;
  s.sliceEveryInstruction();
  functionSources["fail"] = "function fail\nglobal began\nbegan = 1;\nerror('thread gone');\n";
  functionSources["total"] =
      "function total(n)\nglobal result\ns = 0;\nfor k = 1:n\ns = s + k;\nend\nresult = s;\n";
  functionSources["guarded"] =
      "function guarded\nglobal caught\ntry\nerror('inner');\ncatch\ncaught = 1;\nend\n";
  ASSERT_EQ(s.run("global began result caught; began = 0; result = 0; caught = 0; seen = 0;\n"
                  "try\ncreateThread(@fail); createThread(@total, [], 100);\n"
                  "createThread(@guarded);\nfor k = 1:400, end\ncatch\nseen = 1;\nend\n"
                  "done = 1;"),
            0)
      << s.host.err;
  EXPECT_NE(s.host.err.find("thread gone"), std::string::npos) << s.host.err;
  EXPECT_NE(s.host.err.find("Thread 1 ended by this error"), std::string::npos) << s.host.err;
  EXPECT_EQ(s.shown("[began result caught seen done]"), "1 5050 1 0 1");
  EXPECT_EQ(s.ctx()->threadList, 0);
  EXPECT_EQ(s.ctx()->currentThread, 0);
  // The main thread's own errors end its run as before.
  EXPECT_EQ(s.run("error('main')"), ErrorUser);
}

// A thread that fails after the main program's command has ended is
// reported when a later resumption runs it.
TEST(EngineThreads, AThreadFailingAfterTheMainProgramEndedIsReported) {
  Session s;
  s.sliceEveryInstruction();
  functionSources["late"] = "function late\nfor k = 1:50\nend\nerror('late failure');\n";
  ASSERT_EQ(s.run("createThread(@late);"), 0) << s.host.err;
  ASSERT_NE(s.ctx()->threadList, 0);
  for (int k = 0; k < 50 && s.ctx()->threadList != 0; k++) ASSERT_EQ(s.resume(), 0);
  EXPECT_EQ(s.ctx()->threadList, 0);
  EXPECT_NE(s.host.err.find("late failure"), std::string::npos) << s.host.err;
  EXPECT_NE(s.host.err.find("Thread 1 ended by this error"), std::string::npos) << s.host.err;
  EXPECT_EQ(s.shown("1 + 1"), "2");
}

// Two threads stopped in the middle of their loops while the block grows
// twice and moves: their stacks live in heap blocks, which move with the
// heap.
TEST(EngineThreads, SwitchedOutThreadsSurviveGrowthAndMoves) {
  Session s(EngineMinimumAreaBytes * 4);
  s.sliceEveryInstruction();
  functionSources["total"] =
      "function total(n)\nglobal results\ns = 0;\nfor k = 1:n\ns = s + k;\nend\n"
      "results(end + 1) = s;\n";
  ASSERT_EQ(s.run("global results; results = []; createThread(@total, [], 100);\n"
                  "createThread(@total, [], 200); for k = 1:30, end"),
            0)
      << s.host.err;
  int32_t first = 0, second = 0;
  threadWithId(s.ctx(), 1, &first);
  threadWithId(s.ctx(), 2, &second);
  ASSERT_NE(loadThreadRecord(s.ctx(), first).state.runKind, 0);
  ASSERT_NE(loadThreadRecord(s.ctx(), second).state.runKind, 0);
  const int64_t before = s.host.size();
  ASSERT_TRUE(s.host.grow(ErrorHeapOverflow));
  s.host.move();
  ASSERT_TRUE(s.host.grow(ErrorStackOverflow));
  EXPECT_GT(s.host.size(), before);
  for (int k = 0; k < 100 && s.ctx()->threadList != 0; k++) ASSERT_EQ(s.resume(), 0);
  EXPECT_EQ(s.ctx()->threadList, 0);
  EXPECT_EQ(s.shown("sort(results)"), "5050 20100");

  ASSERT_EQ(s.run("createThread(@total, [], 1000); createSemaphore(); for k = 1:10, end"), 0);
  ASSERT_NE(s.ctx()->threadList, 0);
  resetEngineState(s.ctx(), false);
  EXPECT_EQ(s.ctx()->threadList, 0);
  EXPECT_EQ(s.ctx()->currentThread, 0);
  EXPECT_EQ(s.ctx()->semaphoreTable, -1);
  EXPECT_EQ(findSemaphoreById(s.ctx(), 1), -1);
}

// A snapshot of two threads caught in the middle of their functions.
std::vector<uint8_t> snapshotOfTwoThreads(Session& s) {
  s.sliceEveryInstruction();
  functionSources["total"] =
      "function total(n)\nglobal results\ns = 0;\nfor k = 1:n\ns = s + k;\nend\n"
      "results(end + 1) = s;\n";
  EXPECT_EQ(s.run("global results; results = []; createThread(@total, [], 100);\n"
                  "createThread(@total, [], 200); for k = 1:30, end"),
            0)
      << s.host.err;
  std::vector<uint8_t> saved;
  auto write = [](const void* bytes, int64_t count, void* data) {
    auto* out = static_cast<std::vector<uint8_t>*>(data);
    out->insert(out->end(), static_cast<const uint8_t*>(bytes),
                static_cast<const uint8_t*>(bytes) + count);
    return true;
  };
  EXPECT_EQ(saveEngineSnapshot(s.ctx(), write, nullptr, &saved), 0);
  return saved;
}

int restoreSnapshot(Session& t, const std::vector<uint8_t>& saved) {
  struct Input {
    const std::vector<uint8_t>* bytes;
    size_t at;
  } in{&saved, 0};
  auto read = [](void* bytes, int64_t count, void* data) {
    auto* i = static_cast<Input*>(data);
    if (i->at + size_t(count) > i->bytes->size()) return false;
    std::memcpy(bytes, i->bytes->data() + i->at, size_t(count));
    i->at += size_t(count);
    return true;
  };
  return t.host.run([&](EngineContext* c) {
    in.at = 0;
    return restoreEngineSnapshot(c, read, &in);
  });
}

// Threads caught in the middle of their functions by a snapshot go on where
// they were after a restore into a context whose function table is larger
// (the compiled code lies further up there).
TEST(EngineThreads, ASnapshotResumesItsThreadsInALargerFunctionTable) {
  Session s;
  std::vector<uint8_t> saved = snapshotOfTwoThreads(s);
  Session t(int64_t(1) << 20);
  t.sliceEveryInstruction();
  ASSERT_GT(t.ctx()->funcTableCapacity, s.ctx()->funcTableCapacity);
  ASSERT_EQ(restoreSnapshot(t, saved), 0);
  ASSERT_NE(t.ctx()->threadList, 0);
  for (int k = 0; k < 100 && t.ctx()->threadList != 0; k++) ASSERT_EQ(t.resume(), 0) << t.host.err;
  EXPECT_EQ(t.ctx()->threadList, 0);
  EXPECT_EQ(t.shown("sort(results)"), "5050 20100");
}

// A thread record of a damaged snapshot whose stacks, frames, run position,
// clock state, weight or list link leads outside its block (or back to
// itself) is refused with 600 before the scheduler follows it.
TEST(EngineThreads, ASnapshotWithADamagedThreadRecordIsRefused) {
  Session s;
  std::vector<uint8_t> saved = snapshotOfTwoThreads(s);
  EngineSnapshotHeader h;
  std::memcpy(&h, saved.data(), sizeof h);
  ASSERT_GT(h.threadList, 0);
  const size_t record =
      sizeof h + 4 * size_t(h.descWords) + 8 * size_t(h.dataCells) + 8 * size_t(h.threadList);
  struct Damage {
    size_t offset;  // in the record
    int32_t value;
  };
  for (Damage d : {Damage{offsetof(ThreadSavedState, descOffset), 0x7ffffff0},
                   Damage{offsetof(ThreadSavedState, descTop), 0x100000},
                   Damage{offsetof(ThreadSavedState, frameIndex), 4096},
                   Damage{offsetof(ThreadSavedState, dataOffset), -8},
                   Damage{offsetof(ThreadSavedState, dataUsed), 0x100000},
                   Damage{offsetof(ThreadSavedState, runKind), 9},
                   Damage{offsetof(ThreadSavedState, runPc), 0x7ffffff0},
                   Damage{offsetof(ThreadRecord, next), h.threadList},
                   Damage{offsetof(ThreadRecord, weight), 0},
                   Damage{offsetof(ThreadRecord, clockState), 0x7ffffff0}}) {
    SCOPED_TRACE(std::to_string(d.offset) + " " + std::to_string(d.value));
    std::vector<uint8_t> damaged = saved;
    std::memcpy(damaged.data() + record + d.offset, &d.value, 4);
    Session t(int64_t(1) << 20);
    EXPECT_EQ(restoreSnapshot(t, damaged), 600);
  }
  Session t(int64_t(1) << 20);
  EXPECT_EQ(restoreSnapshot(t, saved), 0);
}

TEST(Semaphores, LockTryLockAndUnlock) {
  Session s;
  ASSERT_EQ(s.run("s = createSemaphore(); a = lockSemaphore(s); b = lockSemaphore(s);"), 0)
      << s.host.err;
  EXPECT_EQ(s.shown("[s a b]"), "1 1 0");
  // Without an output the lock waits, the id staying for the retry; but
  // not for a lock that the running thread holds itself.
  ASSERT_EQ(pushRealScalar(s.ctx(), 1), 0);
  const int32_t top = s.ctx()->descTop;
  EXPECT_EQ(lockSemaphoreCommand(s.ctx(), 1, 0, nullptr), ErrorSemaphoreHeld);
  EXPECT_EQ(s.ctx()->descTop, top);
  popValues(s.ctx(), 1);

  EXPECT_EQ(s.run("unlockSemaphore(s)"), 0);
  EXPECT_EQ(s.run("unlockSemaphore(s)"), ErrorSemaphoreUnlocked);
  EXPECT_NE(s.host.err.find("Semaphore already unlocked"), std::string::npos) << s.host.err;
  for (const char* line : {"lockSemaphore(2)", "unlockSemaphore(0)", "deleteSemaphore(1.5)"})
    EXPECT_EQ(s.run(line), ErrorInvalidId) << line;
  EXPECT_EQ(s.run("deleteSemaphore(s)"), 0);
  EXPECT_EQ(s.run("lockSemaphore(s)"), ErrorInvalidId);
}

// A waiting lock of a semaphore that the running thread holds would wait
// for ever: it fails with a message, in the main thread as in another.
TEST(Semaphores, LockingASemaphoreTheThreadHoldsIsAnError) {
  Session s;
  s.sliceEveryInstruction();
  ASSERT_EQ(s.run("s = createSemaphore(); lockSemaphore(s);"), 0) << s.host.err;
  EXPECT_EQ(s.run("lockSemaphore(s)"), ErrorSemaphoreHeld);
  EXPECT_NE(s.host.err.find("Semaphore already locked by this thread"), std::string::npos)
      << s.host.err;
  // The try-lock form answers false as before.
  ASSERT_EQ(s.run("a = lockSemaphore(s); unlockSemaphore(s);"), 0) << s.host.err;
  EXPECT_EQ(s.shown("a"), "false");
  functionSources["twice"] =
      "function twice(s)\nglobal r\nlockSemaphore(s);\ntry\nlockSemaphore(s);\ncatch e\n"
      "r = e.message;\nend\nunlockSemaphore(s);\n";
  ASSERT_EQ(s.run("global r; r = ''; createThread(@twice, [], s); for k = 1:100, end"), 0)
      << s.host.err;
  EXPECT_EQ(s.shown("r").rfind("Semaphore already locked by this thread", 0), 0u) << s.shown("r");
  EXPECT_EQ(s.ctx()->threadList, 0);
}

TEST(Semaphores, ALockWithoutOutputWaitsForAnotherThreadToUnlock) {
  Session s;
  s.sliceEveryInstruction();
  functionSources["waiter"] =
      "function waiter(s)\nglobal got\nlockSemaphore(s);\ngot = 1;\nunlockSemaphore(s);\n";
  ASSERT_EQ(s.run("global got; got = 0; s = createSemaphore(); lockSemaphore(s);\n"
                  "createThread(@waiter, [], s); for k = 1:100, end\nbefore = got;\n"
                  "unlockSemaphore(s); for k = 1:100, end\nafter = got;"),
            0)
      << s.host.err;
  EXPECT_EQ(s.shown("[before after]"), "0 1");
  EXPECT_EQ(s.ctx()->threadList, 0);
}

// A thread that is killed, fails or returns while it holds a semaphore
// gives it back: the next blocking lock does not wait forever. A lock that
// the main thread holds stays.
TEST(Semaphores, AThreadThatEndsHoldingALockReleasesIt) {
  Session s;
  s.sliceEveryInstruction();
  functionSources["holdForever"] =
      "function holdForever(s)\nlockSemaphore(s);\nk = 0;\nwhile true\nk = k + 1;\nend\n";
  functionSources["holdAndFail"] = "function holdAndFail(s)\nlockSemaphore(s);\nerror('oops');\n";
  functionSources["holdAndReturn"] = "function holdAndReturn(s)\nlockSemaphore(s);\n";
  struct Case {
    const char* holder;
    bool killed;  // else it ends by itself
  };
  for (const Case c :
       {Case{"holdForever", true}, {"holdAndFail", false}, {"holdAndReturn", false}}) {
    ASSERT_EQ(s.run(std::string("s = createSemaphore(); t = createThread(@") + c.holder +
                    ", [], s);\nfor k = 1:100, end\nheld = double(~lockSemaphore(s));"),
              0)
        << c.holder << s.host.err;
    // The try-lock took the semaphore where the thread had ended.
    EXPECT_EQ(s.shown("held"), c.killed ? "1" : "0") << c.holder;
    ASSERT_EQ(s.run(c.killed ? "killThread(t)" : "unlockSemaphore(s)"), 0) << c.holder;
    EXPECT_EQ(s.ctx()->threadList, 0) << c.holder;
    ASSERT_EQ(s.run("lockSemaphore(s); unlockSemaphore(s); deleteSemaphore(s);"), 0)
        << c.holder << s.host.err;
  }
  ASSERT_EQ(s.run("m = createSemaphore(); lockSemaphore(m);\n"
                  "createThread(@holdAndReturn, [], createSemaphore()); for k = 1:100, end\n"
                  "free = double(lockSemaphore(m));"),
            0)
      << s.host.err;
  EXPECT_EQ(s.shown("free"), "0");
}

TEST(Semaphores, TheNinthDoublesTheTableKeepingTheOthers) {
  Session s;
  ASSERT_EQ(s.run("for k = 1:8, ids(k) = createSemaphore(); end"), 0) << s.host.err;
  EXPECT_EQ(s.ctx()->semaphoreCapacity, 8);
  ASSERT_EQ(s.run("ids(9) = createSemaphore(); deleteSemaphore(3);"), 0);
  EXPECT_EQ(s.ctx()->semaphoreCapacity, 16);
  for (int32_t id = 1; id <= 9; id++) EXPECT_EQ(findSemaphoreById(s.ctx(), id) >= 0, id != 3) << id;
  EXPECT_EQ(findFreeSemaphoreSlot(s.ctx()), 2);
  EXPECT_EQ(s.shown("createSemaphore()"), "10");
}

}  // namespace threads_test

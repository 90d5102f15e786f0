// A Nuvex session for the tests of engine threads and of the development
// aids: the engine's tables, function files served from memory through
// "+readfn", a test table that registers the thread, semaphore, profiler and
// debugger built-ins, a fake clock and an optional slice callback. Command
// lines run to their end, a debugging stop or an error.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "builtin_tables/engine_tables.h"
#include "engine/core/args.h"
#include "engine/core/frames.h"
#include "engine/core/semaphores.h"
#include "engine/core/status.h"
#include "engine/core/threads.h"
#include "engine/core/value_stack.h"
#include "engine/debug/debugger.h"
#include "engine/debug/profiler.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "tests/support/test_host.h"

namespace session_test {

// Function name -> source text, and the first line number a read reports.
inline std::map<std::string, std::string> functionSources;
inline std::map<std::string, int32_t> functionFirstLines;

inline int readFunction(EngineContext*, const char* name, const char*, const char*, char* buffer,
                        int32_t capacity, int32_t* length, int32_t* line, uint8_t*, void*) {
  auto it = functionSources.find(name);
  if (it == functionSources.end()) return StatusHookNotMine;
  if (buffer == nullptr) return 0;
  if (int32_t(it->second.size()) > capacity) return ErrorDataOverflow;
  std::memcpy(buffer, it->second.data(), it->second.size());
  *length = int32_t(it->second.size());
  auto first = functionFirstLines.find(name);
  *line = first == functionFirstLines.end() ? 1 : first->second;
  return 0;
}

// The fake clock: each state holds the time of its last reset.
inline double now = 0;
inline double clockStates[2] = {0, 0};  // the main thread's, the profiler's

inline long double fakeClock(void* state, int, int reset) {
  double last = 0;
  std::memcpy(&last, state, sizeof last);
  if (reset) std::memcpy(state, &now, sizeof now);
  return now - last;
}

// advance(seconds): moves the fake clock on.
inline int advanceClock(EngineContext* ctx, int nargin, int nargout, void*) {
  double dt = 0;
  if (nargin != 1 || getRealScalar(ctx, 0, &dt) != 0) return ErrorBadArgument;
  now += dt;
  popValues(ctx, 1);
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

// The slice callback: every slice is one instruction; it counts the
// instructions of each thread (by id, 0 the main thread) while `counting`.
inline bool counting = false;
inline std::map<int32_t, int> turns;
inline int totalTurns = 0;
inline int turnLimit = 1 << 30;

inline int everyInstruction(EngineContext* ctx, intptr_t) {
  if (counting && totalTurns < turnLimit) {
    ThreadRecord record;
    int32_t id = getCurrentThreadRecord(ctx, &record) ? record.id : 0;
    turns[id]++;
    totalTurns++;
  }
  return 1;
}

template <auto F>
constexpr void* fn() {
  return reinterpret_cast<void*>(F);
}

inline const BuiltinRecord sessionTable[] = {
    {fn<&readFunction>(), 0, 0, "+readfn", 0, 0, 0, 0},
    {fn<&advanceClock>(), 0, 0, "advance", 1, 1, 0, 0},
    {fn<&createThreadCommand>(), 0, 0, "createThread", 1, 65, 0, 1},
    {fn<&killThreadCommand>(), 0, 0, "killThread", 1, 1, 0, 0},
    {fn<&sleepThreadCommand>(), 0, 0, "sleepThread", 1, 2, 0, 0},
    {fn<&threadOptionsCommand>(), 0, 0, "threadOptions", 0, 64, 0, 1},
    {fn<&createSemaphoreCommand>(), 0, 0, "createSemaphore", 0, 0, 0, 1},
    {fn<&deleteSemaphoreCommand>(), 0, 0, "deleteSemaphore", 1, 1, 0, 0},
    {fn<&lockSemaphoreCommand>(), 0, 0, "lockSemaphore", 1, 1, 0, 1},
    {fn<&unlockSemaphoreCommand>(), 0, 0, "unlockSemaphore", 1, 1, 0, 0},
    {fn<&profileCommand>(), 0, 0, "profile", 0, 2, 0, 1},
    {fn<&listCallStackCommand>(), 0, 0, "dbstack", 0, 1, 0, 1},
    {fn<&haltForDebugCommand>(), 0, 0, "dbhalt", 0, 0, 0, 0},
    {fn<&setBreakpointCommand>(), 0, 0, "dbstop", 1, 2, 0, 0},
    {fn<&clearBreakpointCommand>(), 0, 0, "dbclear", 0, 2, 0, 0},
    {fn<&listBreakpointsCommand>(), 0, 0, "dbstatus", 0, 1, 0, 0},
    {fn<&continueCommand>(), 0, 0, "dbcont", 0, 0, 0, 0},
    {fn<&stepCommand>(), 0, 0, "dbstep", 0, 1, 0, 0},
    {fn<&quitDebugCommand>(), 0, 0, "dbquit", 0, 0, 0, 0},
    {fn<&listSourceCommand>(), 0, 0, "dbtype", 0, 1, 0, 0},
    {fn<&traceCommand>(), 0, 0, "dbtrace", 1, 3, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

class Session {
 public:
  explicit Session(int64_t areaBytes = int64_t(1) << 18) : host(areaBytes) {
    functionSources.clear();
    functionFirstLines.clear();
    now = 0;
    clockStates[0] = clockStates[1] = 0;
    counting = false;
    turns.clear();
    totalTurns = 0;
    turnLimit = 1 << 30;
    host.run([](EngineContext* c) { return registerEngineTables(c); });
    host.registerTable(sessionTable);
    resetToBaseFrame(ctx());
    setLineMarkersEnabled(ctx(), true);
    setEngineClockCallback(ctx(), &fakeClock, clockStates, sizeof(double));
  }
  EngineContext* ctx() { return host.ctx(); }

  // Every instruction ends a slice.
  void sliceEveryInstruction() { setThreadSliceCallback(ctx(), &everyInstruction, 0); }

  // Runs the interpreter until it stops for something else than a yield.
  int resume() {
    int st = StatusSuspended;
    for (int k = 0; st == StatusSuspended && k < 100000; k++)
      st = host.run([](EngineContext* c) { return executeBytecode(c, 0); });
    return st;
  }
  // A command line: 0 at its end, 505 at a debugging stop, or its error.
  int run(const std::string& text) {
    host.out.clear();
    host.err.clear();
    int st = host.run([&text](EngineContext* c) {
      return runCommandLine(c, text.data(), int32_t(text.size()), true);
    });
    return st == StatusSuspended ? resume() : st;
  }
  // The displayed value of an expression.
  std::string show(const std::string& expression) {
    int st = run("disp(" + expression + ")");
    return st == 0 ? host.out : "status " + std::to_string(st);
  }

  // The same with blanks trimmed and runs of blanks made one.
  std::string shown(const std::string& expression) {
    std::string text = show(expression), out;
    for (char c : text) {
      if (c == ' ' || c == '\n') {
        if (!out.empty() && out.back() != ' ') out += ' ';
      } else {
        out += c;
      }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  TestHost host;
};

}  // namespace session_test

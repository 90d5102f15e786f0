// Cuts the room of the descriptor or data stack before one instruction of a
// run, to check that the instruction, run again after the owner gave the
// room back (or grew the block), does what a run that never ran short does.
//
// A queued native call that queues itself again runs before every counted
// instruction (the interpreter takes its full head while the queue is not
// empty); at the chosen turn it cuts the area to the room asked for, and
// at the next turn gives the room back, unless the block was laid out anew
// meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/callqueue.h"
#include "engine/core/context.h"

namespace testsupport {

enum class CutArea { Descriptors, Data };

struct RoomCut {
  CutArea area = CutArea::Descriptors;
  int64_t turn = 0;  // turns taken so far
  int64_t at = -1;   // the turn before whose instruction the room is cut
  int32_t room = 0;  // words (descriptors) or cells (data) left free
  // While cut: the context, the area's base and its full and cut capacity.
  EngineContext* cutIn = nullptr;
  const void* base = nullptr;
  int32_t full = 0, cut = 0;
  bool cutTaken = false;  // the cut instruction ran without running short
};

inline int32_t* cutCapacity(EngineContext* ctx, CutArea area) {
  return area == CutArea::Descriptors ? &ctx->descCapacity : &ctx->dataCapacity;
}

inline const void* cutBase(EngineContext* ctx, CutArea area) {
  return area == CutArea::Descriptors ? static_cast<const void*>(ctx->descBase)
                                      : static_cast<const void*>(ctx->dataBase);
}

// True when the cut is still in place in ctx: the instruction has not run
// short since (or the owner gave the room back itself).
inline bool cutStands(const RoomCut& c, EngineContext* ctx) {
  return c.cutIn == ctx && c.base == cutBase(ctx, c.area) && *cutCapacity(ctx, c.area) == c.cut;
}

inline void queueRoomCut(EngineContext* ctx, RoomCut* cut);

inline void takeRoomCutTurn(EngineContext* ctx, void* data) {
  auto* c = static_cast<RoomCut*>(data);
  if (c->cutIn != nullptr) {
    if (cutStands(*c, ctx)) {
      *cutCapacity(ctx, c->area) = c->full;
      c->cutTaken = true;
    }
    c->cutIn = nullptr;
  }
  if (c->turn++ == c->at) {
    int32_t* capacity = cutCapacity(ctx, c->area);
    const int32_t used = c->area == CutArea::Descriptors ? ctx->descTop : ctx->dataUsed;
    if (int64_t(used) + c->room < *capacity) {
      c->cutIn = ctx;
      c->base = cutBase(ctx, c->area);
      c->full = *capacity;
      c->cut = *capacity = used + c->room;
    } else {
      c->cutTaken = true;
    }
  }
  queueRoomCut(ctx, c);
}

inline void queueRoomCut(EngineContext* ctx, RoomCut* cut) {
  CallQueueInterface iface{};
  getCallQueueInterface(ctx, &iface);
  queueNativeCall(iface, takeRoomCutTurn, cut);
}

// After the run: a cut still standing was the last instruction's, which ran
// without running short; the area gets its room back.
inline void endRoomCut(RoomCut* cut, EngineContext* ctx) {
  if (cut->cutIn == nullptr) return;
  if (cutStands(*cut, ctx)) {
    *cutCapacity(ctx, cut->area) = cut->full;
    cut->cutTaken = true;
  }
  cut->cutIn = nullptr;
}

// What a run with a cut (or without: at -1) wrote and how it ended.
struct CutRun {
  int status = 0;
  std::string out, err;
  int64_t turns = 0;
  bool cutTaken = false;
};

inline CutRun cutRunOf(int status, std::string out, std::string err, const RoomCut& cut) {
  return CutRun{status, std::move(out), std::move(err), cut.turn, cut.cutTaken};
}

// Every turn of a run, every room from none until the turn's instruction
// runs without running short (at most maxRoom): run(cut) ends and writes as
// the run that was never short. The label names the program in failures;
// turns past lastTurn (when not negative) and before firstTurn are left out.
// A roomStep above 1 takes every room to 8, then every roomStep-th: for
// instructions whose workspace is thousands of cells, where the rooms
// between two steps fail at the same check.
template <typename RunWithCut>
void expectSameAtEveryRoom(RunWithCut run, const std::string& label, CutArea area, int32_t maxRoom,
                           int64_t lastTurn = -1, int64_t firstTurn = 0, int32_t roomStep = 1) {
  const CutRun plain = run(RoomCut{});
  ASSERT_EQ(plain.status, 0) << label << "\n" << plain.err;
  const int64_t turns = lastTurn >= 0 && lastTurn < plain.turns ? lastTurn + 1 : plain.turns;
  for (int64_t at = firstTurn; at < turns; at++) {
    for (int32_t room = 0; room < maxRoom; room += room < 8 ? 1 : roomStep) {
      RoomCut cut;
      cut.area = area;
      cut.at = at;
      cut.room = room;
      const CutRun r = run(cut);
      const std::string where = "turn " + std::to_string(at) + " room " + std::to_string(room) +
                                (area == CutArea::Data ? " (data)\n" : " (descriptors)\n") + label;
      ASSERT_EQ(r.status, plain.status) << where << "\n" << r.err;
      ASSERT_EQ(r.out, plain.out) << where;
      ASSERT_EQ(r.err, plain.err) << where;
      if (r.cutTaken) break;
    }
  }
}

}  // namespace testsupport

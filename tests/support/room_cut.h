// Cuts the room of the descriptor or data stack or of the variable heap
// before one instruction of a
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
#include "engine/core/heap.h"
#include "engine/core/memory.h"

namespace testsupport {

enum class CutArea { Descriptors, Data, Heap };

struct RoomCut {
  CutArea area = CutArea::Descriptors;
  int64_t turn = 0;  // turns taken so far
  int64_t at = -1;   // the turn before whose instruction the room is cut
  int32_t room = 0;  // words (descriptors), cells (data) or units (heap) left free
  // While cut: the context, the area's base and its full and cut capacity,
  // and the layout of every area as the cut left it.
  EngineContext* cutIn = nullptr;
  const void* base = nullptr;
  int32_t full = 0, cut = 0;
  const void* bases[3] = {};
  int32_t capacities[3] = {};
  bool cutTaken = false;  // the cut instruction ran without running short
};

inline int32_t* cutCapacity(EngineContext* ctx, CutArea area) {
  return area == CutArea::Descriptors ? &ctx->descCapacity
         : area == CutArea::Data      ? &ctx->dataCapacity
                                      : &ctx->heapUnits;
}

inline const void* cutBase(EngineContext* ctx, CutArea area) {
  return area == CutArea::Descriptors ? static_cast<const void*>(ctx->descBase)
         : area == CutArea::Data      ? static_cast<const void*>(ctx->dataBase)
                                      : static_cast<const void*>(ctx->heapBase);
}

inline int32_t usedOf(EngineContext* ctx, CutArea area) {
  return area == CutArea::Descriptors ? ctx->descTop
         : area == CutArea::Data      ? ctx->dataUsed
                                      : getHeapUnitsInUseEnd(ctx);
}

// The heap is tiled by blocks to its end: a cut ends it with one free block
// of the room (none at room 0), and giving the room back adds the units cut
// off as one free block. The scan's hints may lie in the part cut off.
inline void setCapacity(EngineContext* ctx, CutArea area, int32_t from, int32_t to) {
  if (area == CutArea::Heap) {
    const int32_t tail = to > from ? from : getHeapUnitsInUseEnd(ctx);
    if (to > tail) writeFreeHeapHeader(ctx->heapBase + tail, to - tail - 1);
    forgetHeapHints(ctx);
  }
  *cutCapacity(ctx, area) = to;
}

// True when the cut is still in place in ctx: the instruction has not run
// short since (or the owner gave the room back itself).
// Growing one area lays the block out anew, possibly at the same base and
// with the cut area's capacity unchanged: every area must be as the cut
// left it, or giving the room back would overlap the new layout.
inline bool cutStands(const RoomCut& c, EngineContext* ctx) {
  if (c.cutIn != ctx || c.base != cutBase(ctx, c.area) || *cutCapacity(ctx, c.area) != c.cut)
    return false;
  for (CutArea a : {CutArea::Descriptors, CutArea::Data, CutArea::Heap})
    if (c.bases[int(a)] != cutBase(ctx, a) || c.capacities[int(a)] != *cutCapacity(ctx, a))
      return false;
  return true;
}

inline void queueRoomCut(EngineContext* ctx, RoomCut* cut);

inline void takeRoomCutTurn(EngineContext* ctx, void* data) {
  auto* c = static_cast<RoomCut*>(data);
  if (c->cutIn != nullptr) {
    if (cutStands(*c, ctx)) {
      setCapacity(ctx, c->area, c->cut, c->full);
      c->cutTaken = true;
    }
    c->cutIn = nullptr;
  }
  if (c->turn++ == c->at) {
    int32_t* capacity = cutCapacity(ctx, c->area);
    const int32_t used = usedOf(ctx, c->area);
    if (int64_t(used) + c->room < *capacity) {
      c->cutIn = ctx;
      c->base = cutBase(ctx, c->area);
      c->full = *capacity;
      c->cut = used + c->room;
      setCapacity(ctx, c->area, c->full, c->cut);
      for (CutArea a : {CutArea::Descriptors, CutArea::Data, CutArea::Heap}) {
        c->bases[int(a)] = cutBase(ctx, a);
        c->capacities[int(a)] = *cutCapacity(ctx, a);
      }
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
    setCapacity(ctx, cut->area, cut->cut, cut->full);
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
                                (area == CutArea::Data   ? " (data)\n"
                                 : area == CutArea::Heap ? " (heap)\n"
                                                         : " (descriptors)\n") +
                                label;
      ASSERT_EQ(r.status, plain.status) << where << "\n" << r.err;
      ASSERT_EQ(r.out, plain.out) << where;
      ASSERT_EQ(r.err, plain.err) << where;
      if (r.cutTaken) break;
    }
  }
}

}  // namespace testsupport

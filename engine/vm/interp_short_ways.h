// The interpreter loop's state between instructions, and the tight loop
// that runs its short ways (runShortWays). executeBytecode keeps the state
// here and hands it to the tight loop at every fetch; whatever the tight
// loop does not take comes back to executeBytecode's general ways.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/vm/call_sites.h"
#include "engine/vm/interp_fast.h"

struct LoopState {
  // The next instruction's opcode unit; past it when runShortWays gives an
  // opcode back.
  const uint16_t* pc = nullptr;
  // Counted instructions since the last interrupt poll, and the fast heads'
  // poll limit (-1 when every instruction needs the loop head's checks).
  int32_t counter = 0, limit = -1;
  bool hooks = true;  // hasLineHooks, as the loop head last found it
  bool timeSliced = false;
  // The variable frame's slots as the short ways last found them: the
  // descriptor word of slot 0 (-1 while unknown) and their count.
  int32_t slotFirst = -1, slotLimit = 0;
  // The frame that the last call the short ways made entered, and the
  // caller's slots then: a script's frame, whose slots are not its own,
  // finds them here when that frame returns. Valid only within one run of
  // the short ways (frames change only by their calls and returns there).
  int32_t calleeFrame = -1;
  SlotCache callerSlots;
  int32_t callerFloor = 0;  // the caller's values floor then
  CallMemo callMemo;        // forgotten wherever the loop calls out
};

// What runShortWays gives back other than an opcode (no opcode is this
// large): the loop head's checks are due after a counted instruction (an
// engine thread's slice is accounted first), or after a backward jump (the
// same); a plain return went back to the host (pc null).
constexpr int32_t ShortWaysHeadDue = 0x10000;
constexpr int32_t ShortWaysJumpHeadDue = 0x10001;
constexpr int32_t ShortWaysLeftCode = 0x10002;

// Runs instructions from st->pc by the short ways that leave the error
// state alone and count as the loop head counts, while the poll limit lets
// them. Returns at the first instruction that none of them takes, with
// nothing of it done and st->pc past its opcode unit: its opcode. The
// state goes back into st.
int32_t runShortWays(EngineContext* ctx, LoopState* st);

// A statement of base level in a run that nothing else waits on: no
// native below the loop, no other thread, no debugging. The run can stop
// there with nothing but offsets into the areas in its state.
bool isShrinkPoint(EngineContext* ctx);

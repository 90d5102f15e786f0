// Call frames on the descriptor stack: a 22-word header, then one slot word
// per local variable (a named-variables frame adds a 32-byte name per slot),
// then the values the frame's code pushes. Each slot holds -1 (undefined) or
// the heap block of the variable's value, or of a link block that leads to a
// global or persistent variable through its function-table entry.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/context.h"
#include "engine/core/locals.h"

// Words of a frame header.
enum FrameWord : int {
  FrameCallerKind = 0,  // CodeLocationKind of the caller's run position
  FrameCallerPc = 1,    // caller's program counter (bytes)
  FrameLink = 2,        // distance back to the previous frame's header
  FrameTryKind = 3,     // CodeLocationKind of the active try handler; 0 none
  FrameTryPc = 4,       // program counter of its catch code
  FrameTryKeep = 5,     // values above the slots kept when unwinding to it
  FrameOwnValue = 6,    // 1: the first value above the slots is the frame's own
  FrameDebugKind = 7,   // position saved when stopped for debugging
  FrameDebugPc = 8,
  FrameLibrary = 9,         // library scope of calls made from the frame
  FrameMethodClass = 10,    // ObjectClassKey of the running method, 0 outside
  FrameSlotCount = 11,      // local slots (slots in use in a named-variables frame)
  FrameRequested = 12,      // requested outputs; -1 / -2 when the caller gave none
  FrameNargin = 13,         // positional arguments
  FrameOutputs = 14,        // effective output count
  FrameNamedSlots = 15,     // named slots m of a named-variables frame; else 0
  FrameResumeBuiltin = 16,  // 1: re-enter the calling built-in when the frame ends
  FrameSandboxed = 17,
  FrameLine = 18,       // current source line; -1 at entry
  FrameFunction = 19,   // function index; -1 at entry, -2 inline function
  FrameStepState = 20,  // 0 none, 2 stop at next line, 3 also step into calls
  FrameNameTable = 21,  // >0 code units; <-1 minus data-stack bytes; 0 in frame; -1 none
};
constexpr int FrameHeaderWords = 22;

// Frame word of the running code, or `otherwise` without a frame.
inline int32_t currentFrameWord(EngineContext* ctx, int word, int32_t otherwise) {
  return ctx->frameIndex >= 0 ? ctx->descBase[ctx->frameIndex + word] : otherwise;
}
inline int32_t currentLibraryScope(EngineContext* ctx) {
  return currentFrameWord(ctx, FrameLibrary, 0);
}
constexpr int FrameNameWords = 8;  // one 32-byte name
constexpr int FrameNameBytes = 32;

// CodeLocationKind: where running code lies.
enum CodeLocationKind : int32_t {
  CodeLocationNowhere = 0,
  CodeLocationCodeArea = 1,
  CodeLocationDataStack = 3,
  CodeLocationHeap = 4,
  CodeLocationReadOnly = 5,
  CodeLocationBaseFrame = 6,
};

// CompiledUnitHeader: five 16-bit words, then one input slot per input (-1
// for '~'), then unless UnitFlagNoNameTable one 32-byte name per variable,
// then the code. Outputs are variables 0 .. outputCount - 1.
enum UnitHeaderWord : int {
  UnitWordFlags = 0,
  UnitWordVariableCount = 1,
  UnitWordInputCount = 2,
  UnitWordOutputCount = 3,
  UnitWordLine = 4,
};
constexpr int UnitHeaderWords = 5;
enum UnitFlag : int16_t {
  UnitFlagVarargin = 0x01,
  UnitFlagNamedargin = 0x02,
  UnitFlagVarargout = 0x04,
  UnitFlagDefine = 0x08,
  UnitFlagNoNameTable = 0x10,
  UnitFlagTrusted = 0x20,
  UnitFlagSandboxed = 0x40,
};
// The unit's table of variable names (32 bytes each), or null.
const char* getUnitNameTable(const int16_t* unitHeader);
// Length of the header in 16-bit units (where the code starts).
inline int getUnitHeaderLength(const int16_t* unitHeader) {
  int16_t w[UnitHeaderWords];
  std::memcpy(w, unitHeader, sizeof w);
  int32_t length = UnitHeaderWords + (w[UnitWordInputCount] > 0 ? w[UnitWordInputCount] : 0);
  if ((w[UnitWordFlags] & UnitFlagNoNameTable) == 0)
    length += 16 * (w[UnitWordVariableCount] > 0 ? w[UnitWordVariableCount] : 0);
  return length;
}

// Frame access.
inline int32_t* frameAt(EngineContext* ctx, int32_t index) { return ctx->descBase + index; }
// The previous frame's index, or -1 below the bottom frame.
inline int32_t previousFrameIndex(EngineContext* ctx, int32_t index) {
  const int32_t link = frameAt(ctx, index)[FrameLink];
  if (link <= 0 || index - link < 0) return -1;
  return index - link;
}
// Words taken by slots (and names) after the header.
inline int32_t frameSlotAreaWords(const int32_t* frame) {
  const int32_t named = frame[FrameNamedSlots], count = frame[FrameSlotCount];
  if (named > 0) return named * (1 + FrameNameWords);
  return count > 0 ? count : 0;
}
// Whether the top n values lie above the innermost frame's slots (anywhere
// on the stack without a frame). The code of a packed application is
// outside input: damaged code may ask an instruction for more values than
// its frame holds, and what lies below them is the frame's header and its
// caller's values, never arguments.
inline bool areValuesAboveFrame(EngineContext* ctx, int64_t n) {
  const int32_t fi = ctx->frameIndex;
  const int64_t floor = fi >= 0 ? fi + FrameHeaderWords + frameSlotAreaWords(frameAt(ctx, fi)) : 0;
  return n >= 0 && ctx->descTop - 3 * n >= floor;
}
// Number of slots that can be addressed: word 15 in a named-variables frame.
inline int32_t frameSlotLimit(const int32_t* frame) {
  const int32_t named = frame[FrameNamedSlots], count = frame[FrameSlotCount];
  return named > 0 ? named : (count > 0 ? count : 0);
}
// True when code of frame fi names the variables of the frame below it (a
// frame without header or slots); a walk never passes a frame that owns its
// variables, the outermost frame of a sandbox among them.
bool usesOuterVariables(EngineContext* ctx, int32_t fi);
// The frame whose variables the innermost frame's code names: the first
// that owns its variables, walking outwards; -1 when none.
int32_t findVariableFrame(EngineContext* ctx);
// The word that stands for slot n: the slot itself, or for a link the
// function-table word that holds the global or persistent variable's block.
// For a borrowed value (engine/core/borrow_links.h) the word inside the
// link that names where the value lies: read through it, never write; a
// writer calls ownSlotValue first. Null when n is not a slot of the
// variable frame.
int32_t* resolveSlotWord(EngineContext* ctx, int32_t frameIndex, int32_t n);
// True when the block is a link block to a global or persistent variable.
bool isLinkBlock(EngineContext* ctx, int32_t block);
// True when the block is the link of a borrowed value.
bool isBorrowLink(EngineContext* ctx, int32_t block);
// The block whose data is the value of a slot word that is no global link:
// the borrowed value's place for a borrow link, else the word itself.
int32_t slotValueBlock(EngineContext* ctx, int32_t slotWord);
// Gives slot n of frame fi a copy of its own when it holds a borrowed value,
// before anything writes to it; nothing for any other slot. 5 (the slot
// unchanged) when the heap is full.
int ownSlotValue(EngineContext* ctx, int32_t frameIndex, int32_t n);
// The function-table entry (kind 1) a link block leads to; -1 when the
// block is no link or names no such entry.
int32_t getLinkedVariableEntry(EngineContext* ctx, int32_t linkBlock);
// Frees the blocks of slots from..count-1 of a frame and sets them to -1;
// links free only the link block.
void freeFrameSlots(EngineContext* ctx, int32_t frameIndex, int32_t from);

// Whether entering the frame of `unit` over the top nargin values, and
// moreArgs values a caller is still to push, can run short: the descriptor
// words the entry takes and a heap block for each value (moreHeapUnits more
// for what the caller's own steps add). For a caller that must know before
// it rewrites its arguments. 0, ErrorStackOverflow or ErrorHeapOverflow;
// the stacks and the heap's blocks stay as they were.
int checkFrameRoom(EngineContext* ctx, const int16_t* unit, int32_t nargin, int32_t moreArgs,
                   int64_t moreHeapUnits);
int enterFunctionFrame(EngineContext* ctx, const RunPosition* callerPosition,
                       const int16_t* unitHeader, int32_t libraryScope, int32_t methodClass,
                       int32_t nargout, int32_t nargin, uint8_t calleeIsInlineValue,
                       uint8_t variablesFromStruct, uint8_t resumeBuiltin);
// enterFunctionFrame for an inline-function value on the stack that carries
// no captured value of its own, called with the captured value that lies in
// the heap at capturedBlock (the index of its PackedValue head, inside the
// block of a variable of a frame below): the slot that receives it borrows
// it (engine/core/borrow_links.h) instead of holding a copy.
int enterInlineFrameBorrowing(EngineContext* ctx, const RunPosition* callerPosition,
                              int32_t libraryScope, int32_t nargout, int32_t nargin,
                              uint8_t resumeBuiltin, int32_t capturedBlock);
// enterFunctionFrame for a compiled function called with positional
// arguments only, when nothing but binding them is to be done; false (and
// nothing changed) when the general entry is needed.
// No caller in the runtime (the interpreter runs the planned entry's pieces
// itself): the tests compare its frame with the general entry's.
bool enterPlainFunctionFrame(EngineContext* ctx, const RunPosition* callerPosition,
                             const int16_t* unit, int32_t libraryScope, int32_t methodClass,
                             int32_t nargout, int32_t nargin);
// The plan of the frames of the unit at `offset` in the code area (unit
// points there); false when no call of it can take the plain entry.
bool planCall(const int16_t* unit, int32_t offset, CallPlan* plan);
// True while the unit at the plan's offset is the unit planned.
inline bool isCallPlanCurrent(const EngineContext* ctx, const CallPlan& p) {
  const uint16_t* unit = ctx->codeBase + p.offset;
  uint64_t head;
  std::memcpy(&head, unit, sizeof head);
  if (head != p.head) return false;
  if (p.firstInput < 0) return true;
  if (p.inputCount == 1) return int16_t(unit[UnitHeaderWords]) == p.firstInput;
  for (int32_t k = 0; k < p.inputCount; k++)
    if (int16_t(unit[UnitHeaderWords + k]) != p.firstInput + k) return false;
  return true;
}
int returnFromFunction(EngineContext* ctx);
// Enters the built-in whose instruction ends at the run position again with
// input count ~results (the protocol of prepared function-value calls).
int reenterCallingBuiltin(EngineContext* ctx, int32_t results);
int leaveUnitFrame(EngineContext* ctx);
int getStackMark(EngineContext* ctx, int32_t* mark);
int unwindFramesToMark(EngineContext* ctx, int32_t mark);
int getExecutionPosition(EngineContext* ctx, int32_t pair[2]);
int32_t setExecutionPosition(EngineContext* ctx, const int32_t pair[2]);
bool unwindToEnclosingTry(EngineContext* ctx, bool skipSandboxed, RunPosition* catchPosition);
bool isInsideFunctionCall(EngineContext* ctx);
int pushCurrentArgCount(EngineContext* ctx, bool wantNargout);
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
int countFrameStackValues(EngineContext* ctx);
void setCurrentFrameSandboxed(EngineContext* ctx);

// Frames a chain of calls may nest before a call fails with
// ErrorRecursionLimit; the setting "recursionlimit".
constexpr int32_t DefaultRecursionLimit = 10000;
int32_t getRecursionLimit(EngineContext* ctx);
// 0 or less: the default.
void setRecursionLimit(EngineContext* ctx, int32_t limit);
// The frame chain changed other than by entering or leaving one frame.
void forgetCallDepth(EngineContext* ctx);

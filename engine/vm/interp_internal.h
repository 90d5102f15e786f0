// Pieces of the interpreter loop shared by its source files. Each step works
// on the program counter `pc` that points just past the opcode unit of the
// running instruction; the loop advances it only after a status of 0.
#pragma once

#include <cstdint>

#include "engine/bytecode/opcodes.h"
#include "engine/core/context.h"
#include "engine/core/frames.h"

// The line of a marker [f, n] (pc at its operands): n is unsigned, so that
// lines up to 65535 are told as they are. A line past that has a high-part
// marker right after: it completes the frame's line when it runs (the loop
// sets lines so), or is read with the marker before (markerFullLine).
inline int32_t markerLine(const uint16_t* pc) { return int32_t(pc[1]); }
inline bool isLineHighPart(const uint16_t* pc) { return int16_t(pc[0]) == LineHighPartMark; }
inline int32_t withLineHighPart(int32_t line, const uint16_t* highPart) {
  return (line & 0xFFFF) | int32_t(highPart[1] & 0x7FFF) << 16;
}
inline int32_t markerFullLine(const uint16_t* pc) {
  const bool high = pc[2] == OpcodeLine && int16_t(pc[3]) == LineHighPartMark;
  return high ? withLineHighPart(markerLine(pc), pc + 3) : markerLine(pc);
}

// Sets the run position to p (a pointer into the running code).
void saveProgramCounter(EngineContext* ctx, const uint16_t* p);
// getProgramCounterPointer, with the code area (where compiled functions
// run) worked out here: the loop reloads it after every call and return.
const uint16_t* getProgramCounterPointer(EngineContext* ctx);
// The base of the areas that hold most running code (the code area, and
// the heap or the data stack that a script's text runs from); null for the
// other kinds, which getProgramCounterPointer serves.
inline const uint8_t* commonRunPositionBase(const EngineContext* ctx, int32_t kind) {
  const void* base = kind == CodeLocationCodeArea    ? static_cast<const void*>(ctx->codeBase)
                     : kind == CodeLocationHeap      ? static_cast<const void*>(ctx->heapBase)
                     : kind == CodeLocationDataStack ? static_cast<const void*>(ctx->dataBase)
                                                     : nullptr;
  return static_cast<const uint8_t*>(base);
}
// The same for a run position known to be the context's (kind, pc).
inline const uint16_t* programCounterAt(EngineContext* ctx, int32_t kind, int32_t pc) {
  if (const uint8_t* base = commonRunPositionBase(ctx, kind); base != nullptr) [[likely]]
    return reinterpret_cast<const uint16_t*>(base + pc);
  return getProgramCounterPointer(ctx);
}
inline const uint16_t* reloadProgramCounter(EngineContext* ctx) {
  return programCounterAt(ctx, ctx->runPosition.kind, ctx->runPosition.pc);
}

// Built-in record call [opcode, nargin, nargout] (OpcodeBuiltinBase and up,
// or OpcodeUnusedCall).
// On 0, 500 and 505 the caller reloads the program counter from the run
// position; on other codes pc stays past the opcode unit.
int runBuiltinInstruction(EngineContext* ctx, const uint16_t* pc, int32_t opcode);

// Opcodes that only call one native or engine service, through the dispatch
// table: 1000 for an opcode whose service is not installed. *reload is set
// when the service may have moved the run position (the caller then reloads
// the program counter instead of advancing past the operands).
// `operands` are the instruction's operand units (or units the loop made in
// their place), `next` the end of the instruction.
int callNativeOpcode(EngineContext* ctx, int32_t opcode, const uint16_t* operands,
                     const uint16_t* next, bool* reload);
// The heap slot word of the variable that the store instruction at next
// writes, or null when it is a borrowed value's place (which a store
// replaces instead of writing into).
int32_t* storedSlotWord(EngineContext* ctx, const uint16_t* next);

// Literal pushes of the operand-carrying opcodes OpcodePushSmallReal to
// OpcodeEchoWideString (not the inline ones).
int pushLiteralOpcode(EngineContext* ctx, int32_t opcode, const uint16_t* pc);

// Control-flow pieces.
int runForRange(EngineContext* ctx, int32_t n);
int runRangeLastValue(EngineContext* ctx);
int runAssert(EngineContext* ctx, int32_t n);
void runTryInstruction(EngineContext* ctx, const uint16_t* pc);
// Line marker: 0 go on with the next fetch; 505 stop for debugging.
int runLineMarker(EngineContext* ctx, const uint16_t* pc);
// Profiler step of a return: charges the time of the current line.
void chargeProfiledLine(EngineContext* ctx);
// Time-slice accounting after an instruction; true when the slice expired.
bool sliceExpired(EngineContext* ctx);

// Variables, display and calls.
int runStoreDisplay(EngineContext* ctx, int32_t slot);
int runDisplayVariable(EngineContext* ctx, int32_t slot);
// next: the instruction after the load, which may take a large variable
// where it lies (borrowed_operands.h).
int runLoadVariable(EngineContext* ctx, int32_t slot, const uint16_t* next);
int runDeclareGlobal(EngineContext* ctx, int32_t slot, int32_t persistent);
// Function value call [n, nout]: arranges the arguments, then calls.
int runCallValue(EngineContext* ctx, const uint16_t* pc, bool* reload);

// The instruction at pc (at its operands; end past them) that the loop runs
// by its native: callNativeOpcode, except where a short way gives the same
// result (a compiled call of a user function, built-ins of plain real
// scalars, references, element reads and writes of local variables; first
// and limit are the loop's slot cache). *way tells how the loop goes on:
// at end (NativeWayGeneral; NativeWayGeneralSameCalls when the native left
// what the loop's call memo is made from as it was), at end without the
// full loop head (NativeWayShortcut, which leaves the error state alone),
// or at the run position (NativeWayReload). Returns the status.
enum NativeWay : int {
  NativeWayGeneral = 0,
  NativeWayShortcut = 1,
  NativeWayReload = 2,
  NativeWayGeneralSameCalls = 3
};
int runNativeInstruction(EngineContext* ctx, int32_t op, const uint16_t* pc, const uint16_t* end,
                         int32_t first, int32_t limit, int* way);

// The frame a compiled call entered: where its code starts, its index and
// its slots (what the context holds after the call, without reading it back).
struct EnteredCall {
  const uint16_t* pc;
  int32_t frame, slotCount;
};

// Re-entry of a built-in after its prepared call: the built-in's instruction
// [opcode, input count, output count] ends at the run position; the pointer
// past its opcode, as the error path takes it (null without a position).
const uint16_t* reenteredInstruction(EngineContext* ctx);
// The entry that stopped on an overflow, made again after growth; 0 when
// execution goes on from the run position, else the status ending the run.
int retryPendingReentry(EngineContext* ctx);

// Engine threads and the call queue.
// The scheduler's turn: false when nothing is left to run.
bool switchThreads(EngineContext* ctx);
bool isMainThreadCurrent(EngineContext* ctx);
void switchToMainThread(EngineContext* ctx);
void removeCurrentThread(EngineContext* ctx);
// An error that no try caught in a thread other than the main one ends that
// thread alone: a line naming the thread follows its message, the thread
// goes (its variables and semaphores with it) and the main thread is
// current. False, nothing done, for the main thread, in a run nested in a
// native, and for the statuses that end or pause the whole run (overflows,
// interrupts, cancellations).
bool endFailedThread(EngineContext* ctx, int s);
void runCallQueueTurn(EngineContext* ctx);

// An indexing instruction that the error path runs as a method of the
// indexed object: "subsref", "subsasgn" or an index keyword's method.
struct IndexOverload {
  const uint16_t* instruction;  // its opcode unit
  char method[12];
  int32_t inputs, outputs;  // of the method
  bool assignment;          // the result is stored through the reference
  int32_t position;         // depth of the indexed value or its reference
  int32_t operands;         // the instruction's values from that depth (or the new value) up
};
// False when the instruction is not one of them.
bool describeIndexOverload(const uint16_t* instruction, IndexOverload* x);
// Builds the method's arguments and runs the call in a code fragment: the
// class's method found by name (builtinOpcode 0), or the built-in record of
// that opcode; execution then goes on after the instruction. On failure the
// stack is as the instruction left it.
int runIndexOverload(EngineContext* ctx, const IndexOverload& x, int32_t builtinOpcode,
                     const uint16_t* after);

// A read of x(i).f or x(i).(name) (106, 107) that failed on an object or a
// value of an extension type: true with the depth of x when the read goes
// level by level through subsref instead.
bool describeIndexedFieldRead(EngineContext* ctx, const uint16_t* instruction, int32_t* position);
// Runs that read, subsref(subsref(x, S1), S2), in a code fragment; execution
// then goes on after the instruction. On failure the stack is as the
// instruction left it.
int runIndexedFieldRead(EngineContext* ctx, const uint16_t* instruction, int32_t position,
                        const uint16_t* after);

// Error path, before the overloads: an instruction of an assignment chain
// through an object (q.x(2) = v) whose step failed with status s (an
// overload status when overloadStatus). *handled when the chain took it:
// then 0 with *pc where execution goes on, or the status to report.
int continueObjectChain(EngineContext* ctx, const uint16_t** pc, int s, bool overloadStatus,
                        bool* handled);

// Error path: handles status s of the instruction whose opcode unit is just
// before *pc. Returns 0 when execution continues at *pc (a catch, or after
// an overload handled the instruction), else the status that ends the run.
// A run started inside another (str2obj's) reports nothing: its error goes
// back to the native that started it, and the outer run's try sees it.
int handleInstructionError(EngineContext* ctx, const uint16_t** pc, int s, bool outermost);
// The kernel's out-of-memory statuses, which pass through try as overflows.
bool isKernelOverflowStatus(int s);
// An error that ends a run the host started leaves none of the frames the
// run entered (down to the base frame or a debugging stop), so that the next
// command starts at base level. A run nested in a native gives its error to
// that native, and an overflow keeps them: the run goes on after growth.
void dropFramesOfFailedRun(EngineContext* ctx, int s);

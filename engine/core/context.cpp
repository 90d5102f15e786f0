// Creation of the engine context, its resets and the host settings.
#include "engine/core/context.h"

#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/readonly_code.h"
#include "engine/core/sandbox_session.h"
#include "engine/core/threads.h"

// Lays out one block of memory as an interpreter context and returns it to known states later.
// Creation divides the room behind the header into data stack, heap, descriptor stack and code
// area; small helpers give groups of fields their starting values, and the resets reuse them. The
// resets differ in reach: one empties the stacks and run state, one also sweeps the heap but keeps
// blocks held by the function table, and one drops heap and code altogether. The remaining
// functions mostly store host settings in the header or read them back.
int getEngineContextHeaderSize() { return EngineHeaderSize; }

static int32_t roundDown8(int64_t n) { return int32_t(n / 8 * 8); }

static void setDefaultFormat(EngineContext* ctx) {
  ctx->format = FormatState{4, 'g', 'j', 0, 24, -1};
}

// Both generators get the same fixed words, so a reset returns them to one known state instead of
// a fresh one.
static void setDefaultRandomStates(EngineContext* ctx) {
  ctx->randState = RandomGeneratorState{{0, 1}};
  ctx->randnState = RandomGeneratorState{{0, 1}};
}

// Function table entry 0 exists, so no function is written as -1. The stored error records are
// separate: a caller that drops them too must also call forgetErrorRecords.
static void clearErrorFields(EngineContext* ctx) {
  ctx->errorCode = 0;
  ctx->errorFunction = -1;
  ctx->errorLine = 0;
  std::memset(ctx->errorIdentifier, 0, sizeof ctx->errorIdentifier);
}

static void clearRunPosition(EngineContext* ctx) {
  ctx->runPosition = RunPosition{0, 0, 0};
  ctx->pendingReentry = 0;
}

// Stops at the first failure and returns its status. The order is part of the contract, because
// keys follow the order of interning: a name added ahead of the driver names would shift their
// keys. The last two names pass no key pointer, as they only have to be present in the pool.
static int internSpecialNames(EngineContext* ctx) {
  int status = internName(ctx, "dim", 3, 31, &ctx->keyDim);
  if (status == 0) status = internName(ctx, "fd", 2, 31, &ctx->keyFd);
  if (status == 0) status = internName(ctx, "id", 2, 31, &ctx->keyId);
  if (status == 0) status = internName(ctx, "tol", 3, 31, &ctx->keyTol);
  // The precompiled code's names take the next keys in every context.
  if (status == 0) status = internOdeDriverNames(ctx);
  // The fields of a caught error: a catch needs no room, however many names
  // the code it guards interned.
  if (status == 0) status = internName(ctx, "message", 7, 31, nullptr);
  if (status == 0) status = internName(ctx, "identifier", 10, 31, nullptr);
  return status;
}

// Function table back to entry 0 alone (the base library); the name pool empty.
static void clearCodeArea(EngineContext* ctx) {
  // Both callers have run clearHeap by now, so the heap block that held the index is already gone.
  dropNameIndex(ctx);
  std::memset(functionEntry(ctx, 0), 0, FunctionEntryUnits * 2);
  ctx->funcTableEntries = 1;
  noteFunctionTableChanged(ctx);
  // Compiled units start behind the table's full capacity, not behind its one used entry, so the
  // table can gain entries without moving them.
  ctx->codeUnitsUsed = ctx->funcTableCapacity * FunctionEntryUnits;
  ctx->namePoolSize = 0;
}

// The error records are gone with the heap they lived in, and what was
// told with them.
static void forgetErrorRecords(EngineContext* ctx) {
  ctx->lastErrorRecord = -1;
  ctx->pendingErrorRecord = -1;
  ctx->reportedErrorCode = 0;
  forgetSandboxSession(ctx);
}

static void clearHeap(EngineContext* ctx) {
  // The whole heap becomes one free block. Its header takes one unit, so 368 units give a block of
  // size 367. The hints, name index and record table hold unit positions of the old layout and
  // must go with it.
  writeFreeHeapHeader(ctx->heapBase, ctx->heapUnits - 1);
  forgetHeapHints(ctx);
  forgetNameIndex(ctx);
  forgetRecordTable(ctx);
}

// The context lives inside the caller's block, which must therefore outlast it. The context
// pointer is written only on success.
int createEngineContext(void* block, int64_t size, EngineContext** context) {
  if (block == nullptr || size < EngineHeaderSize + EngineMinimumAreaBytes) return ErrorInit;
  if (verifyOpcodeTables() != 0) return ErrorInit;
  auto* ctx = static_cast<EngineContext*>(block);
  std::memset(ctx, 0, sizeof(EngineContext));

  // Data and descriptors get an eighth each, the heap three eighths, and code the rest, including
  // what rounding left over. A room of 8000 bytes gives 120 cells (960 bytes), 368 heap units
  // (2944), 248 words (992) and 1552 code units (3104).
  int64_t room = size - EngineHeaderSize;
  int32_t dataCells = roundDown8(room / 8 / 8);
  int32_t heapUnits = roundDown8(3 * room / 8 / 8);
  int32_t descWords = roundDown8(room / 8 / 4);
  int32_t codeUnits = roundDown8(
      (room - 8 * int64_t(dataCells) - 8 * int64_t(heapUnits) - 4 * int64_t(descWords)) / 2);

  // Areas with 8-byte elements come first, then 4-byte, then 2-byte ones. As each count is a
  // multiple of 8, every base stays aligned for its type when the block itself is.
  auto* bytes = static_cast<uint8_t*>(block) + EngineHeaderSize;
  ctx->dataBase = reinterpret_cast<uint64_t*>(bytes);
  ctx->dataCapacity = dataCells;
  bytes += 8 * int64_t(dataCells);
  ctx->heapBase = reinterpret_cast<uint64_t*>(bytes);
  ctx->heapUnits = heapUnits;
  bytes += 8 * int64_t(heapUnits);
  ctx->descBase = reinterpret_cast<int32_t*>(bytes);
  ctx->descCapacity = descWords;
  bytes += 4 * int64_t(descWords);
  ctx->codeBase = reinterpret_cast<uint16_t*>(bytes);
  ctx->codeUnits = codeUnits;

  clearHeap(ctx);
  // One table entry per 256 code units, or per 128 when that gives fewer than 100: 1552 units give
  // 6, so 12 is used. This must precede clearCodeArea, which places the first compiled unit behind
  // this capacity.
  ctx->funcTableCapacity = codeUnits / 256;
  if (ctx->funcTableCapacity < 100) ctx->funcTableCapacity = codeUnits / 128;
  clearCodeArea(ctx);

  // The header was zeroed above, so only fields whose start is not 0 follow. Frame index 0 is the
  // base frame, hence -1 for no frame.
  ctx->frameIndex = -1;
  ctx->timeSlice = 0.05;
  ctx->nextThreadId = 1;
  ctx->semaphoreTable = -1;
  setDefaultRandomStates(ctx);
  ctx->errorFunction = -1;
  ctx->errorLine = -1;
  forgetErrorRecords(ctx);
  ctx->optimizationLevel = 1;
  setDefaultFormat(ctx);
  ctx->nextFileDescriptor = 1024;
  ctx->fd1Target = 1;
  ctx->fd2Target = 2;
  ctx->librarySuffixList = "nvx\0";
  ctx->helpSuffixList = "hlp\0";
  ctx->breakpointList = -1;
  ctx->profiledFunction = -1;
  ctx->profileCounters = -1;
  ctx->traceFunction = -1;

  // Interning writes to the name pool, so the heap and code area must be set up by now.
  int status = internSpecialNames(ctx);
  if (status != 0) return status;
  fillEngineApiTable(ctx);
  *context = ctx;
  return 0;
}

// On success blocksUsed becomes 1 for a single block and -1 when more were offered; on failure it
// is left alone.
int createEngineContextFromBlocks(void** blocks, const int64_t* sizes, int count,
                                  EngineContext** context, int* blocksUsed) {
  // Separate area blocks are not used on this platform: the context always
  // lives in one block, so only the first block is taken.
  if (count <= 0 || blocks == nullptr || sizes == nullptr) return ErrorInit;
  int status = createEngineContext(blocks[0], sizes[0], context);
  if (status == 0 && blocksUsed != nullptr) *blocksUsed = count > 1 ? -1 : 1;
  return status;
}

int createEngineContextWithAllocator(void*, void*, void*, EngineContext**) { return ErrorInit; }

// A null freeFn only clears the pointers, which suits bases lying inside one block, as
// createEngineContext sets them. The code area's base is not touched.
void releaseAllocatedAreas(EngineContext* ctx, void (*freeFn)(void*)) {
  if (freeFn != nullptr) {
    if (ctx->descBase != nullptr) freeFn(ctx->descBase);
    if (ctx->dataBase != nullptr) freeFn(ctx->dataBase);
    if (ctx->heapBase != nullptr) freeFn(ctx->heapBase);
  }
  ctx->descBase = nullptr;
  ctx->dataBase = nullptr;
  ctx->heapBase = nullptr;
}

// Global variables and compiled functions go in either mode. With full set, the random states,
// charset hooks, display format, block markers and compiler options return to their defaults too;
// the clock and interrupt callbacks stay installed.
void resetEngineState(EngineContext* ctx, bool full) {
  forgetEngineThreads(ctx);
  ctx->descTop = 0;
  ctx->dataUsed = 0;
  clearHeap(ctx);
  // These cursors point into containers that have just vanished from the heap and data stack; cell
  // 0 covers the whole stack.
  forgetElementWalk(ctx);
  forgetStackCursorsFrom(ctx, 0);
  clearCodeArea(ctx);
  clearRunPosition(ctx);
  ctx->running = 0;
  ctx->frameIndex = -1;
  ctx->depthCount = 0;
  clearErrorFields(ctx);
  forgetErrorRecords(ctx);
  ctx->breakpointList = -1;
  ctx->breakpointCount = 0;
  ctx->profiledFunction = -1;
  ctx->profileCounters = -1;
  ctx->traceFunction = -1;
  internSpecialNames(ctx);  // cannot fail: the pool was just emptied
  if (!full) return;
  setDefaultRandomStates(ctx);
  ctx->bomDetector = nullptr;
  ctx->charDecoder = nullptr;
  ctx->charEncoder = nullptr;
  setDefaultFormat(ctx);
  std::memset(ctx->blockOpenMarker, 0, 8);
  std::memset(ctx->blockCloseMarker, 0, 8);
  ctx->blockIsOutput = 0;
  ctx->lineMarkers = 0;
  ctx->wideStringLiterals = 0;
  ctx->optimizationLevel = 1;
  ctx->dropAsserts = 0;
  ctx->showPrivate = 0;
  // Callees remembered while private functions were shown may no longer hold, so the generation
  // moves on.
  noteFunctionTableChanged(ctx);
  ctx->debugMode = 0;
}

// Leaves the heap, function table, names and stored error records as they are.
void resetExecutionState(EngineContext* ctx) {
  ctx->descTop = 0;
  ctx->dataUsed = 0;
  ctx->frameIndex = -1;
  ctx->depthCount = 0;
  setDefaultRandomStates(ctx);
  clearRunPosition(ctx);
  clearErrorFields(ctx);
}

// A mark and sweep whose roots are the function table and the name index. With the stacks emptied,
// other blocks have no owner, so every field that names one is reset before the sweep. Marking
// goes one level deep: nothing inside a marked block is followed.
void releaseNonGlobalVariables(EngineContext* ctx) {
  forgetEngineThreads(ctx);
  ctx->descTop = 0;
  ctx->dataUsed = 0;
  ctx->frameIndex = -1;
  ctx->depthCount = 0;
  forgetHeapHints(ctx);  // the sweep below frees blocks anywhere
  forgetRecordTable(ctx);
  forgetErrorRecords(ctx);
  ctx->breakpointList = -1;
  ctx->breakpointCount = 0;
  ctx->debugMode = 0;
  ctx->profileCounters = -1;
  ctx->profiledFunction = -1;
  ctx->traceFunction = -1;
  // Mark: clear every mark, then mark the blocks of global and persistent
  // variables held by the function table.
  for (int32_t unit = 0; unit < ctx->heapUnits;) {
    // A block's size leaves out its header unit, hence the + 1: a header at unit 0 with size 9 is
    // followed by one at unit 10.
    uint32_t* header = heapHeaderAt(ctx, unit);
    *header &= ~HeapMark;
    unit += int32_t(*header & HeapSizeMask) + 1;
  }
  for (int i = 0; i < ctx->funcTableEntries; i++) {
    // The range test keeps an entry without a usable block position from marking a stray word.
    int32_t* entry = functionEntry(ctx, i);
    if (entry[0] == 1 && entry[2] > 0 && entry[2] < ctx->heapUnits)
      *heapBlockHeader(ctx, entry[2]) |= HeapMark;
  }
  // The name pool stays, and so does its index.
  if (ctx->nameIndexBlock > 0) *heapBlockHeader(ctx, ctx->nameIndexBlock) |= HeapMark;
  // Sweep: unmarked blocks lose their in-use bit; marked ones keep theirs.
  for (int32_t unit = 0; unit < ctx->heapUnits;) {
    uint32_t* header = heapHeaderAt(ctx, unit);
    // Keeping only the size bits makes the block free. Neighbouring free blocks are not joined
    // here; clearUnusedMemory does that.
    if ((*header & HeapMark) == 0) *header &= HeapSizeMask;
    unit += int32_t(*header & HeapSizeMask) + 1;
  }
}

constexpr int BaseFrameHeaderWords = FrameHeaderWords;
constexpr int BaseFrameSlots = 16;

// Builds the frame by hand at the bottom of the descriptor stack: header words, then one word per
// slot, then the slots' names.
void resetToBaseFrame(EngineContext* ctx) {
  closeSandboxSession(ctx, true);  // its frames go: the caller's settings come back
  releaseNonGlobalVariables(ctx);
  int32_t* w = ctx->descBase;
  std::memset(w, 0, 4 * (BaseFrameHeaderWords + BaseFrameSlots * (1 + FrameNameWords)));
  w[0] = 6;  // the base frame's location kind
  w[2] = -1;
  w[9] = -1;
  w[11] = 1;
  w[15] = BaseFrameSlots;
  w[18] = -1;
  w[19] = -1;
  for (int i = 0; i < BaseFrameSlots; i++) w[BaseFrameHeaderWords + i] = -1;
  // Names the first slot. The three bytes carry no terminator and rely on the zeros written above,
  // which also leave the other 15 names empty.
  std::memcpy(w + BaseFrameHeaderWords + BaseFrameSlots, "ans", 3);
  ctx->descTop = BaseFrameHeaderWords + BaseFrameSlots * (1 + FrameNameWords);
  ctx->frameIndex = 0;
}

// Zeroes whatever lies outside the parts in use: the tops of both stacks, free heap blocks, spare
// table entries and the gap in the code area. Values in use do not move.
void clearUnusedMemory(EngineContext* ctx) {
  std::memset(ctx->descBase + ctx->descTop, 0, 4 * size_t(ctx->descCapacity - ctx->descTop));
  std::memset(ctx->dataBase + ctx->dataUsed, 0, 8 * size_t(ctx->dataCapacity - ctx->dataUsed));
  for (int32_t unit = 0; unit < ctx->heapUnits;) {
    uint32_t* header = heapHeaderAt(ctx, unit);
    int32_t size = int32_t(*header & HeapSizeMask);
    if ((*header & HeapInUse) == 0) {
      // Merge the free blocks that follow, then zero the data units.
      int32_t next = unit + size + 1;
      while (next < ctx->heapUnits && (*heapHeaderAt(ctx, next) & HeapInUse) == 0) {
        // The absorbed block's header becomes data as well: free blocks of sizes 4 and 6 side by
        // side become one of size 11.
        size += int32_t(*heapHeaderAt(ctx, next) & HeapSizeMask) + 1;
        next = unit + size + 1;
      }
      writeFreeHeapHeader(ctx->heapBase + unit, size);
      std::memset(ctx->heapBase + unit + 1, 0, 8 * size_t(size));
    }
    unit += size + 1;
  }
  int32_t tableUnits = ctx->funcTableCapacity * FunctionEntryUnits;
  int32_t usedTableUnits = ctx->funcTableEntries * FunctionEntryUnits;
  std::memset(ctx->codeBase + usedTableUnits, 0, 2 * size_t(tableUnits - usedTableUnits));
  auto* codeBytes = reinterpret_cast<uint8_t*>(ctx->codeBase);
  // The name pool sits at the end of the code area and namePoolSize is negative, so adding it
  // gives the pool's start. With 1552 units, a pool of -300 and 1000 units used, bytes 2000 to
  // 2803 are cleared. The test below also keeps a negative gap from turning into a huge size.
  int64_t poolStart = 2 * int64_t(ctx->codeUnits) + ctx->namePoolSize;
  int64_t usedEnd = 2 * int64_t(ctx->codeUnitsUsed);
  if (poolStart > usedEnd) std::memset(codeBytes + usedEnd, 0, size_t(poolStart - usedEnd));
}

void setEngineClockCallback(EngineContext* ctx, EngineClockFn callback, void* userData,
                            int stateSize) {
  ctx->clockCallback = callback;
  ctx->clockUserData = userData;
  ctx->clockStateSize = stateSize;
}

void setInterruptPollCallback(EngineContext* ctx, InterruptPollFn callback, void* userData) {
  ctx->interruptPoll = callback;
  ctx->interruptPollData = userData;
}

void setLineMarkersEnabled(EngineContext* ctx, bool flag) { ctx->lineMarkers = flag; }

void setCompilerOptions(EngineContext* ctx, int level, bool dropAsserts) {
  ctx->optimizationLevel = level;
  ctx->dropAsserts = dropAsserts;
}
int getOptimizationLevel(EngineContext* ctx) { return ctx->optimizationLevel; }
bool getDropAsserts(EngineContext* ctx) { return ctx->dropAsserts != 0; }

void setShowPrivateFunctions(EngineContext* ctx, bool flag) {
  ctx->showPrivate = flag;
  // Remembered callees were looked up under the old setting.
  noteFunctionTableChanged(ctx);
}
bool getShowPrivateFunctions(EngineContext* ctx) { return ctx->showPrivate != 0; }

void setEngineDisplayFormat(EngineContext* ctx, char letter, int digits, char imaginaryUnit,
                            bool loose, int hostValue, bool hostFlag) {
  ctx->format.letter = letter;
  ctx->format.digits = digits;
  ctx->format.imaginaryUnit = imaginaryUnit;
  ctx->format.loose = loose;
  ctx->format.hostValue = hostValue;
  // Stored as 0 for true and -1 for false; the getter tests for >= 0, so the default of -1 reads
  // as false.
  ctx->format.hostFlag = hostFlag ? 0 : -1;
}

// Each output pointer may be null when the caller does not want that value.
void getEngineDisplayFormat(EngineContext* ctx, char* letter, int* digits, char* imaginaryUnit,
                            bool* loose, int* hostValue, bool* hostFlag) {
  if (letter) *letter = ctx->format.letter;
  if (digits) *digits = ctx->format.digits;
  if (imaginaryUnit) *imaginaryUnit = ctx->format.imaginaryUnit;
  if (loose) *loose = ctx->format.loose != 0;
  if (hostValue) *hostValue = ctx->format.hostValue;
  if (hostFlag) *hostFlag = ctx->format.hostFlag >= 0;
}

// Keeps the pointer, not a copy, so the text must stay alive while the context uses it. Letters
// other than l and h change nothing.
void setSourceSuffixList(EngineContext* ctx, char which, const char* list) {
  if (which == 'l') ctx->librarySuffixList = list;
  if (which == 'h') ctx->helpSuffixList = list;
}

const char* getSourceSuffixList(EngineContext* ctx, char which) {
  if (which == 'l') return ctx->librarySuffixList;
  if (which == 'h') return ctx->helpSuffixList;
  return nullptr;
}

// Keeps at most 7 bytes, so the eighth stays 0 and ends the text; a marker of 9 characters loses
// its last two.
static void copyMarker(char* dst, const char* src) {
  std::memset(dst, 0, 8);
  size_t n = std::strlen(src);
  std::memcpy(dst, src, n < 7 ? n : 7);
}

// Markers work as a pair: if either is null or empty, both are cleared. The flag is stored in both
// cases.
void setSourceBlockMarkers(EngineContext* ctx, const char* first, const char* second, bool flag) {
  if (first == nullptr || second == nullptr || *first == 0 || *second == 0) {
    copyMarker(ctx->blockOpenMarker, "");
    copyMarker(ctx->blockCloseMarker, "");
  } else {
    copyMarker(ctx->blockOpenMarker, first);
    copyMarker(ctx->blockCloseMarker, second);
  }
  ctx->blockIsOutput = flag;
}

void setThreadSliceCallback(EngineContext* ctx, ThreadSliceFn callback, intptr_t argument) {
  ctx->sliceCallback = callback;
  ctx->sliceCallbackArg = argument;
}

void setCompileListener(EngineContext* ctx, CompileListenerFn callback, void* data) {
  ctx->compileListener = callback;
  ctx->compileListenerData = data;
}

void setReservedHostWords(EngineContext* ctx, int first, int second) {
  ctx->hostWords[0] = first;
  ctx->hostWords[1] = second;
}

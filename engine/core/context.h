// The interpreter context: one header at the start of the engine's memory
// block, followed by the table lists and the four memory areas (data stack,
// variable heap, descriptor stack, code area). Every engine function takes the
// context first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/status.h"

struct EngineContext;
struct BuiltinRecord;
struct RegisteredTableEntry;
struct NamedObjectEntry;

constexpr int EngineApiSlotCount = 121;
using EngineApiFn = void (*)();

// Callbacks the host installs.
using EngineClockFn = long double (*)(void* state, int selector, int reset);
using InterruptPollFn = int (*)(EngineContext* ctx, void* data);
using CompileListenerFn = void (*)(EngineContext* ctx, int event, int a, int b, const char* text,
                                   int length, void* data);
using CallQueueResolverFn = EngineContext* (*)(void* argument);
using ThreadSliceFn = int (*)(EngineContext* ctx, intptr_t argument);
using ByteOrderMarkFn = int (*)(const uint8_t* bytes, int length);
using CharDecoderFn = bool (*)(const uint8_t* bytes, uint16_t* character, int* position,
                               int length);
using CharEncoderFn = bool (*)(uint16_t character, uint8_t* bytes, int* position, int capacity);

struct CallQueueEntry {
  void (*callback)(EngineContext* ctx, void* data);  // null: a packed call
  void* data;
};

struct RandomGeneratorState {
  uint32_t words[2];
};

// Where code runs: location kind, the nested-run byte, and the program
// counter in bytes from the start of that location.
struct RunPosition {
  int32_t kind;
  uint8_t nestedRun;
  int32_t pc;
};

struct FormatState {
  int32_t digits;
  char letter;
  char imaginaryUnit;
  uint8_t loose;
  int32_t hostValue;
  int32_t hostFlag;
};

constexpr int ThreadRecordBytes = 160;

// The last record position a forward walk reached inside a container of a
// variable block (unit offsets from the block's first unit); block 0 when
// there is none. See element_walk.h.
// Where the heap's first-fit scan may start for a request of at least
// `units`: every free block before header unit `unit` is smaller than that,
// none of them ends after unit `holesEnd` (the one that ends there, when
// known, starts at `lastHole`; else lastHole is 0), and the block right
// before `unit` is in use. unit 0: nothing known. See heap.cpp.
struct HeapFitHint {
  int32_t unit;
  int32_t units;
  int32_t holesEnd;
  int32_t lastHole;
};

struct ElementWalkCursor {
  int32_t block;
  int32_t container;  // the container's header
  int32_t cells;      // its cell count when the position was taken
  int32_t first;      // its first record (after any dimension element)
  int32_t index;      // records from first to offset
  int32_t offset;     // the record reached
  int32_t count;      // records from first to the container's end; -1 unknown
  // Every record from unit emptyFrom to emptyTo is an unnamed [] (zero
  // cells), so a store before them moves none of them; -1 unknown.
  int32_t emptyFrom, emptyTo;
  // The lowest field key among a struct's records (new names have lower
  // keys than every older one); 0 unknown.
  int32_t lowestKey;
  // Equal to the mark of the record table of its slot while that holds
  // positions of this container's records as they are now; 0 none.
  int32_t tableMark;
};

// A few walk positions, so that a loop body that walks several containers
// (d{k} = a{k} + b{k}) keeps one for each; a new container takes the slots
// in turn.
constexpr int ElementWalkSlots = 4;
struct ElementWalks {
  ElementWalkCursor slot[ElementWalkSlots];
  int32_t next;
};

// Positions of the records of one container in a variable block, so that
// records can be found going backwards or at random (the layout only allows
// walking forwards): a checkpoint every `spacing` records and the positions
// of a run of consecutive records. Each walk position has one, which holds
// for it while its tableMark equals `mark`. Positions are unit offsets
// from that position's first record. A large container keeps its
// checkpoints in a heap block of its own (`block`, room for `capacity`),
// one every few records, so that any record is a few steps from one; when
// the heap has no room for it they go to `checkpoint`, spaced farther.
constexpr int RecordTableSize = 64;
struct RecordTable {
  int32_t mark;     // 0: none
  int32_t spacing;  // records between checkpoints
  int32_t checkpoints;
  int32_t from, count;  // run[i] is the position of record from + i, i < count
  int32_t block;        // heap block of the checkpoints (0: `checkpoint`)
  int32_t capacity;     // checkpoints that block has room for
  int32_t checkpoint[RecordTableSize];
  int32_t run[RecordTableSize];
};

// Where map and cellfun last took an element of a list or cell array on
// the data stack, so that the next element is found from there (cells from
// the data stack's base, which stay put when the block moves); cells 0:
// unused. See pushContainerElementResumed.
struct StackRecordCursor {
  int32_t cell;    // the container's first data cell
  int32_t cells;   // its cell count
  int32_t index;   // the element reached (from 0)
  int32_t offset;  // its record, in cells from the container's first cell
};
constexpr int StackRecordCursorCount = 4;

// What entering the frame of a compiled function needs of its unit, worked
// out once for the unit at `offset` in the code area (0: no plan). It serves
// only while that unit still has the flags and counts `head` holds and, for
// consecutive inputs, still numbers them so.
struct CallPlan {
  uint64_t head;  // unit words 0-3: flags and counts
  int32_t offset;
  int32_t slotCount, inputCount, outputCount, unitFlags;
  int32_t namePlace;   // frame word of the name table
  int32_t bodyPc;      // byte offset of the unit's first instruction
  int32_t sandbox;     // the frame's sandbox word set by the unit: 0, 1, -1 (the caller's)
  int32_t firstInput;  // inputs in slots firstInput, firstInput + 1 ...; else -1
};

// A compiled call's callee as the name lookup found it (entry 0: unused),
// and the plan of its frame.
struct CallSiteEntry {
  int32_t entry, scope, callee, generation, tableEntries;
  CallPlan plan;
};
constexpr int CallSiteCacheSize = 16;

struct EngineContext {
  // The API table handed to loaded extensions (fillEngineApiTable).
  EngineApiFn api[EngineApiSlotCount];

  // The descriptor stack: its base, capacity and top in words, and the
  // descriptor of the running frame.
  int32_t* descBase;
  int32_t descCapacity;
  int32_t descTop;
  int32_t frameIndex;

  // The data stack: base and capacity / cells in use.
  uint64_t* dataBase;
  int32_t dataCapacity;
  int32_t dataUsed;

  // The variable heap, in 8-byte units.
  uint64_t* heapBase;
  int32_t heapUnits;

  // The code area in 16-bit units: it holds the function table (capacity
  // and entries in use), compiled units and the name pool.
  uint16_t* codeBase;
  int32_t codeUnits;
  int32_t funcTableCapacity;
  int32_t funcTableEntries;
  int32_t codeUnitsUsed;
  int32_t namePoolSize;  // minus the bytes the name pool occupies
  // The pool's hash index (engine/core/names.cpp): its heap block (-1 none),
  // slot count and names.
  int32_t nameIndexBlock;
  int32_t nameIndexSlots;
  int32_t nameIndexEntries;
  // Set while a function's unit is being written behind the used length:
  // the table must not grow then, as growth shifts that place.
  uint8_t compilingFunction;

  // Two words the host keeps in the header for itself (setReservedHostWords);
  // the engine never reads them.
  int32_t hostWords[2];

  // The registered built-in tables, the extension kind whose code runs now,
  // the data given to hooks that have none of their own, and the named
  // objects; both lists sit at the start of the data region.
  RegisteredTableEntry* tableList;
  int32_t tableCount;
  int32_t runningExtensionType;
  void* defaultHookUserData;
  NamedObjectEntry* namedObjectList;
  int32_t namedObjectCount;

  // Host callbacks and their data: told of each compile event; the clock
  // the timing functions read.
  CompileListenerFn compileListener;
  void* compileListenerData;

  EngineClockFn clockCallback;
  void* clockUserData;
  int32_t clockStateSize;

  // Calls the host queued for the engine to make, and how a packed call
  // finds its context.
  CallQueueResolverFn callQueueResolver;
  void* callQueueResolverArg;
  CallQueueEntry callQueue[16];
  int32_t callQueueLength;

  // Threads: the main thread's record, the running one, the list of the
  // others (0: none), time slicing and the semaphores.
  alignas(8) uint8_t mainThreadRecord[ThreadRecordBytes];
  int32_t currentThread;
  int32_t threadList;
  int32_t nextThreadId;
  double mainThreadSliceTime;
  double timeSlice;
  ThreadSliceFn sliceCallback;
  intptr_t sliceCallbackArg;
  int32_t semaphoreTable;
  int32_t semaphoreCapacity;
  int32_t lastSemaphoreId;

  // Markers of a literal text block in source and whether it is output.
  char blockOpenMarker[8];
  char blockCloseMarker[8];
  uint8_t blockIsOutput;

  // The uniform and normal random generators.
  RandomGeneratorState randState;
  RandomGeneratorState randnState;

  // Where code runs and whether a run is under way.
  RunPosition runPosition;
  uint8_t running;
  // Results + 1 of the call after which the calling built-in is entered
  // again (input count ~results) before anything else runs: that entry
  // stopped on an overflow and is retried as itself once the block has
  // grown. 0: none.
  int32_t pendingReentry;

  // The last error: code, function, line and identifier; its record as
  // lasterror gives it, and one made but not yet delivered (-1 or 0: none).
  int32_t errorCode;
  int32_t errorFunction;
  int32_t errorLine;
  char errorIdentifier[32];
  int32_t lastErrorRecord;
  int32_t pendingErrorRecord;
  // The code of the last error once its message went to the error stream
  // (0: not written). Kept here, as a full heap stores no record, so that a
  // host knows the error was told and does not tell it twice.
  int32_t reportedErrorCode;
  // The code of an error whose message found no room in the heap (0:
  // none): its raiser returned the code, which callers such as the
  // compiler's read as the error, so the interpreter's error path grows
  // the heap and runs the instruction again to raise the message whole.
  int32_t unstoredErrorCode;
  // The message of the last error when the heap, full past growing, had no
  // room for its record (empty otherwise): formatted where the error
  // happened, so that a catch block, which runs elsewhere, tells it whole.
  char unstoredLastErrorText[124];

  // Compiler options: line markers, string literals as 16-bit text, the
  // optimization level, asserts dropped; private functions listed.
  uint8_t lineMarkers;
  uint8_t wideStringLiterals;
  int32_t optimizationLevel;
  uint8_t dropAsserts;
  uint8_t showPrivate;

  // The host's poll for a user interrupt.
  InterruptPollFn interruptPoll;
  void* interruptPollData;

  // The source charset: byte-order mark detection, decoding and encoding.
  ByteOrderMarkFn bomDetector;
  CharDecoderFn charDecoder;
  CharEncoderFn charEncoder;

  // The display format (format command).
  FormatState format;

  // Streams: the next descriptor handed out, where descriptors 1 and 2
  // are redirected, and the host's capture buffer for output.
  int32_t nextFileDescriptor;
  int32_t fd1Target;
  int32_t fd2Target;
  // Per descriptor 1 and 2: a redirected write also goes to the descriptor
  // itself (redirection with copy; see streams.cpp).
  uint8_t copyFlags[2];
  char* captureBuffer;
  int32_t captureCapacity;
  int32_t* captureLength;

  // File suffixes of library and help sources (setSourceSuffixList).
  const char* librarySuffixList;
  const char* helpSuffixList;

  // Name keys of "dim", "fd", "id" and "tol", the names natives take as
  // named arguments: interned once when the context is made, so that a
  // native compares keys instead of text.
  int32_t keyDim;
  int32_t keyFd;
  int32_t keyId;
  int32_t keyTol;

  // The debugger's breakpoints and mode, the profiler's function, lines
  // and counters, and the trace of executed lines (traceOption: its
  // descriptor).
  int32_t breakpointList;
  int32_t breakpointCount;
  uint8_t debugMode;
  uint8_t deferredInterrupt;
  int32_t profiledFunction;
  int32_t profiledFirstLine;
  uint8_t profilingOn;
  int32_t profileCounters;
  int32_t profiledLineCount;
  int32_t profiledCurrentLine;
  int32_t traceFunction;
  int32_t traceOption;

  ElementWalks elementWalks;
  RecordTable recordTables[ElementWalkSlots];  // one for each walk position
  // The same for the value a for loop runs over (block: its data's cell
  // position on the data stack plus 1).
  ElementWalkCursor loopWalk;

  // What the last overflow was short of: the overflow code of the area
  // (1, 3, 5 or 6) and the bytes missing there, so that the owner grows the
  // block once by enough. Code 0: nothing recorded.
  int32_t shortfallCode;
  int64_t shortfallBytes;
  // Set by the owner when the block cannot grow any more: the next overflow
  // an instruction meets is raised as an ordinary error of the program
  // (try catches it) instead of asking for growth; raising it clears this.
  uint8_t overflowAtLimit;

  // A host that sets shrinkAtStatements gets control back (the run
  // suspended, suspendedAtStatement set) at the next statement of base level
  // after a large variable block was freed, so that it can give memory back
  // between the statements of a long script.
  uint8_t shrinkAtStatements;
  uint8_t largeBlockFreed;
  uint8_t suspendedAtStatement;

  // Positions of map and cellfun in containers (StackRecordCursor), the
  // next one to take.
  StackRecordCursor stackCursors[StackRecordCursorCount];
  int32_t nextStackCursor;

  // Header unit from which the heap's first-fit scan starts: every block
  // before it is in use (0: scan from the start). See heap.cpp.
  int32_t heapFreeHint;
  HeapFitHint heapFit;

  // Frames a chain of calls may nest (0: DefaultRecursionLimit), and the
  // depth of one frame remembered so that entering a frame need not count
  // the frames below it (depthFrame -1: nothing remembered).
  int32_t recursionLimit;
  int32_t depthFrame;
  int32_t depthCount;

  // Callees of compiled calls remembered per called name and library scope
  // (engine/vm/call_sites.cpp). A remembered callee holds while the
  // generation, bumped by every change of the function table's names,
  // libraries and use lists, and the entry count stay as they were.
  int32_t functionTableGeneration;
  CallSiteEntry callSites[CallSiteCacheSize];

  // The outermost running sandbox (engine/core/sandbox_session.cpp): its
  // frame index + 1 (0: none) in the thread current when it opened, and
  // the caller's state that the sandbox may not see or change.
  int32_t sandboxSessionFrame;
  int32_t sandboxSessionThread;
  int32_t sandboxSavedLastError;
  int32_t sandboxSavedReportedCode;
  int32_t sandboxSavedErrorCode;
  char sandboxSavedErrorIdentifier[32];
  FormatState sandboxSavedFormat;
  RandomGeneratorState sandboxSavedRand;
  RandomGeneratorState sandboxSavedRandn;

  // Values stepped over by walks down the value stack, plus cells moved by
  // the rearranging helpers: a deterministic measure of the work natives
  // do, which tests read to check that it grows linearly with the input.
  int64_t valueStackSteps;
};

// Every change to what a function name resolves to passes here.
inline void noteFunctionTableChanged(EngineContext* ctx) { ctx->functionTableGeneration++; }

// Records that the area of overflow code `code` lacks `bytes` bytes; the
// largest shortfall of one area since the last growth wins.
inline void noteShortfall(EngineContext* ctx, int code, int64_t bytes) {
  if (ctx->shortfallCode != code || ctx->shortfallBytes < bytes) {
    ctx->shortfallCode = code;
    ctx->shortfallBytes = bytes;
  }
}

// Header size rounded up to 16; all area arithmetic uses the room after it.
constexpr int EngineHeaderSize = int((sizeof(EngineContext) + 15) / 16 * 16);
// The smallest block: the header plus 6144 bytes of areas.
constexpr int EngineMinimumAreaBytes = 6144;

// Nothing in the runtime calls it; its test keeps it working.
int getEngineContextHeaderSize();

int createEngineContext(void* block, int64_t size, EngineContext** context);
int createEngineContextFromBlocks(void** blocks, const int64_t* sizes, int count,
                                  EngineContext** context, int* blocksUsed);
int createEngineContextWithAllocator(void* allocate, void* free, void* userData,
                                     EngineContext** context);
void releaseAllocatedAreas(EngineContext* ctx, void (*freeFn)(void*));

void resetEngineState(EngineContext* ctx, bool full);
void resetExecutionState(EngineContext* ctx);
void releaseNonGlobalVariables(EngineContext* ctx);
void resetToBaseFrame(EngineContext* ctx);
void clearUnusedMemory(EngineContext* ctx);

// Host settings.
void setEngineClockCallback(EngineContext* ctx, EngineClockFn callback, void* userData,
                            int stateSize);
void setInterruptPollCallback(EngineContext* ctx, InterruptPollFn callback, void* userData);
void setLineMarkersEnabled(EngineContext* ctx, bool flag);
void setCompilerOptions(EngineContext* ctx, int level, bool dropAsserts);
int getOptimizationLevel(EngineContext* ctx);
bool getDropAsserts(EngineContext* ctx);
void setShowPrivateFunctions(EngineContext* ctx, bool flag);
bool getShowPrivateFunctions(EngineContext* ctx);
void setEngineDisplayFormat(EngineContext* ctx, char letter, int digits, char imaginaryUnit,
                            bool loose, int hostValue, bool hostFlag);
void getEngineDisplayFormat(EngineContext* ctx, char* letter, int* digits, char* imaginaryUnit,
                            bool* loose, int* hostValue, bool* hostFlag);
// Nothing in the runtime calls it; its test keeps it working.
void setSourceSuffixList(EngineContext* ctx, char which, const char* list);
const char* getSourceSuffixList(EngineContext* ctx, char which);
// Nothing in the runtime calls it; its test keeps it working.
void setSourceBlockMarkers(EngineContext* ctx, const char* first, const char* second, bool flag);
// Nothing in the runtime calls it; its test keeps it working.
void setThreadSliceCallback(EngineContext* ctx, ThreadSliceFn callback, intptr_t argument);
// Nothing in the runtime calls it; its test keeps it working.
void setCompileListener(EngineContext* ctx, CompileListenerFn callback, void* data);
void setReservedHostWords(EngineContext* ctx, int first, int second);

// Memory growth: the owner makes the six in-block pointers relative, moves or
// grows the block, then rebases with the new size and the overflow code.
void makeContextPointersRelative(EngineContext* ctx);
void rebaseAndResizeContext(EngineContext* ctx, int64_t newSize, int code);
void relocateVariableHeap(uint64_t* oldBase, int32_t oldUnits, uint64_t* newBase, int32_t newUnits);

// Bytes taken at the start of the data region by the table list and the
// named-object list (entry sizes follow the pointer width).
int64_t getInBlockListRoom(int tables, int namedObjects);

// The API table and the version text.
void fillEngineApiTable(EngineContext* ctx);
const char* getEngineVersionText();

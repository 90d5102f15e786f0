// The kernel context: the header of the one memory block that the host
// hands to the kernel, followed by five regions without gaps: the engine's
// memory, the plot region (plot memory from its bottom, instance records
// from its top down), the item store, the name table and the variable
// store. Nothing in the kernel allocates; the block may move when it grows,
// so operations that can grow it take the KernelHandle and read the context
// through it again afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/context.h"
#include "kernel/builtin_context.h"
#include "kernel/embedded_file_slots.h"
#include "kernel/event_record.h"
#include "records/plot_style.h"

struct DrawingInterface;
struct PlotMemory;
struct NameTable;
struct VariableStore;
struct KernelContext;

// The host keeps this; the kernel rewrites it when the block moves.
struct KernelHandle {
  KernelContext* kernel;
};

// The dialog request of the dialog built-in, handed unchanged to the host.
// A message has no default text and no answer buffer; the callback's
// result is then the user's yes or no. A request for values offers the
// default text and takes the edited text in the answer buffer (which may
// be the default text's own bytes), its length in *answerLength.
// options: [0] an answer is wanted, [1] OK is the default button.
struct KernelDialogRequest {
  const char* prompt;
  int32_t promptLength;
  const char* defaultText;
  int32_t defaultLength;
  char* answer;
  int32_t answerCapacity;
  int32_t* answerLength;
  uint8_t options[2];
  const char* title;
  int32_t titleLength;
};

// Host callbacks; each gets back the user-data word it was installed with.
using KernelAbortPollFn = InterruptPollFn;  // true: stop
using FigureCreateFn = bool (*)(KernelContext* kernel, int32_t instance, int32_t* window,
                                void* data);
using FigureNotifyFn = bool (*)(KernelContext* kernel, int32_t instance, int code, int value,
                                void* pointer, int32_t window, void* data);
using StatusTextFn = void (*)(KernelContext* kernel, int32_t instance, const char* text,
                              int32_t length, void* data);
using DialogFn = bool (*)(const KernelDialogRequest* request, void* data);
using BusyFn = void (*)(int show, double seconds, void* data);
using MemoryGrowFn = bool (*)(void** block, int64_t* size, void* data);
using VariableChangeFn = void (*)(KernelHandle* handle, int32_t instance, void* data);

// Line end of every text the kernel writes.
enum LineEndMode : int32_t { LineEndCr = 0, LineEndLf = 1, LineEndCrLf = 2 };

// The kernel's clocks among the host's clock states (the engine uses 0..2).
enum KernelClock : int { KernelClockIdle = 0, KernelClockBusy = 1, KernelClockMouse = 2 };

struct KernelContext {
  int32_t engineBytes;
  int32_t plotRegionBytes;
  int32_t itemStoreBytes;
  int32_t nameTableBytes;
  int32_t variableStoreBytes;
  int32_t itemWordCount;  // used words of the item store
  uint8_t handlerRunning;
  const char* charsetName;  // written after "// charset=" in saved data
  int32_t lineEndMode;
  int32_t instanceCount;
  int32_t nextInstanceId;
  int32_t currentInstanceId;
  int32_t plotBlockOwner;  // -1 none
  int32_t plotBlockStart;  // live display list, in doubles from the plot cells
  int32_t plotBlockCapacity;
  int32_t plotBlockFill;
  int32_t currentSubplot;  // -1 none
  BuiltinCallContext builtinCall;
  int32_t commandSubplot;
  KernelAbortPollFn abortPoll;
  void* abortPollData;
  const DrawingInterface* drawingInterface;
  void* drawingContext;
  FigureCreateFn figureCreate;
  FigureNotifyFn figureNotify;
  void* figureData;
  StatusTextFn statusText;
  void* statusTextData;
  DialogFn dialogCallback;
  void* dialogData;
  BusyFn busy;
  void* busyData;
  double nextBusyTime;
  double mouseThreshold;    // the wait the next mouse move must pass
  double minMouseInterval;  // configured minimum between handled moves
  MemoryGrowFn memoryGrow;
  void* memoryGrowData;
  EngineClockFn clockCallback;
  uint8_t* kernelClocks;  // the first of the kernel's three clock states
  int32_t clockStateSize;
  uint8_t defaultSandbox;
  int32_t mouseMode;  // 1 manipulate, 2 zoom, 3 zoom x, 4 drag, 5 select
  PlotStyle currentStyle;
  PlotStyle savedStyleA;
  PlotStyle savedStyleB;
  uint8_t interactiveHighlight;
  int32_t grabbedSubplot;  // subplot under mouse manipulation, -1 none
  EventRecord event;
  uint8_t manipulationCursor;  // the _cursor output of the last handler
  int32_t cursorSubplot;       // subplot of the last mouse handler
  // Mouse gesture state, kept by the mouse code.
  int32_t cornerCode;
  double anchorX, anchorY;    // first corner of the drag or zoom rectangle
  double currentX, currentY;  // second corner
  int32_t dragSelectionMask;  // subplots moved together
  uint8_t rubberBandShown;
  int32_t lastTargetCell;  // -1
  uint8_t outlineShown;
  double outlineDx, outlineDy;  // pixel offset of a dragged selection frame
  VariableChangeFn variableChange;
  void* variableChangeData;
  // Size of the whole block, reported to the grow callback.
  int64_t blockBytes;
  // Console input of the command prompt: 0 idle, 1 a read waits, 2 a line
  // handed over (the caller's text, valid while runCommandText runs).
  int32_t consoleState;
  int32_t consoleLength;
  const char* consoleText;
  // The exchange type offered when a text has none.
  char exchangeType[33];
  EmbeddedFileTable embeddedFiles;
  // The handler record (from the instance's header) whose inline code runs,
  // 0 none: the variable hook looks for names among its inputs first.
  int32_t runningInlineHandler;
  // The draw handler that failed in the last recomputation of an instance's
  // figure: the instance, the subplot (-1 none) and the error's text, which
  // the figure shows in that subplot's place until a recomputation succeeds.
  int32_t drawFailureInstance;
  int32_t drawFailureSubplot;
  char drawFailureText[256];
  // A hash of the failures of menu entries' _enable and _checkmark
  // expressions last told (told once while they repeat), 0 none.
  uint64_t menuFailureHash;
  // The subplot that the last paint of an instance could not draw whole
  // for want of memory (-1 none), shown in the same way.
  int32_t paintFailureInstance;
  int32_t paintFailureSubplot;
  // The part of a packed application the restore was reading when it
  // stopped (KernelDumpPart), so a failure can say what was refused.
  int32_t restorePart;
  // The status of the first restore handler that failed in the last
  // restore or dump (0: none): the restore went on, a host may still tell
  // it.
  int32_t restoreHandlerStatus;
};

// Regions start after the context rounded up to 16 bytes.
constexpr int32_t KernelHeaderSize = int32_t((sizeof(KernelContext) + 15) / 16 * 16);
static_assert(KernelHeaderSize + 8 <= 2048, "the context must leave 1 MiB - 2048 usable");
constexpr int64_t KernelMinimumBlockBytes = 8192;
constexpr int32_t InstanceRecordBytes = 24160;

// Region addresses, recomputed from the sizes (the block may move).
inline uint8_t* kernelBlock(KernelContext* k) { return reinterpret_cast<uint8_t*>(k); }
inline EngineContext* getKernelEngine(KernelContext* k) {
  return reinterpret_cast<EngineContext*>(kernelBlock(k) + KernelHeaderSize);
}
inline uint8_t* getPlotRegion(KernelContext* k) {
  return kernelBlock(k) + KernelHeaderSize + k->engineBytes;
}
inline PlotMemory* getPlotMemory(KernelContext* k) {
  return reinterpret_cast<PlotMemory*>(getPlotRegion(k));
}
inline int32_t* getItemStore(KernelContext* k) {
  return reinterpret_cast<int32_t*>(getPlotRegion(k) + k->plotRegionBytes);
}
inline NameTable* getNameTable(KernelContext* k) {
  return reinterpret_cast<NameTable*>(getPlotRegion(k) + k->plotRegionBytes + k->itemStoreBytes);
}
inline VariableStore* getVariableStore(KernelContext* k) {
  return reinterpret_cast<VariableStore*>(getPlotRegion(k) + k->plotRegionBytes +
                                          k->itemStoreBytes + k->nameTableBytes);
}
// The 8-byte units the plot memory gets below `records` instance records.
inline int32_t plotMemoryUnits(int32_t regionBytes, int32_t records) {
  return int32_t((int64_t(regionBytes) - int64_t(records) * InstanceRecordBytes) / 8);
}

// Units the plot memory needs for a capacity of one cell.
constexpr int32_t PlotMemoryMinimumUnits = 5;

// The statuses that more memory can cure: the caller grows the block
// and runs the failed operation again (runWithGrowth, growth_request.h).
bool isOutOfMemoryStatus(int status);

// Creation and reset.
int createKernel(KernelHandle* handle, void* block, int64_t size, const char* charsetName,
                 int32_t lineEndMode);
int resetKernel(KernelContext* context, bool resetFunctions);
// Redistributes the regions over newSize bytes (0: the block did not
// grow; only the pointers are restored). True when redistributed.
bool resizeKernelRegions(KernelContext* context, int64_t newSize, int status);
bool growKernelMemoryAfterError(KernelHandle* handle, int status);
void makeKernelPointersRelative(KernelContext* context);
// Writes the kernel's line end (lineEndMode) to stream fd.
void writeKernelLineEnd(KernelContext* context, int fd);
EngineContext* getEngineContextAddress(void* handle);

// Setters and forwarders.
void setMemoryGrowCallback(KernelContext* context, MemoryGrowFn callback, void* data);
void setAbortPollCallback(KernelContext* context, KernelAbortPollFn callback, void* data);
void setDrawingDriver(KernelContext* context, const DrawingInterface* interface);
void setDrawingContext(KernelContext* context, void* pointer);
int setFigureWindowCallbacks(KernelContext* context, FigureCreateFn create, FigureNotifyFn notify,
                             void* data);
void setStatusTextCallback(KernelContext* context, StatusTextFn callback, void* data);
void setDialogCallback(KernelContext* context, DialogFn callback, void* data);
void setBusyCallback(KernelContext* context, BusyFn callback, void* data);
void setVariableChangeCallback(KernelContext* context, VariableChangeFn callback, void* data);
void setTimerCallback(KernelContext* context, EngineClockFn clock, void* states, int32_t stateSize);
// Seconds since the kernel clock was last reset (0 without a clock);
// reset restarts it.
double readKernelClock(KernelContext* context, int clock, bool reset);
// Nothing in the runtime calls it; its test keeps it working.
void setMouseMoveInterval(KernelContext* context, double seconds);
int registerKernelBuiltinTable(KernelContext* context, const BuiltinRecord* table);
void setSourceCharset(KernelContext* context, char letter);
void setCodeOptimization(KernelContext* context, int level, bool discardAssert);
void setInstanceSandboxed(KernelContext* context, int32_t id, bool flag);
bool isInstanceSandboxed(KernelContext* context, int32_t id);
void setDisplayFormat(KernelContext* context, char letter, int digits, char imaginaryUnit,
                      bool loose, int value, bool flag);
void getDisplayFormat(KernelContext* context, char* letter, int* digits, char* imaginaryUnit,
                      bool* loose, int* value, bool* flag);
// First number of a new block of count stream descriptors (-1 past the
// int32 range).
// Nothing in the runtime calls it; its test keeps it working.
int32_t reserveKernelFileDescriptors(KernelContext* context, int32_t count);
// The variables of the current frame as assignments to fd (with "global"
// and "persistent" declarations, or every global variable).
// Nothing in the runtime calls it; its test keeps it working.
int dumpKernelVariables(KernelContext* context, int fd, bool withDeclarations, bool globalsOnly);

// The host adapter: the callbacks a host installs right after createKernel.
// The host object's two operations are the dialog (0) and the busy
// indicator (1); the base host answers no dialog and shows nothing.
struct KernelHostInterface {
  bool (*askDialog)(KernelHostInterface* host, const KernelDialogRequest* request);
  void (*setBusy)(KernelHostInterface* host, int show, double seconds);
  void* block;
  int64_t size;
  int64_t maxSize;
  // Address room the host needs beside the block under a limit on address
  // space (a window's painting); growth leaves at least this, and never
  // less than the share of the limit the engine keeps (getAddressHeadroom).
  int64_t addressHeadroom = 0;
  // Room the next growth may take from that headroom, up to half the room
  // left (set by the kernel for the one growth that gives a catch block its
  // room, then cleared).
  int64_t headroomGrant = 0;
};
bool defaultHostDialog(KernelHostInterface* host, const KernelDialogRequest* request);
void defaultHostBusy(KernelHostInterface* host, int show, double seconds);
// Memory-grow callback: 3/2 of the size, capped at the host's maximum;
// false at the maximum or when reallocation fails (the old block stays).
bool growKernelMemory(void** block, int64_t* size, void* host);
bool forwardDialogRequest(const KernelDialogRequest* request, void* host);
// Gives memory back when the engine's region is mostly free (only between
// runs, or while a run waits between two statements of base level): the
// engine's areas are compacted, the other regions move down and the block
// is reallocated smaller; host follows the block. True when it shrank.
bool shrinkKernelMemory(KernelHandle* handle, KernelHostInterface* host);
void forwardBusyState(int show, double seconds, void* host);

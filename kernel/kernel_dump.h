// The packed application: a whole kernel (engine snapshot, plot memory,
// instance records, items, names, variables and an extra text) written and
// read as a fixed sequence of chunks through callbacks that move one chunk
// at a time. How a chunk lies in a file is the caller's (kernel/chunk_codec.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/core/snapshot.h"
#include "kernel/kernel_context.h"
#include "records/plot_style.h"

// The first chunk; stored as 32-bit little-endian fields.
struct KernelDumpHeader {
  int32_t memorySize;  // what the restored application asks of its host
  int32_t extraTextLength;
  int32_t plotMemoryBytes;  // plot memory header, used cells and two more
  int32_t instanceCount;
  int32_t itemWordCount;
  int32_t nameTableBytes;  // count x 32 + 8
  int32_t variableStoreBytes;
  int32_t variableRecordBytes;
  int32_t variableHeapUnits;
  int32_t variableSetCount;
  int32_t currentInstanceId;
  int32_t nextInstanceId;
  uint8_t defaultSandbox;
  uint8_t reserved49[3];
  int32_t mouseMode;
  PlotStyle savedStyleA;
  PlotStyle savedStyleB;
  uint8_t interactiveHighlight;
  uint8_t rectangleShown;
  uint8_t reserved114[2];
};
static_assert(sizeof(KernelDumpHeader) == 116);

// The parts of a dump in the order they are read; the kernel's restorePart
// holds the one a restore was reading when it stopped.
enum KernelDumpPart : int32_t {
  DumpPartHeader,
  DumpPartExtensions,
  DumpPartEngine,
  DumpPartPlotMemory,
  DumpPartInstances,
  DumpPartItems,
  DumpPartNames,
  DumpPartVariables,
  DumpPartExtraText,
  DumpPartHandlers,
};
// The part's name in messages ("its application items").
const char* kernelDumpPartName(int32_t part);
static_assert(offsetof(KernelDumpHeader, variableSetCount) == 36);
static_assert(offsetof(KernelDumpHeader, defaultSandbox) == 48);
static_assert(offsetof(KernelDumpHeader, mouseMode) == 52);
static_assert(offsetof(KernelDumpHeader, savedStyleA) == 56);
static_assert(offsetof(KernelDumpHeader, savedStyleB) == 84);
static_assert(offsetof(KernelDumpHeader, interactiveHighlight) == 112);
static_assert(offsetof(KernelDumpHeader, rectangleShown) == 113);
static_assert(std::endian::native == std::endian::little);

constexpr int32_t KernelDumpHeaderBytes = 116;
// The extension list is built on the engine's stack up to this size.
constexpr int32_t KernelDumpExtensionListLimit = 32000;

// writer(bytes, length, data): true when the chunk was written; tell(0,
// &position, data): true and the current position (the engine snapshot's
// position callback); reader(bytes, length, data): true when exactly
// length bytes were read; seek(0, &position, data) notes the position,
// seek(1, &position, data) goes back to it.
using KernelDumpWriteFn = SnapshotWriteFn;
using KernelDumpTellFn = SnapshotPositionFn;
using KernelDumpReadFn = SnapshotReadFn;
using KernelDumpSeekFn = bool (*)(int32_t mode, int64_t* position, void* data);
// Called once per extension the dump lists; the name is not terminated.
using KernelExtensionLoaderFn = int (*)(KernelContext* context, const char* name,
                                        int32_t nameLength, void* data);

// Writes the kernel (without a writer only the preparation runs: pending
// functions compiled, beforedump handlers, window sizes, history dropped).
// 0, 10201 when handlers ran, 302 when a callback fails, or the status of
// the compilation. The restore handlers run after the writing, as a
// restore would run them: the first one's failure is kept in
// restoreHandlerStatus, as a restore keeps it.
int dumpKernel(KernelHandle* handle, int32_t memorySize, const char* extraText,
               int32_t extraTextLength, bool dropHistory, KernelDumpWriteFn writer,
               KernelDumpTellFn tell, void* data);

// The status of dumpKernel's writing of a packed application: handlers
// that ran are no failure, and a restore handler that failed is one (the
// packed application would fail at every start; its message was printed
// where it failed).
int getPackedDumpStatus(const KernelHandle* handle, int dumpStatus);

// Restores a dump into a fresh kernel and runs the restore handlers. The
// dump is outside input: every count is checked before use and a damaged
// dump gives 600 without writing past a region. memorySize receives the
// dump's memory size when it is positive (it is the host's new maximum) and
// is left as it was otherwise. The extra text, when asked for, stays as the
// top value of the engine's stack (NUL-terminated) until the caller pops
// it. Statuses: 305 (header or extension list short), 12 (extensions but
// no loader), 10001/10006/10002/10009 (the block cannot hold the dump and
// cannot grow), the snapshot's own, 600. After a failure the kernel holds a
// partial state and must not be used again.
int restoreKernelDump(KernelHandle* handle, int64_t* memorySize, const char** extraText,
                      int32_t* extraTextLength, KernelDumpReadFn reader, KernelDumpSeekFn seek,
                      void* data, KernelExtensionLoaderFn extensionLoader, void* loaderData);

// Runs every handler of `kind` of every instance, in record order, as the
// dump and the restore do (failures are printed and end only that
// instance's series; *failure, when given, receives the first one's status
// or 0); true when any ran. With redraw, an instance whose handlers ran is
// redrawn.
bool runDumpHandlers(KernelHandle* handle, int32_t kind, const char* name, bool redraw,
                     int* failure = nullptr);

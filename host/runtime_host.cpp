/*
 * Owns one memory block with a kernel in it and passes calls on to the kernel's free functions.
 * The constructor finds a block, creates the kernel and installs the callbacks. From then on a
 * non-null block means that a kernel exists, and the other methods test it first. Without a kernel
 * they return createStatus or a neutral value, or do nothing, so a host whose creation failed can
 * still be called.
 */
#include "host/runtime_host.h"

#include <cstdlib>

#include "engine/core/block_memory.h"
#include "host/host_dialog.h"
#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/idle_processing.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/layout_undo.h"
#include "kernel/plot_choice.h"
#include "kernel/subplot_layout.h"
#include "render/figure_painting.h"

namespace {

// A block in a reservation of its own, which grows in place.
void* reservedBlock(int64_t size) { return reserveEngineBlock(size); }

HostBlockAllocator allocateBlock = reservedBlock;

}  // namespace

// Applies to hosts constructed afterwards, and null brings back the default. An allocator must
// return null on failure, which the constructor's retry loop relies on, and its blocks must suit
// releaseEngineBlockMemory, which frees them whichever allocator was set.
void setHostBlockAllocator(HostBlockAllocator allocate) {
  allocateBlock = allocate ? allocate : reservedBlock;
}

// The default hooks are set first and replaced only once the kernel exists, so a failed creation
// leaves the defaults in place. The outcome is read from createStatus; size ends as the size of
// the last request tried, which may be smaller than initialSize.
RuntimeHost::RuntimeHost(int64_t initialSize, int64_t maximumSize) {
  askDialog = defaultHostDialog;
  setBusy = defaultHostBusy;
  block = nullptr;
  size = initialSize;
  maxSize = maximumSize;
  // The window paints beside the block: its images and fonts.
  addressHeadroom = AddressHeadroomBytes;
  // Halve the request until an allocation succeeds, but not below the
  // smallest block a kernel fits in: then there is no kernel.
  while ((block = allocateBlock(size)) == nullptr) {
    // The next size is tested before it is tried. If the minimum were 16 MiB, a request for 100
    // MiB would try 100, 50 and 25 and then give up, as 12.5 is too small.
    if (size / 2 < KernelMinimumBlockBytes) {
      createStatus = KernelErrorBlockTooSmall;
      return;
    }
    size /= 2;
  }
  createStatus =
      createKernel(&kernel, block, size, static_cast<const char*>(createArgument), createMode);
  if (createStatus != 0) {
    // Clearing block marks the host as having no kernel and keeps the destructor from releasing
    // the same memory again.
    releaseEngineBlockMemory(block);
    block = nullptr;
    kernel.kernel = nullptr;
    return;
  }
  // The callbacks are given the KernelHostInterface part of this object, by address, so the host
  // must stay where it is while the kernel can call back.
  setMemoryGrowCallback(context(), growKernelMemory, static_cast<KernelHostInterface*>(this));
  setDialogCallback(context(), forwardDialogRequest, static_cast<KernelHostInterface*>(this));
  setBusyCallback(context(), forwardBusyState, static_cast<KernelHostInterface*>(this));
  askDialog = hostDialogHook;
  setBusy = showBusyStatus;
  // Comes after creation because the method does nothing while block is null.
  setSourceCharset('u');
}

RuntimeHost::~RuntimeHost() { releaseEngineBlockMemory(block); }

bool RuntimeHost::hostDialogHook(KernelHostInterface*, const KernelDialogRequest* request) {
  return runHostDialog(request);
}

// The downcast holds only for a RuntimeHost, which is the class that installs this hook.
void RuntimeHost::showBusyStatus(KernelHostInterface* host, int show, double) {
  static_cast<RuntimeHost*>(host)->showBusyStatus(show != 0);
}

void RuntimeHost::showBusyStatus(bool busy) {
  // A host without a status bar ignores the busy state.
  if (!statusBar) return;
  statusBar->setPaneText(1, busy ? u"Running" : u"");
  statusBar->updateNow();
}

// The leading :: selects the kernel's free function; without it the name would find this method.
// The same holds for the forwarding methods below.
int RuntimeHost::closeInstance(int32_t id) {
  return block ? ::closeInstance(&kernel, id) : createStatus;
}

int RuntimeHost::initInstance(int32_t id) {
  return block ? ::initInstance(&kernel, id) : createStatus;
}

bool RuntimeHost::isInstanceLoaded(int32_t id) {
  return block && ::isInstanceLoaded(context(), id);
}

bool RuntimeHost::isInstanceRunning(int32_t id) {
  return block && ::isInstanceRunning(context(), id);
}

int RuntimeHost::getInstanceTitle(int32_t id, const char** text, int32_t* length) {
  // Without a kernel *text and *length are not written, so the status has to be checked before
  // they are used.
  return block ? ::getInstanceTitle(context(), id, text, length) : createStatus;
}

int RuntimeHost::getInstanceVersionText(int32_t id, char format, int options, const char** text,
                                        int32_t* length) {
  return block ? ::getInstanceVersionText(context(), id, format, options, text, length)
               : createStatus;
}

int RuntimeHost::getInstanceHelpText(int32_t id, char format, int options, const char** text,
                                     int32_t* length) {
  return block ? ::getInstanceHelpText(context(), id, format, options, text, length) : createStatus;
}

void RuntimeHost::setInstanceSandboxed(int32_t id, bool on) {
  if (block) ::setInstanceSandboxed(context(), id, on);
}

bool RuntimeHost::isInstanceSandboxed(int32_t id) {
  return block && ::isInstanceSandboxed(context(), id);
}

bool RuntimeHost::hasIdleHandler(int32_t id) { return block && ::hasIdleHandler(context(), id); }

int32_t RuntimeHost::getSingleSelectedSubplot(int32_t id) {
  // Without a kernel the answer is -1, since 0 could be taken for an index.
  return block ? ::getSingleSelectedSubplot(context(), id) : -1;
}

int32_t RuntimeHost::getSubplotPlotIndex(int32_t id, int32_t row, int32_t column) {
  return block ? ::getSubplotPlotIndex(context(), id, row, column) : -1;
}

int RuntimeHost::redrawInstance(int32_t id) {
  return block ? ::redrawInstance(&kernel, id) : createStatus;
}

bool RuntimeHost::isRedrawPending(int32_t id) { return block && ::isRedrawPending(context(), id); }

void RuntimeHost::setFigureArea(int32_t id, double left, double right, double top, double bottom) {
  if (block) ::setFigureArea(&kernel, id, left, right, top, bottom);
}

void RuntimeHost::drawInstanceFigure(int32_t id) {
  if (block) ::drawInstanceFigure(context(), id);
}

int RuntimeHost::resumeEngineTasks() { return block ? ::resumeEngineTasks(context()) : 0; }

int RuntimeHost::pollIdle(int32_t id) { return block ? ::pollIdle(&kernel, id) : 0; }

const char* RuntimeHost::getDrawFailure(int32_t id) {
  // The kernel function also wants a place for the subplot; its value is dropped here.
  int32_t subplot = -1;
  return block ? ::getDrawFailure(context(), id, &subplot) : nullptr;
}

const char* RuntimeHost::getKernelErrorMessage(int status) {
  // The fallback is an empty string, not null as in getDrawFailure, so it can be printed directly.
  return block ? ::getKernelErrorMessage(context(), status) : "";
}

void RuntimeHost::getDisplayFormat(char* letter, int* digits, char* imaginaryUnit, bool* loose) {
  if (block) {
    ::getDisplayFormat(context(), letter, digits, imaginaryUnit, loose, nullptr, nullptr);
    return;
  }
  // The imaginary-unit letter is left as it is.
  if (letter) *letter = 'g';
  // These fallbacks skip null pointers, so a caller may ask for some of the values only.
  if (digits) *digits = 4;
  if (loose) *loose = false;
}

void RuntimeHost::setDisplayFormat(char letter, int digits, char imaginaryUnit, bool loose) {
  // The last two arguments are fixed here, so callers of this class cannot choose them.
  if (block) ::setDisplayFormat(context(), letter, digits, imaginaryUnit, loose, 24, false);
}

void RuntimeHost::setCodeOptimization(int level, bool discardAssert) {
  if (block) ::setCodeOptimization(context(), level, discardAssert);
}

// Like the setters below, this is dropped without notice when there is no kernel, and nothing is
// kept for later.
void RuntimeHost::setTimerCallback(EngineClockFn clock, void* states, int32_t stateSize) {
  if (block) ::setTimerCallback(context(), clock, states, stateSize);
}

void RuntimeHost::setAbortPollCallback(KernelAbortPollFn callback, void* data) {
  if (block) ::setAbortPollCallback(context(), callback, data);
}

void RuntimeHost::setStatusTextCallback(StatusTextFn callback, void* data) {
  if (block) ::setStatusTextCallback(context(), callback, data);
}

void RuntimeHost::setSourceCharset(char letter) {
  if (block) ::setSourceCharset(context(), letter);
}

void RuntimeHost::setDrawingDriver(const DrawingInterface* interface) {
  if (block) ::setDrawingDriver(context(), interface);
}

void RuntimeHost::setDrawingContext(void* pointer) {
  if (block) ::setDrawingContext(context(), pointer);
}

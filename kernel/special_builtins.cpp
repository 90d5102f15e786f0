/*
 * Lets application code read the current event, the figure size and the first-run state, and set
 * the status message, cursor and idle settings, through built-ins of the engine. Those built-ins
 * find kernel and instance through their data pointer; readers push one value, setters take the
 * argument at stack position 0 and pop it once it is accepted. The event is a single record in the
 * kernel, whichever instance asks, while first-run, hidden-event and idle state belong to the
 * instance record. Setters have a second route, applySpecialOutput, which ignores a value of the
 * wrong type where the built-in returns an error.
 */
#include "kernel/special_builtins.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/vm/functable.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/exchange_data.h"
#include "kernel/instances.h"
#include "kernel/name_table.h"
#include "kernel/special_variables.h"
#include "records/drawing_interface.h"

namespace {

// The cast from void* checks nothing, so each built-in that uses these two helpers must be
// registered with a BuiltinCallContext as its data.
KernelContext* kernelOf(void* data) { return static_cast<BuiltinCallContext*>(data)->kernel; }
int32_t instanceOf(void* data) { return static_cast<BuiltinCallContext*>(data)->instance; }

// A kind without a case, such as 32, gives an empty string and not null, because pushEventName
// passes the result straight to std::strlen.
const char* eventName(int32_t kind) {
  switch (kind) {
    case 30:
      return "mousedown";
    case 31:
      return "mousedrag";
    case 33:
      return "mouseup";
    case 34:
      return "mousedoubleclick";
    case 35:
      return "mouseover";
    case 36:
      return "mouseout";
    case 37:
      return "mousescroll";
    case 38:
      return "dragin";
    case 39:
      return "dragout";
    case 40:
      return "draw";
    default:
      return "";
  }
}

// The status text: the string at `position` in the host character set,
// cut at its first line end.
int showMessage(KernelContext* k, int32_t instance, int position) {
  EngineContext* engine = getKernelEngine(k);
  if (!isCharValue(engine, position)) return ErrorWrongType;
  // The conversion works on a copy at position 0, so the value at `position` stays in place:
  // applySpecialOutput leaves it there, and msgBuiltin pops its own argument.
  int status = copyValuesToTop(engine, position, 1);
  uint8_t* bytes = nullptr;
  int n = 0;
  if (status == 0) status = getHostCharsetString(engine, 0, false, &bytes, &n);
  if (status != 0) return status;
  // Either line end byte stops the scan: "ab\r\ncd" is cut at 2, and a text that begins with a
  // line end gives length 0. The callback must go by the length it gets, since no terminator is
  // written at the cut.
  int cut = 0;
  while (cut < n && bytes[cut] != '\r' && bytes[cut] != '\n') cut++;
  // The flag is set even when no status callback is installed, and a missing record does not keep
  // the text from the callback.
  if (InstanceRecord* r = findInstanceRecord(k, instance)) r->messageShown = 1;
  if (k->statusText != nullptr) {
    k->statusText(k, instance, reinterpret_cast<const char*>(bytes), cut, k->statusTextData);
  }
  popValues(engine, 1);
  return 0;
}

// _idlerate and _idleamount outputs: the first element of a real matrix;
// an empty one leaves the settings.
int setIdleFromValue(KernelContext* k, int32_t instance, int position, int32_t mode) {
  EngineContext* engine = getKernelEngine(k);
  int32_t flags = valueFlags(engine, position);
  if (!isPlainFlags(flags) || (flags & ValueFlagComplex)) return ErrorWrongType;
  // This test has to stand before the copy below, which reads 8 bytes and needs at least one
  // element. [5 7] sets 5; an empty matrix changes neither mode nor value and is no error.
  if (valueCells(engine, position) == 0) return 0;
  double first;
  std::memcpy(&first, dataAt(engine, position), 8);
  if (InstanceRecord* r = findInstanceRecord(k, instance)) {
    r->idleMode = mode;
    r->idleNext = first;
  }
  return 0;
}

}  // namespace

// Only a record with eventHidden set blanks the name; without a record the kind in the kernel's
// event is still named.
int pushEventName(KernelContext* k, int32_t instance) {
  EngineContext* engine = getKernelEngine(k);
  InstanceRecord* r = findInstanceRecord(k, instance);
  const char* name = r != nullptr && r->eventHidden ? "" : eventName(k->event.eventKind);
  return pushByteString(engine, int(std::strlen(name)), name);
}

// An instance without a record has extent 0. Without a drawing interface the device scale counts
// as 1, so the result is then the plain size of the rectangle.
int pushFigureExtent(KernelContext* k, int32_t instance, bool height) {
  EngineContext* engine = getKernelEngine(k);
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return pushRealScalar(engine, 0.0);
  const DrawingInterface* d = k->drawingInterface;
  if (height) {
    // The absolute value makes the height independent of which way the vertical axis runs: top 100
    // and bottom 300 at scale 2 give 400, and so do 300 and 100.
    return pushRealScalar(
        engine, std::fabs(r->figureTop - r->figureBottom) * (d != nullptr ? d->deviceScaleY : 1.0));
  }
  return pushRealScalar(engine,
                        (r->figureRight - r->figureLeft) * (d != nullptr ? d->deviceScaleX : 1.0));
}

int pushExchangeData(KernelContext* k, int32_t id) {
  return readExchangeData(k, id, k->event.xdata, k->event.xdataLength);
}

namespace {

// The built-ins run inside compiled code: typed data, which only harmless
// code may be, runs nested and the caller's run state is put back after it.
int exchangeBuiltin(void* data, int32_t id) {
  KernelContext* k = kernelOf(data);
  EngineContext* engine = getKernelEngine(k);
  if (findInstanceRecord(k, instanceOf(data)) == nullptr) return pushByteString(engine, 0, "");
  RunPosition position = engine->runPosition;
  uint8_t running = engine->running;
  int status = pushExchangeData(k, id);
  // Both fields are put back before the status is returned, so a failed read also leaves the
  // caller's run state as it was.
  engine->runPosition = position;
  engine->running = running;
  return status;
}

}  // namespace

// Returns 0 in every case: the statuses of the helpers are dropped, so an unsuitable output value
// cannot stop the caller. The value at `position` is not popped here. The unnamed parameters have
// no effect on these outputs.
int applySpecialOutput(KernelContext* k, int32_t instance, int32_t id, int32_t position, int32_t,
                       char*, int32_t, int32_t*) {
  EngineContext* engine = getKernelEngine(k);
  switch (id) {
    case SpecialMsg:
      showMessage(k, instance, position);
      return 0;
    case SpecialCursor: {
      bool truth = false;
      // When the truth test fails, the cursor setting keeps its previous value.
      if (isValueTrue(engine, position, &truth) == 0) k->manipulationCursor = truth ? 1 : 0;
      return 0;
    }
    case SpecialIdleRate:
    case SpecialIdleAmount:
      // The modes must agree with the built-ins, where idletimeBuiltin passes 1 and
      // idlepropBuiltin passes 2, as both routes write the same idleMode field.
      setIdleFromValue(k, instance, position, id == SpecialIdleRate ? 1 : 2);
      return 0;
    default:
      return 0;
  }
}

int firstrunBuiltin(EngineContext* engine, int, int, void* data) {
  InstanceRecord* r = findInstanceRecord(kernelOf(data), instanceOf(data));
  return pushLogicalScalar(engine, r != nullptr && r->firstRun ? 1 : 0);
}

// One function per special variable, with the id fixed at compile time because the built-in
// signature has no room for it. The application flag becomes previousLevel, which pushEventValue
// uses for SpecialParam only; the other ids depend on the event alone.
template <int32_t Id>
int specialValueBuiltin(EngineContext* engine, int, int, void* data) {
  KernelContext* k = kernelOf(data);
  InstanceRecord* r = findInstanceRecord(k, instanceOf(data));
  if (r == nullptr) return pushEmptyMatrix(engine);
  return pushSpecialVariable(k, instanceOf(data), Id, r->applicationFlag != 0);
}
// The header only declares the template, so each id used from another source file needs its
// instantiation here; a new id without one fails at link time.
template int specialValueBuiltin<SpecialZ>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialZ0>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialZ1>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialX>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialX0>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialX1>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialY>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialY0>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialY1>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialTheta>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialTheta0>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialTheta1>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialRho>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialRho0>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialRho1>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialP0>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialP1>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialKx>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialKy>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialKz>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialDx>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialDy>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialDz>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialQ>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialM>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialId>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialNb>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialIx>(EngineContext*, int, int, void*);
template int specialValueBuiltin<SpecialParam>(EngineContext*, int, int, void*);

int eventBuiltin(EngineContext*, int, int, void* data) {
  return pushEventName(kernelOf(data), instanceOf(data));
}

int keyBuiltin(EngineContext* engine, int, int, void* data) {
  KernelContext* k = kernelOf(data);
  if (findInstanceRecord(k, instanceOf(data)) == nullptr) return pushByteString(engine, 0, "");
  return pushKeyText(k, k->event.key);
}

int fdBuiltin(EngineContext* engine, int, int, void* data) {
  KernelContext* k = kernelOf(data);
  // Without an instance the result is an empty string, as in keyBuiltin, and not a number.
  if (findInstanceRecord(k, instanceOf(data)) == nullptr) return pushByteString(engine, 0, "");
  return pushRealScalar(engine, k->event.fd);
}

int widthBuiltin(EngineContext*, int, int, void* data) {
  return pushFigureExtent(kernelOf(data), instanceOf(data), false);
}

int heightBuiltin(EngineContext*, int, int, void* data) {
  return pushFigureExtent(kernelOf(data), instanceOf(data), true);
}

int xdataBuiltin(EngineContext*, int, int, void* data) {
  return exchangeBuiltin(data, SpecialXdata);
}

int xdatatypeBuiltin(EngineContext*, int, int, void* data) {
  return exchangeBuiltin(data, SpecialXdataType);
}

int cursorBuiltin(EngineContext* engine, int, int, void* data) {
  bool truth = false;
  int status = getLogicalScalar(engine, 0, &truth);
  // Whatever status the read gave, the caller sees a type error, and the argument is still on the
  // stack then; it is popped only on success.
  if (status != 0) return ErrorWrongType;
  popValues(engine, 1);
  kernelOf(data)->manipulationCursor = truth ? 1 : 0;
  return 0;
}

int msgBuiltin(EngineContext* engine, int, int, void* data) {
  int status = showMessage(kernelOf(data), instanceOf(data), 0);
  if (status != 0) return status;
  // showMessage removed only its own copy, so the argument itself is popped here.
  popValues(engine, 1);
  return 0;
}

namespace {

// Shared by both idle built-ins. The number is read into x before the pop, and a call without an
// instance record still consumes its argument and succeeds without storing anything.
int setIdleBuiltin(EngineContext* engine, void* data, int32_t mode) {
  double x = 0.0;
  if (getRealScalar(engine, 0, &x) != 0) return ErrorWrongType;
  popValues(engine, 1);
  if (InstanceRecord* r = findInstanceRecord(kernelOf(data), instanceOf(data))) {
    r->idleNext = x;
    r->idleMode = mode;
  }
  return 0;
}

}  // namespace

int idletimeBuiltin(EngineContext* engine, int, int, void* data) {
  return setIdleBuiltin(engine, data, 1);
}

int idlepropBuiltin(EngineContext* engine, int, int, void* data) {
  return setIdleBuiltin(engine, data, 2);
}

// The result is the function's index in the function table, so definitions at entries 12 and 13
// give 12 and 13. The tests run from frame to entry to code, and each one guards the read that
// follows it.
int autoBuiltin(EngineContext* engine, int, int, void*) {
  // The function of the innermost frame, when it is a constant definition
  // ("define name = _auto" in a library gives each name a number of its own).
  if (engine->frameIndex < 0) return ErrorBadContext;
  int32_t index = frameAt(engine, engine->frameIndex)[FrameFunction];
  if (index < 0 || !isFunctionIndex(engine, index)) return ErrorBadContext;
  // The third field of the entry is the offset of the function's unit from codeBase; a value of 0
  // or less is refused before anything is read through it.
  int32_t offset = functionEntry(engine, index)[2];
  if (offset <= 0) return ErrorBadContext;
  int16_t flags;
  // Copying the 16-bit flags out of the byte code avoids any demand on the alignment of the unit.
  std::memcpy(&flags, engine->codeBase + offset + UnitWordFlags, 2);
  if ((flags & UnitFlagDefine) == 0) return ErrorBadContext;
  return pushRealScalar(engine, double(index));
}
